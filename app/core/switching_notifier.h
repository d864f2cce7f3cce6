// An async value that follows one source notifier at a time and may be pointed at a new source:
// a watched query read again from scratch, or a query replaced because its inputs changed.
#ifndef MORVANE_APP_CORE_SWITCHING_NOTIFIER_H_
#define MORVANE_APP_CORE_SWITCHING_NOTIFIER_H_

#include <functional>
#include <memory>
#include <utility>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"

namespace morvane {

template <typename S, typename T>
class SwitchingNotifier : public AsyncNotifier<T> {
 public:
  explicit SwitchingNotifier(std::function<T(const S&)> map) : map_(std::move(map)) {}

  // From now on follows `source`. With `keepShown` the value shown stays, marked loading, until
  // the new source settles; without it the state starts over as loading.
  void follow(std::shared_ptr<AsyncNotifier<S>> source, bool keepShown) {
    subscription_.cancel();
    AsyncValue<T> next = keepShown ? this->state() : AsyncValue<T>::loading();
    next.isLoading = true;
    this->setState(std::move(next));
    source_ = std::move(source);
    subscription_ = source_->listen([this](const AsyncValue<S>& s) { forward(s); }, true);
  }

 private:
  void forward(const AsyncValue<S>& s) {
    if (s.error) {
      this->emitError(s.error);
    } else if (!s.isLoading && s.value) {
      this->emit(map_(*s.value));
    }
  }

  std::function<T(const S&)> map_;
  std::shared_ptr<AsyncNotifier<S>> source_;
  Subscription subscription_;
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_SWITCHING_NOTIFIER_H_
