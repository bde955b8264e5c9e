#include <pthread.h>
#include <windows.h>

#include "engine/script/command/long_operation_wait.h"

namespace kox {

void endThreadForcibly(std::thread& thread) {
  if (!thread.joinable()) return;
  // std::thread runs on winpthreads here; its Win32 handle ends the thread.
  HANDLE handle = static_cast<HANDLE>(pthread_gethandle(thread.native_handle()));
  if (handle != nullptr) TerminateThread(handle, 0);
}

void endCurrentThread() { ExitThread(0); }

}  // namespace kox
