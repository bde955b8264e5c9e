// The host build runs no watchdogs: a thread is only ever joined.
#include "engine/script/command/long_operation_wait.h"

namespace kox {

void endThreadForcibly(std::thread& /*thread*/) {}

}  // namespace kox
