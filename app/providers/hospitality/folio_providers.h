// The guest folio the hotel screen shows: which stay is chosen, and that stay's folio as the
// server states it. The folio is read online only and never stored.
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_FOLIO_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_FOLIO_PROVIDERS_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/models/folio.h"

namespace morvane {

class ApiClient;

// The reservation whose folio is shown, none at first; kept for the whole run.
class SelectedFolioReservation : public StateNotifier<std::optional<std::string>> {
 public:
  SelectedFolioReservation() : StateNotifier(std::nullopt) {}
  void select(std::optional<std::string> reservationId) { setState(std::move(reservationId)); }
  // The tapped stay chosen, or none when it was the one chosen.
  void toggle(const std::string& reservationId) {
    select(state() == reservationId ? std::nullopt : std::optional<std::string>(reservationId));
  }
};
extern const Provider<SelectedFolioReservation> selectedReservationForFolioProvider;

// The chosen stay's folio, fetched again whenever the choice changes, the terminal comes back
// online with a stay chosen (so "offline" does not outlast the outage), or `reload` runs (the
// hotel screen does each time it shows). None when no stay is chosen, offline (nothing is asked),
// when the request fails or the answer does not read as a folio: it never fails on its own.
class FolioNotifier : public AsyncNotifier<std::optional<FolioData>> {
 public:
  struct Dependencies {
    std::shared_ptr<SelectedFolioReservation> selected;
    std::function<bool()> isOnline;
    std::function<ApiClient()> makeClient;
    // Tells of each change of the online flag; none: the flag is only read.
    std::shared_ptr<StateNotifier<bool>> onlineChanges = {};
  };
  explicit FolioNotifier(Dependencies deps);

 private:
  std::shared_ptr<SelectedFolioReservation> selected_;
  std::shared_ptr<StateNotifier<bool>> onlineChanges_;
  Subscription selectedChanges_;
  Subscription onlineSubscription_;
};
extern const Provider<FolioNotifier> folioProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_FOLIO_PROVIDERS_H_
