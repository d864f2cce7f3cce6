// KTV sessions: a room let by the hour is started with a planned length, may be extended, collects
// food-and-drink lines while it runs, and is ended and billed by the time used.
//
// Method: each step writes its session row, its room row and the session's operation log
// ("pending_ops") in one transaction, so a failure part-way leaves nothing of the step; only then,
// when the terminal is online at that moment, it tells the server once and ignores the answer.
// Nothing is queued and nothing uploads the log: the server hears of a session only through these
// calls. A room whose session runs on this terminal is never started again before that session is
// ended and billed.
#ifndef MORVANE_APP_SERVICES_HOSPITALITY_KTV_SESSION_SERVICE_H_
#define MORVANE_APP_SERVICES_HOSPITALITY_KTV_SESSION_SERVICE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/services/api/send_once.h"
#include "database/tables/ktv_sessions.h"

namespace morvane {

class AppDatabase;
class ApiClient;
class Clock;

// One food-and-drink line of a session.
struct KtvFbItem {
  std::string name;
  std::int64_t qty = 1;
  double price = 0;  // per unit

  // {"name", "qty", "price"} in that order.
  nlohmann::ordered_json toJson() const;
  // Missing or null members take their defaults; a member of another type throws.
  static KtvFbItem fromJson(const nlohmann::json& json);
  bool operator==(const KtvFbItem&) const = default;
};

// The bill of an ended session. Nothing is rounded; screens round for display.
struct KtvBillingBreakdown {
  std::int64_t elapsedMinutes = 0;  // not clamped: a clock set back gives a negative count
  double rate = 0;                  // the hourly rate applied
  bool isPeak = false;              // the end fell in a peak window (even at a peak rate of 0)
  std::int64_t graceMinutes = 0;
  std::int64_t billableMinutes = 0;
  std::int64_t overtimeMinutes = 0;
  double timeCharge = 0;      // billable minutes within the booked length
  double overtimeCharge = 0;  // overtime at 1.5 times the rate
  double fbTotal = 0;
  double grandTotal = 0;
  std::vector<KtvFbItem> fbItems;
  bool operator==(const KtvBillingBreakdown&) const = default;

  // As the session keeps it, with the room's name as the bill shows it; fromJson throws on a
  // member of the wrong type.
  nlohmann::ordered_json toJson(const std::string& roomName) const;
  static KtvBillingBreakdown fromJson(const nlohmann::json& json);
};

// A bill the session keeps until staff close it or its charge stands on a folio, as shown again
// (after the sheet was closed, the screen left, or the terminal restarted).
struct KtvKeptBill {
  std::string sessionId;
  std::string roomName;
  KtvBillingBreakdown bill;
};

// Planned and added minutes: a day at most, so a slip of the finger cannot book a year.
inline constexpr std::int64_t kKtvMaxMinutes = 1440;

// What the service (and the dialogs before it) say when they refuse an input.
inline constexpr char kKtvRefusePlanned[] =
    "Planned minutes must be 0 (no booked length) or a whole number from 1 to 1,440";
inline constexpr char kKtvRefuseMinutes[] =
    "Additional minutes must be a whole number from 0 to 1,440: a session is not shortened here";
inline constexpr char kKtvRefuseGuests[] = "The guest count must be a whole number from 1 to 9,999";
inline constexpr char kKtvRefuseQuantity[] = "The quantity must be a whole number from 1 to 9,999";
inline constexpr char kKtvRefusePrice[] = "The price must be a number of 0 or more, below 1,000,000,000";

// A step the operator asked for that the service refuses; its text is for the operator.
class KtvRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct KtvSessionStart {
  std::string roomId;
  std::optional<std::string> roomName;
  std::optional<std::string> roomTier;
  double ratePerHour = 0;
  // 1 to kKtvMaxMinutes; 0 is a session without a booked length: no booked end, no overtime,
  // billed by the time used.
  std::int64_t plannedMinutes = 60;
  std::int64_t guestCount = 1;
  std::optional<std::string> packageId;
  std::optional<std::string> packageName;
};

// What the bill of an end reads: the session's own columns and its room's.
struct KtvSessionEnd {
  std::string sessionId;
  DateTime startedAt;
  std::int64_t plannedMinutes = 0;
  double ratePerHour = 0;
  double peakRatePerHour = 0;
  std::vector<std::string> peakHours;
  std::int64_t graceMinutes = 5;
  double fbTotal = 0;
  std::vector<KtvFbItem> fbItems;
  std::string roomName;  // as the bill names it
};

// What this terminal holds of a room: whether it stores the room, and the session it runs there.
struct KtvRoomHere {
  bool stored = false;
  std::optional<KtvSession> session;
};

class KtvSessionService {
 public:
  struct Dependencies {
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<Clock> clock;
    // Read at each step, so a terminal that comes online tells the server of later steps.
    std::function<bool()> isOnline;
    std::function<ApiClient()> makeClient;
  };

  explicit KtvSessionService(Dependencies deps);

  // The new session as stored. Refuses (KtvRefusal) planned minutes other than 0 or 1 to
  // kKtvMaxMinutes, a guest count outside isBoundedPieces, and a room whose session still runs
  // here: that session must be ended and billed first.
  Task<KtvSession> startSession(KtvSessionStart start);
  // Adds the minutes to the booked length and moves the booked end from `currentEndsAt`. Refuses
  // minutes outside 0 to kKtvMaxMinutes (fewer minutes would take booked time away and bill the
  // guest overtime). 0 minutes books nothing but is logged and told like any other extension; a
  // session that is gone changes nothing.
  Task<void> extendSession(std::string sessionId, DateTime currentEndsAt,
                           std::int64_t additionalMinutes);
  // Appends the line while the session is "active"; an ended or missing session changes nothing.
  // Refuses a quantity outside isBoundedPieces and a price outside isBoundedAmount.
  Task<void> addFbItem(std::string sessionId, KtvFbItem item);
  // Bills the session at the current time, marks it "ended" with its bill kept, and sends its room
  // to "cleaning", in one transaction, before the server is told: a terminal that stops while the
  // server answers shows the bill at its next start. A malformed peak window (KtvPeakHoursError)
  // fails it before anything is written. The server is told whether or not the room is stored
  // here: it was told of the start. Pressed again while the session's end is out, it is refused
  // (KtvRefusal) with nothing written or sent: the first press's bill is the one.
  Task<KtvBillingBreakdown> endSession(KtvSessionEnd end);
  // Ends `session` with its room's grace, peak rate and windows (5, none and none when the room is
  // not stored here).
  Task<KtvBillingBreakdown> endSessionOf(KtvSession session);
  // The room's session that runs on this terminal, if any.
  Task<std::optional<KtvSession>> activeSessionForRoom(std::string roomId);
  // Both in one read.
  Task<KtvRoomHere> roomHere(std::string roomId);
  // Ends on the server a session this terminal does not hold (started elsewhere, or before this
  // terminal stored the room), then sends the stored room, if any, to "cleaning". The bill is the
  // server's. Only an answer naming the room it ended (its "id", as the answer or under "room")
  // is taken as the end; any other answer (none came, a refusal, a portal's page, {"ok": false}) is
  // settled by reading the room again: a room the server no longer shows in session is ended, so a
  // lost answer is not taken for "not ended" and ended twice; a room that cannot be read leaves it
  // unknown. Offline: not ended, nothing asked.
  enum class ServerEnd { ended, notEnded, unknown };
  Task<ServerEnd> endServerSession(std::string roomId);
  // The bills kept and not yet dealt with, oldest end first: not closed by staff, and not paid by a
  // charge that stands on a folio (confirmed, or queued for the sync). A bill whose charge waits
  // for the server's word is among them: it must be settled by that charge.
  Task<std::vector<KtvKeptBill>> openBills();
  // Staff took the bill at the till: it is not shown again.
  Task<void> closeBill(std::string sessionId);
  // A cleaned room is free again; nothing is sent to the server.
  Task<void> markRoomAvailable(std::string roomId);

  // The lines of an fb_charges text; any error gives none.
  static std::vector<KtvFbItem> parseFbItems(const std::string& text);

 private:
  DateTime now() const;
  bool online() const;

  Dependencies deps_;
  // The ends out now, by session.
  SendOnce ends_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_HOSPITALITY_KTV_SESSION_SERVICE_H_
