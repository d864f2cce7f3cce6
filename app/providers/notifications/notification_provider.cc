/*
 * Gathers notifications from stored tables, server-listed KTV sessions and today's events, and
 * keeps the user's read and dismissed marks across refreshes. The provider at the end builds a
 * source function that the notifier runs at once and then on a timer. Each refresh awaits that
 * source, merges the raised items with the current list by id and publishes the result. The unread
 * count and the urgent flag are derived notifiers that listen to that state and publish only when
 * their own value changes. Refreshes may overlap or outlast the notifier, so a generation number
 * and a shared alive flag decide whether a result may still be used.
 */
#include "app/providers/notifications/notification_provider.h"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "app/core/date_time.h"
#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/models/event_booking.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/hospitality/event_providers.h"
#include "app/providers/hospitality/ktv_room_view.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/platform/clock_provider.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/services/notifications/raised_notifications.h"

namespace morvane {

// A field left out keeps its present value, which lets refresh switch isLoading on while the old
// list stays on show.
NotificationState NotificationState::copyWith(NotificationChanges changes) const {
  NotificationState next = *this;
  if (changes.notifications) next.notifications = std::move(*changes.notifications);
  if (changes.isLoading) next.isLoading = *changes.isLoading;
  if (changes.error) next.error = std::move(changes.error);
  return next;
}

std::vector<NotificationItem> NotificationState::activeNotifications() const {
  std::vector<NotificationItem> active;
  for (const NotificationItem& item : notifications) {
    if (!item.isRead && !item.isDismissed) active.push_back(item);
  }
  // Newest first; being stable, the sort leaves items with the same createdAt in list order.
  std::stable_sort(active.begin(), active.end(),
                   [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
  return active;
}

// Uses the same test as activeNotifications, so the count equals the length of that list.
int NotificationState::unreadCount() const {
  return static_cast<int>(std::count_if(notifications.begin(), notifications.end(), [](auto& i) {
    return !i.isRead && !i.isDismissed;
  }));
}

namespace {
// Read or dismissed items do not count, so marking the last urgent one turns hasUrgent off.
bool anyActive(const NotificationState& state, NotificationPriority priority) {
  return std::any_of(state.notifications.begin(), state.notifications.end(), [&](auto& i) {
    return !i.isRead && !i.isDismissed && i.priority == priority;
  });
}
}  // namespace

bool NotificationState::hasUrgent() const { return anyActive(*this, NotificationPriority::urgent); }
bool NotificationState::hasWarning() const {
  return anyActive(*this, NotificationPriority::warning);
}

NotificationNotifier::NotificationNotifier(Clock& clock, Source source)
    : StateNotifier(NotificationState{}), source_(std::move(source)) {
  // Without a source there is neither a first fetch nor a timer, and the list stays empty.
  if (!source_) return;
  // Fetched at once because the timer alone would leave the list empty for the first interval.
  spawn(fetchNotifications(), "notifications");
  refresh_ = Timer::periodic(clock, kRefreshInterval,
                             [this] { spawn(fetchNotifications(), "notifications"); });
}

NotificationNotifier::~NotificationNotifier() { *alive_ = false; }

// The flag is passed as a shared pointer, so the refresh keeps it readable even when the notifier
// behind the bare pointer has been destroyed.
Task<void> NotificationNotifier::fetchNotifications() { return refresh(this, alive_); }

Task<void> NotificationNotifier::refresh(NotificationNotifier* self, std::shared_ptr<bool> alive) {
  if (!self->source_) co_return;
  // Numbers this refresh. If refresh 4 is still waiting when 5 starts, 4 later finds generation_
  // at 5 and drops its result, so an older reading cannot replace a newer one.
  const std::uint64_t generation = ++self->generation_;
  self->setState(self->state().copyWith({.isLoading = true}));
  std::vector<NotificationItem> raised;
  std::exception_ptr failure;
  try {
    auto reading = self->source_();
    raised = co_await std::move(reading);
  } catch (...) {
    // Only kept here; whether it may be published depends on the check below, which success and
    // failure share.
    failure = std::current_exception();
  }
  // The flag must be tested first, since reading generation_ needs a living notifier. An overtaken
  // refresh also leaves isLoading to the newer one.
  if (!*alive || generation != self->generation_) co_return;
  if (failure) {
    // After a failure the previous notifications stay in the state beside the error.
    self->setState(self->state().copyWith({.isLoading = false, .error = errorText(failure)}));
    co_return;
  }
  // Merged with the list as it is now, so a mark made while the source was read stays.
  std::map<std::string, const NotificationItem*> known;
  // The map points into the state's own list, so nothing between here and the merge may suspend or
  // set the state.
  for (const NotificationItem& item : self->state().notifications) known.emplace(item.id, &item);
  // The raised items replace the list, so one no longer raised disappears together with its marks.
  // One raised again takes over its marks and its earlier createdAt, so its age and place in the
  // order do not start afresh with each refresh.
  for (NotificationItem& item : raised) {
    auto found = known.find(item.id);
    if (found == known.end()) continue;
    item.isRead = found->second->isRead;
    item.isDismissed = found->second->isDismissed;
    item.createdAt = found->second->createdAt;
  }
  self->setState(self->state().copyWith({.notifications = std::move(raised), .isLoading = false}));
}

// The flag is chosen by member pointer, so reading and dismissing share this loop. An unknown id
// or a flag already set publishes nothing, which spares the listeners.
void NotificationNotifier::mark(const std::string& id, bool NotificationItem::*flag) {
  std::vector<NotificationItem> items = state().notifications;
  bool changed = false;
  for (NotificationItem& item : items) {
    if (item.id == id && !(item.*flag)) {
      item.*flag = true;
      changed = true;
    }
  }
  if (changed) setState(state().copyWith({.notifications = std::move(items)}));
}

void NotificationNotifier::markRead(const std::string& id) { mark(id, &NotificationItem::isRead); }

void NotificationNotifier::dismiss(const std::string& id) {
  mark(id, &NotificationItem::isDismissed);
}

void NotificationNotifier::markAllRead() {
  std::vector<NotificationItem> items = state().notifications;
  // Dismissed marks are left as they are; only isRead changes.
  for (NotificationItem& item : items) item.isRead = true;
  setState(state().copyWith({.notifications = std::move(items)}));
}

// The base class is initialised before the members, so the starting count is read before the
// pointer is moved into notifications_.
NotificationCount::NotificationCount(std::shared_ptr<NotificationNotifier> notifications)
    : StateNotifier<int>(notifications->state().unreadCount()),
      notifications_(std::move(notifications)) {
  changes_ = notifications_->listen([this](const NotificationState& s) {
    // Many changes leave the count alone, such as dismissing an item already read; those are not
    // passed on.
    if (s.unreadCount() != state()) setState(s.unreadCount());
  });
}

NotificationUrgency::NotificationUrgency(std::shared_ptr<NotificationNotifier> notifications)
    : StateNotifier<bool>(notifications->state().hasUrgent()),
      notifications_(std::move(notifications)) {
  changes_ = notifications_->listen([this](const NotificationState& s) {
    // A second urgent item changes nothing here, since the value is already true.
    if (s.hasUrgent() != state()) setState(s.hasUrgent());
  });
}

namespace {

// The sessions the server's KTV rooms show running, read afresh: the rooms' local copy is made
// only by the hotel screen's Refresh and the session sheet, so a session run on another terminal
// would otherwise go unannounced on a till where no one pressed Refresh. Nothing is written: the
// screens showing the copy are not rebuilt under a finger every refresh. No list, no sessions.
Task<std::vector<ListedKtvSession>> listedKtvSessions(std::shared_ptr<VerticalApiService> api) {
  std::vector<ListedKtvSession> listed;
  VerticalApiService::JsonList rooms;
  // The failure is logged and ends here. If it reached refresh, the whole reading would fail and
  // the stored notifications would be lost with it.
  try {
    auto reading = api->getKtvRooms();
    rooms = co_await std::move(reading);
  } catch (...) {
    logf("NOTIFY", "the KTV rooms were not read: {}", errorText(std::current_exception()));
    co_return listed;
  }
  for (const nlohmann::json& room : rooms) {
    // The try is inside the loop so that one unreadable room does not cost the others their
    // sessions.
    try {
      const KtvRoomView view = KtvRoomView::fromJson(room);
      // The id and the end time are dereferenced on the next line, so a room lacking either has to
      // be skipped even when it is occupied.
      if (view.status != "occupied" || !view.currentSessionId || !view.sessionEndsAt) continue;
      listed.push_back({*view.currentSessionId, view.name, *view.sessionEndsAt});
    } catch (...) {
      // A room the list cannot describe announces nothing; the hotel screen says why it is left.
    }
  }
  co_return listed;
}

// What the stored tables raise, with the KTV sessions the server lists when `ktv` is given, then
// the events of today's list as the hotel screen last fetched it (events are never stored here;
// the list is fetched once when first read), when given.
Task<std::vector<NotificationItem>> raiseNow(std::shared_ptr<AppDatabase> db,
                                             std::shared_ptr<EventList> events,
                                             std::shared_ptr<VerticalApiService> ktv,
                                             DateTime now) {
  std::vector<ListedKtvSession> listed;
  if (ktv) {
    auto listing = listedKtvSessions(ktv);
    listed = co_await std::move(listing);
  }
  // The same instant serves the stored tables and the events, so one refresh judges everything
  // against one time, even if the server was slow to answer.
  auto reading = readStoredNotifications(db, now, std::move(listed));
  std::vector<NotificationItem> raised = co_await std::move(reading);
  // Looked at after the awaits, so a list that arrived during them is used. While it has no value
  // this refresh simply raises no events, and a later one can.
  if (events && events->state().value) {
    for (NotificationItem& item : raiseEventNotifications(*events->state().value, now)) {
      raised.push_back(std::move(item));
    }
  }
  co_return raised;
}

}  // namespace

const Provider<NotificationNotifier> notificationProvider(
    "notificationProvider", [](Ref& ref) {
      std::shared_ptr<Clock> clock = ref.read(clockProvider);
      std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
      // The source captures the container as a bare pointer, while its shares of the clock and the
      // database keep those two alive for as long as the source exists.
      ProviderContainer* container = &ref.container();
      // Read as each refresh starts, while the notifier (and so the container) is there for sure.
      return std::make_shared<NotificationNotifier>(*clock, [clock, db, container] {
        // Looked up on each refresh, not once at construction, so a changed vertical or connection
        // takes effect at the next refresh.
        const std::optional<std::string> vertical = container->read(authProvider)->state().vertical;
        std::shared_ptr<EventList> events;
        if (vertical == std::optional<std::string>("hotel")) {
          events = container->read(eventsTodayProvider);
        }
        // The businesses whose screen shows KTV rooms ask the server while it can be reached.
        std::shared_ptr<VerticalApiService> ktv;
        // Offline, or for another vertical, the pointer stays null and raiseNow makes no request
        // for rooms.
        if ((vertical == std::optional<std::string>("hotel") ||
             vertical == std::optional<std::string>("ktv")) &&
            container->read(isOnlineProvider)->state()) {
          ktv = container->read(verticalApiProvider);
        }
        return raiseNow(db, std::move(events), std::move(ktv),
                        DateTime::fromTimePoint(clock->now()));
      });
    });

const Provider<NotificationCount> notificationUnreadCountProvider(
    "notificationUnreadCountProvider",
    [](Ref& ref) { return std::make_shared<NotificationCount>(ref.watch(notificationProvider)); });

const Provider<NotificationUrgency> notificationHasUrgentProvider(
    "notificationHasUrgentProvider",
    [](Ref& ref) { return std::make_shared<NotificationUrgency>(ref.watch(notificationProvider)); });

// Units are truncated, not rounded: 90 minutes read "1h ago" and 47 hours "1d ago". From seven
// days on the date itself is shown, day first and without leading zeros.
std::string notificationAge(std::chrono::system_clock::time_point createdAt,
                            std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto elapsed = now - createdAt;
  const auto minutes = duration_cast<std::chrono::minutes>(elapsed).count();
  const auto hours = duration_cast<std::chrono::hours>(elapsed).count();
  const auto days = hours / 24;
  // Also catches a createdAt later than now, whose minutes are zero or negative.
  if (minutes < 1) return "just now";
  if (minutes < 60) return fmt::format("{}m ago", minutes);
  if (hours < 24) return fmt::format("{}h ago", hours);
  if (days < 7) return fmt::format("{}d ago", days);
  const DateTime::Fields day = DateTime::fromTimePoint(createdAt).fields();
  return fmt::format("{}/{}/{}", day.day, day.month, day.year);
}

}  // namespace morvane
