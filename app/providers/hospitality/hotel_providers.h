// The hotel's live lists (rooms, their counts, today's stays, open housekeeping, open room-service
// orders) and the three room actions of the front desk: check a guest out, mark a dirty room
// clean, put an out-of-order room back into service.
//
// Method of a room action: the server is asked first, once, when the terminal is online; the local
// change follows unless the server refused it. A change the server never heard of (offline, no
// answer, a server fault) is still made here, and the outcome says so, because nothing queues a
// room action: the server's copy comes back with a later pull. A walk-in the server has not taken
// yet is checked out here alone; its own push carries the new status.
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_HOTEL_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_HOTEL_PROVIDERS_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/models/status_counts.h"
#include "app/services/api/send_once.h"
#include "database/tables/hotel_reservations.h"
#include "database/tables/housekeeping_tasks.h"
#include "database/tables/room_service_orders.h"
#include "database/tables/rooms.h"

namespace morvane {

class AppDatabase;
class ApiClient;
struct ActionConfirmation;
struct ApiResponse;

// All rooms by name.
extern const Provider<AsyncNotifier<std::vector<Room>>> hotelRoomsProvider;
// "total", "occupied", "available", "dirty", "out_of_order".
extern const Provider<AsyncNotifier<StatusCounts>> hotelStatsProvider;
// The stays that touch today, any status, by check-in.
extern const Provider<AsyncNotifier<std::vector<HotelReservation>>> hotelReservationsProvider;
// Pending and in-progress tasks, most urgent first, then by scheduled time.
extern const Provider<AsyncNotifier<std::vector<HousekeepingTask>>> hotelHousekeepingProvider;
// Room-service orders "ordered" or "preparing", oldest first.
extern const Provider<AsyncNotifier<std::vector<RoomServiceOrder>>>
    activeRoomServiceOrdersProvider;

struct RoomActionOutcome {
  enum class Kind {
    done,       // the server took it (or never needed to hear of it) and it is stored here
    localOnly,  // stored here; the server was not told (offline, no answer, a server fault)
    refused,    // the server said no: nothing was changed
    // a 2xx answer that does not name the record and its new status (a captive portal's page):
    // nothing was changed, since the server may not have done it
    unconfirmed,
    failed,  // nothing was changed: `message` says why
  };
  Kind kind = Kind::done;
  // The server's or the error's text; for localOnly, why the server may not know (empty: it was
  // not told).
  std::string message;

  bool changed() const { return kind == Kind::done || kind == Kind::localOnly; }
};

// The text staff read for an outcome: `successText` when done; with " on this terminal only: the
// server was not told" when only stored here; "Not confirmed: " and the reason, then "Nothing was
// changed.", for an answer that named nothing; "Failed: " and the reason otherwise.
std::string roomActionMessage(const RoomActionOutcome& outcome, const std::string& successText);

struct HotelOperationsState {
  bool isLoading = false;
  std::optional<std::string> error;  // the reason of the last action that changed nothing
  bool operator==(const HotelOperationsState&) const = default;
};

class HotelOperationsNotifier : public StateNotifier<HotelOperationsState> {
 public:
  struct Dependencies {
    std::shared_ptr<AppDatabase> db;
    std::function<bool()> isOnline;
    std::function<ApiClient()> makeClient;
  };

  explicit HotelOperationsNotifier(Dependencies deps);
  ~HotelOperationsNotifier() override;

  // The stay "checked_out" and, when it has a room, that room "dirty" without its guest: both in
  // one transaction. "Reservation not found" for an id this terminal does not hold. A stay the
  // server holds changes only on an answer that confirms its check-out; offline, unanswered or
  // unconfirmed it stays as it is ("not confirmed"). A walk-in the server has not taken yet is
  // checked out here alone: its own upload carries the status.
  // Pressed again while the stay's check-out is out, it sends nothing and changes nothing (failed,
  // "already being sent"): the first press tells the outcome. The same holds for a room's status.
  Task<RoomActionOutcome> checkOut(std::string reservationId);
  // The room "available".
  Task<RoomActionOutcome> markRoomClean(std::string roomId);
  Task<RoomActionOutcome> markRoomAvailable(std::string roomId);

 private:
  // What the server's answer to a room action allows: an answer naming the record in its new
  // status is done, another 2xx unconfirmed, a 4xx refused; anything else (no answer, a server
  // fault, a failure to send) leaves the change to this terminal alone.
  static RoomActionOutcome judge(const ApiResponse& answer, const ActionConfirmation& expected,
                                 const std::string& what);
  void finish(const RoomActionOutcome& outcome);
  // The outcome of a press while the same action on the same record is out: nothing is sent.
  static RoomActionOutcome alreadyOut(const std::string& what);

  Dependencies deps_;
  // The room actions out now: a check-out, or a room status change, goes to the server once.
  SendOnce sends_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const Provider<HotelOperationsNotifier> hotelOperationsProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_HOTEL_PROVIDERS_H_
