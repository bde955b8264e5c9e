/*
 * Implements the variable store as a hash map whose hash and equality fold ASCII letters unless
 * the store is case-sensitive, guarded by one recursive mutex. Put, Clear, SetExpansionLimits,
 * Enumerate and Count always take the mutex; Find, Get and Exists go through ReadGuard, which
 * locks only when alwaysLock_ is set. generation_ rises on every addition and on Clear, and
 * resolve uses it to reuse a slot's cached value pointer until then.
 */
#include "engine/vars/variable_manager.h"

#include "engine/base/text.h"

namespace kox {

size_t TVariableManager::NameHash::operator()(std::string_view name) const {
  // FNV-1a over the folded bytes, so names that compare equal hash equal.
  size_t hash = static_cast<size_t>(1469598103934665603ull);
  for (char c : name) {
    // The cast to unsigned char keeps bytes above 0x7F from sign-extending into the upper bits of
    // the hash.
    hash ^= static_cast<unsigned char>(caseSensitive ? c : asciiLower(c));
    hash *= static_cast<size_t>(1099511628211ull);
  }
  return hash;
}

bool TVariableManager::NameEqual::operator()(std::string_view a, std::string_view b) const {
  return caseSensitive ? a == b : equalsIgnoreCase(a, b);
}

TVariableManager::TVariableManager(bool caseSensitive, bool alwaysLock)
    : caseSensitive_(caseSensitive),
      alwaysLock_(alwaysLock),
      map_(0, NameHash{caseSensitive}, NameEqual{caseSensitive}) {}

// A Lock must be paired with an Unlock given the same force; with alwaysLock_ clear, Lock(false)
// takes nothing.
void TVariableManager::Lock(bool force) const {
  if (force || alwaysLock_) mutex_.lock();
}

void TVariableManager::Unlock(bool force) const {
  if (force || alwaysLock_) mutex_.unlock();
}

void TVariableManager::SetExpansionLimits(const ExpansionLimits& limits) {
  std::lock_guard guard(mutex_);
  limits_ = limits;
}

void TVariableManager::Put(std::string_view name, std::string_view value) {
  if (name.empty()) return;
  std::lock_guard guard(mutex_);
  auto it = map_.find(name);
  // Assigning in place keeps the value's node and string object, so pointers cached in slots stay
  // valid and the generation does not change.
  if (it != map_.end())
    it->second.assign(value);
  else {
    map_.emplace(std::string(name), std::string(value));
    // Only a new name bumps the generation, so slots that found nothing look again.
    ++generation_;
  }
}

const std::string* TVariableManager::resolve(const VariableSlot& slot) const {
  // A slot last used with another store or an older generation is looked up afresh; an empty name
  // always resolves to null.
  if (slot.store_ != this || slot.generation_ != generation_) {
    auto it = slot.name_.empty() ? map_.end() : map_.find(std::string_view(slot.name_));
    slot.value_ = it == map_.end() ? nullptr : &it->second;
    slot.store_ = this;
    slot.generation_ = generation_;
  }
  return slot.value_;
}

std::optional<std::string> TVariableManager::Find(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  ReadGuard guard(*this);
  auto it = map_.find(name);
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

// A missing name and an empty value both give "", so only Find or Exists tell them apart.
std::string TVariableManager::Get(std::string_view name) const {
  return Find(name).value_or(std::string());
}

bool TVariableManager::Exists(std::string_view name) const {
  if (name.empty()) return false;
  ReadGuard guard(*this);
  return map_.find(name) != map_.end();
}

void TVariableManager::Clear() {
  std::lock_guard guard(mutex_);
  map_.clear();
  // The bump keeps slots from reusing pointers into the freed nodes.
  ++generation_;
}

size_t TVariableManager::Enumerate(std::vector<std::string>& list) const {
  std::lock_guard guard(mutex_);
  list.clear();
  list.reserve(map_.size() * 2);
  for (const auto& [name, value] : map_) {
    list.push_back(name);
    list.push_back(value);
  }
  return list.size();
}

size_t TVariableManager::Count() const {
  std::lock_guard guard(mutex_);
  return map_.size();
}

std::string TVariableManager::ExpandReferences(std::string_view text) const { return expand(text, false); }

std::string TVariableManager::ExpandReferencesQuoted(std::string_view text) const { return expand(text, true); }

TVariableManager& variableStore() {
  static TVariableManager store(false, true);
  return store;
}

}  // namespace kox
