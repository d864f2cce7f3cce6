/*
 * Supplies the KTV screens with rooms, packages and sessions, and prepares a bill for a guest's
 * folio. Server rooms take two paths: ktvServerRoom turns them into views for the online list, and
 * syncKtvRoomsToLocal stores them as records that the local room list reads. Both paths go through
 * ktvRoomRecord, so they apply the same checks. In the stored copy, a session open on this
 * terminal overrides what the server says of its room. Bills become folio lines, and charges kept
 * with them become the texts staff read.
 */
#include "app/providers/hospitality/ktv_providers.h"

#include <fmt/format.h>

#include <exception>
#include <utility>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/ktv_dao.h"
#include "app/database/daos/ktv_room_dao.h"
#include "app/database/relational/connection.h"
#include "app/models/bill_totals.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/sales/room_charge_lines.h"
#include "app/services/api/api_client.h"
#include "app/services/hospitality/ktv_session_service.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/utils/formatters.h"
#include "app/utils/input_bounds.h"
#include "app/utils/json_fields.h"
#include "app/utils/record_list.h"

namespace morvane {

namespace {

using nlohmann::json;

// The stored rooms turned into the tiles' model as each watched result arrives.
class KtvRoomsLocal : public AsyncNotifier<std::vector<KtvRoomView>> {
 public:
  explicit KtvRoomsLocal(std::shared_ptr<AsyncNotifier<std::vector<KtvRoom>>> rows)
      : rows_(std::move(rows)) {
    subscription_ = rows_->listen([this](const AsyncValue<std::vector<KtvRoom>>& state) {
      // Errors are passed on, while loading states are dropped, so a list already shown is not
      // replaced until a finished result arrives.
      if (state.error) {
        emitError(state.error);
      } else if (state.value && !state.isLoading) {
        emit(readEachRecord(
            *state.value, "KTV", "stored KTV room", &KtvRoomView::fromRow,
            [](const KtvRoom& row) { return std::optional<std::string>(row.id); }));
      }
    });
  }

 private:
  std::shared_ptr<AsyncNotifier<std::vector<KtvRoom>>> rows_;
  // Declared after rows_, so it is destroyed first, while the notifier it listens to is still
  // held.
  Subscription subscription_;
};

// A failed fetch is not caught here, so it reaches the notifier as an error, unlike the packages
// below.
Task<std::vector<KtvRoomView>> fetchKtvRoomList(std::function<ApiClient()> makeClient) {
  VerticalApiService api(makeClient());
  auto fetch = api.getKtvRooms();
  const VerticalApiService::JsonList list = co_await std::move(fetch);
  co_return readEachRecord(list, "KTV", "KTV room", &ktvServerRoom);
}

// A failed fetch is logged and gives an empty list, so a caller cannot tell it from a server
// without packages except by the log.
Task<std::vector<json>> fetchKtvPackageList(std::function<ApiClient()> makeClient) {
  try {
    VerticalApiService api(makeClient());
    auto fetch = api.getKtvPackages();
    const std::vector<json> packages = co_await std::move(fetch);
    co_return readEachRecord(packages, "KTV", "KTV package", [](const json& package) {
      // A package is chosen by its id and billed at its price: without either it is not offered.
      const json* id = jsonMember(package, "id");
      if (id == nullptr || !boundedIdOf(*id)) {
        throw std::runtime_error("it has no \"id\" a session could name");
      }
      if (!ktvAmount(package, "price")) throw std::runtime_error("it has no \"price\"");
      return package;
    });
  } catch (const std::exception& e) {
    logLine("KTV", "packages not read: " + std::string(e.what()));
  }
  co_return std::vector<json>{};
}

}  // namespace

KtvRoomsNotifier::KtvRoomsNotifier(std::function<ApiClient()> makeClient)
    : AsyncNotifier<std::vector<KtvRoomView>>(
          [makeClient = std::move(makeClient)] { return fetchKtvRoomList(makeClient); }) {}

// The record is built only for its checks and then dropped, which is why an empty DateTime will
// do. A room the stored copy would refuse is refused in the online list too.
KtvRoomView ktvServerRoom(const json& serverRoom) {
  ktvRoomRecord(serverRoom, DateTime());  // throws for what the copy would leave out
  return KtvRoomView::fromJson(serverRoom);
}

// Builds the stored row for a server room, throwing on values it cannot take. The three locals
// hold what is stored when the server leaves a field out: a peak rate of 0, an empty list of peak
// hours and 5 grace minutes.
KtvRoomsCompanion ktvRoomRecord(const json& serverRoom, DateTime now) {
  const KtvRoomView room = KtvRoomView::fromJson(serverRoom);
  double peakRate = 0;
  std::string peakHours = "[]";
  std::int64_t grace = 5;
  if (const json* found = jsonMember(serverRoom, "peak_rate_per_hour")) {
    // A peak rate that is present but not a number refuses the room, whereas a missing one keeps
    // 0.
    if (!found->is_number()) throw std::runtime_error("\"peak_rate_per_hour\" is not a number");
    peakRate = ktvAmount(serverRoom, "peak_rate_per_hour").value_or(0);
  }
  // A list (or anything but a text) is kept as its JSON text; a text is taken as it is.
  if (const auto found = serverRoom.find("peak_hours");
      found != serverRoom.end() && !found->is_null()) {
    // A list such as ["18-22"] is stored as that JSON text, while the plain text "18-22" is stored
    // without added quotes.
    peakHours = found->is_string() ? found->get<std::string>() : found->dump();
  }
  if (const auto minutes = jsonIntegerOrThrow(serverRoom, "grace_minutes")) {
    // 0 is accepted and replaces the default of 5; -1 refuses the room.
    if (*minutes < 0) throw std::runtime_error("\"grace_minutes\" is below 0");
    grace = *minutes;
  }
  KtvRoomsCompanion::InsertOptions options;
  options.tier = room.tier;
  options.status = room.status;
  options.ratePerHour = *room.ratePerHour;  // fromJson refuses a room without one
  options.peakRatePerHour = peakRate;
  options.peakHours = peakHours;
  options.graceMinutes = grace;
  options.currentSessionId = room.currentSessionId;
  options.sessionStartedAt = room.sessionStartedAt;
  options.sessionEndsAt = room.sessionEndsAt;
  options.guestCount = room.guestCount;
  options.packageName = room.packageName;
  options.updatedAt = now;
  return KtvRoomsCompanion::insert(room.id, "default", room.name, std::move(options));
}

// Charges of 0 get no line. A bill with room time 100, no overtime and two drinks at 15 gives two
// items: the room time once at 100 and the drink twice at 15. The bill's grand total is passed
// along with them.
std::vector<nlohmann::ordered_json> ktvRoomChargeLines(const KtvBillingBreakdown& bill,
                                                       const std::string& roomName) {
  std::vector<RoomChargeItem> items;
  // The outlet already reads "KTV" on the folio, and room names often start with it.
  if (bill.timeCharge != 0) items.push_back({roomName + " room time", 1, bill.timeCharge});
  if (bill.overtimeCharge != 0) items.push_back({roomName + " overtime", 1, bill.overtimeCharge});
  for (const KtvFbItem& item : bill.fbItems) {
    if (isBoundedPieces(item.qty)) {
      // The cast to int comes only after the bounds check, since a larger quantity might not fit.
      items.push_back({item.name, static_cast<int>(item.qty), item.price});
    } else {
      // A line stored before quantities were bounded: its quantity does not fit a folio line's,
      // so it goes as one line that names it.
      items.push_back({fmt::format("{} × {}", item.name, item.qty), 1,
                       static_cast<double>(item.qty) * item.price});
    }
  }
  return roomChargeLines(items, BillTotals{}, false, bill.grandTotal);
}

// The transaction id decides the wording: with one, the charge is described as unconfirmed;
// without one, as still waiting to be sent. A missing guest name reads "a guest", and a missing
// room name drops the bracketed part.
std::string ktvPendingChargeText(const PendingRoomCharge& charge) {
  const std::string guest = charge.guestName.value_or("a guest");
  const std::string room = charge.roomName ? " (Room " + *charge.roomName + ")" : "";
  const std::string waiting = charge.transactionId
                                  ? "is not confirmed by the server yet"
                                  : "waits to be sent to the server";
  return "This bill's charge of " + Formatters::currency(charge.totalAmount) + " to " + guest +
         room + " " + waiting +
         ". Retry sends that same charge; Cancel charge stops it. Until then the bill cannot be "
         "paid another way or charged to another guest.";
}

std::string ktvChargeNamed(const PendingRoomCharge& charge) {
  return Formatters::currency(charge.totalAmount) + ", " + charge.guestName.value_or("Guest");
}

// For a charge already on the folio, so unlike ktvPendingChargeText it offers neither a retry nor
// a cancel.
std::string ktvPostedChargeText(const PendingRoomCharge& charge) {
  const std::string guest = charge.guestName.value_or("a guest");
  const std::string room = charge.roomName ? " (Room " + *charge.roomName + ")" : "";
  return "This bill's charge of " + Formatters::currency(charge.totalAmount) + " to " + guest +
         room +
         " is on the guest's folio: the bill is settled. It cannot be paid another way "
         "or charged again.";
}

// Copies the server's rooms into the local table. Standard exceptions from the fetch or the write
// are logged, not passed on, so the caller is not told that the copy failed. Rooms are only added
// or updated: one missing from the answer keeps its stored row.
Task<void> syncKtvRoomsToLocal(std::shared_ptr<AppDatabase> db, ApiClient client) {
  try {
    VerticalApiService api(std::move(client));
    auto fetch = api.getKtvRooms();
    const VerticalApiService::JsonList list = co_await std::move(fetch);
    // An empty answer leaves the stored rows as they are.
    if (list.empty()) co_return;
    // Read once, so all rows of one copy carry the same update time.
    const DateTime now = DateTime::fromTimePoint(db->clock().now());
    std::vector<KtvRoomsCompanion> records = readEachRecord(
        list, "KTV", "KTV room", [now](const json& room) { return ktvRoomRecord(room, now); });
    // The fetch has finished before the transaction opens, so it is not held open during a network
    // wait. The raw pointer and the reference to records stay valid because the coroutine's frame
    // owns both until the write has been awaited.
    auto write = db->transaction([db = db.get(), &records](Connection& c) {
      for (KtvRoomsCompanion& record : records) {
        const std::string id = record.id.value().value_or("");
        // Written from the session itself, not left as it was: a room first stored by this copy
        // would otherwise take the table's "available" and its session could never be ended.
        if (const auto session = db->ktvDao().getActiveSessionForRoom(c, id)) {
          // If the server says "available" while a session is open here, the row is stored as
          // "occupied" with that session's times, guests and package. The session is looked up on
          // the transaction's own connection, in step with the write.
          record.status = std::string("occupied");
          record.currentSessionId = std::optional<std::string>(session->id);
          record.sessionStartedAt = std::optional<DateTime>(session->startedAt);
          record.sessionEndsAt = session->endsAt;
          record.guestCount = std::optional<std::int64_t>(session->guestCount);
          record.packageName = session->packageName;
        }
        c.upsert(db->ktvRooms(), record);
      }
    });
    co_await std::move(write);
  } catch (const std::exception& e) {
    logLine("KTV", "rooms not copied: " + std::string(e.what()));
  }
}

const Provider<AsyncNotifier<std::vector<KtvRoomView>>> ktvRoomsLocalProvider(
    "ktvRoomsLocalProvider", [](Ref& ref) -> std::shared_ptr<AsyncNotifier<std::vector<KtvRoomView>>> {
      return std::make_shared<KtvRoomsLocal>(ref.watch(databaseProvider)->ktvRoomDao().watchAllRooms());
    });

const Provider<AsyncNotifier<StatusCounts>> ktvLocalStatsProvider(
    "ktvLocalStatsProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->ktvRoomDao().watchRoomStats(); });

const Provider<AsyncNotifier<std::vector<KtvSession>>> ktvActiveSessionsProvider(
    "ktvActiveSessionsProvider",
    [](Ref& ref) { return ref.watch(databaseProvider)->ktvDao().watchActiveSessions(); });

const Provider<KtvRoomsNotifier> ktvRoomsProvider("ktvRoomsProvider", [](Ref&) {
  return std::make_shared<KtvRoomsNotifier>([] { return ApiClient(); });
});

// Each call makes a separate notifier with its own fetch; the client is made when the fetch runs,
// not here.
std::shared_ptr<AsyncNotifier<std::vector<json>>> fetchKtvPackagesOnce(
    std::function<ApiClient()> makeClient) {
  return std::make_shared<AsyncNotifier<std::vector<json>>>(
      [makeClient = std::move(makeClient)] { return fetchKtvPackageList(makeClient); });
}

const Provider<AsyncNotifier<std::vector<json>>> ktvPackagesProvider("ktvPackagesProvider", [](Ref&) {
  return fetchKtvPackagesOnce([] { return ApiClient(); });
});

const Provider<KtvSessionService> ktvSessionServiceProvider("ktvSessionServiceProvider", [](Ref& ref) {
  // The online flag is looked up through the container at each call, so the container must outlive
  // the service's use of it.
  ProviderContainer* container = &ref.container();
  return std::make_shared<KtvSessionService>(KtvSessionService::Dependencies{
      .db = ref.read(databaseProvider),
      .clock = ref.read(clockProvider),
      .isOnline = [container] { return container->read(isOnlineProvider)->state(); },
      .makeClient = [] { return ApiClient(); }});
});

// The container is used only to find the database before the copy starts; the returned task does
// not need it.
Task<void> syncKtvRoomsToLocal(ProviderContainer& container) {
  return syncKtvRoomsToLocal(container.read(databaseProvider), ApiClient());
}

}  // namespace morvane
