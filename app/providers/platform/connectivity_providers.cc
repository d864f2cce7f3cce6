/*
 * Turns the monitor's reports into a loading, flag or error state, and that state into a plain
 * bool. Each report passes through a listener into the AsyncNotifier, which OnlineNotifier listens
 * to in turn. Loading and error both end up as offline.
 */
#include "app/providers/platform/connectivity_providers.h"

#include <algorithm>
#include <stdexcept>

namespace morvane {

namespace {
// The error is tested first, so a flag still held beside an error does not count as online.
bool online(const AsyncValue<bool>& value) {
  return !value.hasError() && value.value.value_or(false);
}
}  // namespace

const Provider<Connectivity> connectivityMonitorProvider(
    "connectivityMonitorProvider",
    [](Ref&) -> std::shared_ptr<Connectivity> { return std::make_shared<GioConnectivity>(); });

const Provider<AsyncNotifier<bool>> connectivityProvider("connectivityProvider", [](Ref& ref) {
  auto monitor = ref.watch(connectivityMonitorProvider);
  auto notifier = std::make_shared<AsyncNotifier<bool>>();
  // The monitor's callbacks hold the notifier weakly, so they neither keep it alive nor touch it
  // once it is gone.
  std::weak_ptr<AsyncNotifier<bool>> weak = notifier;
  auto subscription = std::make_shared<Subscription>(monitor->listen(
      [weak](const Connectivity::Report& kinds) {
        if (auto target = weak.lock()) {
          // A report with none among other kinds gives false; an empty report gives true.
          target->emit(std::find(kinds.begin(), kinds.end(), ConnectivityKind::none) ==
                       kinds.end());
        }
      },
      [weak](const std::string& error) {
        if (auto target = weak.lock()) {
          target->emitError(std::make_exception_ptr(std::runtime_error(error)));
        }
      }));
  ref.onDispose([subscription] { subscription->cancel(); });
  return notifier;
});

// The base is initialised before source_, so source is read here before it is moved from.
OnlineNotifier::OnlineNotifier(std::shared_ptr<AsyncNotifier<bool>> source)
    : StateNotifier<bool>(online(source->state())), source_(std::move(source)) {
  subscription_ =
      source_->listen([this](const AsyncValue<bool>& value) { setState(online(value)); });
}

const Provider<OnlineNotifier> isOnlineProvider("isOnlineProvider", [](Ref& ref) {
  return std::make_shared<OnlineNotifier>(ref.watch(connectivityProvider));
});

}  // namespace morvane
