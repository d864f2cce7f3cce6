// Immutable state held by a notifier, and the subscriptions that follow it.
#ifndef MORVANE_APP_CORE_STATE_NOTIFIER_H_
#define MORVANE_APP_CORE_STATE_NOTIFIER_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace morvane {

// Ends a subscription when destroyed (or when cancel() is called). Movable, not copyable.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto fn = std::exchange(cancel_, {})) fn();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

// A list of listeners that tolerates listeners subscribing or cancelling while it notifies, and
// subscriptions that outlive it.
template <typename... Args>
class ListenerList {
 public:
  using Listener = std::function<void(Args...)>;

  Subscription add(Listener listener) {
    const auto id = ++core_->lastId;
    core_->entries.push_back({id, std::make_shared<Listener>(std::move(listener))});
    std::weak_ptr<Core> weak = core_;
    return Subscription([weak, id] {
      if (auto core = weak.lock()) std::erase_if(core->entries, [id](auto& e) { return e.id == id; });
    });
  }

  void notify(Args... args) const {
    auto snapshot = core_->entries;  // listeners added now wait for the next notification
    for (auto& entry : snapshot) {
      const bool stillThere = std::any_of(core_->entries.begin(), core_->entries.end(),
                                          [&](auto& e) { return e.id == entry.id; });
      if (stillThere) (*entry.listener)(args...);
    }
  }

  std::size_t size() const { return core_->entries.size(); }

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Listener> listener;
  };
  struct Core {
    std::uint64_t lastId = 0;
    std::vector<Entry> entries;
  };
  std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

// Holds one immutable state object and tells its listeners whenever that object is replaced.
// Setting the very same object again is not a change; setting an equal but new object is.
template <typename S>
class StateNotifier {
 public:
  using State = S;

  explicit StateNotifier(S initial) : state_(std::make_shared<const S>(std::move(initial))) {}
  virtual ~StateNotifier() = default;
  StateNotifier(const StateNotifier&) = delete;
  StateNotifier& operator=(const StateNotifier&) = delete;

  const S& state() const { return *state_; }
  std::shared_ptr<const S> stateObject() const { return state_; }

  // The listener receives the new state. With `fireImmediately` it also runs once now.
  Subscription listen(std::function<void(const S&)> listener, bool fireImmediately = false) {
    if (fireImmediately) listener(*state_);
    return listeners_.add(std::move(listener));
  }

 protected:
  void setState(S next) { setStateObject(std::make_shared<const S>(std::move(next))); }
  void setStateObject(std::shared_ptr<const S> next) {
    if (next == state_) return;
    state_ = std::move(next);
    auto current = state_;  // a listener may replace the state again while we notify
    listeners_.notify(*current);
  }

 private:
  std::shared_ptr<const S> state_;
  ListenerList<const S&> listeners_;
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_STATE_NOTIFIER_H_
