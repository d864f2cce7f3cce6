// One delivery order on the delivery screen: the platform's badge, the customer, the order number,
// phone, fee and notes, and the buttons of the order's next step. Texts from the order are shown as
// they are (never as markup).
//
// Names, by the order's id: "delivery-card-<id>", "delivery-badge-<id>", "delivery-customer-<id>",
// "delivery-number-<id>", "delivery-phone-<id>", "delivery-fee-<id>", "delivery-notes-<id>",
// "delivery-action-<id>" (the main button) and "delivery-cancel-<id>".
#ifndef MORVANE_APP_UI_SCREENS_DELIVERY_DELIVERY_ORDER_CARD_H_
#define MORVANE_APP_UI_SCREENS_DELIVERY_DELIVERY_ORDER_CARD_H_

#include <gtkmm.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app/providers/delivery/delivery_provider.h"

namespace morvane {

class DeliveryOrderCard : public Gtk::Box {
 public:
  // The main button's action, or "cancel" from the cancel button (asked to confirm by the screen).
  using OnAction = std::function<void(const nlohmann::json& order, DeliveryAction action)>;

  DeliveryOrderCard(const nlohmann::json& order, OnAction onAction);

  // Redraws the card when the order changed.
  void update(const nlohmann::json& order);
  const nlohmann::json& order() const { return order_; }
  // While a step of the order is out, its buttons say so and take no press.
  void setSending(bool sending);

 private:
  void build();

  nlohmann::json order_;
  OnAction onAction_;
  bool sending_ = false;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 6};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_DELIVERY_DELIVERY_ORDER_CARD_H_
