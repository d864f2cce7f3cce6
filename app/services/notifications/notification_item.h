// One operational notification: what it is about, how grave it is, where a tap takes staff, and
// whether they have read or dismissed it.
#ifndef MORVANE_APP_SERVICES_NOTIFICATIONS_NOTIFICATION_ITEM_H_
#define MORVANE_APP_SERVICES_NOTIFICATIONS_NOTIFICATION_ITEM_H_

#include <chrono>
#include <string>

namespace morvane {

enum class NotificationType {
  ktvSessionEnding,
  bookingReminder,
  maintenanceDue,
  lowStock,
  eventReminder,
  folioReady,
  // A room charge this terminal had given up or cancelled, which the server then confirmed.
  roomChargeConfirmed,
  // A wallet payment that was waiting when the terminal stopped, settled at its next start.
  walletPaymentSettled
};
enum class NotificationPriority { info, warning, urgent };

struct NotificationItem {
  std::string id;
  NotificationType type = NotificationType::bookingReminder;
  std::string title;
  std::string body;
  NotificationPriority priority = NotificationPriority::info;
  std::string route;
  bool isRead = false;
  bool isDismissed = false;
  std::chrono::system_clock::time_point createdAt;

  bool operator==(const NotificationItem&) const = default;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_NOTIFICATIONS_NOTIFICATION_ITEM_H_
