#include "app/providers/hospitality/charge_to_room_provider.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/database/app_database.h"
#include "app/database/daos/reservation_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/services/api/answer_names.h"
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
  next.unconfirmed = changes.unconfirmed;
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
  next.unconfirmed = state().unconfirmed;
  setState(std::move(next));
}

void ChargeToRoomNotifier::selectGuest(std::string guestName, std::string reservationId,
                                       std::string roomName) {
  setState(state().copyWith({.reservationId = std::move(reservationId),
                             .guestName = std::move(guestName),
                             .roomName = std::move(roomName)}));
}

void ChargeToRoomNotifier::restoreGuest(const ChargeToRoomState& earlier) {
  ChargeToRoomState next = state();
  next.reservationId = earlier.reservationId;
  next.guestName = earlier.guestName;
  next.roomName = earlier.roomName;
  next.error.reset();
  setState(std::move(next));
}

std::string ChargeToRoomNotifier::chargeIdFor(const std::string& reservationId,
                                              const std::string& outletType,
                                              const std::string& items, double total) {
  if (unsettled_ && unsettled_->reservationId == reservationId &&
      unsettled_->outletType == outletType && unsettled_->items == items &&
      unsettled_->total == total) {
    return unsettled_->id;
  }
  return newUuidV4();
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
  bool unconfirmed = false;
  JsonBody lines = JsonBody::array();
  for (auto& item : items) lines.push_back(std::move(item));
  const std::string itemsText = lines.dump();
  const std::string chargeId = chargeIdFor(*chosen.reservationId, outletType, itemsText, total);
  // Until an answer settles it, this charge may be on the folio: kept before anything is sent.
  unsettled_ = UnsettledCharge{chargeId, *chosen.reservationId, outletType, itemsText, total};
  try {
    if (deps_.isOnline()) {
      VerticalApiService vertical(deps_.makeClient());
      const ApiResponse response = co_await vertical.chargeToRoom(
          std::move(lines), outletType, *chosen.reservationId, std::nullopt, chargeId);
      if (!*alive) co_return false;
      if (answerNames(response, {chargeId})) {
        unsettled_.reset();
      } else if (response.statusCode && *response.statusCode >= 400 &&
                 *response.statusCode <= 499) {
        // The server refused it: nothing was charged, and the next attempt is a new charge.
        unsettled_.reset();
        error = response.errorMessage().value_or("Charge failed (" +
                                                 std::to_string(*response.statusCode) + ")");
      } else {
        unconfirmed = true;
        const std::string why =
            response.isSuccess()
                ? std::string("the answer did not confirm it")
                : response.errorMessage().value_or(
                      response.statusCode ? "Charge failed (" +
                                                std::to_string(*response.statusCode) + ")"
                                          : std::string("no answer from the server"));
        error = "Charge not confirmed: " + why +
                ". Retry sends this same charge again, so the room is charged once.";
      }
    } else {
      // A named row, not a braced temporary inside the co_await (GCC 12 destroys those twice).
      PendingRoomChargesCompanion charge{
          .id = chargeId,
          .reservationId = *chosen.reservationId,
          .guestName = chosen.guestName,
          .roomName = chosen.roomName,
          .outletType = outletType,
          .items = itemsText,
          .totalAmount = total,
          .transactionId = std::nullopt,
          .createdAt = DateTime::fromTimePoint(deps_.db->clock().now())};
      co_await deps_.db->roomChargeDao().insertCharge(std::move(charge));
      if (!*alive) co_return true;
      // Queued under its id: the sync sends it with that key, which the server knows if an
      // earlier attempt reached it.
      unsettled_.reset();
    }
  } catch (...) {
    error = errorText(std::current_exception());
    unconfirmed = true;
  }
  if (!*alive) co_return !error;
  setState(state().copyWith({.isProcessing = false, .error = error, .unconfirmed = unconfirmed}));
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
