/*
 * Shows the unread count on a bell and opens a sheet listing the notifications. Bell and drawer
 * share one notifier: both listen to it and redraw from its state, and the drawer's buttons call
 * the notifier rather than altering the tiles. A tapped tile closes the sheet with its
 * notification's id; openDrawer, waiting on that sheet, looks the id up again, checks the role and
 * pushes the route. Since a change rebuilds the drawer's tiles, handlers there must not rely on
 * their own button afterwards.
 */
#include "app/ui/widgets/notifications/notification_bell.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "app/providers/notifications/notification_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

// Information reads blue on the badge and slate on a tile.
constexpr Color kBlue{0xFF3B82F6};
constexpr Color kSlate{0xFF475569};

// The key doubles as the CSS class on the tile, icon and dot, so it must match the class names in
// notificationCss. The return after the switch covers a value outside the enumerators.
const char* priorityKey(NotificationPriority priority) {
  switch (priority) {
    case NotificationPriority::urgent:
      return "urgent";
    case NotificationPriority::warning:
      return "warning";
    case NotificationPriority::info:
      return "info";
  }
  return "info";
}

const char* typeIcon(NotificationType type) {
  // Has no default label, so a compiler that checks switches can point out a new type that is not
  // handled here.
  switch (type) {
    case NotificationType::ktvSessionEnding:
      return "audio-input-microphone-symbolic";
    case NotificationType::bookingReminder:
      return "x-office-calendar-symbolic";
    case NotificationType::maintenanceDue:
      return "applications-engineering-symbolic";
    case NotificationType::lowStock:
      return "package-x-generic-symbolic";
    case NotificationType::eventReminder:
      return "emoji-activities-symbolic";
    case NotificationType::folioReady:
      return "x-office-document-symbolic";
    case NotificationType::roomChargeConfirmed:
    case NotificationType::walletPaymentSettled:
      return "dialog-warning-symbolic";
  }
  return "x-office-document-symbolic";
}

std::string notificationCss() {
  // Doubled braces are literal ones for fmt, and the numbers pick from the colour arguments after
  // the text, so one colour serves several rules: {1} is the warning colour on badge, tile, icon
  // and dot alike. Reordering the arguments recolours the rules. A plain rule gives the
  // information look, which .warning and .urgent override through their extra class.
  return fmt::format(
      ".notification-badge {{ border-radius: 9px; min-width: 18px; min-height: 18px; "
      "padding: 0 4px; font-size: 11px; font-weight: 700; color: white; background-color: {0}; }}\n"
      ".notification-badge.warning {{ background-color: {1}; }}\n"
      ".notification-badge.urgent {{ background-color: {2}; }}\n"
      "button.notification-bell {{ color: {3}; }}\n"
      "button.notification-bell.active {{ color: {4}; }}\n"
      ".notification-tile {{ background-color: {5}; border-radius: 10px; "
      "border-left: 4px solid {6}; padding: 10px; }}\n"
      ".notification-tile.info {{ border-left-color: {6}; }}\n"
      ".notification-tile.warning {{ border-left-color: {1}; }}\n"
      ".notification-tile.urgent {{ border-left-color: {2}; }}\n"
      ".notification-icon {{ border-radius: 8px; padding: 8px; color: white; "
      "background-color: {6}; }}\n"
      ".notification-icon.info {{ background-color: {6}; }}\n"
      ".notification-icon.warning {{ background-color: {1}; }}\n"
      ".notification-icon.urgent {{ background-color: {2}; }}\n"
      ".notification-title {{ font-weight: 700; color: {4}; }}\n"
      ".notification-heading {{ font-weight: 700; font-size: 17px; color: {4}; }}\n"
      ".notification-body {{ color: {3}; }}\n"
      ".notification-age {{ color: {3}; font-size: 12px; }}\n"
      ".notification-dot {{ min-width: 8px; min-height: 8px; border-radius: 4px; "
      "background-color: {6}; }}\n"
      ".notification-dot.info {{ background-color: {6}; }}\n"
      ".notification-dot.warning {{ background-color: {1}; }}\n"
      ".notification-dot.urgent {{ background-color: {2}; }}\n",
      kBlue.css(), AppColors::warning.css(), AppColors::error.css(),
      AppColors::textSecondary.css(), AppColors::textPrimary.css(),
      AppColors::surfaceVariant.withOpacity(0.5).css(), kSlate.css());
}

void addClass(Gtk::Widget& widget, const std::string& cssClass) {
  widget.get_style_context()->add_class(cssClass);
}

}  // namespace

BellGlyph::BellGlyph() {
  set_name("notification-bell-glyph");
  set_size_request(kSize, kSize);
}

// The bell calls this on each refresh, so an unchanged state returns early and costs no redraw.
void BellGlyph::setFilled(bool filled) {
  if (filled == filled_) return;
  filled_ = filled;
  queue_draw();
}

// The bell on a 16-unit grid: the dome and its sides, the rim, the clapper and the knob on top.
bool BellGlyph::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The drawing is fitted as a centred square: a 24 by 20 area gives a side of 20, an offset of 2
  // from the left and a scale of 1.25. Coordinates and line width below are in grid units and grow
  // with it.
  const double side = std::min(get_allocated_width(), get_allocated_height());
  cr->translate((get_allocated_width() - side) / 2, (get_allocated_height() - side) / 2);
  cr->scale(side / 16, side / 16);
  // Taken from the style, so the button's "active" class recolours the glyph by inheritance,
  // without a colour being passed in.
  const Gdk::RGBA colour = get_style_context()->get_color(get_state_flags());
  cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());
  cr->set_line_width(1.2);
  cr->set_line_join(Cairo::LINE_JOIN_ROUND);
  // Fill and stroke both clear the path, so each part is finished before the next begins and no
  // line runs between them.
  auto finish = [&] {
    if (filled_) {
      cr->fill();
    } else {
      cr->stroke();
    }
  };
  cr->move_to(3.5, 11.5);
  cr->line_to(3.5, 6.8);
  // Cairo's y axis points down, so the sweep from π to 2π passes over the top, from x = 3.5 to x =
  // 12.5, which is where the two sides stand.
  cr->arc(8, 6.8, 4.5, M_PI, 2 * M_PI);
  cr->line_to(12.5, 11.5);
  cr->close_path();
  finish();
  cr->rectangle(2, 11.5, 12, 1.4);
  finish();
  // From 0 to π is the lower half, which leaves the clapper hanging under the rim.
  cr->arc(8, 13.6, 1.6, 0, M_PI);
  cr->close_path();
  finish();
  cr->arc(8, 1.7, 1.1, 0, 2 * M_PI);
  finish();
  return true;
}

// Keeps the badge narrow: 99 is written out, 100 becomes "99+".
std::string notificationBadgeText(int count) {
  return count >= 100 ? std::string("99+") : std::to_string(count);
}

// The clock is kept as a reference and passed on to the drawer, so whatever owns it must outlive
// both; the notifier is shared.
NotificationBell::NotificationBell(ScreenContext context)
    : context_(context),
      notifications_(context.container.read(notificationProvider)),
      clock_(*context.container.read(clockProvider)) {
  AppTheme::installSheet(*this, "notifications", notificationCss);
  nameWidget(button_, "notification-bell", "Notifications");
  button_.add(glyph_);
  addClass(button_, "icon");
  addClass(button_, "notification-bell");
  button_.signal_clicked().connect([this] { spawn(openDrawer(this, guard_), "notification drawer"); });
  add(button_);
  badge_.set_name("notification-badge");
  addClass(badge_, "notification-badge");
  badge_.set_halign(Gtk::ALIGN_END);
  badge_.set_valign(Gtk::ALIGN_START);
  add_overlay(badge_);
  // The badge lies over the button's corner; without this a tap on it would not reach the bell.
  set_overlay_pass_through(badge_, true);
  // Shown while something is unread; the show_all of the screen holding it comes later.
  badge_.set_no_show_all(true);
  show_all_children();
  show();
  // Follows the list while on screen: the router may keep a dashboard it has left.
  signal_map().connect([this] {
    changes_ = notifications_->listen([this](const NotificationState&) { show(); });
    // Picks up what changed while the bell was off screen and not listening.
    show();
  });
  signal_unmap().connect([this] { changes_.cancel(); });
}

// Urgent outranks warning, so at most one of the two classes is set; with neither, the badge keeps
// its base blue. The name hides Gtk::Widget::show(), so a call on the bell itself refreshes it
// rather than making it visible.
void NotificationBell::show() {
  const NotificationState& state = notifications_->state();
  const int count = state.unreadCount();
  setStyleClass(button_, "active", count > 0);
  glyph_.setFilled(count > 0);
  badge_.set_text(notificationBadgeText(count));
  setStyleClass(badge_, "urgent", state.hasUrgent());
  setStyleClass(badge_, "warning", !state.hasUrgent() && state.hasWarning());
  badge_.set_visible(count > 0);
}

namespace {

// Why the signed-in user's role may not open `route`; none when it may (or its rights are not read
// yet, and the screen itself then says). A screen that would only refuse is not opened from the
// bell: staff are told who can act on the item instead.
std::optional<std::string> closedToThisRole(ProviderContainer& container, const std::string& route) {
  // The stock route alone has a rights check here; for other routes the bell raises no objection.
  if (route != "/stock") return std::nullopt;
  const auto& rights = container.read(inventoryPermissionsProvider)->state().value;
  if (!rights || rights->canOpenHub()) return std::nullopt;
  return std::string(InventoryPermissions::kNoAccess);
}

}  // namespace

// Static and guarded because the bell can be destroyed while the sheet is open: after the wait,
// self is not used until the guard has been asked.
Task<void> NotificationBell::openDrawer(NotificationBell* self, AliveGuard guard) {
  auto* drawer = Gtk::make_managed<NotificationDrawer>(self->notifications_, self->clock_);
  const std::optional<std::string> chosen =
      co_await showSheet(*self, drawer->header(), *drawer, 0.65, true, SheetHeight::share);
  if (!guard.alive() || !chosen) co_return;
  // The state is read after the wait, since the list may have changed while the sheet was open; an
  // id no longer in it opens nothing.
  const std::vector<NotificationItem>& items = self->notifications_->state().notifications;
  const auto item = std::find_if(items.begin(), items.end(),
                                 [&chosen](const NotificationItem& i) { return i.id == *chosen; });
  if (item == items.end()) co_return;
  if (const auto refusal = closedToThisRole(self->context_.container, item->route)) {
    // The item's body goes into the message so that staff can pass on what they are not able to
    // open.
    showToast(*self, *refusal + " Tell a manager: " + item->body, ToastKind::warning);
    co_return;
  }
  self->context_.router.push(item->route);
}

NotificationDrawer::NotificationDrawer(std::shared_ptr<NotificationNotifier> notifications,
                                       Clock& clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), notifications_(std::move(notifications)), clock_(clock) {
  set_name("notification-drawer");
  auto* title = Gtk::make_managed<Gtk::Label>("Notifications");
  addClass(*title, "notification-heading");
  title->set_xalign(0);
  header_.pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  markAll_.set_label("Mark all read");
  nameWidget(markAll_, "notification-mark-all", "Mark all read");
  PressSettle::kind(markAll_, PressKind::Commits);
  addClass(markAll_, "flat");
  markAll_.signal_clicked().connect([this] { notifications_->markAllRead(); });
  markAll_.set_no_show_all(true);  // shown only while there is something to read
  header_.pack_end(markAll_, Gtk::PACK_SHRINK);
  header_.set_margin_start(16);
  header_.set_margin_end(16);
  header_.show_all();

  auto* empty = Gtk::make_managed<EmptyStatePanel>("preferences-system-notifications-symbolic",
                                                   "No notifications", "You're all caught up.");
  empty->set_name("notification-empty");
  empty->set_margin_top(24);
  empty->set_margin_bottom(24);
  list_.set_margin_start(16);
  list_.set_margin_end(16);
  list_.set_margin_bottom(16);
  // There is no sideways scrolling, so titles and bodies have to fit the width. With the natural
  // height passed on, a short list asks for just the height it needs.
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_propagate_natural_height(true);
  scroll_.add(list_);
  tapsKeepScroll(scroll_);
  area_.add(*empty, "empty");
  area_.add(scroll_, "list");
  // Lets the stack take the height of the page on show instead of the taller of the two.
  area_.set_vhomogeneous(false);
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  changes_ = notifications_->listen([this](const NotificationState&) { show(); });
  // Must precede show(): a Gtk::Stack does not switch to a child that is not visible.
  show_all_children();
  show();
}

// Rebuilds the whole list on each change instead of comparing old and new. It works on its own
// copy of the active items, so the button, the tiles and the chosen page agree with one another.
void NotificationDrawer::show() {
  const std::vector<NotificationItem> active = notifications_->state().activeNotifications();
  markAll_.set_visible(!active.empty());
  // Deleted, not removed: gtkmm keeps a managed widget that leaves its container alive.
  for (Gtk::Widget* child : list_.get_children()) delete child;
  for (const NotificationItem& item : active) list_.pack_start(tile(item), Gtk::PACK_SHRINK);
  // The names must be those the two pages were added under in the constructor.
  area_.set_visible_child(active.empty() ? "empty" : "list");
}

// Builds one row: a flat button with icon, texts and unread dot that opens the item, and beside it
// the dismiss button. The two are siblings, so a press on the close mark does not also open the
// item. A read item is dimmed and has no dot.
Gtk::Widget& NotificationDrawer::tile(const NotificationItem& item) {
  const std::string priority = priorityKey(item.priority);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  addClass(*row, "notification-tile");
  addClass(*row, priority);
  if (item.isRead) row->set_opacity(0.5);

  auto* tap = Gtk::make_managed<Gtk::Button>();
  nameWidget(*tap, "notification-" + item.id, item.title);
  addClass(*tap, "flat");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(typeIcon(item.type), Gtk::ICON_SIZE_LARGE_TOOLBAR);
  addClass(*icon, "notification-icon");
  addClass(*icon, priority);
  icon->set_valign(Gtk::ALIGN_START);
  content->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<Gtk::Label>(item.title);
  title->set_name("notification-title-" + item.id);
  addClass(*title, "notification-title");
  title->set_xalign(0);
  mayBeCut(*title);
  auto* body = Gtk::make_managed<Gtk::Label>(item.body);
  body->set_name("notification-body-" + item.id);
  addClass(*body, "notification-body");
  body->set_xalign(0);
  body->set_line_wrap(true);
  // Falls back to breaking inside a word, so a long unbroken string cannot force the drawer wider.
  body->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  body->set_lines(2);
  mayBeCut(*body);
  // Worked out when the tile is made, so the age stands still until the next rebuild.
  auto* age = Gtk::make_managed<Gtk::Label>(notificationAge(item.createdAt, clock_.now()));
  age->set_name("notification-age-" + item.id);
  addClass(*age, "notification-age");
  age->set_xalign(0);
  texts->pack_start(*title, Gtk::PACK_SHRINK);
  texts->pack_start(*body, Gtk::PACK_SHRINK);
  texts->pack_start(*age, Gtk::PACK_SHRINK);
  content->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  if (!item.isRead) {
    auto* dot = Gtk::make_managed<Gtk::Box>();
    addClass(*dot, "notification-dot");
    addClass(*dot, priority);
    dot->set_valign(Gtk::ALIGN_START);
    dot->set_size_request(8, 8);
    content->pack_end(*dot, Gtk::PACK_SHRINK);
  }
  tap->add(*content);
  // item refers to an element of a vector local to show(), gone by the time of a press; the
  // handlers therefore capture this copy.
  const std::string id = item.id;
  // Each handler copies what it needs first: the change it makes rebuilds the list, deleting the
  // button (and this handler) it was pressed on.
  tap->signal_clicked().connect([this, id] {
    const std::shared_ptr<NotificationNotifier> notifications = notifications_;
    const std::string chosen = id;
    // Closing needs the drawer, so it comes before markRead, which sets off the rebuild and works
    // from the local copies alone.
    closeModal(*this, chosen);
    notifications->markRead(chosen);
  });
  row->pack_start(*tap, Gtk::PACK_EXPAND_WIDGET);

  auto* dismiss = Gtk::make_managed<Gtk::Button>();
  nameWidget(*dismiss, "notification-dismiss-" + item.id, "Dismiss");
  PressSettle::kind(*dismiss, PressKind::Commits);
  dismiss->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  addClass(*dismiss, "flat");
  dismiss->set_valign(Gtk::ALIGN_CENTER);
  dismiss->signal_clicked().connect([this, id] {
    const std::shared_ptr<NotificationNotifier> notifications = notifications_;
    const std::string chosen = id;
    notifications->dismiss(chosen);
  });
  row->pack_end(*dismiss, Gtk::PACK_SHRINK);

  // A swipe toward the start edge dismisses, as the close mark does.
  auto drag = Gtk::GestureDrag::create(*row);
  // In the capture phase the row sees the press before the buttons inside it, so a swipe can begin
  // on top of them.
  drag->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag->signal_drag_end().connect([this, id](double x, double) {
    const std::shared_ptr<NotificationNotifier> notifications = notifications_;
    const std::string chosen = id;
    // x is the offset from where the drag began, negative to the left: -100 dismisses, -50 does
    // nothing. Vertical movement is ignored.
    if (x <= -80) notifications->dismiss(chosen);
  });
  // A GTK 3 widget does not own its gestures, so without a reference held on the row the gesture
  // would end with this function. The deleter drops that reference when the row goes.
  row->set_data("notification-drag", new Glib::RefPtr<Gtk::GestureDrag>(drag),
                [](void* held) { delete static_cast<Glib::RefPtr<Gtk::GestureDrag>*>(held); });
  row->show_all();
  return *row;
}

}  // namespace morvane
