#include "app/providers/notifications/notification_provider.h"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "app/core/date_time.h"
#include "app/core/error_text.h"
#include "app/providers/platform/clock_provider.h"

namespace morvane {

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
  std::stable_sort(active.begin(), active.end(),
                   [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
  return active;
}

int NotificationState::unreadCount() const {
  return static_cast<int>(std::count_if(notifications.begin(), notifications.end(), [](auto& i) {
    return !i.isRead && !i.isDismissed;
  }));
}

namespace {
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
  fetchNotifications();
  if (source_) refresh_ = Timer::periodic(clock, kRefreshInterval, [this] { fetchNotifications(); });
}

void NotificationNotifier::fetchNotifications() {
  setState(state().copyWith({.isLoading = true}));
  try {
    std::vector<NotificationItem> raised = source_ ? source_() : std::vector<NotificationItem>{};
    std::map<std::string, const NotificationItem*> known;
    for (const NotificationItem& item : state().notifications) known.emplace(item.id, &item);
    for (NotificationItem& item : raised) {
      auto found = known.find(item.id);
      if (found == known.end()) continue;
      item.isRead = found->second->isRead;
      item.isDismissed = found->second->isDismissed;
    }
    setState(state().copyWith({.notifications = std::move(raised), .isLoading = false}));
  } catch (...) {
    setState(state().copyWith({.isLoading = false, .error = errorText(std::current_exception())}));
  }
}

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
  for (NotificationItem& item : items) item.isRead = true;
  setState(state().copyWith({.notifications = std::move(items)}));
}

NotificationCount::NotificationCount(std::shared_ptr<NotificationNotifier> notifications)
    : StateNotifier<int>(notifications->state().unreadCount()),
      notifications_(std::move(notifications)) {
  changes_ = notifications_->listen([this](const NotificationState& s) {
    if (s.unreadCount() != state()) setState(s.unreadCount());
  });
}

NotificationUrgency::NotificationUrgency(std::shared_ptr<NotificationNotifier> notifications)
    : StateNotifier<bool>(notifications->state().hasUrgent()),
      notifications_(std::move(notifications)) {
  changes_ = notifications_->listen([this](const NotificationState& s) {
    if (s.hasUrgent() != state()) setState(s.hasUrgent());
  });
}

// Nothing on the terminal raises notifications yet, so there is no source and nothing to poll (an
// invented item would send staff after rooms, guests and stock that do not exist).
const Provider<NotificationNotifier> notificationProvider(
    "notificationProvider", [](Ref& ref) {
      auto clock = ref.read(clockProvider);
      return std::make_shared<NotificationNotifier>(*clock, NotificationNotifier::Source{});
    });

const Provider<NotificationCount> notificationUnreadCountProvider(
    "notificationUnreadCountProvider",
    [](Ref& ref) { return std::make_shared<NotificationCount>(ref.watch(notificationProvider)); });

const Provider<NotificationUrgency> notificationHasUrgentProvider(
    "notificationHasUrgentProvider",
    [](Ref& ref) { return std::make_shared<NotificationUrgency>(ref.watch(notificationProvider)); });

std::string notificationAge(std::chrono::system_clock::time_point createdAt,
                            std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto elapsed = now - createdAt;
  const auto minutes = duration_cast<std::chrono::minutes>(elapsed).count();
  const auto hours = duration_cast<std::chrono::hours>(elapsed).count();
  const auto days = hours / 24;
  if (minutes < 1) return "just now";
  if (minutes < 60) return fmt::format("{}m ago", minutes);
  if (hours < 24) return fmt::format("{}h ago", hours);
  if (days < 7) return fmt::format("{}d ago", days);
  const DateTime::Fields day = DateTime::fromTimePoint(createdAt).fields();
  return fmt::format("{}/{}/{}", day.day, day.month, day.year);
}

}  // namespace morvane
