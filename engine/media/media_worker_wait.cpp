#include "engine/media/media_worker_wait.h"

namespace kox::media {
namespace {

// Handles messages that other threads have sent to this thread's windows
// (a worker's null message) without taking posted messages from the queue.
void handleSentMessages() {
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

}  // namespace

bool waitUntilFinished(const TMediaWorker& worker, DWORD timeoutMs) {
  HANDLE finished = worker.finishedEvent();
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD left = INFINITE;
    if (timeoutMs != INFINITE) {
      const DWORD spent = GetTickCount() - start;
      left = spent >= timeoutMs ? 0 : timeoutMs - spent;
    }
    const DWORD woken = MsgWaitForMultipleObjectsEx(1, &finished, left, QS_SENDMESSAGE, 0);
    if (woken == WAIT_OBJECT_0) return true;
    if (woken != WAIT_OBJECT_0 + 1) return WaitForSingleObject(finished, 0) == WAIT_OBJECT_0;
    handleSentMessages();
  }
}

}  // namespace kox::media
