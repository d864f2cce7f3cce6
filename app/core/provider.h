// The provider container: the one owner of every shared object of the app.
//
// A Provider<T> is a named recipe; the container creates its object on first read and keeps it
// until the provider is invalidated or the container is disposed. Objects that depend on others
// say so with `ref.watch`: invalidating a provider also invalidates everything that watched it.
// Disposal runs each object's onDispose hooks (last registered first) and releases objects in the
// reverse order of their creation, so nothing outlives what it was built from.
#ifndef MORVANE_APP_CORE_PROVIDER_H_
#define MORVANE_APP_CORE_PROVIDER_H_

#include <fmt/format.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace morvane {

class ProviderContainer;
class Ref;

template <typename T>
class Provider {
 public:
  using Create = std::function<std::shared_ptr<T>(Ref&)>;
  Provider(std::string name, Create create) : name_(std::move(name)), create_(std::move(create)) {}
  const std::string& name() const { return name_; }
  const Create& create() const { return create_; }

 private:
  std::string name_;
  Create create_;
};

// One provider per argument: `family(arg)` names a provider "name(arg)".
template <typename T, typename Arg>
class ProviderFamily {
 public:
  using Create = std::function<std::shared_ptr<T>(Ref&, const Arg&)>;
  ProviderFamily(std::string name, Create create)
      : name_(std::move(name)), create_(std::make_shared<Create>(std::move(create))) {}

  Provider<T> operator()(const Arg& arg) const {
    auto create = create_;
    return Provider<T>(fmt::format("{}({})", name_, arg),
                       [create, arg](Ref& ref) { return (*create)(ref, arg); });
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::shared_ptr<Create> create_;
};

// What a provider's recipe sees while it builds its object.
class Ref {
 public:
  template <typename T>
  std::shared_ptr<T> read(const Provider<T>& provider);
  // Like read, and the object being built is invalidated whenever `provider` is.
  template <typename T>
  std::shared_ptr<T> watch(const Provider<T>& provider);
  void onDispose(std::function<void()> hook);
  ProviderContainer& container() { return container_; }

 private:
  friend class ProviderContainer;
  Ref(ProviderContainer& container, std::string key) : container_(container), key_(std::move(key)) {}
  ProviderContainer& container_;
  std::string key_;
};

class ProviderContainer {
 public:
  ProviderContainer() = default;
  ~ProviderContainer() { dispose(); }
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  // Replaces a provider's recipe (tests, fakes). Must come before the first read.
  template <typename T>
  void overrideWith(const Provider<T>& provider, typename Provider<T>::Create create) {
    if (entries_.count(provider.name()) != 0) {
      throw std::logic_error("override of " + provider.name() + " after it was read");
    }
    overrides_[provider.name()] = [create = std::move(create)](Ref& ref) -> std::shared_ptr<void> {
      return create(ref);
    };
  }
  template <typename T>
  void overrideWithValue(const Provider<T>& provider, std::shared_ptr<T> value) {
    overrideWith(provider, [value](Ref&) { return value; });
  }

  template <typename T>
  std::shared_ptr<T> read(const Provider<T>& provider) {
    return std::static_pointer_cast<T>(obtain(provider.name(), [&](Ref& ref) -> std::shared_ptr<void> {
      return provider.create()(ref);
    }));
  }

  bool exists(const std::string& name) const { return entries_.count(name) != 0; }
  template <typename T>
  bool exists(const Provider<T>& provider) const {
    return exists(provider.name());
  }

  // Disposes the provider's object and every object that watched it; the next read builds anew.
  template <typename T>
  void invalidate(const Provider<T>& provider) {
    invalidate(provider.name());
  }
  void invalidate(const std::string& name);

  // Disposes every object, newest first. The container can be used again afterwards.
  void dispose();

 private:
  friend class Ref;
  using Factory = std::function<std::shared_ptr<void>(Ref&)>;
  struct Entry {
    std::shared_ptr<void> value;
    std::vector<std::function<void()>> disposeHooks;
    std::set<std::string> dependents;
    std::uint64_t order = 0;
  };

  std::shared_ptr<void> obtain(const std::string& name, const Factory& factory);
  void addDependency(const std::string& dependent, const std::string& dependency);
  void addDisposeHook(const std::string& name, std::function<void()> hook);
  void disposeEntry(const std::string& name);

  std::map<std::string, Entry> entries_;
  std::map<std::string, Factory> overrides_;
  std::map<std::string, std::vector<std::function<void()>>> pendingHooks_;
  std::set<std::string> building_;
  std::uint64_t nextOrder_ = 0;
};

template <typename T>
std::shared_ptr<T> Ref::read(const Provider<T>& provider) {
  return container_.read(provider);
}

template <typename T>
std::shared_ptr<T> Ref::watch(const Provider<T>& provider) {
  auto value = container_.read(provider);
  container_.addDependency(key_, provider.name());
  return value;
}

}  // namespace morvane

#endif  // MORVANE_APP_CORE_PROVIDER_H_
