// Route "/customer-display": the page that faces the customer. A welcome with the business name
// and a clock while nothing goes on, the order being rung up as the realtime channel sends it, and
// a thank-you with the paid total. A dot in the top-right corner is green while the channel's
// subscription is confirmed.
//
// Names: "customer-display-screen", "customer-display-back", "customer-display-dot",
// "customer-display-business", "customer-display-clock", "customer-display-items", per line i
// "customer-display-qty-<i>", "-name-<i>", "-unit-<i>", "-line-<i>"; "customer-display-subtotal",
// "customer-display-tax" and "customer-display-discount" (their rows "...-row"),
// "customer-display-total", "customer-display-thanks-total".
#ifndef MORVANE_APP_UI_SCREENS_CUSTOMER_DISPLAY_CUSTOMER_DISPLAY_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_CUSTOMER_DISPLAY_CUSTOMER_DISPLAY_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

class CustomerDisplayNotifier;
struct CustomerDisplayData;

class CustomerDisplayScreen : public Gtk::Box {
 public:
  explicit CustomerDisplayScreen(ScreenContext context);
  ~CustomerDisplayScreen() override;

  // "idle", "order" or "thankYou": the view shown.
  std::string shownView() const { return views_.get_visible_child_name(); }

 private:
  struct Line {
    Gtk::Box* row;
    Gtk::Separator* divider;
    Gtk::Label* quantity;
    Gtk::Label* name;
    Gtk::Label* unit;
    Gtk::Label* total;
  };

  Gtk::Widget& buildIdle();
  Gtk::Widget& buildOrder();
  Gtk::Widget& buildThanks();
  void show(const CustomerDisplayData& data);
  void showLines(const CustomerDisplayData& data);
  Line& line(std::size_t index);
  void tick();
  void start();
  void stop();

  ScreenContext context_;
  std::shared_ptr<CustomerDisplayNotifier> display_;
  Clock& clock_;
  Subscription changes_;
  Timer clockTimer_;

  Gtk::Overlay overlay_;
  Gtk::Stack views_;
  Gtk::Button back_;
  Gtk::Box dot_;
  Gtk::Label business_;
  Gtk::Label clockText_;
  Gtk::Box items_{Gtk::ORIENTATION_VERTICAL};
  std::vector<Line> lines_;
  Gtk::Label subtotal_;
  Gtk::Box taxRow_;
  Gtk::Label tax_;
  Gtk::Box discountRow_;
  Gtk::Label discount_;
  Gtk::Label total_;
  Gtk::Label thanksTotal_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_CUSTOMER_DISPLAY_CUSTOMER_DISPLAY_SCREEN_H_
