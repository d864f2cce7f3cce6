#include "app/providers/hospitality/charge_to_room_provider.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/database/app_database.h"
#include "app/database/daos/reservation_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/api/api_response.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/utils/uuid.h"

namespace morvane {

ChargeToRoomState ChargeToRoomState::copyWith(ChargeToRoomChanges changes) const {
  ChargeToRoomState next = *this;
  if (changes.reservationId) next.reservationId = std::move(changes.reservationId);
  if (changes.guestName) next.guestName = std::move(changes.guestName);
  if (changes.roomName) next.roomName = std::move(changes.roomName);
  if (changes.isProcessing) next.isProcessing = *changes.isProcessing;
  next.error = std::move(changes.error);
  return next;
}

ChargeToRoomNotifier::ChargeToRoomNotifier(Dependencies deps)
    : StateNotifier<ChargeToRoomState>(ChargeToRoomState{}), deps_(std::move(deps)) {
  if (deps_.checkedIn) {
    checkedInChanges_ = deps_.checkedIn->listen([this](const auto&) { dropLeftGuest(); });
  }
}

ChargeToRoomNotifier::~ChargeToRoomNotifier() { *alive_ = false; }

void ChargeToRoomNotifier::dropLeftGuest() {
  const auto& list = deps_.checkedIn->state();
  if (!state().reservationId || !list.value) return;  // loading or failed: nothing is known
  for (const HotelReservation& stay : *list.value) {
    if (stay.id == *state().reservationId) return;
  }
  ChargeToRoomState next;
  next.isProcessing = state().isProcessing;
  next.error = state().error;
  setState(std::move(next));
}

void ChargeToRoomNotifier::selectGuest(std::string guestName, std::string reservationId,
                                       std::string roomName) {
  setState(state().copyWith({.reservationId = std::move(reservationId),
                             .guestName = std::move(guestName),
                             .roomName = std::move(roomName)}));
}

Task<bool> ChargeToRoomNotifier::postCharge(std::vector<nlohmann::ordered_json> items,
                                            std::string outletType, double total) {
  const ChargeToRoomState chosen = state();
  if (!chosen.reservationId) {
    setState(state().copyWith({.error = std::string("No guest selected")}));
    co_return false;
  }
  const std::shared_ptr<bool> alive = alive_;
  setState(state().copyWith({.isProcessing = true}));
  std::optional<std::string> error;
  try {
    JsonBody lines = JsonBody::array();
    for (auto& item : items) lines.push_back(std::move(item));
    if (deps_.isOnline()) {
      VerticalApiService vertical(deps_.makeClient());
      const ApiResponse response =
          co_await vertical.chargeToRoom(std::move(lines), outletType, *chosen.reservationId);
      if (!response.isSuccess()) {
        error = response.errorMessage().value_or(
            "Charge failed (" +
            (response.statusCode ? std::to_string(*response.statusCode) : std::string("null")) +
            ")");
      }
    } else {
      // A named row, not a braced temporary inside the co_await (GCC 12 destroys those twice).
      PendingRoomChargesCompanion charge{
          .id = newUuidV4(),
          .reservationId = *chosen.reservationId,
          .guestName = chosen.guestName,
          .roomName = chosen.roomName,
          .outletType = outletType,
          .items = lines.dump(),
          .totalAmount = total,
          .transactionId = std::nullopt,
          .createdAt = DateTime::fromTimePoint(deps_.db->clock().now())};
      co_await deps_.db->roomChargeDao().insertCharge(std::move(charge));
    }
  } catch (...) {
    error = errorText(std::current_exception());
  }
  if (!*alive) co_return !error;
  setState(state().copyWith({.isProcessing = false, .error = error}));
  co_return !error;
}

const Provider<CheckedInReservations> checkedInReservationsProvider(
    "checkedInReservationsProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->reservationDao().watchCheckedInReservations(); });

const Provider<ChargeToRoomNotifier> chargeToRoomProvider("chargeToRoomProvider", [](Ref& ref) {
  ProviderContainer* container = &ref.container();
  return std::make_shared<ChargeToRoomNotifier>(ChargeToRoomNotifier::Dependencies{
      .db = ref.read(databaseProvider),
      .isOnline = [container] { return container->read(isOnlineProvider)->state(); },
      .makeClient = [] { return ApiClient(); },
      .checkedIn = ref.read(checkedInReservationsProvider)});
});

}  // namespace morvane
