/*
 * Runs a worker's execute() on its own std::thread between the begin and end hooks, then sets the
 * finished mark under the mutex and calls the wake hook. waitFinished blocks on that mark.
 * forceEnd and endFromWithin end the thread early but still set the mark.
 */
#include "engine/script/interpreter/worker_thread.h"

namespace kox {

TWorkerThread::~TWorkerThread() { join(); }

void TWorkerThread::start() { thread_ = std::thread([this] { body(); }); }

void TWorkerThread::join() {
  if (thread_.joinable()) thread_.join();
}

void TWorkerThread::body() {
  if (hooks_.begin) hooks_.begin();
  try {
    execute();
  } catch (...) {
    // A worker owns nothing that outlives it; its caller reads the result it left.
  }
  if (hooks_.end) hooks_.end();
  // The mark is set before the wake, so a woken main thread already sees finished().
  markFinished();
  if (hooks_.wake) hooks_.wake();
}

void TWorkerThread::endFromWithin() {
  if (hooks_.end) hooks_.end();
  markFinished();
  if (hooks_.wake) hooks_.wake();
  endCurrentThread();
}

void TWorkerThread::markFinished() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  finishedChanged_.notify_all();
}

bool TWorkerThread::waitFinished(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate returns true at once if the mark was set before the wait began, and it guards
  // against spurious wakeups.
  return finishedChanged_.wait_for(lock, timeout, [this] { return finished_.load(); });
}

void TWorkerThread::forceEnd() {
  endThreadForcibly(thread_);
  markFinished();
}

}  // namespace kox
