// The payment method picker: the methods under their group headings, one row of equal buttons per
// group. "Room" shows only in the hotel vertical, and reacts only while something is left to
// collect; offline only "Cash" reacts.
#ifndef MORVANE_APP_UI_WIDGETS_POS_PAYMENT_METHOD_SELECTOR_H_
#define MORVANE_APP_UI_WIDGETS_POS_PAYMENT_METHOD_SELECTOR_H_

#include <gtkmm.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace morvane {

class PaymentMethodSelector : public Gtk::Box {
 public:
  // Buttons are named "payment-method-<id>", headings "payment-group-<index>". A tap on the
  // selected method calls `onSelected` again (to reopen its payment).
  PaymentMethodSelector(const std::string& vertical,
                        std::function<void(const std::string& id)> onSelected);

  void update(const std::string& selectedMethod, bool offline, bool nothingDue = false);
  // The method ids shown, in order.
  std::vector<std::string> methodIds() const;

 private:
  std::function<void(const std::string&)> onSelected_;
  std::map<std::string, Gtk::Button*> buttons_;
  std::vector<std::string> order_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_PAYMENT_METHOD_SELECTOR_H_
