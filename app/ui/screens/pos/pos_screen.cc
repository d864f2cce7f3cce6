/*
 * Runs the sale screen: products tapped, keyed in or scanned become cart lines, and the cart is
 * then sent to the kitchen or taken to payment. Catalog, stock, tax and cart live in shared
 * providers; the screen listens to them and redraws its widgets from their current state. Which
 * order it starts with is settled in an idle callback after construction. Work that waits runs in
 * static coroutines given the screen and an alive guard, and they check the guard after a wait
 * before touching the screen again. The sending_ flag keeps a kitchen send from overlapping a
 * second send or the start of a bill.
 */
#include "app/ui/screens/pos/pos_screen.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <utility>
#include <variant>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/catalog/sale_catalog_providers.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/discount_ceiling_provider.h"
#include "app/providers/sales/sale_orders.h"
#include "app/providers/sales/tax_config_provider.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/providers/stock/material_providers.h"
#include "app/services/scanning/barcode_service.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/cart_aside.h"
#include "app/ui/widgets/pos/held_orders_panel.h"
#include "app/ui/widgets/pos/modifier_panel.h"
#include "app/ui/widgets/scanning/barcode_scanner_overlay.h"
#include "app/ui/widgets/sync/offline_banner.h"
#include "app/ui/widgets/sync/sync_indicator.h"
#include "app/utils/bounded_json.h"
#include "app/utils/breakpoints.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

// The "modifier_group_ids" of a product's custom data; anything unreadable names none.
std::vector<std::string> modifierGroupIds(const std::string& customData) {
  const auto data = parseBoundedJson(customData);
  std::vector<std::string> ids;
  if (!data.is_object()) return ids;
  const auto list = data.find("modifier_group_ids");
  if (list == data.end() || !list->is_array()) return ids;
  // Entries that are not strings are skipped and the rest kept: ["g1", 7, "g2"] gives g1 and g2.
  // An empty result makes productTap add the product without asking for modifiers.
  for (const auto& id : *list) {
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

}  // namespace

PosScreen::PosScreen(ScreenContext context, std::optional<std::string> tableId,
                     std::optional<std::string> tableName, std::optional<std::string> txnId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      tableId_(std::move(tableId)),
      tableName_(std::move(tableName)),
      txnId_(std::move(txnId)),
      cart_(context.container.read(cartProvider)),
      tabs_([this](std::optional<std::string> id) { selectCategory(std::move(id)); }),
      grid_([this](const Product& p) { spawn(handleProductTap(p), "product tap"); }),
      keypad_(
          {}, [this](const Product& p) { spawn(handleProductTap(p), "keypad product"); },
          [this] { context_.router.push("/qr-transfer/receive"); }),
      cartPanel_(
          context, cart_, [this] { spawn(sendToKitchen(), "kitchen send"); },
          [this] { spawn(onBill(), "bill"); }),
      // The app's clock times the scanner's key gaps (a fixed one in tests).
      scanner_(
          *this,
          [this](const std::string& code) {
            // In keypad mode a wedge scan is dropped here, so this handler adds no line for it.
            if (!keypadMode_) spawn(handleScannedValue(code), "wedge scan");
          },
          *context.container.read(clockProvider)) {
  set_name("pos-screen");
  get_style_context()->add_class("screen");
  pack_start(*Gtk::make_managed<OfflineBanner>(context_.container), Gtk::PACK_SHRINK);
  // Packing comes before following: followCatalog ends in showProducts, which picks a page of
  // area_ by name, and the pages get their names in packBody.
  packHeader();
  packBody();
  followSettings();
  followCatalog();
  // This must run before the toggles. It shows every child, including the tabs that showCategories
  // keeps hidden until there are categories.
  show_all_children();
  // Two flips leave keypadMode_ as it was, but each one redraws the button, the tabs and the page.
  // The page has to be chosen again here because a GTK stack does not switch to a child that is
  // itself still hidden, as the pages could be before show_all_children.
  toggleMode();
  toggleMode();  // sets the toggle's look for grid mode

  // The order this screen starts from is settled once its first frame is drawn.
  firstFrameScheduled_ = true;
  // Returning false makes the callback run once. The connection is kept so that the destructor can
  // cancel it.
  firstFrame_ = Glib::signal_idle().connect([this] {
    firstFrame();
    return false;
  });
}

void PosScreen::packHeader() {
  header_.get_style_context()->add_class("top-bar");
  nameWidget(back_, "pos-back", "Back to dashboard");
  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  // Never the keyboard's: the Enter that ends a wedge scan would leave the screen.
  back_.set_can_focus(false);
  back_.signal_clicked().connect([this] { spawn(leave(this, alive_), "leave the sale screen"); });
  header_.pack_start(back_, Gtk::PACK_SHRINK);
  brand_.get_style_context()->add_class("brand-mark");
  header_.pack_start(brand_, Gtk::PACK_SHRINK);
  businessNameLabel_.set_name("pos-business-name");
  businessNameLabel_.set_ellipsize(Pango::ELLIPSIZE_END);
  businessNameLabel_.set_xalign(0);
  header_.pack_start(businessNameLabel_, Gtk::PACK_SHRINK);
  nameWidget(camera_, "pos-camera", "Scan Barcode");
  camera_.set_tooltip_text("Scan Barcode");
  camera_.set_image_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_BUTTON);
  camera_.signal_clicked().connect([this] { openBarcodeScanner(); });
  header_.pack_start(camera_, Gtk::PACK_SHRINK);
  header_.pack_start(*Gtk::make_managed<SyncIndicator>(context_), Gtk::PACK_SHRINK);
  // The room to spare lies after the sync pill: a pill that grows when a sale waits ("1 pending
  // since 18:35") takes it from there, and the camera button before it stays under the finger.
  header_.pack_start(*Gtk::make_managed<Gtk::Box>(), Gtk::PACK_EXPAND_WIDGET);
  userName_.set_name("pos-user-name");
  userName_.set_ellipsize(Pango::ELLIPSIZE_END);
  header_.pack_start(userName_, Gtk::PACK_SHRINK);
  pack_start(header_, Gtk::PACK_SHRINK);
}

void PosScreen::packBody() {
  nameWidget(modeToggle_, "pos-mode-toggle", "Barcode / SKU keypad");
  modeToggle_.signal_clicked().connect([this] { toggleMode(); });
  bar_.set_size_request(-1, 48);
  bar_.pack_start(modeToggle_, Gtk::PACK_SHRINK);
  bar_.pack_start(tabs_, Gtk::PACK_EXPAND_WIDGET);
  left_.pack_start(bar_, Gtk::PACK_SHRINK);
  error_.set_name("pos-products-error");
  error_.set_line_wrap(true);
  // Sized by the page shown: the keypad's width must not hold the grid's column open.
  area_.set_hhomogeneous(false);
  area_.add(grid_, "grid");
  area_.add(keypad_, "keypad");
  area_.add(loading_, "loading");
  area_.add(error_, "error");
  // The tiles and keys keep off the window's edge and the divider.
  area_.set_margin_start(8);
  area_.set_margin_end(8);
  area_.set_margin_bottom(8);
  left_.pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  // Both sides share a change of width, and neither may be squeezed below its minimum.
  body_.pack1(left_, true, false);
  body_.pack2(cartPanel_, true, false);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  body_.signal_size_allocate().connect(
      [this](Gtk::Allocation& a) {
        // Products 3 : cart 2. The paned has already placed its children when this runs, and
        // GTK ignores a resize asked for during allocation: the new split is laid out on the next
        // pass, or a screen with nothing else to redraw (the shelf's error) keeps the old one.
        if (body_.get_position() != a.get_width() * 3 / 5) {
          body_.set_position(a.get_width() * 3 / 5);
          Glib::signal_idle().connect_once(sigc::mem_fun(body_, &Gtk::Widget::queue_resize));
        }
        // The cart panel is judged by the width of the whole body, not by its own two fifths of
        // it.
        cartPanel_.setNarrow(Breakpoints::isMobile(a.get_width()));
      },
      false);
}

void PosScreen::followSettings() {
  ProviderContainer& container = context_.container;
  auto auth = container.read(authProvider);
  // The user's name is read once and not followed, unlike the business name below.
  userName_.set_text(auth->state().userName.value_or(""));
  businessName_ = container.read(businessNameProvider);
  // The provider's name wins; until it has one, the name from the sign-in is shown, or nothing.
  // The argument is ignored and the state read afresh.
  auto showName = [this, auth](const auto&) {
    const auto& state = businessName_->state();
    businessNameLabel_.set_text(state.value ? *state.value
                                            : auth->state().businessName.value_or(""));
  };
  subscriptions_.push_back(businessName_->listen(showName, true));

  auto tax = container.read(taxConfigProvider);
  subscriptions_.push_back(tax->listen(
      [this](const AsyncValue<TaxConfig>& config) {
        // A value that comes while the config is still loading is not passed on, so the cart keeps
        // the tax config it has until the load ends.
        if (config.value && !config.isLoading) cart_->setTaxConfig(*config.value);
      },
      true));
  subscriptions_.push_back(cart_->onVoucherDropped([this](const std::string& code) {
    showToast(*this, "Voucher " + code + " removed — the order changed. Apply it again at payment.",
              ToastKind::warning);
  }));
}

void PosScreen::followCatalog() {
  ProviderContainer& container = context_.container;
  rule_ = container.read(insufficientStockBehaviorProvider);
  availability_ = container.read(availabilityProvider);
  // Neither listener needs a first call: showProducts hands the same rule and availability to the
  // grid whenever it draws it.
  subscriptions_.push_back(rule_->listen([this](const auto&) { showStock(); }));
  subscriptions_.push_back(availability_->listen([this](const auto&) { showStock(); }));

  categories_ = container.read(categoriesProvider);
  subscriptions_.push_back(categories_->listen([this](const auto&) { showCategories(); }, true));
  allProducts_ = container.read(allProductsProvider);
  subscriptions_.push_back(allProducts_->listen([this](const AsyncValue<std::vector<Product>>& s) {
    if (s.value) keypad_.setProducts(*s.value);
    // In grid mode productsSubscription_ does the redrawing. The keypad page depends on
    // allProducts_ even when a single category is being followed, so it is redrawn from here.
    if (keypadMode_) showProducts();
  }));
  // A list loaded before this screen opened is handed over here; the listener above serves later
  // changes.
  if (allProducts_->state().value) keypad_.setProducts(*allProducts_->state().value);
  followProducts();
}

// An idle callback still waiting would otherwise run firstFrame on a destroyed screen.
PosScreen::~PosScreen() { firstFrame_.disconnect(); }

// The prepared cart is asked about first because it may hold lines too, and the test after it
// would set them aside as left over. An empty cart needs no question and starts its order at once.
void PosScreen::firstFrame() {
  // A cart that another screen prepared just before opening this one is the order to continue.
  if (cart_->takePrepared()) return;
  if (!cart_->state().isEmpty()) {
    spawn(startAfterSettingAside(this, alive_), "sale screen start");
    return;
  }
  startOrder();
}

// Clears whatever the cart holds, so callers must have dealt with its lines first. A transaction
// id wins over a table: given both, the cart is bound to the transaction and the table goes along
// with it. No lines are passed in, only the ids and the name. With neither id the order starts
// blank.
void PosScreen::startOrder() {
  cart_->clear();
  if (txnId_) {
    cart_->loadRecalledItems({},
                             {.heldTxnId = txnId_, .tableId = tableId_, .tableName = tableName_});
  } else if (tableId_) {
    cart_->setTable(*tableId_, tableName_);
  }
}

Task<void> PosScreen::startAfterSettingAside(PosScreen* self, AliveGuard guard) {
  // The order left in the cart (the sale screen was left with lines in it) is held, not dropped.
  auto aside = putCartAside(self, guard, &self->context_.container);
  const bool clear = co_await std::move(aside);
  // Kept (staff chose to, or it could not be held): this screen goes on with it.
  if (!clear || !guard.alive()) co_return;
  self->startOrder();
}

// The route changes only after settleUnsentLines has answered yes. The guard is checked as well,
// since the screen may have closed during the wait.
Task<void> PosScreen::leave(PosScreen* self, AliveGuard guard) {
  auto settling = settleUnsentLines(self, guard, &self->context_.container);
  const bool mayLeave = co_await std::move(settling);
  if (!mayLeave || !guard.alive()) co_return;
  self->context_.router.go("/dashboard");
}

// No id means all products. The id is stored first, because followProducts picks its provider from
// selectedCategory_.
void PosScreen::selectCategory(std::optional<std::string> categoryId) {
  selectedCategory_ = std::move(categoryId);
  tabs_.select(selectedCategory_);
  followProducts();
}

// The old list is let go before the new one is followed, so its later changes no longer redraw
// this page. Without a category allProducts_ itself is followed, so followCatalog must have read
// it before the first call here.
void PosScreen::followProducts() {
  productsSubscription_.cancel();
  shownProducts_ = selectedCategory_
                       ? context_.container.read(productsByCategoryProvider(*selectedCategory_))
                       : allProducts_;
  productsSubscription_ = shownProducts_->listen([this](const auto&) { showProducts(); });
  // Drawn by hand because the new list may be loaded already and send no change.
  showProducts();
}

void PosScreen::showProducts() {
  const auto& shown = keypadMode_ ? allProducts_->state() : shownProducts_->state();
  // An error takes over the page only when there is no list at all. If a refresh fails with
  // products still held, they stay on show and can be sold.
  if (shown.error && !shown.value) {
    error_.set_text("Error: " + shown.errorText());
    area_.set_visible_child("error");
  } else if (!shown.value) {
    loading_.start();
    area_.set_visible_child("loading");
  } else if (keypadMode_) {
    area_.set_visible_child("keypad");
  } else {
    grid_.show(*shown.value, availability_->state(), stockRule());
    area_.set_visible_child("grid");
  }
}

void PosScreen::showCategories() {
  const auto& state = categories_->state();
  if (state.value) tabs_.show(*state.value, selectedCategory_);
  // The tabs stay hidden in keypad mode and until categories have loaded; the products do not wait
  // for them.
  tabs_.set_visible(!keypadMode_ && state.value.has_value());
}

void PosScreen::showStock() { grid_.showStock(availability_->state(), stockRule()); }

// A rule that is missing or still loading reads as warnOnly, even if an earlier value is held. The
// grid and the out-of-stock warning both ask here, so they go by the same rule.
InsufficientStockBehavior PosScreen::stockRule() const {
  const auto& state = rule_->state();
  return state.value && !state.isLoading ? *state.value : InsufficientStockBehavior::warnOnly;
}

void PosScreen::toggleMode() {
  keypadMode_ = !keypadMode_;
  // The button shows where a tap leads, not the present mode: in grid mode it has the dialpad icon
  // and the keypad tip.
  modeToggle_.set_image_from_icon_name(
      keypadMode_ ? "view-grid-symbolic" : "input-dialpad-symbolic", Gtk::ICON_SIZE_BUTTON);
  const char* tip = keypadMode_ ? "Item grid" : "Barcode / SKU keypad";
  modeToggle_.set_tooltip_text(tip);
  // The accessible name was set once in packBody, so it has to change with the tip or a screen
  // reader would announce the wrong mode.
  if (auto accessible = modeToggle_.get_accessible()) accessible->set_name(tip);
  // Both calls are needed: the first hides or shows the tabs, the second swaps the page.
  showCategories();
  showProducts();
}

void PosScreen::warnIfOutOfStock(const Product& product) {
  if (stockRule() != InsufficientStockBehavior::warnOnly) return;
  const auto& availability = availability_->state();
  const auto entry = availability.find(product.id);
  // A product with no entry or no remaining count gives no warning. With a count, 0 warns and 1
  // does not, as one more can still be made.
  if (entry == availability.end() || !entry->second.remaining || *entry->second.remaining >= 1) {
    return;
  }
  showToast(*this, product.name + " is out of ingredients — selling anyway", ToastKind::warning,
            milliseconds(2000));
}

Task<void> PosScreen::productTap(PosScreen* self, AliveGuard guard, Product product) {
  self->warnIfOutOfStock(product);
  const CartProduct line = cartProductOf(product);
  std::shared_ptr<CartNotifier> cart = self->cart_;
  // The ids serve only as a test: a product that names no group is added without a database read.
  // The groups themselves are read by product id.
  if (modifierGroupIds(product.customData).empty()) {
    cart->addItem(line);
    co_return;
  }
  auto db = self->context_.container.read(databaseProvider);
  auto reading = modifierGroupsOf(*db, product.id);
  std::vector<ModifierGroupWithModifiers> groups = co_await std::move(reading);
  if (!guard.alive()) co_return;
  // The custom data may name groups the database does not return; the product is then sold plain
  // instead of opening an empty panel.
  if (groups.empty()) {
    cart->addItem(line);
    co_return;
  }
  auto* header = Gtk::make_managed<Gtk::Box>();
  // Declared before the panel is made because the panel's own action needs the pointer. The action
  // holds a reference to this local, which stays valid while the coroutine is suspended on the
  // sheet below.
  ModifierPanel* panel = nullptr;
  panel = Gtk::make_managed<ModifierPanel>(
      product.name, product.price, std::move(groups),
      [cart, line, &panel](std::vector<SelectedModifier> chosen) {
        cart->addItemWithModifiers(line, std::move(chosen));
        closeModal(*panel, "add");  // last: closing releases the panel and this action
      });
  // A sheet closed without its add action puts nothing in the cart, since the line is added only
  // there.
  co_await showSheet(*self, *header, *panel, 0.75);
}

// Wedge and camera scans both end here. Once the screen is gone, only a found product still
// counts; the other results need the screen for their toast or page change.
Task<void> PosScreen::scanned(PosScreen* self, AliveGuard guard, std::string text) {
  // A shared pointer of its own lets the coroutine reach the cart after the screen has closed.
  std::shared_ptr<CartNotifier> cart = self->cart_;
  auto service = self->context_.container.read(barcodeServiceProvider);
  const BarcodeScanResult result = co_await service->processScan(text);
  if (!guard.alive()) {
    // A product scanned just as the screen closed still belongs in the order.
    if (const auto* found = std::get_if<ProductFound>(&result)) {
      cart->addItem(cartProductOf(found->product));
    }
    co_return;
  }
  if (const auto* found = std::get_if<ProductFound>(&result)) {
    cart->addItem(cartProductOf(found->product));
    showToast(*self, "Added: " + found->product.name, ToastKind::success, milliseconds(1000));
  } else if (std::holds_alternative<QrTransferDetected>(result)) {
    self->context_.router.push("/qr-transfer/receive");
  } else if (const auto* missing = std::get_if<BarcodeNotFound>(&result)) {
    showToast(*self, "Product not found: " + missing->code, ToastKind::warning);
  } else if (const auto* failed = std::get_if<BarcodeScanError>(&result)) {
    showToast(*self, "Scan error: " + failed->message, ToastKind::error);
  }
}

void PosScreen::openBarcodeScanner() {
  auto factory = context_.container.read(cameraScannerProvider);
  spawn(cameraScan(this, alive_, factory->create()), "camera scan");
}

Task<void> PosScreen::cameraScan(PosScreen* self, AliveGuard guard,
                                 std::unique_ptr<CameraScanner> scanner) {
  std::optional<std::string> code;
  // The code is written into this coroutine's own local, and closing the page ends the wait below.
  // A page closed without a scan leaves it empty, and nothing follows.
  auto onCode = [&code](BarcodeScannerOverlay& page, const std::string& text) {
    code = text;
    closeModal(page, "scanned");
  };
  auto overlay = BarcodeScannerOverlay::show(*self, std::move(scanner), onCode);
  co_await std::move(overlay);
  if (!code || !guard.alive()) co_return;
  // Handled after the overlay has closed, so the toast or the new page does not come up while the
  // camera page is still open.
  auto handling = scanned(self, guard, *code);
  co_await std::move(handling);
}

namespace {

// The two endings of a kitchen send, each with its mark; built outside the coroutine that
// awaits them.
Task<std::optional<std::string>> showSentDialog(Gtk::Widget& anchor, int units) {
  return showDialog(anchor, "Order Sent to Kitchen",
                    fmt::format("{} item{} are being prepared", units, units == 1 ? "" : "s"),
                    singleAction("tables", "Back to Tables", DialogActionStyle::filled), nullptr,
                    false, DialogMark{"emblem-ok-symbolic", AppColors::success});
}

Task<std::optional<std::string>> showSendFailedDialog(Gtk::Widget& anchor,
                                                      const std::string& error) {
  return showDialog(anchor, "Failed to Send Order", error,
                    singleAction("dismiss", "Dismiss", DialogActionStyle::text), nullptr, false,
                    DialogMark{"dialog-error-symbolic", AppColors::error});
}

}  // namespace

Task<void> PosScreen::kitchenSend(PosScreen* self, AliveGuard guard) {
  // Lines shown for a bound order's bill are already its own: there is nothing to send.
  if (self->cart_->unsentItems().empty() || self->sending_) co_return;
  // Set before the first wait, so a second tap finds it and returns, and bill refuses to start.
  self->sending_ = true;
  self->cartPanel_.setSending(true);
  ProviderContainer& container = self->context_.container;
  // A copy, not a reference: the order is signed by whoever was signed in at the tap, even if that
  // changes during the send.
  const AuthState auth = container.read(authProvider)->state();
  auto db = container.read(databaseProvider);
  std::shared_ptr<CartNotifier> cart = self->cart_;
  // C++ allows no co_await inside a catch block, so the text is carried out of it and the dialog
  // is shown afterwards.
  std::optional<std::string> failure;
  try {
    const SaleSigner signer{auth.businessId, auth.userId};
    auto send = sendCartToKitchen(*db, *cart, signer);
    const int units = co_await std::move(send);
    // A send that reports 0 units ends without a dialog.
    if (guard.alive() && units > 0) {
      auto sent = showSentDialog(*self, units);
      const std::optional<std::string> choice = co_await std::move(sent);
      // A dialog that ends without a choice leaves staff on the sale screen.
      if (choice && guard.alive()) self->context_.router.go("/tables");
    }
  } catch (...) {
    failure = errorText(std::current_exception());
    logf("POS", "kitchen send failed: {}", *failure);
  }
  if (failure && guard.alive()) {
    auto failed = showSendFailedDialog(*self, *failure);
    co_await std::move(failed);
  }
  if (!guard.alive()) co_return;
  // Reached after either dialog has closed, so sending stays locked while one is open. On a closed
  // screen there is nothing to reset.
  self->sending_ = false;
  self->cartPanel_.setSending(false);
}

// Takes the cart through its gates in order: it is made ready in the database, its discounts are
// checked, staff are asked if need be, and then the payment page opens. A gate that refuses ends
// the method with the sale screen still in front.
Task<void> PosScreen::bill(PosScreen* self, AliveGuard guard) {
  if (self->sending_) co_return;  // the send stores this order; paying it now would store it twice
  ProviderContainer& container = self->context_.container;
  const AuthState auth = container.read(authProvider)->state();
  auto db = container.read(databaseProvider);
  std::shared_ptr<CartNotifier> cart = self->cart_;
  try {
    const SaleSigner signer{auth.businessId, auth.userId};
    auto ready = readyCartForPayment(*db, *cart, signer);
    co_await std::move(ready);
  } catch (...) {
    const std::string text = errorText(std::current_exception());
    logf("POS", "bill could not be prepared: {}", text);
    // The failure is logged even when the screen has gone; the toast needs the screen.
    if (guard.alive()) showToast(*self, "Could not prepare the bill: " + text, ToastKind::error);
    co_return;
  }
  if (!guard.alive()) co_return;
  // The discounts accepted for the held order are read first because cartDiscountRefusal weighs
  // the cart against them.
  auto readingAccepted = acceptedDiscountsOf(*db, cart->state().heldTxnId);
  const std::optional<AcceptedDiscounts> accepted = co_await std::move(readingAccepted);
  if (!guard.alive()) co_return;
  // Before any money is taken: a card or a room charged for a sale that completion then refuses
  // would be taken for nothing.
  if (const auto refused = cartDiscountRefusal(container, cart->state(), accepted)) {
    showToast(*self, *refused, ToastKind::error);
    co_return;
  }
  // An order whose code another terminal may have taken is paid here only when staff say so.
  const CartState& billed = cart->state();
  // The held transaction's id is used if there is one, otherwise the recalled one's. `billed`
  // refers into the cart's live state and is read only before the wait.
  auto asking = askBeforePayingShownOrder(
      *self, container, billed.heldTxnId ? billed.heldTxnId : billed.recalledTxnId);
  const bool pay = co_await std::move(asking);
  if (!pay || !guard.alive()) co_return;
  self->context_.router.push("/pos/payment");
}

}  // namespace morvane
