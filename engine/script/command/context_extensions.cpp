/*
 * Raises the delegated-progress flag for a scope's lifetime and lowers it on destruction, but only
 * when the context implements ProgressDelegation.
 */
#include "engine/script/command/context_extensions.h"

#include "engine/script/command/command_context.h"

namespace kox {

DelegatedProgressScope::DelegatedProgressScope(CommandContext& context)
    : delegation_(dynamic_cast<ProgressDelegation*>(&context)) {
  if (delegation_) delegation_->setDelegatedProgress(true);
}

DelegatedProgressScope::~DelegatedProgressScope() {
  if (delegation_) delegation_->setDelegatedProgress(false);
}

}  // namespace kox
