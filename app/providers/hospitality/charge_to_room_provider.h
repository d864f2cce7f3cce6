// Charges to a checked-in guest's room: the guest chosen last, and the posting of a charge, to the
// server when online or into the queue the sync sends later.
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_CHARGE_TO_ROOM_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_CHARGE_TO_ROOM_PROVIDER_H_

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "database/tables/hotel_reservations.h"

namespace morvane {

class AppDatabase;
class ApiClient;

// The arguments of ChargeToRoomState::copyWith. Every copy takes the given error and
// unconfirmed mark or clears them.
struct ChargeToRoomChanges {
  std::optional<std::string> reservationId;
  std::optional<std::string> guestName;
  std::optional<std::string> roomName;
  std::optional<bool> isProcessing;
  std::optional<std::string> error;
  bool unconfirmed = false;
};

struct ChargeToRoomState {
  std::optional<std::string> reservationId;
  std::optional<std::string> guestName;
  std::optional<std::string> roomName;
  bool isProcessing = false;
  std::optional<std::string> error;
  // The last post got no answer that names the charge: the server may hold it or not. Posting
  // the same charge again sends it under the same id, so the room is charged at most once.
  bool unconfirmed = false;

  ChargeToRoomState copyWith(ChargeToRoomChanges changes) const;
  bool operator==(const ChargeToRoomState&) const = default;
};

using CheckedInReservations = AsyncNotifier<std::vector<HotelReservation>>;

class ChargeToRoomNotifier : public StateNotifier<ChargeToRoomState> {
 public:
  struct Dependencies {
    std::shared_ptr<AppDatabase> db;
    std::function<bool()> isOnline;
    std::function<ApiClient()> makeClient;
    // The selection follows this list: a stay that leaves it is no longer chargeable.
    std::shared_ptr<CheckedInReservations> checkedIn;
  };

  explicit ChargeToRoomNotifier(Dependencies deps);
  ~ChargeToRoomNotifier() override;

  void selectGuest(std::string guestName, std::string reservationId, std::string roomName);
  // Puts back the guest of a state read earlier (none included): a charge made for someone else
  // (an event's guest) leaves the next sale's choice as it was. The error is cleared.
  void restoreGuest(const ChargeToRoomState& earlier);
  // True when the server took the charge or it was queued; otherwise the state's error says why.
  // `total` is sent only with a queued charge; online the items carry the amount.
  //
  // Each charge has one id, sent as its idempotency key online and kept as its row id when
  // queued. A charge whose post got no answer naming it (no answer, an answer that is not the
  // server's, a server fault) keeps its id: posting the same guest, outlet, items and total again
  // retries it under that id, online or into the queue, never as a fresh charge. Only a plain
  // refusal (a 4xx status) or a confirmation ends it.
  Task<bool> postCharge(std::vector<nlohmann::ordered_json> items, std::string outletType, double total);

 private:
  // A charge that may or may not be on the folio.
  struct UnsettledCharge {
    std::string id;
    std::string reservationId;
    std::string outletType;
    std::string items;  // as sent
    double total = 0;
  };
  // The id of this charge: the unsettled one's when it is the same charge, else a new one.
  std::string chargeIdFor(const std::string& reservationId, const std::string& outletType,
                          const std::string& items, double total);
  void dropLeftGuest();

  std::optional<UnsettledCharge> unsettled_;

  Dependencies deps_;
  Subscription checkedInChanges_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The stays with status "checked_in", by room name; rows without a room first.
extern const Provider<CheckedInReservations> checkedInReservationsProvider;

// One for the life of the container: the guest chosen last stays chosen for the next sale.
extern const Provider<ChargeToRoomNotifier> chargeToRoomProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_CHARGE_TO_ROOM_PROVIDER_H_
