// The operational notifications behind the dashboard's bell: what the terminal's own data raises
// (app/services/notifications), what staff have read or dismissed, refreshed every 30 seconds.
#ifndef MORVANE_APP_PROVIDERS_NOTIFICATIONS_NOTIFICATION_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_NOTIFICATIONS_NOTIFICATION_PROVIDER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/services/notifications/notification_item.h"

namespace morvane {

struct NotificationChanges {
  std::optional<std::vector<NotificationItem>> notifications;
  std::optional<bool> isLoading;
  std::optional<std::string> error;
};

struct NotificationState {
  std::vector<NotificationItem> notifications;
  bool isLoading = false;
  std::optional<std::string> error;

  // A member left out keeps its value.
  NotificationState copyWith(NotificationChanges changes) const;
  // Neither read nor dismissed, newest first.
  std::vector<NotificationItem> activeNotifications() const;
  int unreadCount() const;
  bool hasUrgent() const;
  bool hasWarning() const;
};

class NotificationNotifier : public StateNotifier<NotificationState> {
 public:
  static constexpr std::chrono::seconds kRefreshInterval{30};
  // The items raised now, read off the event loop. Throws when they cannot be read.
  using Source = std::function<Task<std::vector<NotificationItem>>()>;

  // Refreshes at once, then every 30 seconds while it lives; without a source the list stays
  // empty and nothing polls.
  NotificationNotifier(Clock& clock, Source source);
  ~NotificationNotifier() override;

  // The source's items, each keeping the read and dismissed marks and the time it was first
  // raised here; an item no longer raised leaves the list. Marks made while the source is read
  // are kept, and a refresh that ends after a newer one began changes nothing.
  Task<void> fetchNotifications();
  void markRead(const std::string& id);
  void dismiss(const std::string& id);
  // Every item, dismissed ones too.
  void markAllRead();

 private:
  static Task<void> refresh(NotificationNotifier* self, std::shared_ptr<bool> alive);
  void mark(const std::string& id, bool NotificationItem::*flag);

  Source source_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Timer refresh_;
};

extern const Provider<NotificationNotifier> notificationProvider;

// The count and flag the bell shows, following the notifier.
class NotificationCount : public StateNotifier<int> {
 public:
  explicit NotificationCount(std::shared_ptr<NotificationNotifier> notifications);

 private:
  std::shared_ptr<NotificationNotifier> notifications_;
  Subscription changes_;
};
class NotificationUrgency : public StateNotifier<bool> {
 public:
  explicit NotificationUrgency(std::shared_ptr<NotificationNotifier> notifications);

 private:
  std::shared_ptr<NotificationNotifier> notifications_;
  Subscription changes_;
};
extern const Provider<NotificationCount> notificationUnreadCountProvider;
extern const Provider<NotificationUrgency> notificationHasUrgentProvider;

// "just now", "5m ago", "3h ago", "2d ago", then the date as "3/7/2025".
std::string notificationAge(std::chrono::system_clock::time_point createdAt,
                            std::chrono::system_clock::time_point now);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_NOTIFICATIONS_NOTIFICATION_PROVIDER_H_
