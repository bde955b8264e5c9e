// Waiting on the main thread for a media worker without taking posted
// messages: the worker may be sending a null message to a window of this
// thread, so sent messages are handled while waiting. (Commands wait for
// their workers with the long-operation wait.)
#pragma once

#include <windows.h>

#include "engine/media/media_worker.h"

namespace kox::media {

// Waits until worker has finished or timeoutMs has passed, handling only
// messages sent to this thread's windows. Returns whether it has finished.
bool waitUntilFinished(const TMediaWorker& worker, DWORD timeoutMs = INFINITE);

}  // namespace kox::media
