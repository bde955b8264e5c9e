/*
 * Each accessor returns a function-local static, built on its first call and then shared by every
 * later caller.
 */
#include "engine/session/session_state.h"

namespace kox {

StartupSettings& startupSettings() {
  static StartupSettings settings;
  return settings;
}

MessageTable& messageTable() {
  static MessageTable table;
  return table;
}

SetupPackage& setupPackage() {
  static SetupPackage package;
  return package;
}

}  // namespace kox
