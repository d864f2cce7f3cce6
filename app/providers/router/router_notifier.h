// Tells the router to run its redirect again, and only when the signed-in flag or the registered
// flag actually changed: loading and error changes of the sign-in state, or a change of the shift,
// do not move the terminal.
#ifndef MORVANE_APP_PROVIDERS_ROUTER_ROUTER_NOTIFIER_H_
#define MORVANE_APP_PROVIDERS_ROUTER_ROUTER_NOTIFIER_H_

#include <functional>

#include "app/core/state_notifier.h"

namespace morvane {

class RouterNotifier {
 public:
  void update(bool registered, bool signedIn) {
    if (registered == registered_ && signedIn == signedIn_) return;
    registered_ = registered;
    signedIn_ = signedIn;
    listeners_.notify();
  }
  Subscription addListener(std::function<void()> listener) {
    return listeners_.add(std::move(listener));
  }
  bool registered() const { return registered_; }
  bool signedIn() const { return signedIn_; }

 private:
  bool registered_ = false;
  bool signedIn_ = false;
  ListenerList<> listeners_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_ROUTER_ROUTER_NOTIFIER_H_
