/*
 * Writes progress into the reserved variables of the store and, only on the thread that installed
 * a display, calls that display so the page shows the report at once. The installed display and
 * its thread sit together in one mutex-guarded static that setProgressDisplay and reportProgress
 * share. delegatedProgress is a separate process-wide atomic flag that the guard in the header
 * raises and lowers.
 */
#include "engine/script/interpreter/progress.h"

#include "engine/script/interpreter/condition.h"
#include "engine/vars/variable_manager.h"

#include <mutex>
#include <thread>

namespace kox {

namespace {

// The display and the thread that installed it are replaced together under the lock, so a report
// never pairs a new display with an old thread.
struct InstalledDisplay {
  std::mutex lock;
  ProgressDisplay display;
  std::thread::id thread;
};

InstalledDisplay& installedDisplay() {
  static InstalledDisplay installed;
  return installed;
}

}  // namespace

void setProgressDisplay(ProgressDisplay display) {
  InstalledDisplay& installed = installedDisplay();
  std::lock_guard<std::mutex> guard(installed.lock);
  installed.display = std::move(display);
  installed.thread = std::this_thread::get_id();
}

void reportProgress(TVariableManager& store, uint64_t tick, std::string text, int64_t minimum, int64_t maximum,
                    int64_t position) {
  store.Put(kLastDelegateTickVariable, std::to_string(tick));
  // With reuse, the stored values are read back and written again unchanged. For example, "7", "9"
  // and "1" stay as they are, and the text is kept as well.
  if (text == kProgressReuse) {
    // Values that are not numbers (a script may write anything) count as 0.
    text = store.Get(kProgressTextVariable);
    position = parseDecimal(store.Get(kProgressVariable)).value_or(0);
    maximum = parseDecimal(store.Get(kProgressMaxVariable)).value_or(0);
    minimum = parseDecimal(store.Get(kProgressMinVariable)).value_or(0);
  }
  // This runs after the reuse branch, so a stored position of -1 read back under reuse also skips
  // these writes.
  if (position != -1) {
    store.Put(kProgressMaxVariable, std::to_string(maximum));
    store.Put(kProgressMinVariable, std::to_string(minimum));
    store.Put(kProgressVariable, std::to_string(position));
  }
  if (text != kProgressKeepText) store.Put(kProgressTextVariable, text);
  ProgressDisplay display;
  {
    InstalledDisplay& installed = installedDisplay();
    std::lock_guard<std::mutex> guard(installed.lock);
    // The display is copied under the lock and called after the lock is released. A display that
    // reports progress again or installs another display therefore does not block on this
    // non-recursive mutex.
    if (installed.display && installed.thread == std::this_thread::get_id()) display = installed.display;
  }
  if (display) display();
}

std::atomic<bool>& delegatedProgress() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace kox
