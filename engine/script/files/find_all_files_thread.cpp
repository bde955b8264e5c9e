/*
 * Runs findFiles on a worker thread and hands back the entries and any exception text once the
 * search ends. The nested Reporter turns the search's callbacks into progress reports and polls
 * terminated_, so terminate() stops the search. run() stores the results under the mutex, sets
 * finished_, notifies, and only then calls the wake callback. waitFinished joins the thread only
 * after it has seen finished_, and the destructor terminates and joins a thread that is still
 * running.
 */
#include "engine/script/files/find_all_files_thread.h"

#include <exception>

namespace kox {

// The search's observer: progress through the report, stop on terminate().
class TFindAllFilesThread::Reporter : public FileSearchObserver {
 public:
  explicit Reporter(TFindAllFilesThread& owner) : owner_(owner) {}

  void folderVisited() override {
    // The position cycles 1 to 100, then 0. For example, the 101st folder gives 0 and the 206th
    // gives 206 % 101 = 4.
    position_ = (position_ + 1) % 101;
    if (owner_.report_) owner_.report_("$IGNORE$", 0, 100, position_);
  }
  void entryAdded(const std::string& path) override {
    if (owner_.report_) owner_.report_(path, 0, 0, -1);
  }
  bool stopRequested() const override { return owner_.terminated_.load(); }

 private:
  TFindAllFilesThread& owner_;
  int64_t position_ = 0;
};

TFindAllFilesThread::TFindAllFilesThread(FileSearch search, const DirectorySource& source, ProgressReport report,
                                         WorkerScope scope)
    : search_(std::move(search)), source_(source), report_(std::move(report)), scope_(std::move(scope)) {}

TFindAllFilesThread::~TFindAllFilesThread() {
  terminate();
  if (thread_.joinable()) thread_.join();
}

void TFindAllFilesThread::start() { thread_ = std::thread([this] { run(); }); }

void TFindAllFilesThread::terminate() { terminated_.store(true); }

bool TFindAllFilesThread::waitFinished(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!finishedChanged_.wait_for(lock, timeout, [this] { return finished_; })) return false;
  lock.unlock();
  if (thread_.joinable()) thread_.join();
  return true;
}

void TFindAllFilesThread::run() {
  std::vector<std::string> found;
  std::string error;
  auto work = [&] {
    Reporter reporter(*this);
    found = findFiles(search_, source_, &reporter);
  };
  try {
    if (scope_) {
      scope_(work);
    } else {
      work();
    }
  } catch (const std::exception& e) {
    // Only std::exception is caught; its text becomes error(), and the entries found stay empty.
    error = e.what();
  }
  {
    std::lock_guard lock(mutex_);
    result_ = std::move(found);
    error_ = std::move(error);
  }
  // Results are stored before finished_ is set, so a waiter that sees finished_ reads a complete
  // result_ and error_.
  markFinished();
  if (wake_) wake_();
}

void TFindAllFilesThread::markFinished() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  finishedChanged_.notify_all();
}

void TFindAllFilesThread::forceEnd() {
  endThreadForcibly(thread_);
  markFinished();
}

}  // namespace kox
