// The KTV rooms for the hotel screen's KTV block and the session sheet: the stored rooms, their
// counts, the running sessions, the server's room list and packages, the copy of the server's
// rooms into the local table, and the session service.
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_KTV_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_KTV_PROVIDERS_H_

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/models/status_counts.h"
#include "app/providers/hospitality/ktv_room_view.h"
#include "database/tables/ktv_rooms.h"
#include "database/tables/ktv_sessions.h"
#include "database/tables/pending_room_charges.h"

namespace morvane {

class AppDatabase;
class ApiClient;
class KtvSessionService;
struct KtvBillingBreakdown;

// Every stored room by name, as tiles show it; follows every change of the table.
extern const Provider<AsyncNotifier<std::vector<KtvRoomView>>> ktvRoomsLocalProvider;
// "total", "available", "occupied", "cleaning" over the stored rooms.
extern const Provider<AsyncNotifier<StatusCounts>> ktvLocalStatsProvider;
// The sessions still "active", by start.
extern const Provider<AsyncNotifier<std::vector<KtvSession>>> ktvActiveSessionsProvider;

// The server's rooms in its order; loading at once. A failed request is an empty list; an element
// of the wrong shape is left out with a log line.
class KtvRoomsNotifier : public AsyncNotifier<std::vector<KtvRoomView>> {
 public:
  explicit KtvRoomsNotifier(std::function<ApiClient()> makeClient);
  void load() { reload(); }
};
extern const Provider<KtvRoomsNotifier> ktvRoomsProvider;

// The server's packages, fetched once when made; a failed fetch stays an empty list. A package that
// is not an object, or whose "price" is not a finite amount of 0 or more, is left out.
std::shared_ptr<AsyncNotifier<std::vector<nlohmann::json>>> fetchKtvPackagesOnce(
    std::function<ApiClient()> makeClient);
// Made on the first read and never refreshed during the run.
extern const Provider<AsyncNotifier<std::vector<nlohmann::json>>> ktvPackagesProvider;

// The stored record of one server room (business "default", grace 5 and peak hours "[]" when
// absent). A member of the wrong type, a rate that is not a finite amount of 0 or more, or a grace
// below 0 throws.
KtvRoomsCompanion ktvRoomRecord(const nlohmann::json& serverRoom, DateTime now);

// A server room as the list offers it, by the copy's rule: a room the copy would leave out (a text
// grace, a negative peak rate…) throws here too, so no tile offers a room whose session could not
// be stored with it and ended.
KtvRoomView ktvServerRoom(const nlohmann::json& serverRoom);

// Copies the server's rooms into the local table in one transaction; a room that cannot be read
// is left out with a log line and the others are written; any other error writes nothing and is
// not reported. A room whose session runs on this terminal is stored "occupied" by that session,
// whether or not it was stored before: the server's copy would let it again and the running
// session would never be billed.
Task<void> syncKtvRoomsToLocal(std::shared_ptr<AppDatabase> db, ApiClient client);
// The same into the terminal's database, over a client of its own.
Task<void> syncKtvRoomsToLocal(ProviderContainer& container);

// The lines of a session's bill charged to a guest's room: the room time, the overtime, then each
// food-and-drink line; they add up to the grand total.
std::vector<nlohmann::ordered_json> ktvRoomChargeLines(const KtvBillingBreakdown& bill,
                                                       const std::string& roomName);

// What the bill says while its charge waits for the server's word: the amount, the guest and room
// it went to.
std::string ktvPendingChargeText(const PendingRoomCharge& charge);
// "26,000 K, Claire Dubois": the charge as staff know it.
std::string ktvChargeNamed(const PendingRoomCharge& charge);
// What the bill says once its charge stands on the guest's folio.
std::string ktvPostedChargeText(const PendingRoomCharge& charge);

// One for the process. It reads whether the terminal is online at each step.
extern const Provider<KtvSessionService> ktvSessionServiceProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_KTV_PROVIDERS_H_
