/*
 * Tests the find-files worker on an in-memory tree: R with a given number of folders, each holding
 * one file.txt. The tests compare its result with a direct findFiles call and check its progress
 * reports. They also check how terminate and destruction stop it, and how runLongOperation waits
 * for it, lets it complete, or cancels it. GatedSource blocks every listing until the test opens
 * it, so a test can act while the worker is surely stuck in its first listing.
 */
#include "engine/script/files/find_all_files_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "engine/base/error.h"
#include "engine/script/command/testing/test_command_context.h"
#include "engine/script/command/long_operation_wait.h"
#include "engine/script/files/testing/memory_file_system.h"

namespace kox {
namespace {

using testing::TestCommandContext;
using testing::MemoryFileSystem;

MemoryFileSystem wideTree(int folders) {
  MemoryFileSystem fs;
  fs.addFolder("R");
  for (int i = 0; i < folders; ++i) {
    std::string folder = "R\\F" + std::to_string(i);
    fs.addFolder(folder);
    fs.addFile(folder + "\\file.txt");
  }
  return fs;
}

// A source whose listings wait until the test opens the gate.
class GatedSource : public DirectorySource {
 public:
  explicit GatedSource(const DirectorySource& inner) : inner_(inner) {}
  char separator() const override { return inner_.separator(); }
  std::vector<DirectoryEntry> list(const std::string& folder, const std::string& mask) const override {
    std::unique_lock lock(mutex_);
    // The predicate handles spurious wakeups, and also an open() that came before this wait.
    opened_.wait(lock, [this] { return open_; });
    return inner_.list(folder, mask);
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  const DirectorySource& inner_;
  mutable std::mutex mutex_;
  mutable std::condition_variable opened_;
  bool open_ = false;
};

TEST(FindAllFilesThread, FindsWhatTheSearchFindsAndReportsProgress) {
  MemoryFileSystem fs = wideTree(205);
  TestCommandContext context("Find All Files", {});
  TFindAllFilesThread thread({"R\\*.txt", true, false}, fs,
                             [&](const std::string& text, int64_t minimum, int64_t maximum, int64_t position) {
                               context.reportProgress(text, minimum, maximum, position);
                             });
  thread.start();
  ASSERT_TRUE(thread.waitFinished(std::chrono::seconds(30)));
  EXPECT_EQ(thread.result(), findFiles({"R\\*.txt", true, false}, fs));
  EXPECT_EQ(thread.result().size(), 205u);
  EXPECT_EQ(thread.error(), "");

  std::vector<int64_t> positions;
  std::vector<std::string> texts;
  for (const auto& report : context.progress()) {
    if (report.text == "$IGNORE$") {
      EXPECT_EQ(report.minimum, 0);
      EXPECT_EQ(report.maximum, 100);
      positions.push_back(report.position);
    } else {
      EXPECT_EQ(report.position, -1);
      texts.push_back(report.text);
    }
  }
  EXPECT_EQ(texts, thread.result());
  // 206 folder steps are expected: R plus its 205 folders. The position is 1 after the first, 100
  // after the 100th, 0 after the 101st, and 206 % 101 = 4 after the last.
  ASSERT_EQ(positions.size(), 206u);  // R and its 205 folders
  EXPECT_EQ(positions[0], 1);
  EXPECT_EQ(positions[99], 100);
  EXPECT_EQ(positions[100], 0);  // wraps after 100
  EXPECT_EQ(positions.back(), 206 % 101);
}

TEST(FindAllFilesThread, TerminateStopsTheSearch) {
  MemoryFileSystem fs = wideTree(50);
  GatedSource gated(fs);
  TFindAllFilesThread thread({"R\\*.*", true, true}, gated, nullptr);
  thread.start();
  // The gate is still shut, so the worker cannot finish within 20 ms.
  EXPECT_FALSE(thread.waitFinished(std::chrono::milliseconds(20)));
  // Terminating before the gate opens means the stop is already set when the first listing
  // returns, so no entry is kept.
  thread.terminate();
  gated.open();
  ASSERT_TRUE(thread.waitFinished(std::chrono::seconds(30)));
  EXPECT_TRUE(thread.result().empty());
}

TEST(FindAllFilesThread, WorkerScopeWrapsTheWork) {
  MemoryFileSystem fs = wideTree(3);
  int scopes = 0;
  TFindAllFilesThread thread({"R\\*.*", true, false}, fs, nullptr, [&](const std::function<void()>& work) {
    ++scopes;
    work();
  });
  thread.start();
  ASSERT_TRUE(thread.waitFinished(std::chrono::seconds(30)));
  EXPECT_EQ(scopes, 1);
  EXPECT_EQ(thread.result().size(), 3u);
}

TEST(FindAllFilesThread, DestroyingARunningWorkerStopsAndJoinsIt) {
  MemoryFileSystem fs = wideTree(5);
  GatedSource gated(fs);
  {
    TFindAllFilesThread thread({"R\\*.*", true, true}, gated, nullptr);
    thread.start();
    // Opening the gate lets the destructor's terminate and join return. The test passes simply by
    // not hanging.
    gated.open();
  }
  SUCCEED();
}

// The context text that ABORTEDONERROR records on cancel.
const LongOperation kFindFiles{"Cancel at Find-Files Time", WatchdogKind::FindAllFiles, false, true, {}};

TEST(LongOperationWait, CompletesWithoutCancelRunningWaitStepsAndTheWake) {
  MemoryFileSystem fs = wideTree(3);
  GatedSource gated(fs);
  TestCommandContext context("Find All Files", {});
  TFindAllFilesThread thread({"R\\*.*", true, false}, gated, nullptr);
  std::atomic<int> wakes{0};
  thread.setWake([&] { ++wakes; });
  // The gate opens only after 100 ms, so runLongOperation must wait and run its wait steps
  // meanwhile.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gated.open();
  });
  EXPECT_TRUE(runLongOperation(context, thread, kFindFiles));
  opener.join();
  EXPECT_EQ(thread.result().size(), 3u);
  // The wake runs exactly once, at the end of the worker's run.
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_GT(context.waitSteps(), 0);  // the interface ran while the worker did
}

TEST(LongOperationWait, CancelStopsTheWorkerAndFollowsAbortOnError) {
  for (bool abortOnError : {false, true}) {
    MemoryFileSystem fs = wideTree(3);
    GatedSource gated(fs);
    TestCommandContext context("Find All Files", {});
    context.variables().Put("ABORTONERROR", abortOnError ? "TRUE" : "FALSE");
    context.variables().Put("KELD_IsCancelled", "TRUE");
    // The tick is expected to be copied into KELD_LastActiveTick, whether or not the cancel
    // throws.
    context.variables().Put("KELD_LastDelegateTick", "12345");
    TFindAllFilesThread thread({"R\\*.*", true, false}, gated, nullptr);
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      gated.open();
    });
    if (abortOnError) {
      EXPECT_THROW(runLongOperation(context, thread, kFindFiles), ScriptEndRequest);
    } else {
      EXPECT_FALSE(runLongOperation(context, thread, kFindFiles));
      EXPECT_EQ(context.readVariable("ABORTEDONERROR"), "TRUE");
      EXPECT_EQ(context.lastContext("ABORTEDONERROR"), "Cancel at Find-Files Time");
    }
    opener.join();
    EXPECT_EQ(context.readVariable("KELD_LastActiveTick"), "12345");
    // The gate opens after 150 ms, so the worker, already told to stop, still finishes here.
    ASSERT_TRUE(thread.waitFinished(std::chrono::seconds(30)));
    EXPECT_TRUE(thread.result().empty());  // told to stop before its first listing
  }
}

}  // namespace
}  // namespace kox
