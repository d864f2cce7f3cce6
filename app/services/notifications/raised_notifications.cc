/*
 * Turns the rows of the terminal's tables, and a list of events handed in, into notification items
 * for staff. raiseStoredNotifications passes one connection, one `now` and one output vector
 * through eight helpers, which append to it in a fixed order; readStoredNotifications runs the
 * same read as a job on the database. The helpers narrow the rows in SQL, word the text and hand
 * it to item(), while within() makes the exact cut for KTV sessions, bookings and events.
 * raiseEventNotifications stands apart: it needs no connection and works only on the list it is
 * given. Nothing here writes to the database.
 */
#include "app/services/notifications/raised_notifications.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/models/event_booking.h"
#include "app/services/sales/waiting_wallet.h"
#include "app/utils/formatters.h"
#include "app/utils/sha256.h"
#include "database/tables/appointments.h"
#include "database/tables/hotel_reservations.h"
#include "database/tables/ingredients.h"
#include "database/tables/ktv_rooms.h"
#include "database/tables/ktv_sessions.h"
#include "database/tables/maintenance_work_orders.h"
#include "database/tables/pending_room_charges.h"
#include "database/tables/room_charge_reviews.h"
#include "database/tables/wallet_payments.h"

namespace morvane {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// DateTime is moved in microseconds. Taking seconds lets the header's windows in minutes and hours
// convert implicitly and without loss: kKtvEndingWithin is 600 seconds, so 600,000,000.
std::int64_t micros(std::chrono::seconds span) { return span.count() * kMicrosPerSecond; }

// Whether `at` lies from `now` to `span` after it, both ends included.
bool within(DateTime at, DateTime now, std::chrono::seconds span) {
  return !at.isBefore(now) && !at.isAfter(now.plusMicroseconds(micros(span)));
}

// Leaves isRead and isDismissed at false, since nothing read here knows of staff's marks.
// createdAt is the moment of the refresh, not the time of the booking, fault or charge the item is
// about.
NotificationItem item(std::string id, NotificationType type, NotificationPriority priority,
                      std::string route, std::string title, std::string body, DateTime now) {
  NotificationItem made;
  made.id = std::move(id);
  made.type = type;
  made.priority = priority;
  made.route = std::move(route);
  made.title = std::move(title);
  made.body = std::move(body);
  made.createdAt = now.toTimePoint();
  return made;
}

std::string clockTime(DateTime at) { return Formatters::time(at.toTimePoint()); }

// "in 8 minutes", "in 1 minute", "now": the minutes left, a part minute counted whole.
std::string minutesLeft(DateTime end, DateTime now) {
  const std::int64_t left = end.microsecondsSinceEpoch() - now.microsecondsSinceEpoch();
  // Adding one microsecond less than a minute before dividing rounds up: 421 seconds left gives
  // 480,999,999 / 60,000,000 = 8, while exactly 420 seconds stays 7. Nothing left gives 0, and a
  // past end gives 0 or less, so both read "now".
  const std::int64_t minutes = (left + 60 * kMicrosPerSecond - 1) / (60 * kMicrosPerSecond);
  if (minutes <= 0) return "now";
  return fmt::format("in {} minute{}", minutes, minutes == 1 ? "" : "s");
}

// Gathers sessions from three sources into one map keyed by session id, so a session known to
// several of them raises a single item. emplace keeps the entry already there, which makes the
// order of the three loops their order of precedence. The items come out in order of session id,
// not of end time.
void raiseKtv(Connection& c, const AppDatabase& db, DateTime now,
              const std::vector<ListedKtvSession>& listed, std::vector<NotificationItem>& out) {
  // The terminal's own sessions first; a room's copy adds the sessions run elsewhere.
  std::map<std::string, std::pair<std::string, DateTime>> ending;  // session: room name, end
  std::set<std::string> ownSessions;
  for (const KtvSession& s : c.selectRows(db.ktvSessions(), "\"status\" = 'active'")) {
    // Recorded before the window is tested, so that an own session ending later still shuts out
    // the other sources. If it was extended here from 5 minutes to an hour, a room row still
    // holding the old end must not raise it.
    ownSessions.insert(s.id);
    if (s.endsAt && within(*s.endsAt, now, kKtvEndingWithin)) {
      ending.emplace(s.id, std::make_pair(s.roomName.value_or(s.roomId), *s.endsAt));
    }
  }
  for (const KtvRoom& room : c.selectRows(db.ktvRooms(), "\"status\" = 'occupied'")) {
    if (!room.currentSessionId || !room.sessionEndsAt) continue;
    if (ownSessions.count(*room.currentSessionId) != 0) continue;
    if (within(*room.sessionEndsAt, now, kKtvEndingWithin)) {
      // Two occupied rooms naming the same session raise one item, under the room read first.
      ending.emplace(*room.currentSessionId, std::make_pair(room.name, *room.sessionEndsAt));
    }
  }
  // The server's list, read now, tells of a session run elsewhere that no copy holds yet; a
  // session the copy holds keeps the copy's end.
  for (const ListedKtvSession& session : listed) {
    if (ownSessions.count(session.sessionId) != 0) continue;
    if (within(session.endsAt, now, kKtvEndingWithin)) {
      ending.emplace(session.sessionId, std::make_pair(session.roomName, session.endsAt));
    }
  }
  for (const auto& [session, place] : ending) {
    const auto& [room, end] = place;
    // The end is part of the id, so extending a session makes a new item that marks on the old one
    // do not cover: an end of 1000 seconds moved by 600 turns "ktv-a-1000" into "ktv-a-1600". An
    // unchanged end keeps the id from one refresh to the next.
    out.push_back(item(fmt::format("ktv-{}-{}", session, end.unixSeconds()),
                       NotificationType::ktvSessionEnding, NotificationPriority::warning, "/hotel",
                       fmt::format("KTV {} session ending soon", room),
                       fmt::format("Session ending {} — check with the guest about extending.",
                                   minutesLeft(end, now)),
                       now));
  }
}

void raiseBookings(Connection& c, const AppDatabase& db, DateTime now,
                   std::vector<NotificationItem>& out) {
  // Only bookings whose guest has not arrived: a checked-in, started, finished, cancelled or
  // missed one needs no reminder.
  const DateTime until = now.plusMicroseconds(micros(kBookingWithin) + kMicrosPerSecond);
  // The query reaches one second past the window at both ends and within() then makes the exact
  // cut, so the SQL comparison need only be right to the second. With `now` at 10:00:00 it selects
  // 09:59:59 to 12:00:01, and a booking at either of those extremes is dropped below.
  for (const Appointment& a : c.selectRows(
           db.appointments(),
           "\"status\" IN ('scheduled', 'confirmed', 'upcoming', 'pending') AND "
           "\"start_time\" >= ? AND \"start_time\" <= ?",
           {now.plusMicroseconds(-kMicrosPerSecond), until}, "\"start_time\"")) {
    if (!within(a.startTime, now, kBookingWithin)) continue;
    // Missing names still give a whole sentence: "Massage — Ana with Bo" when all are known,
    // "Booking — Walk-In" when none is.
    std::string body = a.serviceName.value_or("Booking");
    body += " — " + a.customerName.value_or("Walk-In");
    if (a.staffName) body += " with " + *a.staffName;
    out.push_back(item("booking-" + a.id, NotificationType::bookingReminder,
                       NotificationPriority::info, "/service-desk",
                       "Booking at " + clockTime(a.startTime), std::move(body), now));
  }
}

void raiseMaintenance(Connection& c, const AppDatabase& db, DateTime now,
                      std::vector<NotificationItem>& out) {
  // A work order carries no date of its own but the day its fault was reported, which is the
  // day it is to be seen to: one reported on an earlier day is not "due today".
  const DateTime today = now.toLocal().startOfDay();
  const DateTime tomorrow = today.plusMicroseconds(DateTime::kMicrosecondsPerDay);
  // The range is half open: a created_at equal to `today` counts and one equal to `tomorrow` does
  // not, so no order falls in two days. The oldest report comes first.
  for (const MaintenanceWorkOrder& w : c.selectRows(
           db.maintenanceWorkOrders(),
           "\"status\" IN ('open', 'in_progress') AND \"created_at\" >= ? AND \"created_at\" < ?",
           {today, tomorrow}, "\"created_at\"")) {
    std::string body = w.title;
    if (w.description && !w.description->empty()) body += " — " + *w.description;
    out.push_back(item("maintenance-" + w.id, NotificationType::maintenanceDue,
                       NotificationPriority::warning, "/hotel",
                       fmt::format("Room {} maintenance due today", w.roomName.value_or(w.roomId)),
                       std::move(body), now));
  }
}

// "A", "A and B", "A, B, and C".
std::string listed(const std::vector<std::string>& names) {
  // Needs at least one name: with an empty list the code would run on to names.back(), which is
  // undefined. raiseLowStock returns before calling it when nothing is low.
  if (names.size() == 1) return names[0];
  if (names.size() == 2) return names[0] + " and " + names[1];
  std::string text;
  // Stops before the last name, which the return adds after "and": for A, B and C the loop leaves
  // "A, B, ".
  for (std::size_t i = 0; i + 1 < names.size(); ++i) text += names[i] + ", ";
  return text + "and " + names.back();
}

void raiseLowStock(Connection& c, const AppDatabase& db, DateTime now,
                   std::vector<NotificationItem>& out) {
  // Strictly below: stock that equals the reorder point raises nothing. The order by id matters to
  // the hash below, which must not depend on the order in which rows happen to be read.
  const std::vector<Ingredient> low = c.selectRows(
      db.ingredients(), "\"active\" = 1 AND \"current_stock\" < \"reorder_point\"", {}, "\"id\"");
  if (low.empty()) return;
  std::string ids;
  std::vector<std::string> names;
  for (const Ingredient& i : low) {
    // The newline keeps neighbouring ids apart; without it "a" and "bc" would hash the same as
    // "ab" and "c".
    ids += i.id + "\n";
    names.push_back(i.name);
  }
  // Sorts only the names for the text. The ids were joined in their own order, so renaming an
  // ingredient changes the wording but not the item's id.
  std::sort(names.begin(), names.end());
  const std::size_t count = low.size();
  // The id is the first 12 hex digits of a hash over the low ingredients' ids. While the same ones
  // stay low the id holds, even as their stock falls further; when one joins or leaves the set, a
  // new id appears and the item counts as unseen.
  out.push_back(item("low-stock-" + sha256Hex(ids).substr(0, 12), NotificationType::lowStock,
                     NotificationPriority::urgent, "/stock",
                     fmt::format("{} ingredient{} below minimum stock", count,
                                 count == 1 ? "" : "s"),
                     fmt::format("{} {} below reorder point.", listed(names),
                                 count == 1 ? "is" : "are"),
                     now));
}

void raiseFolios(Connection& c, const AppDatabase& db, DateTime now,
                 std::vector<NotificationItem>& out) {
  // A guest still checked in after the check-out day needs the folio settled just the same.
  const DateTime tomorrow = now.toLocal().startOfDay().plusMicroseconds(DateTime::kMicrosecondsPerDay);
  for (const HotelReservation& r :
       c.selectRows(db.hotelReservations(), "\"status\" = 'checked_in' AND \"check_out_date\" < ?",
                    {tomorrow}, "\"check_out_date\"")) {
    // Counts nights between local midnights, rounded to the nearest day, because a clock change
    // makes a day 23 or 25 hours long. Three nights across the shorter day are 71 hours: 71 + 12 =
    // 83, and 83 / 24 gives 3, where 71 / 24 would give 2.
    const std::int64_t days =
        (r.checkOutDate.toLocal().startOfDay().microsecondsSinceEpoch() -
         r.checkInDate.toLocal().startOfDay().microsecondsSinceEpoch() +
         DateTime::kMicrosecondsPerDay / 2) /
        DateTime::kMicrosecondsPerDay;
    // A guest who arrives and leaves on the same date has 0 days between, which is shown as a
    // 1-night stay.
    const std::int64_t nights = std::max<std::int64_t>(days, 1);
    std::string body = r.roomName ? "Room " + *r.roomName + " — " : std::string();
    body += fmt::format("{}, {}-night stay.", r.guestName, nights);
    out.push_back(item("folio-" + r.id, NotificationType::folioReady, NotificationPriority::info,
                       "/hotel", "Folio ready for checkout", std::move(body), now));
  }
}

void raiseRoomChargesConfirmedLate(Connection& c, const AppDatabase& db, DateTime now,
                                   std::vector<NotificationItem>& out) {
  // For a day after the server's word: long enough for staff to check the order it paid.
  const DateTime since = now.plusMicroseconds(-DateTime::kMicrosecondsPerDay);
  // An ordinary synced charge raises nothing: last_sync_error must also hold the exact text of
  // kConfirmedAfterGivenUp. Whatever writes that column has to use the same constant, or these
  // items stop appearing.
  for (const PendingRoomCharge& charge :
       c.selectRows(db.pendingRoomCharges(),
                    "\"sync_status\" = 'synced' AND \"last_sync_error\" = ? AND \"synced_at\" >= ?",
                    {std::string(kConfirmedAfterGivenUp), since}, "\"synced_at\"")) {
    std::string body = fmt::format(
        "The server booked the charge of {} to Room {}{} after this terminal had given it up: it "
        "stands on the guest's folio. Check that its order was not paid another way.",
        Formatters::currency(charge.totalAmount), charge.roomName.value_or("---"),
        charge.guestName ? " (" + *charge.guestName + ")" : std::string());
    out.push_back(item("room-charge-" + charge.id, NotificationType::roomChargeConfirmed,
                       NotificationPriority::urgent, "/pos", "Room charge confirmed late",
                       std::move(body), now));
  }
}

// A KTV bill closed at the till whose room charge the folio shows after all: the review is
// answered from the review of room charges; until then the bell says so.
void raiseKtvBillReviews(Connection& c, const AppDatabase& db, DateTime now,
                         std::vector<NotificationItem>& out) {
  // There is no time limit, unlike the late room charges: the item returns at each refresh until
  // settled_at is set. rowid settles the order of reviews raised at the same moment.
  for (const RoomChargeReview& review :
       c.selectRows(db.roomChargeReviews(),
                    "\"settled_at\" IS NULL AND \"transaction_id\" LIKE 'ktv %'", {},
                    "\"raised_at\", rowid")) {
    const std::optional<PendingRoomCharge> charge =
        c.selectFirstRow(db.pendingRoomCharges(), "\"id\" = ?", {review.chargeId});
    // The session's id follows the "ktv " prefix, so "ktv 42" looks up "42". The LIKE pattern
    // above ensures at least those four characters, without which substr would throw.
    const std::optional<KtvSession> session = c.selectFirstRow(
        db.ktvSessions(), "\"id\" = ?", {review.transactionId.substr(4)});
    // Either lookup may find no row and the review is still raised: the KTV room then reads
    // "room", and the guest's part is left out. The amounts come from the review itself, so they
    // do not depend on the charge being found.
    std::string body = fmt::format(
        "The bill of KTV {} was paid at the till, and the guest's folio{} shows its room charge "
        "of {}. Give the guest {} back from the drawer, or have the front desk take the charge off "
        "the folio; a manager records which.",
        session && session->roomName ? *session->roomName : std::string("room"),
        charge && charge->guestName
            ? " (" + *charge->guestName + (charge->roomName ? ", Room " + *charge->roomName : "") +
                  ")"
            : std::string(),
        Formatters::currency(review.amount), Formatters::currency(review.amount));
    // Shares its type with the late room charges, so only the id's prefix and the route tell the
    // two kinds apart.
    out.push_back(item("ktv-bill-review-" + review.id, NotificationType::roomChargeConfirmed,
                       NotificationPriority::urgent, "/hotel", "KTV bill paid twice",
                       std::move(body), now));
  }
}

// Wallet payments that were waiting when the terminal stopped, settled at its next start: for a
// day, so that staff complete the order's sale, refund the payment, or take it again.
void raiseWalletPaymentsSettled(Connection& c, const AppDatabase& db, DateTime now,
                                std::vector<NotificationItem>& out) {
  const DateTime since = now.plusMicroseconds(-DateTime::kMicrosecondsPerDay);
  for (const WalletPayment& payment :
       c.selectRows(db.walletPayments(),
                    "\"status\" IN ('paid', 'cancelled') AND \"settled_at\" >= ?", {since},
                    "\"settled_at\"")) {
    // The query lets through only 'paid' and 'cancelled', so false means cancelled. A paid one is
    // urgent because the money has been taken; a cancelled one is a warning.
    const bool paid = payment.status == "paid";
    out.push_back(item("wallet-" + payment.id, NotificationType::walletPaymentSettled,
                       paid ? NotificationPriority::urgent : NotificationPriority::warning, "/pos",
                       paid ? "Wallet payment made while the till was stopped"
                            : "Wallet payment cancelled",
                       walletSettledWords(payment), now));
  }
}

}  // namespace

std::vector<NotificationItem> raiseStoredNotifications(Connection& c, const AppDatabase& db,
                                                       DateTime now,
                                                       const std::vector<ListedKtvSession>& listed) {
  // Items stand in the order of these calls, not by priority or time. A single `now` goes to them
  // all, so the windows agree with one another.
  std::vector<NotificationItem> raised;
  raiseKtv(c, db, now, listed, raised);
  raiseBookings(c, db, now, raised);
  raiseMaintenance(c, db, now, raised);
  raiseLowStock(c, db, now, raised);
  raiseFolios(c, db, now, raised);
  raiseRoomChargesConfirmedLate(c, db, now, raised);
  raiseKtvBillReviews(c, db, now, raised);
  raiseWalletPaymentsSettled(c, db, now, raised);
  return raised;
}

Task<std::vector<NotificationItem>> readStoredNotifications(std::shared_ptr<AppDatabase> db,
                                                            DateTime now,
                                                            std::vector<ListedKtvSession> listed) {
  // The closure holds its own reference to the database and owns the moved list, so both last as
  // long as the job does. `db` must not be null, since the job dereferences it unchecked.
  auto reading = db->run([db, now, listed = std::move(listed)](Connection& c) {
    return raiseStoredNotifications(c, *db, now, listed);
  });
  std::vector<NotificationItem> raised = co_await std::move(reading);
  co_return raised;
}

std::vector<NotificationItem> raiseEventNotifications(const std::vector<EventBooking>& today,
                                                      DateTime now) {
  std::vector<NotificationItem> raised;
  for (const EventBooking& e : today) {
    // An event without a start cannot be placed in the window. This test must come first, as the
    // next line dereferences the date.
    if (!e.startDate || e.status == "cancelled" || e.status == "completed") continue;
    if (!within(*e.startDate, now, kEventWithin)) continue;
    std::string body = e.venueName.value_or("No venue");
    if (e.guestCount > 0) body += fmt::format(" — {} guests", e.guestCount);
    body += " · " + eventStatusLook(e.status).label;
    // The id is made from the name and the start, so an event renamed or moved to another time
    // counts as a new item, while a change of venue, guest count or status keeps the id and any
    // marks tied to it.
    raised.push_back(item(
        "event-" + sha256Hex(e.name + "\n" + std::to_string(e.startDate->unixSeconds())).substr(0, 12),
        NotificationType::eventReminder, NotificationPriority::warning, "/hotel",
        e.name + " at " + clockTime(*e.startDate), std::move(body), now));
  }
  return raised;
}

}  // namespace morvane
