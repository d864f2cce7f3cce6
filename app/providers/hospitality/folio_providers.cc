/*
 * Loads the folio of the selected stay, and again when the selection changes or the connection
 * comes back. Each fetch reads the selection and the online state afresh. No selection, no
 * connection, a failed request and an unreadable body all end as an empty result, not an error.
 */
#include "app/providers/hospitality/folio_providers.h"

#include <exception>
#include <utility>

#include "app/core/log.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/hospitality/vertical_api_service.h"

namespace morvane {
namespace {

Task<std::optional<FolioData>> fetchFolio(std::optional<std::string> reservationId,
                                          std::function<bool()> isOnline,
                                          std::function<ApiClient()> makeClient) {
  if (!reservationId || !isOnline()) co_return std::nullopt;
  VerticalApiService api(makeClient());
  std::optional<nlohmann::json> body;
  try {
    body = co_await api.getFolio(*reservationId);
  } catch (const std::exception& e) {
    logf("hotel", "folio of {} unreadable: {}", *reservationId, e.what());
    co_return std::nullopt;
  }
  if (!body) co_return std::nullopt;
  try {
    co_return FolioData::fromJson(*body);
  } catch (const std::exception& e) {
    logf("hotel", "folio of {} unreadable: {}", *reservationId, e.what());
    co_return std::nullopt;
  }
}

}  // namespace

// The base is built first and its lambda copies `deps`, so the moves into the members below leave
// the fetch its own pointers.
FolioNotifier::FolioNotifier(Dependencies deps)
    : AsyncNotifier([deps] {
        return fetchFolio(deps.selected->state(), deps.isOnline, deps.makeClient);
      }),
      selected_(std::move(deps.selected)),
      onlineChanges_(std::move(deps.onlineChanges)) {
  // Clearing the selection reloads too, which replaces the last guest's folio with an empty
  // result.
  selectedChanges_ = selected_->listen([this](const auto&) { reload(); });
  if (onlineChanges_) {
    onlineSubscription_ = onlineChanges_->listen(
        [this, wasOnline = onlineChanges_->state()](bool online) mutable {
          // Only a change from offline to online counts: after true, false, true, true just the
          // third report reloads. Going offline triggers no fetch, which would empty the folio.
          const bool cameBack = online && !wasOnline;
          wasOnline = online;
          if (cameBack && selected_->state()) reload();
        });
  }
}

const Provider<SelectedFolioReservation> selectedReservationForFolioProvider(
    "selectedReservationForFolioProvider",
    [](Ref&) { return std::make_shared<SelectedFolioReservation>(); });

const Provider<FolioNotifier> folioProvider("folioProvider", [](Ref& ref) {
  // The lambda outlives this call, so it holds the container, which must outlive the notifier.
  auto* container = &ref.container();
  return std::make_shared<FolioNotifier>(FolioNotifier::Dependencies{
      .selected = ref.watch(selectedReservationForFolioProvider),
      .isOnline = [container] { return container->read(isOnlineProvider)->state(); },
      .makeClient = [] { return ApiClient(); },
      .onlineChanges = ref.read(isOnlineProvider)});
});

}  // namespace morvane
