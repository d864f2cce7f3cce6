// The business's currency for counting cash, followed live: a change of the "currency" setting
// reaches an open count screen, which then asks for a recount.
#ifndef MORVANE_APP_PROVIDERS_SHIFTS_CASH_COUNT_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_SHIFTS_CASH_COUNT_PROVIDERS_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"

namespace morvane {

template <typename T>
class WatchedQuery;

// Follows another async notifier through a mapping: its loading, its errors and each value it
// settles on. With `distinct`, a value equal to the one shown is not passed on.
template <typename S, typename T>
class FollowingNotifier : public AsyncNotifier<T> {
 public:
  FollowingNotifier(std::shared_ptr<AsyncNotifier<S>> source, std::function<T(const S&)> map,
                    bool distinct = false)
      : source_(std::move(source)), map_(std::move(map)), distinct_(distinct) {
    subscription_ = source_->listen([this](const AsyncValue<S>& s) { follow(s); }, true);
  }

 private:
  void follow(const AsyncValue<S>& s) {
    if (s.error) {
      this->emitError(s.error);
      return;
    }
    if (s.isLoading || !s.value) return;
    T next = map_(*s.value);
    const auto& shown = this->state();
    if (distinct_ && !shown.isLoading && !shown.error && shown.value == next) return;
    this->emit(std::move(next));
  }

  std::shared_ptr<AsyncNotifier<S>> source_;
  std::function<T(const S&)> map_;
  bool distinct_;
  Subscription subscription_;
};

// The normalised code of the "currency" setting ("MMK" when there is none), passed on only when
// it changes.
extern const Provider<FollowingNotifier<std::optional<std::string>, std::string>>
    businessCurrencyStreamProvider;
// The current code, following the stream.
extern const Provider<AsyncNotifier<std::string>> businessCurrencyProvider;
// The notes of the current code, largest first.
extern const Provider<AsyncNotifier<std::vector<int>>> denominationListProvider;

// A notifier that has settled on a value and has not failed since.
template <typename T>
bool settledValue(const std::shared_ptr<AsyncNotifier<T>>& notifier) {
  const auto& s = notifier->state();
  return !s.isLoading && !s.error && s.value.has_value();
}

// Builds the three again (after a failed read of the settings).
void reloadBusinessCurrency(ProviderContainer& container);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SHIFTS_CASH_COUNT_PROVIDERS_H_
