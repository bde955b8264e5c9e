// The host build runs no watchdogs: a thread is only ever joined.
#include "engine/script/command/long_operation_wait.h"

#include <cstdlib>

namespace kox {

void endThreadForcibly(std::thread& /*thread*/) {}

// No foreign code runs on a host worker, so nothing ever needs this.
void endCurrentThread() { std::abort(); }

}  // namespace kox
