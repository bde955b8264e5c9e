#include "engine/script/interpreter/shared_state.h"

#ifdef KOX_HAVE_VALUE_COMMANDS
#include "engine/script/values/persistent_variables.h"
#include "engine/script/values/platform_mode.h"
#endif

namespace kox {

void pullSharedState([[maybe_unused]] ComponentModel& model) {
#ifdef KOX_HAVE_VALUE_COMMANDS
  // The family's list is the one in force: it holds every name in the order
  // it was first added, loaded names after those the script had set before.
  model.persistentVariables = PersistentVariables();
  model.platformMode = PlatformMode();
#endif
}

void pushSharedState([[maybe_unused]] const ComponentModel& model) {
#ifdef KOX_HAVE_VALUE_COMMANDS
  for (const std::string& name : model.persistentVariables) AddPersistentVariable(name);
  SetPlatformMode(model.platformMode);
#endif
}

}  // namespace kox
