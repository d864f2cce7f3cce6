// The dashboard's bell: a badge with the number of active notifications, red with an urgent one,
// amber with a warning, else blue; a press opens the drawer, and a tap on an item there opens the
// screen it is about, or, where the signed-in role may not open that screen, says so and who can
// act on the item.
//
// Names: "notification-bell" (its glyph "notification-bell-glyph"), "notification-badge"; the
// drawer's (NotificationDrawer), which opens at 65 % of the screen's height and closes on Escape.
#ifndef MORVANE_APP_UI_WIDGETS_NOTIFICATIONS_NOTIFICATION_BELL_H_
#define MORVANE_APP_UI_WIDGETS_NOTIFICATIONS_NOTIFICATION_BELL_H_

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

class NotificationNotifier;
class Clock;

// Its text for a count: the count, "99+" from 100.
std::string notificationBadgeText(int count);

// The bell itself: an outline while nothing is unread, filled otherwise, in the button's colour.
class BellGlyph : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 24;
  BellGlyph();
  void setFilled(bool filled);
  bool filled() const { return filled_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool filled_ = false;
};

class NotificationBell : public Gtk::Overlay {
 public:
  explicit NotificationBell(ScreenContext context);

 private:
  void show();
  static Task<void> openDrawer(NotificationBell* self, AliveGuard guard);

  ScreenContext context_;
  std::shared_ptr<NotificationNotifier> notifications_;
  Clock& clock_;
  Subscription changes_;
  AliveGuard guard_{*this};
  Gtk::Button button_;
  BellGlyph glyph_;
  Gtk::Label badge_;
};

// The list of active notifications in the bell's sheet: newest first, a tap marks one read and
// closes the sheet with its id, the close mark (or a swipe toward the start) dismisses it.
//
// Names: "notification-drawer", "notification-mark-all", "notification-empty", per item
// "notification-<id>", "notification-title-<id>", "notification-body-<id>",
// "notification-age-<id>", "notification-dismiss-<id>".
class NotificationDrawer : public Gtk::Box {
 public:
  NotificationDrawer(std::shared_ptr<NotificationNotifier> notifications, Clock& clock);

  // The sheet's header, with "Mark all read" while there is something to read.
  Gtk::Widget& header() { return header_; }

 private:
  void show();
  Gtk::Widget& tile(const struct NotificationItem& item);

  std::shared_ptr<NotificationNotifier> notifications_;
  Clock& clock_;
  Subscription changes_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button markAll_;
  Gtk::Stack area_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 8};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_NOTIFICATIONS_NOTIFICATION_BELL_H_
