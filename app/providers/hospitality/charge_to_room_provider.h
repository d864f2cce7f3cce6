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

// The arguments of ChargeToRoomState::copyWith. Every copy takes the given error or clears it.
struct ChargeToRoomChanges {
  std::optional<std::string> reservationId;
  std::optional<std::string> guestName;
  std::optional<std::string> roomName;
  std::optional<bool> isProcessing;
  std::optional<std::string> error;
};

struct ChargeToRoomState {
  std::optional<std::string> reservationId;
  std::optional<std::string> guestName;
  std::optional<std::string> roomName;
  bool isProcessing = false;
  std::optional<std::string> error;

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
  // True when the server took the charge or it was queued; otherwise the state's error says why.
  // `total` is sent only with a queued charge; online the items carry the amount.
  Task<bool> postCharge(std::vector<nlohmann::ordered_json> items, std::string outletType, double total);

 private:
  void dropLeftGuest();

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
