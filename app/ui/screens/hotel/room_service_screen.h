// Route "/hotel/room-service": take a room-service order for a checked-in guest and mark open
// orders delivered. The guest comes from the list of checked-in stays (a guest who leaves it is
// no longer chosen); the menu is the active products; the order is stored here and pushed by the
// sync.
//
// Names: "room-service-screen", "back-button", "rs-guests" (the drop-down), "rs-guests-spinner",
// "rs-guests-error", "rs-no-guests", "rs-menu-spinner", "rs-menu-error", "rs-no-products", the
// menu "product-grid" with its tiles "product-tile-<id>", "rs-summary", "rs-line-<product>" with
// "rs-line-qty-<product>", "rs-line-amount-<product>", "rs-minus-<product>", "rs-plus-<product>",
// "rs-remove-<product>", "rs-total", "rs-charge-to-room", "rs-instructions", "rs-place-order",
// "rs-orders-error", "rs-no-orders", "rs-order-<id>" with "rs-order-title-<id>",
// "rs-order-total-<id>", "rs-order-status-<id>", "rs-delivered-<id>".
#ifndef MORVANE_APP_UI_SCREENS_HOTEL_ROOM_SERVICE_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_HOTEL_ROOM_SERVICE_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/hospitality/room_service_cart.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

class HintedTextView;
class ProductGrid;

class RoomServiceScreen : public Gtk::Box {
 public:
  explicit RoomServiceScreen(ScreenContext context);

  const std::optional<HotelReservation>& guest() const { return guest_; }
  const RoomServiceCart& cart() const { return cart_; }
  bool placing() const { return placing_; }
  // Chooses the stay with this id from the list shown; none when it is not there.
  void selectGuest(const std::string& reservationId);

 private:
  void buildChoices(Gtk::Box& column);
  Gtk::Widget& buildGuestArea();
  Gtk::Widget& buildMenuArea();
  void buildOrderPart(Gtk::Box& column);
  void showGuests();
  void showMenu();
  void showOrders();
  void showCart();
  void updatePlaceButton();
  Task<void> placeOrder();
  Task<void> markDelivered(std::string orderId);

  ScreenContext context_;
  std::shared_ptr<AsyncNotifier<std::vector<HotelReservation>>> guests_;
  std::shared_ptr<AsyncNotifier<std::vector<Product>>> menu_;
  std::shared_ptr<AsyncNotifier<std::vector<RoomServiceOrder>>> orders_;
  Subscription guestChanges_;
  Subscription menuChanges_;
  Subscription orderChanges_;

  std::optional<HotelReservation> guest_;
  std::vector<HotelReservation> guestChoices_;  // as the drop-down lists them
  RoomServiceCart cart_;
  bool placing_ = false;
  bool filling_ = false;  // the drop-down is being refilled: its changes are not choices

  Gtk::Stack guestArea_;
  Gtk::Spinner guestSpinner_;
  Gtk::Label guestError_;
  Gtk::ComboBoxText guestCombo_;
  Gtk::Stack menuArea_;
  Gtk::Spinner menuSpinner_;
  Gtk::Label menuError_;
  ProductGrid* grid_ = nullptr;
  Gtk::Revealer summaryArea_;  // the router shows every child: what may hide is revealed
  Gtk::Box summary_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box lines_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Label total_;
  Gtk::Switch chargeToRoom_;
  HintedTextView* instructions_ = nullptr;
  Gtk::Button place_;
  Gtk::Label placeLabel_{"Place Order"};
  Gtk::Spinner placeSpinner_;
  Gtk::Stack ordersArea_;
  Gtk::Label ordersError_;
  Gtk::Box orderRows_{Gtk::ORIENTATION_VERTICAL, 8};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_HOTEL_ROOM_SERVICE_SCREEN_H_
