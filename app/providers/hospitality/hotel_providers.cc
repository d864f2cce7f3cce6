/*
 * Feeds the hotel screen its watched lists straight from the database's DAOs and runs the front
 * desk's room actions. An action takes a ticket for its record, sets the loading state, asks the
 * server when that applies, lets judge turn the answer into an outcome, writes locally only if
 * changed() holds, and closes through finish. Check-out is stricter than a room's status: for a
 * stay the server holds, it turns localOnly into unconfirmed. The actions are coroutines that may
 * outlive their notifier, so they keep alive_ and the database in locals and look at the flag
 * after waiting, before they touch a member.
 */
#include "app/providers/hospitality/hotel_providers.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/database/app_database.h"
#include "app/database/daos/hotel_dao.h"
#include "app/database/daos/housekeeping_dao.h"
#include "app/database/daos/reservation_dao.h"
#include "app/database/daos/room_service_dao.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/api/answer_names.h"
#include "app/services/api/api_response.h"
#include "app/services/hospitality/vertical_api_service.h"

namespace morvane {

// The DAO's own watched query is handed out as the notifier, here and in the four providers below,
// so no second copy of a list is kept in this layer.
const Provider<AsyncNotifier<std::vector<Room>>> hotelRoomsProvider(
    "hotelRoomsProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->hotelDao().watchAllRooms(); });

const Provider<AsyncNotifier<StatusCounts>> hotelStatsProvider(
    "hotelStatsProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->hotelDao().watchRoomStats(); });

const Provider<AsyncNotifier<std::vector<HotelReservation>>> hotelReservationsProvider(
    "hotelReservationsProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->reservationDao().watchTodayReservations(); });

const Provider<AsyncNotifier<std::vector<HousekeepingTask>>> hotelHousekeepingProvider(
    "hotelHousekeepingProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->housekeepingDao().watchPendingTasks(); });

const Provider<AsyncNotifier<std::vector<RoomServiceOrder>>> activeRoomServiceOrdersProvider(
    "activeRoomServiceOrdersProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->roomServiceDao().watchActiveOrders(); });

// With successText "Room 4 is clean", a localOnly outcome without a message reads "Room 4 is clean
// on this terminal only: the server was not told". Refused and failed leave the switch and share
// the last line.
std::string roomActionMessage(const RoomActionOutcome& outcome, const std::string& successText) {
  switch (outcome.kind) {
    case RoomActionOutcome::Kind::done:
      return successText;
    case RoomActionOutcome::Kind::localOnly:
      return successText + " on this terminal only: " +
             (outcome.message.empty() ? "the server was not told" : outcome.message);
    case RoomActionOutcome::Kind::unconfirmed:
      return "Not confirmed: " + outcome.message + ". Nothing was changed on this terminal.";
    case RoomActionOutcome::Kind::refused:
    case RoomActionOutcome::Kind::failed:
      break;
  }
  return "Failed: " + outcome.message;
}

namespace {

using Kind = RoomActionOutcome::Kind;

RoomActionOutcome failedWith(std::string message) { return {Kind::failed, std::move(message)}; }

// Each request is one named local awaited on its own line; a request that cannot even be sent
// counts as unanswered. Staff see the outcome and press again themselves: no resend behind their
// back.
Task<ApiResponse> askCheckOut(ApiClient client, std::string reservationId) {
  try {
    VerticalApiService vertical(client.withoutResends());
    const ApiResponse response = co_await vertical.checkOutReservation(reservationId);
    co_return response;
  } catch (...) {
    // A throw becomes a blank answer instead of reaching checkOut's catch, which would report
    // failed; judge then decides what it allows.
    co_return ApiResponse{};
  }
}

Task<ApiResponse> askRoomAvailable(ApiClient client, std::string roomId) {
  try {
    VerticalApiService vertical(client.withoutResends());
    JsonBody fields = JsonBody::object();
    fields["status"] = "available";
    const ApiResponse response = co_await vertical.updateRoom(roomId, std::move(fields));
    co_return response;
  } catch (...) {
    co_return ApiResponse{};
  }
}

}  // namespace

HotelOperationsNotifier::HotelOperationsNotifier(Dependencies deps)
    : StateNotifier<HotelOperationsState>(HotelOperationsState{}), deps_(std::move(deps)) {}

// Coroutines still waiting share ownership of this flag, so it stays readable after the notifier
// is gone and tells them to leave its members alone.
HotelOperationsNotifier::~HotelOperationsNotifier() { *alive_ = false; }

// The order of the tests matters: a success that does not confirm the record must be caught before
// the status ranges, or it would fall through to localOnly and be written here. A 404 without an
// error text gives refused with "the server refused it (404)"; a 503 passes all the tests and
// gives localOnly with an empty message.
RoomActionOutcome HotelOperationsNotifier::judge(const ApiResponse& answer,
                                                 const ActionConfirmation& expected,
                                                 const std::string& what) {
  if (answerConfirms(answer, expected)) return {Kind::done, {}};
  if (answer.isSuccess()) return {Kind::unconfirmed, "the answer did not name " + what};
  const std::optional<int>& status = answer.statusCode;
  if (status && *status >= 400 && *status <= 499) {
    return {Kind::refused, answer.errorMessage().value_or("the server refused it (" +
                                                          std::to_string(*status) + ")")};
  }
  // A request that went out whole and got no answer may have been done there all the same.
  if (!status && answer.requestSent) {
    return {Kind::localOnly, "no answer from the server, which may have recorded it"};
  }
  return {Kind::localOnly, {}};
}

// Starts from a fresh state, so the loading flag drops and an earlier error is cleared; only an
// outcome that changed nothing leaves its message.
void HotelOperationsNotifier::finish(const RoomActionOutcome& outcome) {
  HotelOperationsState next;
  if (!outcome.changed()) next.error = outcome.message;
  setState(std::move(next));
}

RoomActionOutcome HotelOperationsNotifier::alreadyOut(const std::string& what) {
  return failedWith(what + " is already being sent: its answer will show here");
}

Task<RoomActionOutcome> HotelOperationsNotifier::checkOut(std::string reservationId) {
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<AppDatabase> db = deps_.db;
  // Held until the answer is written: a second press meanwhile must not check the guest out again.
  std::optional<SendOnce::Ticket> ticket = sends_.begin("check_out." + reservationId);
  // Returns before the loading state is set, so the first press's state is not disturbed by the
  // second.
  if (!ticket) co_return alreadyOut("The check-out");
  setState(HotelOperationsState{.isLoading = true});
  // Starts as done, and a stay the server does not hold yet keeps that value: neither branch below
  // asks or judges, so the check-out is written here and reported as done.
  RoomActionOutcome outcome;
  try {
    auto reading = db->reservationDao().getReservation(reservationId);
    const std::optional<HotelReservation> stay = co_await std::move(reading);
    // Looked at before deps_ is used again: the notifier may have gone during the read.
    if (!*alive) co_return failedWith("closed");
    if (!stay) {
      outcome = failedWith("Reservation not found");
    } else {
      // A walk-in the server has not taken yet is unknown to it: its own push carries the status.
      const bool serverHasIt = stay->syncStatus != "pending" && stay->syncStatus != "failed";
      if (serverHasIt && deps_.isOnline()) {
        auto asking = askCheckOut(deps_.makeClient(), reservationId);
        const ApiResponse answer = co_await std::move(asking);
        if (!*alive) co_return failedWith("closed");
        outcome = judge(answer, recordWithStatus(reservationId, "checked_out"),
                        "this stay as checked out");
      } else if (serverHasIt) {
        outcome = {Kind::localOnly, {}};
      }
      // A stay the server holds is checked out only on its word. Kept here alone, the check-out
      // would never reach the server (nothing sends it later): the server would go on billing the
      // guest and refuse the room's next walk-in for ever.
      if (serverHasIt && outcome.kind == Kind::localOnly) {
        // The message tells the two cases apart: judge fills it only when a request went out and
        // got no answer. As unconfirmed, the outcome no longer counts as changed, so the write
        // below is skipped.
        outcome = {Kind::unconfirmed,
                   outcome.message.empty()
                       ? "the server was not reached, so the guest stays checked in here; check "
                         "out again when it answers"
                       : "no answer from the server, which may have checked the guest out; the "
                         "guest stays checked in here until the server confirms it"};
      }
      if (outcome.changed()) {
        // Copied out so the transaction owns what it uses. A stay without a room changes only its
        // reservation row.
        const std::optional<std::string> roomId = stay->roomId;
        auto writing = db->transaction([db, reservationId, roomId](Connection& c) {
          db->reservationDao().updateReservationStatus(c, reservationId, "checked_out");
          if (!roomId) return;
          db->hotelDao().updateRoomStatus(c, *roomId, "dirty");
          db->hotelDao().clearRoomGuest(c, *roomId);
        });
        co_await std::move(writing);
      }
    }
  } catch (...) {
    outcome = failedWith(errorText(std::current_exception()));
  }
  // A throw above lands here too, so the loading state also ends on failure; a notifier that is
  // gone gets no state, but the caller still gets the outcome.
  if (*alive) finish(outcome);
  co_return outcome;
}

// Starts as localOnly, so an offline press skips the request and still writes the room. Unlike
// check-out, an unanswered request also leads to a local write; only an unconfirmed, refused or
// failed outcome leaves the room as it was.
Task<RoomActionOutcome> HotelOperationsNotifier::markRoomClean(std::string roomId) {
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<AppDatabase> db = deps_.db;
  std::optional<SendOnce::Ticket> ticket = sends_.begin("room_status." + roomId);
  if (!ticket) co_return alreadyOut("The room's new status");
  setState(HotelOperationsState{.isLoading = true});
  RoomActionOutcome outcome{Kind::localOnly, {}};
  try {
    if (deps_.isOnline()) {
      auto asking = askRoomAvailable(deps_.makeClient(), roomId);
      const ApiResponse answer = co_await std::move(asking);
      if (!*alive) co_return failedWith("closed");
      outcome = judge(answer, recordWithStatus(roomId, "available"), "this room as available");
    }
    if (outcome.changed()) {
      auto writing = db->hotelDao().updateRoomStatus(roomId, "available");
      co_await std::move(writing);
    }
  } catch (...) {
    outcome = failedWith(errorText(std::current_exception()));
  }
  if (*alive) finish(outcome);
  co_return outcome;
}

// The same action as markRoomClean, ticket key included, so the two cannot run at once for one
// room.
Task<RoomActionOutcome> HotelOperationsNotifier::markRoomAvailable(std::string roomId) {
  return markRoomClean(std::move(roomId));
}

const Provider<HotelOperationsNotifier> hotelOperationsProvider(
    "hotelOperationsProvider", [](Ref& ref) {
      // The online flag is looked up at each call, not fixed when the notifier is built; the
      // container must therefore outlive the notifier's use of it.
      ProviderContainer* container = &ref.container();
      return std::make_shared<HotelOperationsNotifier>(HotelOperationsNotifier::Dependencies{
          .db = ref.read(databaseProvider),
          .isOnline = [container] { return container->read(isOnlineProvider)->state(); },
          .makeClient = [] { return ApiClient(); }});
    });

}  // namespace morvane
