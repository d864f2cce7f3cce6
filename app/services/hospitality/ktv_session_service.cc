/*
 * Runs the life of a room session: start, extension, food and drink, end and the bill kept
 * afterwards. Each of these steps checks its input, then writes the session and its operation log
 * in one database transaction; start, extension and end also update the room and, once the write
 * is done, tell the server when online. The local result thus stands whether or not the server
 * hears of it. Ending a session that the server holds goes the other way round: the local room is
 * cleared only once the server's session is known to be over.
 */
#include "app/services/hospitality/ktv_session_service.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/ktv_dao.h"
#include "app/database/daos/ktv_room_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/models/ktv_bill.h"
#include "app/services/api/answer_names.h"
#include "app/services/api/api_client.h"
#include "app/services/api/api_response.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/utils/bounded_json.h"
#include "app/utils/input_bounds.h"
#include "app/utils/json_fields.h"
#include "app/utils/uuid.h"

namespace morvane {

namespace {

using KtvJson = nlohmann::ordered_json;

// Turns minutes into what plusMicroseconds takes. 90 minutes are 5'400'000'000, more than 32 bits
// hold.
constexpr std::int64_t kKtvMinuteMicros = 60'000'000;

// The session's log with `entry` appended; an undecodable log throws, which undoes the step.
std::string ktvAppendedOps(const std::string& pendingOps, KtvJson entry) {
  // An empty text counts as a log without entries, so the first step makes a list of one. Ordered
  // JSON keeps the members of the earlier entries in their stored order when the log is written
  // back.
  KtvJson ops = pendingOps.empty() ? KtvJson::array()
                                       : parseBoundedOrderedJsonOrThrow(pendingOps);
  if (!ops.is_array()) throw std::runtime_error("The session's operation log is not a list");
  ops.push_back(std::move(entry));
  return ops.dump();
}

// Gives the two members the logged steps share; the caller adds those of its own step.
KtvJson ktvOpEntry(const char* op, DateTime at) {
  KtvJson entry = KtvJson::object();
  entry["op"] = op;
  entry["at"] = at.toLocal().toIso8601String();
  return entry;
}

// A missing text is written as null, so the entry keeps the member instead of losing it.
KtvJson ktvOptionalText(const std::optional<std::string>& text) {
  return text ? KtvJson(*text) : KtvJson(nullptr);
}

enum class KtvCall { start, extend, end };

// One server call after the local writes; what it answers is not read and a failure leaves the
// local result standing.
Task<void> tellKtvServer(ApiClient client, KtvCall call, std::string roomId, JsonBody body) {
  try {
    VerticalApiService api(std::move(client));
    // The end has a branch of its own because its call takes no body and gives another result
    // type; `body` is not used for it.
    if (call == KtvCall::end) {
      Task<ApiResponse> sent = api.endKtvSession(roomId);
      co_await std::move(sent);
    } else {
      Task<std::optional<VerticalApiService::Json>> sent =
          call == KtvCall::start ? api.startKtvSession(roomId, std::move(body))
                                 : api.extendKtvSession(roomId, std::move(body));
      co_await std::move(sent);
    }
  } catch (const std::exception& e) {
    logLine("KTV", "session call for room " + roomId + " failed: " + std::string(e.what()));
  }
}

// Whether the server's room list shows the room in session (status "occupied", or without a
// status a current session); none when the list cannot be read or does not hold the room.
Task<std::optional<bool>> serverRoomInSession(ApiClient client, std::string roomId) {
  VerticalApiService::JsonList rooms;
  try {
    VerticalApiService api(std::move(client));
    auto fetch = api.getKtvRooms();
    rooms = co_await std::move(fetch);
  } catch (const std::exception& e) {
    logLine("KTV", "rooms not read after an end: " + std::string(e.what()));
    co_return std::nullopt;
  }
  for (const auto& room : rooms) {
    // An entry that is not an object or has another id is passed over. The first match settles the
    // question, as both returns below end the search.
    if (!room.is_object() || jsonTextForm(room, "id") != std::optional<std::string>(roomId)) {
      continue;
    }
    const auto status = room.find("status");
    const auto session = room.find("current_session_id");
    // The status decides; a room without one is in session while it names a session.
    if (status != room.end() && status->is_string()) co_return *status == "occupied";
    // A current_session_id of null or "" counts as no session, while 7 or "s1" counts as one.
    co_return session != room.end() && !session->is_null() &&
        !(session->is_string() && session->get<std::string>().empty());
  }
  // A room missing from the list is not taken as free, so the caller can treat it as unknown.
  co_return std::nullopt;
}

}  // namespace

nlohmann::ordered_json KtvFbItem::toJson() const {
  KtvJson json = KtvJson::object();
  json["name"] = name;
  json["qty"] = qty;
  json["price"] = price;
  return json;
}

// Missing or null members keep the item's defaults, while a member of the wrong type throws:
// {"name": "Tea"} is accepted, {"qty": 1.5} is not. A price may be written as an integer.
KtvFbItem KtvFbItem::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::runtime_error("A food-and-drink line is not an object");
  KtvFbItem item;
  const auto member = [&json](const char* key) -> const nlohmann::json* {
    const auto found = json.find(key);
    return found == json.end() || found->is_null() ? nullptr : &*found;
  };
  if (const auto* name = member("name")) {
    if (!name->is_string()) throw std::runtime_error("\"name\" is not a text");
    item.name = name->get<std::string>();
  }
  if (const auto* qty = member("qty")) {
    if (!qty->is_number_integer()) throw std::runtime_error("\"qty\" is not an integer");
    item.qty = qty->get<std::int64_t>();
  }
  if (const auto* price = member("price")) {
    if (!price->is_number()) throw std::runtime_error("\"price\" is not a number");
    item.price = price->get<double>();
  }
  return item;
}

// The member names must match those fromJson asks for, or bills already kept can no longer be
// read. The room's name is passed in because the breakdown does not hold it; openBills reads it
// back separately.
nlohmann::ordered_json KtvBillingBreakdown::toJson(const std::string& roomName) const {
  KtvJson json = KtvJson::object();
  json["room_name"] = roomName;
  json["elapsed_minutes"] = elapsedMinutes;
  json["rate"] = rate;
  json["is_peak"] = isPeak;
  json["grace_minutes"] = graceMinutes;
  json["billable_minutes"] = billableMinutes;
  json["overtime_minutes"] = overtimeMinutes;
  json["time_charge"] = timeCharge;
  json["overtime_charge"] = overtimeCharge;
  json["fb_total"] = fbTotal;
  json["grand_total"] = grandTotal;
  KtvJson lines = KtvJson::array();
  for (const KtvFbItem& item : fbItems) lines.push_back(item.toJson());
  json["fb_items"] = std::move(lines);
  return json;
}

// Reads what toJson wrote. The figures are required, because a missing charge taken as 0 would
// show a wrong bill; an absent "is_peak" counts as false and absent "fb_items" as no lines.
KtvBillingBreakdown KtvBillingBreakdown::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::runtime_error("A kept bill is not an object");
  const auto number = [&json](const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_number()) {
      throw std::runtime_error(std::string("The kept bill's \"") + key + "\" is not a number");
    }
    return *found;
  };
  KtvBillingBreakdown bill;
  bill.elapsedMinutes = number("elapsed_minutes").get<std::int64_t>();
  bill.rate = number("rate").get<double>();
  bill.isPeak = json.value("is_peak", false);
  bill.graceMinutes = number("grace_minutes").get<std::int64_t>();
  bill.billableMinutes = number("billable_minutes").get<std::int64_t>();
  bill.overtimeMinutes = number("overtime_minutes").get<std::int64_t>();
  bill.timeCharge = number("time_charge").get<double>();
  bill.overtimeCharge = number("overtime_charge").get<double>();
  bill.fbTotal = number("fb_total").get<double>();
  bill.grandTotal = number("grand_total").get<double>();
  if (const auto lines = json.find("fb_items"); lines != json.end() && lines->is_array()) {
    for (const auto& line : *lines) bill.fbItems.push_back(KtvFbItem::fromJson(line));
  }
  return bill;
}

// Unreadable text, or a value that is not a list, gives no lines, and one bad line empties the
// whole result rather than leaving a partial list. In endSessionOf this affects only the lines
// shown: the amount billed comes from the session's own fbTotal.
std::vector<KtvFbItem> KtvSessionService::parseFbItems(const std::string& text) {
  std::vector<KtvFbItem> items;
  if (text.empty() || text == "[]") return items;
  const nlohmann::json list = parseBoundedJson(text);
  if (list.is_discarded() || !list.is_array()) return items;
  try {
    for (const auto& element : list) items.push_back(KtvFbItem::fromJson(element));
  } catch (const std::exception&) {
    return {};
  }
  return items;
}

KtvSessionService::KtvSessionService(Dependencies deps) : deps_(std::move(deps)) {}

DateTime KtvSessionService::now() const { return DateTime::fromTimePoint(deps_.clock->now()); }

// Without a callback the service counts as offline, and nothing is sent.
bool KtvSessionService::online() const { return deps_.isOnline && deps_.isOnline(); }

// Refuses bad input before anything is written. The session given back is the row as stored
// locally; nothing from the server's answer goes into it.
Task<KtvSession> KtvSessionService::startSession(KtvSessionStart start) {
  if (start.plannedMinutes < 0 || start.plannedMinutes > kKtvMaxMinutes) {
    throw KtvRefusal(kKtvRefusePlanned);
  }
  if (!isBoundedPieces(start.guestCount)) throw KtvRefusal(kKtvRefuseGuests);
  const DateTime startedAt = now();
  // No booked length, no booked end: the session runs until it is ended.
  const std::optional<DateTime> endsAt =
      start.plannedMinutes == 0
          ? std::nullopt
          : std::optional<DateTime>(
                startedAt.plusMicroseconds(start.plannedMinutes * kKtvMinuteMicros));
  // The id is made here and not by the server, so a session can start while offline.
  const std::string id = "ktv-" + newUuidV4();
  KtvJson entry = ktvOpEntry("start", startedAt);
  entry["room_id"] = start.roomId;
  entry["package_id"] = ktvOptionalText(start.packageId);
  entry["planned_minutes"] = start.plannedMinutes;
  entry["guest_count"] = start.guestCount;
  // The log begins as a list of this one entry, and later steps append to it through
  // ktvAppendedOps.
  const std::string ops = KtvJson::array({entry}).dump();

  AppDatabase* db = deps_.db.get();
  // The captures by reference point into this coroutine's frame, which stays suspended at the
  // co_await below until the transaction is done.
  auto write = db->transaction([db, &start, &id, startedAt, endsAt, &ops](Connection& c) {
    // Checked in the same transaction as the insert, so no other start can slip in between the
    // two. The throw comes before the first write.
    if (db->ktvDao().getActiveSessionForRoom(c, start.roomId)) {
      throw KtvRefusal("A session is still running in this room: end it before starting another");
    }
    KtvSessionsCompanion::InsertOptions options;
    options.roomName = start.roomName;
    options.roomTier = start.roomTier;
    options.packageId = start.packageId;
    options.packageName = start.packageName;
    options.ratePerHour = start.ratePerHour;
    options.plannedMinutes = start.plannedMinutes;
    options.guestCount = start.guestCount;
    options.endsAt = endsAt;
    options.status = std::string("active");
    options.pendingOps = ops;
    db->ktvDao().insertSession(c, KtvSessionsCompanion::insert(id, start.roomId, startedAt,
                                                                std::move(options)));
    db->ktvRoomDao().setSessionActive(c, start.roomId, id, startedAt, endsAt, start.guestCount,
                                      start.packageName, startedAt);
    // Reads the row back so the caller gets it as stored; the dereference relies on the insert
    // just above.
    return *db->ktvDao().getSession(c, id);
  });
  KtvSession session = co_await std::move(write);

  if (online()) {
    JsonBody body = JsonBody::object();
    body["planned_minutes"] = start.plannedMinutes;
    body["guest_count"] = start.guestCount;
    if (start.packageId) body["package_id"] = *start.packageId;
    auto told = tellKtvServer(deps_.makeClient(), KtvCall::start, start.roomId, std::move(body));
    // Awaited after the commit, so the caller gets the session only once this call is over, but a
    // failed call does not undo the start.
    co_await std::move(told);
  }
  co_return session;
}

Task<void> KtvSessionService::extendSession(std::string sessionId, DateTime currentEndsAt,
                                            std::int64_t additionalMinutes) {
  if (additionalMinutes < 0 || additionalMinutes > kKtvMaxMinutes) {
    throw KtvRefusal(kKtvRefuseMinutes);
  }
  const DateTime at = now();
  // Counted from the end the caller passed in, not from the stored one or from now: 60 minutes on
  // an end at 20:00 give 21:00, whatever time it is.
  const DateTime extendedEnd = currentEndsAt.plusMicroseconds(additionalMinutes * kKtvMinuteMicros);
  KtvJson entry = ktvOpEntry("extend", at);
  entry["additional_minutes"] = additionalMinutes;

  AppDatabase* db = deps_.db.get();
  // The room id given back doubles as the sign that the session exists. Without one nothing was
  // written, and the server is not told.
  auto write = db->transaction([db, &sessionId, extendedEnd, additionalMinutes, &entry,
                                at](Connection& c) -> std::optional<std::string> {
    const auto session = db->ktvDao().getSession(c, sessionId);
    if (!session) return std::nullopt;
    // An extension of 0 is logged and told like any other, but books nothing: a session with no
    // booked length keeps no booked end, which would otherwise say it ends now and raise the
    // session-ending notice for a party that booked no end.
    const std::optional<DateTime> newEndsAt =
        additionalMinutes == 0 ? session->endsAt : std::optional<DateTime>(extendedEnd);
    // Skipped only when 0 minutes are added to a session without a booked end. With 0 minutes on a
    // booked session the stored end is passed back as it was.
    if (newEndsAt) db->ktvDao().extendSession(c, sessionId, additionalMinutes, *newEndsAt);
    db->ktvDao().updatePendingOps(c, sessionId, ktvAppendedOps(session->pendingOps, entry));
    // A session whose room is not stored here is still extended; only the room's row is left out.
    if (db->ktvRoomDao().getRoom(c, session->roomId)) {
      db->ktvRoomDao().setSessionActive(c, session->roomId, sessionId, session->startedAt,
                                        newEndsAt, session->guestCount, session->packageName, at);
    }
    return session->roomId;
  });
  const std::optional<std::string> roomId = co_await std::move(write);

  if (roomId && online()) {
    JsonBody body = JsonBody::object();
    body["additional_minutes"] = additionalMinutes;
    auto told = tellKtvServer(deps_.makeClient(), KtvCall::extend, *roomId, std::move(body));
    co_await std::move(told);
  }
}

// Adds a line to the session's list, its running total and its log together. The server is not
// called here: the item is recorded in the operation log.
Task<void> KtvSessionService::addFbItem(std::string sessionId, KtvFbItem item) {
  if (!isBoundedPieces(item.qty)) throw KtvRefusal(kKtvRefuseQuantity);
  if (!isBoundedAmount(item.price)) throw KtvRefusal(kKtvRefusePrice);
  KtvJson entry = ktvOpEntry("add_fb", now());
  entry["item"] = item.toJson();

  AppDatabase* db = deps_.db.get();
  auto write = db->transaction([db, &sessionId, &item, &entry](Connection& c) {
    const auto session = db->ktvDao().getSession(c, sessionId);
    // A missing session, or one no longer active, is left as it is, and the call still completes
    // without an error.
    if (!session || session->status != "active") return;
    KtvJson lines = parseBoundedOrderedJsonOrThrow(session->fbCharges);
    if (!lines.is_array()) throw std::runtime_error("The session's food-and-drink list is not a list");
    lines.push_back(item.toJson());
    // Grows the stored total instead of summing the list again: 12.5 plus 2 pieces at 3.0 gives
    // 18.5. Reading and writing it in one transaction keeps two additions from losing one another.
    const double total = session->fbTotal + static_cast<double>(item.qty) * item.price;
    db->ktvDao().addFbCharge(c, sessionId, lines.dump(), total);
    db->ktvDao().updatePendingOps(c, sessionId, ktvAppendedOps(session->pendingOps, entry));
  });
  co_await std::move(write);
}

// The billing figures come from `end` and not from the stored row, so the caller must fill it from
// the session being ended, as endSessionOf does. The bill given back is the one whose text is kept
// with the session, so what is shown now and what openBills reads later agree.
Task<KtvBillingBreakdown> KtvSessionService::endSession(KtvSessionEnd end) {
  // Held until the server was told: a second press meanwhile would bill the session again and
  // tell the server a second end.
  std::optional<SendOnce::Ticket> ticket = ends_.begin("ktv_end." + end.sessionId);
  if (!ticket) {
    throw KtvRefusal("The end of this session is already being sent: its bill will show here.");
  }
  const DateTime endedAt = now();
  KtvBill::Input input;
  input.startedAt = end.startedAt;
  input.endedAt = endedAt;
  input.plannedMinutes = end.plannedMinutes;
  input.ratePerHour = end.ratePerHour;
  input.peakRatePerHour = end.peakRatePerHour;
  input.peakHours = end.peakHours;
  input.graceMinutes = end.graceMinutes;
  input.fbTotal = end.fbTotal;
  // Declared outside the try because the bill is needed long after it; past the catch it holds a
  // value.
  std::optional<KtvBill> made;
  try {
    made = KtvBill::of(input);
  } catch (const std::invalid_argument& unusable) {
    throw KtvRefusal(unusable.what());  // nothing is written: the session runs on
  }
  const KtvBill& bill = *made;

  KtvJson entry = ktvOpEntry("end", endedAt);
  entry["elapsed_minutes"] = bill.elapsedMinutes;
  entry["billable_minutes"] = bill.billableMinutes;
  entry["overtime_minutes"] = bill.overtimeMinutes;
  entry["time_charges"] = bill.timeCharges;
  entry["fb_total"] = bill.fbTotal;
  entry["grand_total"] = bill.grandTotal;
  entry["is_peak"] = bill.isPeak;

  // The bill shows the time charge and the overtime charge apart, while the log entry and the
  // session's row take bill.timeCharges. The food-and-drink lines are moved out of `end` here, so
  // end.fbItems must not be read afterwards.
  KtvBillingBreakdown shown{.elapsedMinutes = bill.elapsedMinutes,
                            .rate = bill.rate,
                            .isPeak = bill.isPeak,
                            .graceMinutes = end.graceMinutes,
                            .billableMinutes = bill.billableMinutes,
                            .overtimeMinutes = bill.overtimeMinutes,
                            .timeCharge = bill.timeCharge,
                            .overtimeCharge = bill.overtimeCharge,
                            .fbTotal = end.fbTotal,
                            .grandTotal = bill.grandTotal,
                            .fbItems = std::move(end.fbItems)};
  const std::string kept = shown.toJson(end.roomName).dump();

  AppDatabase* db = deps_.db.get();
  auto write = db->transaction(
      [db, &end, &bill, &entry, &kept, endedAt](Connection& c) -> std::optional<std::string> {
        // The end is written before the row is read, so a missing session shows up as no row. In
        // that case no bill is kept and the server is not told, though the caller still receives
        // the bill. The log is taken from the row inside the transaction, so the "end" entry
        // follows whatever was logged before it.
        db->ktvDao().endSession(c, end.sessionId, endedAt, bill.timeCharges, bill.grandTotal);
        const auto session = db->ktvDao().getSession(c, end.sessionId);
        if (!session) return std::nullopt;
        db->ktvDao().keepBill(c, end.sessionId, kept);
        db->ktvDao().updatePendingOps(c, end.sessionId, ktvAppendedOps(session->pendingOps, entry));
        if (db->ktvRoomDao().getRoom(c, session->roomId)) {
          db->ktvRoomDao().clearSession(c, session->roomId, endedAt);
        }
        return session->roomId;
      });
  const std::optional<std::string> endedRoom = co_await std::move(write);

  if (endedRoom && online()) {
    // The empty body only fills the parameter.
    auto told = tellKtvServer(deps_.makeClient(), KtvCall::end, *endedRoom, JsonBody());
    co_await std::move(told);
  }
  co_return shown;
}

// Gathers what endSession needs from the stored session and its room. Without a stored room the
// bill has no peak windows and a peak rate of 0, allows 5 grace minutes, and takes the session's
// room name or, failing that, the room id.
Task<KtvBillingBreakdown> KtvSessionService::endSessionOf(KtvSession session) {
  auto reading = deps_.db->ktvRoomDao().getRoom(session.roomId);
  const std::optional<KtvRoom> room = co_await std::move(reading);
  KtvSessionEnd end{
      .sessionId = session.id,
      .startedAt = session.startedAt,
      .plannedMinutes = session.plannedMinutes,
      .ratePerHour = session.ratePerHour,
      .peakRatePerHour = room ? room->peakRatePerHour : 0,
      .peakHours = room ? KtvBill::peakWindows(room->peakHours) : std::vector<std::string>{},
      .graceMinutes = room ? room->graceMinutes : 5,
      .fbTotal = session.fbTotal,
      .fbItems = parseFbItems(session.fbCharges),
      .roomName = room ? room->name : session.roomName.value_or(session.roomId)};
  auto ending = endSession(std::move(end));
  KtvBillingBreakdown bill = co_await std::move(ending);
  co_return bill;
}

Task<std::optional<KtvSession>> KtvSessionService::activeSessionForRoom(std::string roomId) {
  return deps_.db->ktvDao().getActiveSessionForRoom(std::move(roomId));
}

Task<KtvRoomHere> KtvSessionService::roomHere(std::string roomId) {
  AppDatabase* db = deps_.db.get();
  // Room and session are read in one job on one connection, and the job holds its own copy of the
  // room id.
  auto reading = db->run([db, roomId](Connection& c) {
    return KtvRoomHere{.stored = db->ktvRoomDao().getRoom(c, roomId).has_value(),
                       .session = db->ktvDao().getActiveSessionForRoom(c, roomId)};
  });
  KtvRoomHere here = co_await std::move(reading);
  co_return here;
}

// Ends the session the server holds for a room, without a local session or a bill. The local room
// is cleared only when the outcome is `ended`; with `notEnded` or `unknown` it stays as it is.
Task<KtvSessionService::ServerEnd> KtvSessionService::endServerSession(std::string roomId) {
  if (!online()) co_return ServerEnd::notEnded;
  // When the call throws, this stays as constructed and goes through the same check as a real
  // answer, since the end may have reached the server even though its answer did not come back.
  ApiResponse answer;
  try {
    VerticalApiService api(deps_.makeClient());
    auto ending = api.endKtvSession(roomId);
    answer = co_await std::move(ending);
  } catch (const std::exception& e) {
    logLine("KTV", "end of room " + roomId + "'s server session failed: " + std::string(e.what()));
  }
  // Only the room itself, as the answer or under its "room", names the end: a portal's page,
  // {"ok": false} or a maintenance notice answering 200 ends nothing. Anything else is settled by
  // reading the room.
  ActionConfirmation named = recordWithStatus(roomId, std::nullopt);
  named.envelope = "room";
  ServerEnd outcome = ServerEnd::ended;
  if (!answerConfirms(answer, named)) {
    auto reading = serverRoomInSession(deps_.makeClient(), roomId);
    const std::optional<bool> inSession = co_await std::move(reading);
    // No reading of the room gives `unknown`, a room still in session `notEnded`, and a free room
    // `ended`, even though the answer itself did not confirm the end.
    outcome = !inSession ? ServerEnd::unknown : *inSession ? ServerEnd::notEnded : ServerEnd::ended;
  }
  if (outcome != ServerEnd::ended) co_return outcome;
  const DateTime at = now();
  AppDatabase* db = deps_.db.get();
  auto write = db->transaction([db, &roomId, at](Connection& c) {
    // A room not stored here has nothing to clear, and the outcome is still `ended`.
    if (db->ktvRoomDao().getRoom(c, roomId)) db->ktvRoomDao().clearSession(c, roomId, at);
  });
  co_await std::move(write);
  co_return ServerEnd::ended;
}

// Lists the kept bills that still wait to be settled, leaving out those whose charge is already
// posted. A bill that cannot be read is logged and skipped, so that one bad text does not hide the
// others.
Task<std::vector<KtvKeptBill>> KtvSessionService::openBills() {
  auto reading = deps_.db->ktvDao().getOpenBills();
  const std::vector<KtvStoredBill> stored = co_await std::move(reading);
  std::vector<KtvKeptBill> bills;
  for (const KtvStoredBill& kept : stored) {
    if (standingOf(kept.charge) == ChargeStanding::posted) continue;  // on a folio: settled
    try {
      // Relies on getOpenBills giving only sessions that hold a bill text. Text that is not a JSON
      // object makes the reads below throw, which leads to the log line.
      const nlohmann::json json = parseBoundedJson(*kept.session->bill);
      bills.push_back({.sessionId = kept.session->id,
                       .roomName = json.value("room_name", kept.session->roomName.value_or("")),
                       .bill = KtvBillingBreakdown::fromJson(json)});
    } catch (const std::exception& e) {
      logLine("KTV", "bill of session " + kept.session->id + " not read: " + e.what());
    }
  }
  co_return bills;
}

Task<void> KtvSessionService::closeBill(std::string sessionId) {
  auto closing = deps_.db->ktvDao().closeBill(std::move(sessionId), now());
  co_await std::move(closing);
}

// Changes the status in the local database only; the server is not told from here.
Task<void> KtvSessionService::markRoomAvailable(std::string roomId) {
  auto marking = deps_.db->ktvRoomDao().updateRoomStatus(std::move(roomId), "available");
  co_await std::move(marking);
}

}  // namespace morvane
