// The notifications the terminal's own data raises, each for something staff should act on now:
// a KTV session about to end, a booking or an event about to begin, a fault to see to today, stock
// below its reorder point, a guest whose stay ends today. Nothing is invented: a business whose
// tables hold none of these raises nothing.
//
// Method: each kind is one read of its table with a plain condition, then the exact window is
// judged here against one `now`, so a refresh judges every kind at the same moment. An item's id
// names the row it is about (and, where it matters, the fact that raised it), so the marks staff
// put on it last until that fact changes: a session extended, another ingredient running low.
#ifndef MORVANE_APP_SERVICES_NOTIFICATIONS_RAISED_NOTIFICATIONS_H_
#define MORVANE_APP_SERVICES_NOTIFICATIONS_RAISED_NOTIFICATIONS_H_

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/services/notifications/notification_item.h"

namespace morvane {

class AppDatabase;
class Connection;
struct EventBooking;

// How far ahead each kind looks; an end or a start exactly that far ahead is within.
inline constexpr std::chrono::minutes kKtvEndingWithin{10};
inline constexpr std::chrono::hours kBookingWithin{2};
inline constexpr std::chrono::hours kEventWithin{2};

// A session the server's list of KTV rooms shows running: a room's "current_session_id", its name
// and when the session ends.
struct ListedKtvSession {
  std::string sessionId;
  std::string roomName;
  DateTime endsAt;
};

// On the database worker: KTV sessions ending within 10 minutes (the terminal's own sessions, the
// rooms' copies of the server's, and the sessions of `listed`, the server's list as it was just
// read), bookings starting within 2 hours, work orders reported today and still open, active
// ingredients below their reorder point (one item for all of them), and checked-in guests whose
// check-out day is today or past. Each item is stamped `now`.
std::vector<NotificationItem> raiseStoredNotifications(Connection& c, const AppDatabase& db,
                                                       DateTime now,
                                                       const std::vector<ListedKtvSession>& listed = {});
// The same read as a job for the worker.
Task<std::vector<NotificationItem>> readStoredNotifications(
    std::shared_ptr<AppDatabase> db, DateTime now, std::vector<ListedKtvSession> listed = {});

// The events of today's list that start within 2 hours and are neither cancelled nor completed.
// Events are never stored on the terminal, so these come from the list the hotel screen shows.
std::vector<NotificationItem> raiseEventNotifications(const std::vector<EventBooking>& today,
                                                      DateTime now);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_NOTIFICATIONS_RAISED_NOTIFICATIONS_H_
