/*
 * Builds the room-service page as one scrolling column and keeps it in step with three provider
 * lists: checked-in stays, products and open orders. Each list has a listener that redraws its own
 * area as failed, loading, empty or filled. Taps on the menu and the line buttons change the cart,
 * and showCart then redraws the lines, the total and the Place Order button. Placing an order and
 * marking one delivered run as coroutines that may outlive the page, so they check an AliveGuard
 * before touching it again. The areas must be built before any show method runs, because those
 * methods use widgets the build methods create.
 */
#include "app/ui/screens/hotel/room_service_screen.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/catalog/sale_catalog_providers.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/hospitality/hotel_providers.h"
#include "app/providers/hospitality/housekeeping_actions.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/hinted_text_view.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/ui/widgets/pos/product_grid.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

constexpr int kMargin = 16;
// Used both to lay out the grid and to work out its height in showMenu, so the two stay in
// agreement.
constexpr int kMenuColumns = 3;
constexpr int kMenuRows = 3;
// Id of the drop-down's "Select guest..." row. Choosing that row looks up a stay with this id,
// finds none, and so leaves no guest chosen.
constexpr char kNoGuest[] = "-";

// The label is managed: the container it is packed into owns it, so a caller must pack the
// returned reference and not keep it past that container.
Gtk::Label& muted(const char* text, const char* name) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->get_style_context()->add_class("hotel-muted");
  return *label;
}

// Managed like the labels above. The button shows an icon alone, so the words go to nameWidget
// together with the widget's name.
Gtk::Button& iconButton(const std::string& name, const char* label, const char* icon) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  nameWidget(*button, name, label);
  button->get_style_context()->add_class("icon");
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  return *button;
}

// "ordered" blue, "preparing" amber, anything else grey.
Color orderStatusColor(const std::string& status) {
  if (status == "ordered") return Color{0xFF3B82F6};
  if (status == "preparing") return AppColors::warning;
  return AppColors::textMuted;
}

}  // namespace

// The order matters here: build the widgets, show them, listen, then draw each section once. The
// providers are read in the initializer list, so their states are at hand for that first drawing.
RoomServiceScreen::RoomServiceScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      guests_(context.container.read(checkedInReservationsProvider)),
      menu_(context.container.read(allProductsProvider)),
      orders_(context.container.read(activeRoomServiceOrdersProvider)) {
  set_name("room-service-screen");
  get_style_context()->add_class("screen");
  installHotelStyle(*this);
  pack_start(*Gtk::make_managed<TopBar>("Room Service", [this] { context_.router.go("/hotel"); }),
             Gtk::PACK_SHRINK);

  // One column, top to bottom: the guest, the menu, the order being built and the open orders.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  column->set_name("rs-column");
  column->set_margin_start(kMargin);
  column->set_margin_end(kMargin);
  column->set_margin_top(12);
  column->set_margin_bottom(kMargin);
  buildChoices(*column);
  buildOrderPart(*column);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_name("rs-scroll");
  // With no horizontal scrolling the column has to fit the window's width, which is why long
  // titles and names further down are allowed to shrink.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*column);
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  // A Gtk::Stack switches only to a child that is itself visible, so everything is shown before
  // the show methods below choose their pages.
  show_all_children();

  guestChanges_ = guests_->listen([this](const auto&) { showGuests(); });
  menuChanges_ = menu_->listen([this](const auto&) { showMenu(); });
  orderChanges_ = orders_->listen([this](const auto&) { showOrders(); });
  // These calls draw whatever the providers already hold; the listeners above are there for later
  // changes. showCart has no provider behind it and is called by hand after each change to the
  // cart.
  showGuests();
  showMenu();
  showOrders();
  showCart();
}

void RoomServiceScreen::buildChoices(Gtk::Box& column) {
  column.pack_start(hotelHeading("Select Guest"), Gtk::PACK_SHRINK);
  column.pack_start(buildGuestArea(), Gtk::PACK_SHRINK);
  column.pack_start(hotelHeading("Menu"), Gtk::PACK_SHRINK);
  column.pack_start(buildMenuArea(), Gtk::PACK_SHRINK);
}

// The checked-in guests' drop-down, or its loading, failed or empty state.
Gtk::Widget& RoomServiceScreen::buildGuestArea() {
  guestSpinner_.set_name("rs-guests-spinner");
  guestError_.set_name("rs-guests-error");
  guestError_.get_style_context()->add_class("status-text-red");
  guestError_.set_line_wrap(true);
  auto* noGuests = Gtk::make_managed<Gtk::Box>();
  noGuests->get_style_context()->add_class("hotel-card");
  noGuests->pack_start(muted("No checked-in guests", "rs-no-guests"), Gtk::PACK_EXPAND_WIDGET);
  nameWidget(guestCombo_, "rs-guests", "Select guest...");
  // The signal also fires when code refills the list or sets the active row. filling_ lets
  // showGuests do both without their being taken for a choice by staff.
  guestCombo_.signal_changed().connect([this] {
    if (!filling_) selectGuest(guestCombo_.get_active_id());
  });
  guestArea_.add(guestSpinner_, "loading");
  guestArea_.add(guestError_, "status");
  guestArea_.add(*noGuests, "empty");
  guestArea_.add(guestCombo_, "list");
  return guestArea_;
}

// The menu's product grid, or its loading, failed or empty state.
Gtk::Widget& RoomServiceScreen::buildMenuArea() {
  menuSpinner_.set_name("rs-menu-spinner");
  menuError_.set_name("rs-menu-error");
  menuError_.get_style_context()->add_class("status-text-red");
  menuError_.set_line_wrap(true);
  // The grid calls this with the product tapped. The cart does not announce its changes, so
  // showCart must follow each one.
  grid_ = Gtk::make_managed<ProductGrid>([this](const Product& product) {
    cart_.add(product);
    showCart();
  });
  grid_->useMenuTiles();
  grid_->setFixedColumns(kMenuColumns);
  // The stack takes the height of the page on show, not of its tallest page, so the short "No
  // products available" message does not hold open the space of a full grid.
  menuArea_.set_vhomogeneous(false);
  menuArea_.add(menuSpinner_, "loading");
  menuArea_.add(menuError_, "status");
  menuArea_.add(muted("No products available", "rs-no-products"), "empty");
  menuArea_.add(*grid_, "grid");
  return menuArea_;
}

void RoomServiceScreen::buildOrderPart(Gtk::Box& column) {
  summaryArea_.set_name("rs-summary");
  summary_.pack_start(hotelHeading("Order Summary"), Gtk::PACK_SHRINK);
  summary_.pack_start(lines_, Gtk::PACK_SHRINK);
  auto* totalBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  totalBox->get_style_context()->add_class("hotel-total");
  auto* totalLabel = Gtk::make_managed<Gtk::Label>("Total");
  totalLabel->get_style_context()->add_class("hotel-heading");
  totalBox->pack_start(*totalLabel, Gtk::PACK_SHRINK);
  total_.set_name("rs-total");
  total_.get_style_context()->add_class("hotel-total-value");
  totalBox->pack_end(total_, Gtk::PACK_SHRINK);
  summary_.pack_start(*totalBox, Gtk::PACK_SHRINK);
  auto* chargeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  chargeRow->pack_start(*Gtk::make_managed<Gtk::Label>("Charge to room folio"), Gtk::PACK_SHRINK);
  nameWidget(chargeToRoom_, "rs-charge-to-room", "Charge to room folio");
  // Charging to the folio is the starting choice. Nothing here sets the switch back after an
  // order, so a change made by staff stays for the next order.
  chargeToRoom_.set_active(true);
  chargeToRoom_.set_valign(Gtk::ALIGN_CENTER);
  chargeRow->pack_end(chargeToRoom_, Gtk::PACK_SHRINK);
  summary_.pack_start(*chargeRow, Gtk::PACK_SHRINK);
  instructions_ =
      Gtk::make_managed<HintedTextView>("rs-instructions", "Special instructions...", 2);
  instructions_->get_style_context()->add_class("hotel-notes");
  summary_.pack_start(*instructions_, Gtk::PACK_SHRINK);
  nameWidget(place_, "rs-place-order", "Place Order");
  PressSettle::kind(place_, PressKind::Commits);
  place_.get_style_context()->add_class("hotel-action");
  place_.get_style_context()->add_class("teal");
  auto* placeContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  placeContent->set_halign(Gtk::ALIGN_CENTER);
  placeContent->pack_start(placeSpinner_, Gtk::PACK_SHRINK);
  placeContent->pack_start(placeLabel_, Gtk::PACK_SHRINK);
  place_.add(*placeContent);
  // The handler only starts the coroutine and returns, so the page keeps responding while the
  // order is stored.
  place_.signal_clicked().connect([this] { spawn(placeOrder(), "room service order"); });
  summary_.pack_start(place_, Gtk::PACK_SHRINK);
  holdOptionalPart(summaryArea_, summary_);
  column.pack_start(summaryArea_, Gtk::PACK_SHRINK);

  column.pack_start(hotelHeading("Active Orders"), Gtk::PACK_SHRINK);
  ordersError_.set_name("rs-orders-error");
  ordersError_.get_style_context()->add_class("status-text-red");
  ordersError_.set_line_wrap(true);
  ordersArea_.set_vhomogeneous(false);
  // An empty box: unlike the guests and the menu, the orders show no spinner while they load.
  ordersArea_.add(*Gtk::make_managed<Gtk::Box>(), "loading");
  ordersArea_.add(ordersError_, "status");
  ordersArea_.add(muted("No active orders", "rs-no-orders"), "empty");
  ordersArea_.add(orderRows_, "list");
  column.pack_start(ordersArea_, Gtk::PACK_SHRINK);
}

void RoomServiceScreen::selectGuest(const std::string& reservationId) {
  guest_.reset();
  for (const HotelReservation& stay : guestChoices_) {
    // The stay is copied, so guest_ does not point into guestChoices_, which showGuests replaces
    // at each new list.
    if (stay.id == reservationId) guest_ = stay;
  }
  updatePlaceButton();
}

// A guest who left the checked-in list is no longer chosen, so no order goes to a room they left.
void RoomServiceScreen::showGuests() {
  const auto& state = guests_->state();
  // The error is tested before the value, so a state that holds both shows the error. showMenu and
  // showOrders test in the same order.
  if (state.error) {
    guestError_.set_text("Error: " + state.errorText());
    guestArea_.set_visible_child("status");
    return;
  }
  if (!state.value) {
    guestSpinner_.start();
    guestArea_.set_visible_child("loading");
    return;
  }
  guestSpinner_.stop();
  guestChoices_ = *state.value;
  if (guest_) selectGuest(guest_->id);
  if (guestChoices_.empty()) {
    guestArea_.set_visible_child("empty");
    return;
  }
  // Held from before the rows are removed until the active row is set again. Without it, the
  // changed signals sent on the way would run selectGuest on a half-filled list and could drop the
  // guest chosen.
  filling_ = true;
  guestCombo_.remove_all();
  guestCombo_.append(kNoGuest, "Select guest...");
  for (const HotelReservation& stay : guestChoices_) {
    // A stay in room 204 reads as "204", a dash and the guest's name; one without a room name
    // starts with "?". The row's id is the stay's id, which selectGuest looks up.
    guestCombo_.append(stay.id, stay.roomName.value_or("?") + " \u2014 " + stay.guestName);
  }
  guestCombo_.set_active_id(guest_ ? guest_->id : std::string(kNoGuest));
  filling_ = false;
  guestArea_.set_visible_child("list");
}

void RoomServiceScreen::showMenu() {
  const auto& state = menu_->state();
  if (state.error) {
    menuError_.set_text("Error: " + state.errorText());
    menuArea_.set_visible_child("status");
    return;
  }
  if (!state.value) {
    menuSpinner_.start();
    menuArea_.set_visible_child("loading");
    return;
  }
  menuSpinner_.stop();
  if (state.value->empty()) {
    menuArea_.set_visible_child("empty");
    return;
  }
  // The menu scrolls within at most kMenuRows rows, so that the order below it stays in reach
  // whatever the size of the catalog.
  const int rows = static_cast<int>((state.value->size() + kMenuColumns - 1) / kMenuColumns);
  // Seven products give (7 + 2) / 3 = 3 rows, and ten give 4, cut to 3. Each row counts its tile
  // and an 8 pixel gap, and the last gap is taken off: two rows ask for two tile heights plus 8.
  // The list is not empty here, so the height cannot fall below one tile.
  grid_->set_size_request(-1, std::min(rows, kMenuRows) * (ProductGrid::kMenuTileHeight + 8) - 8);
  // The availability map passed is empty, so this screen gives the grid no stock figures.
  grid_->show(*state.value, AvailabilityMap{}, InsufficientStockBehavior::allowNegative);
  menuArea_.set_visible_child("grid");
}

void RoomServiceScreen::showOrders() {
  const auto& state = orders_->state();
  if (state.error) {
    ordersError_.set_text("Error: " + state.errorText());
    ordersArea_.set_visible_child("status");
    return;
  }
  if (!state.value) {
    ordersArea_.set_visible_child("loading");
    return;
  }
  // Returning here leaves the earlier rows in the hidden "list" page; they are replaced when a
  // list with orders next arrives.
  if (state.value->empty()) {
    ordersArea_.set_visible_child("empty");
    return;
  }
  // All rows are rebuilt from the new list, so nothing kept in a row's widgets lasts from one
  // change to the next.
  removeChildrenLater(orderRows_);
  for (const RoomServiceOrder& order : *state.value) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    row->set_name("rs-order-" + order.id);
    row->get_style_context()->add_class("hotel-card");
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* title = Gtk::make_managed<Gtk::Label>("Room " + order.roomName.value_or("?") +
                                                " \u2014 " + order.guestName.value_or("Guest"));
    title->set_name("rs-order-title-" + order.id);
    title->set_xalign(0);
    // Keeps the label's natural width tiny, so a long guest name cannot widen the page; the
    // expanding pack then gives it the room the badge leaves.
    title->set_max_width_chars(1);
    mayBeCut(*title);
    top->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
    auto* badge =
        Gtk::make_managed<StatusBadge>(upperSpaced(order.status), orderStatusColor(order.status));
    badge->set_name("rs-order-status-" + order.id);
    top->pack_end(*badge, Gtk::PACK_SHRINK);
    row->pack_start(*top, Gtk::PACK_SHRINK);
    auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* amount = Gtk::make_managed<Gtk::Label>(Formatters::currency(order.totalAmount));
    amount->set_name("rs-order-total-" + order.id);
    amount->get_style_context()->add_class("hotel-heading");
    bottom->pack_start(*amount, Gtk::PACK_SHRINK);
    auto* delivered = Gtk::make_managed<Gtk::Button>("Delivered");
    nameWidget(*delivered, "rs-delivered-" + order.id, "Delivered");
    PressSettle::kind(*delivered, PressKind::Commits);
    delivered->get_style_context()->add_class("hotel-action");
    delivered->get_style_context()->add_class("green");
    // The id is copied into the handler, because order refers to an element of the provider's
    // list, which may be gone by the time of the click.
    delivered->signal_clicked().connect(
        [this, id = order.id] { spawn(markDelivered(id), "room service delivered"); });
    bottom->pack_end(*delivered, Gtk::PACK_SHRINK);
    row->pack_start(*bottom, Gtk::PACK_SHRINK);
    orderRows_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  // The rows are made after the constructor's show_all_children, so they have to be shown here.
  orderRows_.show_all();
  ordersArea_.set_visible_child("list");
}

// Redraws the whole order from cart_, which alone holds the lines and quantities; the widgets keep
// no numbers of their own.
void RoomServiceScreen::showCart() {
  // Often reached from a click on a button inside one of these rows, while that button is still
  // sending its signal. The old rows must therefore not be destroyed on the spot.
  removeChildrenLater(lines_);
  for (const RoomServiceLine& line : cart_.lines()) {
    // A reference into the cart's line, but the handlers below capture it by value and so hold
    // their own string, which stays valid when the line changes or goes.
    const std::string& id = line.productId;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    row->set_name("rs-line-" + id);
    auto* name = Gtk::make_managed<Gtk::Label>(line.name);
    name->set_xalign(0);
    name->set_max_width_chars(1);
    mayBeCut(*name);
    row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    Gtk::Button& minus = iconButton("rs-minus-" + id, "Less", "list-remove-symbolic");
    minus.signal_clicked().connect([this, id] {
      cart_.changeQuantity(id, -1);
      showCart();
    });
    row->pack_start(minus, Gtk::PACK_SHRINK);
    auto* quantity = Gtk::make_managed<Gtk::Label>(std::to_string(line.quantity));
    quantity->set_name("rs-line-qty-" + id);
    quantity->set_width_chars(2);
    row->pack_start(*quantity, Gtk::PACK_SHRINK);
    Gtk::Button& plus = iconButton("rs-plus-" + id, "More", "list-add-symbolic");
    plus.signal_clicked().connect([this, id] {
      cart_.changeQuantity(id, 1);
      showCart();
    });
    row->pack_start(plus, Gtk::PACK_SHRINK);
    auto* amount =
        Gtk::make_managed<Gtk::Label>(Formatters::currency(line.unitPrice * line.quantity));
    amount->set_name("rs-line-amount-" + id);
    amount->set_width_chars(9);
    amount->set_xalign(1);
    row->pack_start(*amount, Gtk::PACK_SHRINK);
    Gtk::Button& remove = iconButton("rs-remove-" + id, "Remove", "user-trash-symbolic");
    remove.signal_clicked().connect([this, id] {
      cart_.remove(id);
      showCart();
    });
    row->pack_start(remove, Gtk::PACK_SHRINK);
    lines_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  lines_.show_all();
  total_.set_text(Formatters::currency(cart_.total()));
  // The summary, with Place Order in it, is revealed only while the cart has lines. This is what
  // keeps an empty cart from being offered for ordering, as updatePlaceButton does not look at the
  // cart.
  summaryArea_.set_reveal_child(!cart_.empty());
  updatePlaceButton();
}

void RoomServiceScreen::updatePlaceButton() {
  // Must be called after each change to guest_ or placing_, since the button does not follow them
  // by itself.
  place_.set_sensitive(guest_.has_value() && !placing_);
  // A stopped spinner draws nothing; the label empties while the order is stored.
  placeLabel_.set_text(placing_ ? "" : "Place Order");
  if (placing_) {
    placeSpinner_.start();
  } else {
    placeSpinner_.stop();
  }
}

Task<void> RoomServiceScreen::placeOrder() {
  // Checked again although the button is normally hidden or insensitive in these cases. No
  // suspension comes between this test and setting placing_, so a second click finds the flag set
  // and ends here.
  if (!guest_ || cart_.empty() || placing_) co_return;
  const AliveGuard alive(*this);
  placing_ = true;
  updatePlaceButton();
  // A copy, because staff may choose another guest while the order is being stored. The order and
  // the toast both keep to the guest chosen at the press.
  const HotelReservation guest = *guest_;
  std::optional<std::string> failure;
  try {
    // The switch and the instructions are read at this call, before the coroutine waits, so later
    // changes to them do not reach this order.
    auto placing = placeRoomServiceOrder(context_.container, guest, cart_,
                                         chargeToRoom_.get_active(), instructions_->text());
    co_await std::move(placing);
  } catch (...) {
    // The failure is kept as text and handled after the try block, so success and failure pass
    // through the same check that the page still exists.
    failure = errorText(std::current_exception());
  }
  // The page may have been closed during the wait. From here on the code uses members, so it has
  // to stop first if they are gone.
  if (!alive.alive()) co_return;
  // Cleared before either branch redraws the button; otherwise it would stay insensitive with its
  // spinner running.
  placing_ = false;
  if (failure) {
    // After a failure the cart, the instructions and the guest are left as they were, so staff can
    // press Place Order again without entering anything anew.
    updatePlaceButton();
    showToast(*this, "Failed: " + *failure, ToastKind::error);
    co_return;
  }
  showToast(*this, "Order placed for Room " + guest.roomName.value_or("?"), ToastKind::success);
  // Only a stored order empties the cart. The guest stays chosen, and showCart then closes the
  // summary and updates the button.
  cart_.clear();
  instructions_->setText("");
  showCart();
}

// The id is taken by value, so it lives in the coroutine itself and not in the button's handler,
// which may go when the rows are redrawn.
Task<void> RoomServiceScreen::markDelivered(std::string orderId) {
  const AliveGuard alive(*this);
  std::optional<std::string> failure;
  try {
    auto delivering = markRoomServiceDelivered(context_.container, orderId);
    co_await std::move(delivering);
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  // Only a failure is announced. The row is not removed here: the rows change only when showOrders
  // runs for a change in the orders list.
  if (failure && alive.alive()) showToast(*this, "Failed: " + *failure, ToastKind::error);
}

}  // namespace morvane
