// Route "/delivery": delivery orders from outside platforms, by platform and by stage ("INCOMING",
// "IN KITCHEN", "COMPLETED TODAY"), each with the button of its next step. The list loads when the
// screen opens and then follows the realtime channel and the staff's actions.
//
// Cards are built down the list as far as it is scrolled and a screenful beyond (ScrollBudget), so
// a busy day's list is brought up to date within a frame after each event.
//
// Names: "delivery-orders-screen", "back-button", "delivery-chip-<platform key>",
// "delivery-spinner", "delivery-error", "delivery-empty", "delivery-list",
// "delivery-section-incoming", "delivery-section-kitchen", "delivery-section-completed", and the
// cards' names (DeliveryOrderCard).
#ifndef MORVANE_APP_UI_SCREENS_DELIVERY_DELIVERY_ORDERS_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_DELIVERY_DELIVERY_ORDERS_SCREEN_H_

#include <gtkmm.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/delivery/delivery_provider.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/scroll_budget.h"
#include "app/ui/widgets/common/width_follower.h"

namespace morvane {

class DeliveryOrderCard;

class DeliveryOrdersScreen : public Gtk::Box {
 public:
  // The list keeps to this width on a wide screen, centred.
  static constexpr int kListWidth = 760;
  // Cards built at first, and added each time the list nears the end of what is built.
  static constexpr std::size_t kCardsAtOnce = 16;

  explicit DeliveryOrdersScreen(ScreenContext context);

  // The cards in the order shown (those built so far).
  std::vector<DeliveryOrderCard*> cards() const;

 private:
  void buildOrderArea();
  void buildPlatformChips();
  void showState();
  void showChips();
  void select(std::string platform);
  void onAction(const nlohmann::json& order, DeliveryAction action);
  static Task<void> runAction(DeliveryOrdersScreen* self, AliveGuard guard,
                              std::shared_ptr<DeliveryNotifier> delivery, std::string id,
                              DeliveryAction action);

  ScreenContext context_;
  std::shared_ptr<DeliveryNotifier> delivery_;
  Clock& clock_;
  std::string platform_ = "all";
  Subscription changes_;
  AliveGuard guard_{*this};

  std::vector<Gtk::Button*> chips_;
  Gtk::Label error_;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 10};
  std::map<DeliverySection, Gtk::Label*> headers_;
  std::map<std::string, DeliveryOrderCard*> cards_;
  std::vector<Gtk::Widget*> shown_;
  bool unbuilt_ = false;  // orders below the last card built
  ScrollBudget budget_{scroll_, kCardsAtOnce, [this] { return unbuilt_; }, [this] { showState(); }};
  WidthFollower width_{scroll_, [this](int width) {
                         const int margin = std::max(16, (width - kListWidth) / 2);
                         list_.set_margin_start(margin);
                         list_.set_margin_end(margin);
                       }};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_DELIVERY_DELIVERY_ORDERS_SCREEN_H_
