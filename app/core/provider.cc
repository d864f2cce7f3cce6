/*
 * Builds shared objects by name on first read and tears them down along the dependencies recorded
 * by watch. obtain returns a cached entry or runs the recipe, which may re-enter obtain for other
 * names through its Ref. Until the recipe returns, the name sits in building_ and its dispose
 * hooks wait in pendingHooks_; both then give way to an entry. Invalidation and disposal both go
 * through disposeEntry.
 */
#include "app/core/provider.h"

#include <algorithm>

namespace morvane {

void Ref::onDispose(std::function<void()> hook) { container_.addDisposeHook(key_, std::move(hook)); }

std::shared_ptr<void> ProviderContainer::obtain(const std::string& name, const Factory& factory) {
  if (auto it = entries_.find(name); it != entries_.end()) return it->second.value;
  // A name still being built has no entry yet, so meeting it again here means its recipe reached
  // itself, directly or through others.
  if (!building_.insert(name).second) {
    throw std::logic_error("provider " + name + " depends on itself");
  }
  Ref ref(*this, name);
  std::shared_ptr<void> value;
  try {
    auto override = overrides_.find(name);
    value = override != overrides_.end() ? override->second(ref) : factory(ref);
  } catch (...) {
    building_.erase(name);
    // Hooks registered before the failure still release what the recipe had set up.
    auto hooks = std::move(pendingHooks_[name]);
    pendingHooks_.erase(name);
    for (auto h = hooks.rbegin(); h != hooks.rend(); ++h) (*h)();
    // A watch made before the failure already listed this name as a dependent, although no object
    // came of it.
    for (auto& [other, entry] : entries_) entry.dependents.erase(name);
    throw;
  }
  building_.erase(name);
  Entry entry;
  entry.value = std::move(value);
  // Numbered after the recipe returns, so whatever it read has a lower number: if A's recipe first
  // creates B, B gets 0 and A gets 1, and dispose() takes A first.
  entry.order = nextOrder_++;
  if (auto hooks = pendingHooks_.find(name); hooks != pendingHooks_.end()) {
    entry.disposeHooks = std::move(hooks->second);
    pendingHooks_.erase(hooks);
  }
  return entries_.emplace(name, std::move(entry)).first->second.value;
}

void ProviderContainer::addDependency(const std::string& dependent, const std::string& dependency) {
  if (auto it = entries_.find(dependency); it != entries_.end()) it->second.dependents.insert(dependent);
}

void ProviderContainer::addDisposeHook(const std::string& name, std::function<void()> hook) {
  if (auto it = entries_.find(name); it != entries_.end()) {
    it->second.disposeHooks.push_back(std::move(hook));
  } else {
    pendingHooks_[name].push_back(std::move(hook));  // still being built
  }
}

void ProviderContainer::disposeEntry(const std::string& name) {
  auto it = entries_.find(name);
  // Also reached when two dependents share a third: the second visit finds it already gone.
  if (it == entries_.end()) return;
  // Dependents first, newest first, so that each object goes before what it was built from.
  std::vector<std::string> dependents(it->second.dependents.begin(), it->second.dependents.end());
  std::sort(dependents.begin(), dependents.end(), [this](const auto& a, const auto& b) {
    auto ia = entries_.find(a), ib = entries_.find(b);
    const auto oa = ia == entries_.end() ? 0 : ia->second.order;
    const auto ob = ib == entries_.end() ? 0 : ib->second.order;
    return oa > ob;
  });
  for (const auto& dependent : dependents) disposeEntry(dependent);
  // Looked up again because disposing the dependents runs hooks, which may have removed this entry
  // too.
  it = entries_.find(name);
  if (it == entries_.end()) return;
  // The entry leaves the map before its hooks run, so they see the name as absent, while the
  // object itself lives until the last hook is done.
  Entry entry = std::move(it->second);
  entries_.erase(it);
  for (auto& [other, e] : entries_) e.dependents.erase(name);
  for (auto h = entry.disposeHooks.rbegin(); h != entry.disposeHooks.rend(); ++h) (*h)();
  entry.value.reset();
}

void ProviderContainer::invalidate(const std::string& name) { disposeEntry(name); }

void ProviderContainer::dispose() {
  while (!entries_.empty()) {
    auto newest = std::max_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.order < b.second.order;
    });
    const std::string name = newest->first;  // the key itself dies with its entry
    disposeEntry(name);
  }
}

}  // namespace morvane
