#include "app/ui/screens/pos/payment_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/models/payment_state.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/payment_provider.h"
#include "app/providers/sales/room_charge_lines.h"
#include "app/providers/sales/sale_completion.h"
#include "app/services/api/api_client.h"
#include "app/services/payments/stamp_card_api.h"
#include "app/services/payments/voucher_api.h"
#include "app/ui/screens/pos/card_payment_screen.h"
#include "app/ui/screens/pos/qr_payment_screen.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/charge_to_room_sheet.h"
#include "app/ui/widgets/pos/payment_look.h"
#include "app/ui/widgets/pos/sale_completion_report.h"
#include "app/ui/widgets/pos/stamp_card_sheet.h"
#include "app/ui/widgets/pos/voucher_apply_sheet.h"
#include "app/utils/breakpoints.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"

namespace morvane {
namespace {

constexpr int kTenderColumnWidth = 360;

std::optional<int> splitCountOf(const std::optional<std::string>& mode,
                                const std::optional<std::string>& count) {
  if (mode != "equal" || !count) return std::nullopt;
  const auto n = parseNumberText(*count);
  if (!n || *n < 2 || *n != std::floor(*n) || *n > 1000) return std::nullopt;
  return static_cast<int>(*n);
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string nonCashIcon(const std::string& method) {
  const PaymentMethodInfo* info = paymentMethodInfo(method);
  return std::string(info != nullptr ? info->icon : paymentMethods().front().icon);
}

// A note chip adds to the amount: written whole when it has no fraction, else with two decimals.
std::string addedTender(double entered, int note) {
  const double sum = entered + note;
  if (sum == std::floor(sum)) return fmt::format("{:.0f}", sum);
  return fmt::format("{:.2f}", sum);
}

}  // namespace

PaymentScreen::PaymentScreen(ScreenContext context, std::optional<std::string> splitMode,
                             std::optional<std::string> splitCount)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      splitCount_(splitCountOf(splitMode, splitCount)),
      cart_(context.container.read(cartProvider)),
      payment_(context.container.read(paymentProvider)),
      bar_("Payment",
           [this] {
             payment_->leaveScreen();
             context_.router.pop();
           }),
      selector_(context.container.read(authProvider)->state().vertical.value_or("fnb"),
                [this](const std::string& id) { onMethodSelected(id); }),
      numpad_(
          [this](const std::string& key) {
            tendered_ += key;
            update();
          },
          [this] {
            if (!tendered_.empty()) tendered_.pop_back();
            update();
          },
          [this] {
            tendered_.clear();
            update();
          }) {
  set_name("payment-screen");
  get_style_context()->add_class("screen");
  installPaymentLook(*this);

  nameWidget(summaryAction_, "payment-summary-action", "Order summary");
  summaryAction_.set_tooltip_text("Order summary");
  summaryAction_.set_image_from_icon_name("document-properties-symbolic", Gtk::ICON_SIZE_BUTTON);
  summaryAction_.get_style_context()->add_class("icon");
  summaryAction_.signal_clicked().connect([this] { openOrderSummary(); });
  bar_.pack_end(summaryAction_, Gtk::PACK_SHRINK);
  pack_start(bar_, Gtk::PACK_SHRINK);

  // The total card.
  nameWidget(totalCard_, "payment-total-card", "Order total");
  totalCard_.get_style_context()->add_class("card");
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* cardText = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* caption = Gtk::make_managed<Gtk::Label>("TOTAL");
  caption->set_xalign(0);
  caption->get_style_context()->add_class("label-small");
  itemsLabel_.set_name("payment-items");
  itemsLabel_.set_xalign(0);
  itemsLabel_.get_style_context()->add_class("body-medium");
  cardText->pack_start(*caption, Gtk::PACK_SHRINK);
  cardText->pack_start(itemsLabel_, Gtk::PACK_SHRINK);
  grandTotal_.set_name("payment-grand-total");
  grandTotal_.get_style_context()->add_class("money-large");
  auto* expand = Gtk::make_managed<Gtk::Image>();
  expand->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  card->pack_start(*cardText, Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(grandTotal_, Gtk::PACK_SHRINK);
  card->pack_start(*expand, Gtk::PACK_SHRINK);
  totalCard_.add(*card);
  totalCard_.signal_clicked().connect([this] { openOrderSummary(); });
  billColumn_.pack_start(totalCard_, Gtk::PACK_SHRINK);

  // The adjustment row: voucher, rewards, split.
  nameWidget(voucher_, "payment-voucher", "Voucher");
  voucher_.get_style_context()->add_class("outlined");
  voucher_.signal_clicked().connect([this] {
    if (cart_->state().voucherCode) {
      cart_->clearVoucher();
    } else {
      openVoucherSheet();
    }
  });
  nameWidget(rewards_, "payment-rewards", "Rewards");
  rewards_.get_style_context()->add_class("outlined");
  rewards_.signal_clicked().connect([this] {
    if (cart_->state().stampCardId) {
      cart_->clearStampCard();
    } else {
      openStampCardSheet();
    }
  });
  nameWidget(split_, "payment-split", "Split");
  split_.signal_toggled().connect([this] {
    if (split_.get_active() == payment_->state().isSplitPayment) return;
    payment_->toggleSplitPayment();
    tendered_.clear();
    update();
  });
  auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  pair->set_homogeneous(true);
  pair->pack_start(voucher_);
  pair->pack_start(rewards_);
  adjustRow_.pack_start(*pair, Gtk::PACK_EXPAND_WIDGET);
  adjustRow_.pack_start(split_, Gtk::PACK_SHRINK);

  // Quick amounts.
  chips_.set_row_spacing(8);
  chips_.set_column_spacing(8);
  chips_.set_column_homogeneous(true);
  auto addChip = [this](const std::string& name, std::optional<int> note) {
    auto* chip = Gtk::make_managed<Gtk::Button>();
    nameWidget(*chip, name, name);
    chip->get_style_context()->add_class("chip");
    chip->signal_clicked().connect([this, note] { quickAmount(note); });
    chipButtons_.push_back(chip);
  };
  addChip("payment-chip-due", std::nullopt);
  for (int note : kNotes) {
    addChip(fmt::format("payment-chip-{}", note), note);
    chipButtons_.back()->set_label(Formatters::currency(note));
  }
  chipsScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipsScroll_.add(chips_);
  chipsScroll_.signal_size_allocate().connect(
      [this](Gtk::Allocation& a) { arrangeChips(a.get_width()); }, false);

  options_.pack_start(selector_, Gtk::PACK_SHRINK);
  options_.pack_start(adjustRow_, Gtk::PACK_SHRINK);
  options_.pack_start(chipsScroll_, Gtk::PACK_SHRINK);
  optionsScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  optionsScroll_.add(options_);
  billColumn_.pack_start(optionsScroll_, Gtk::PACK_EXPAND_WIDGET);

  // The tender column.
  eachPays_.set_name("payment-each-pays");
  eachPays_.set_xalign(0);
  eachPays_.get_style_context()->add_class("title-medium");
  tenderColumn_.pack_start(eachPays_, Gtk::PACK_SHRINK);
  tenderBox_.get_style_context()->add_class("tender-box");
  tenderCaption_.set_name("payment-tender-caption");
  tenderAmount_.set_name("payment-tendered");
  tenderAmount_.get_style_context()->add_class("money-large");
  change_.set_name("payment-change");
  // Shown only with a tender; a show_all of the page (the router shows pages so) must not.
  for (Gtk::Label* l : {&tenderCaption_, &tenderAmount_, &change_}) {
    l->set_xalign(1);
    tenderBox_.pack_start(*l, Gtk::PACK_SHRINK);
  }
  tenderColumn_.pack_start(tenderBox_, Gtk::PACK_SHRINK);
  numpad_.set_size_request(-1, 264);
  tenderColumn_.pack_start(numpad_, Gtk::PACK_EXPAND_WIDGET);
  nonCashIcon_.set_pixel_size(64);
  nonCashTitle_.set_name("payment-noncash-title");
  nonCashDue_.set_name("payment-noncash-due");
  nonCashDue_.get_style_context()->add_class("money-large");
  nameWidget(nonCashComplete_, "payment-noncash-complete", "Complete Sale");
  nonCashComplete_.get_style_context()->add_class("filled");
  // Each non-cash payment completes on its own page; only a room charge whose sale could not be
  // stored is completed from here, again.
  nonCashComplete_.signal_clicked().connect(
      [this] { spawn(processRoomCharge(this), "room sale"); });
  nonCash_.set_valign(Gtk::ALIGN_CENTER);
  nonCash_.pack_start(nonCashIcon_, Gtk::PACK_SHRINK);
  nonCash_.pack_start(nonCashTitle_, Gtk::PACK_SHRINK);
  nonCash_.pack_start(nonCashDue_, Gtk::PACK_SHRINK);
  nonCash_.pack_start(nonCashComplete_, Gtk::PACK_SHRINK);
  tenderColumn_.pack_start(nonCash_, Gtk::PACK_EXPAND_WIDGET);
  nameWidget(complete_, "payment-complete", "Complete Sale");
  complete_.get_style_context()->add_class("filled");
  complete_.signal_clicked().connect([this] { spawn(processPayment(this), "cash payment"); });
  tenderColumn_.pack_start(complete_, Gtk::PACK_SHRINK);
  tenderColumn_.set_size_request(kTenderColumnWidth, -1);

  body_.set_border_width(16);
  body_.pack_start(billColumn_, Gtk::PACK_EXPAND_WIDGET);
  body_.pack_start(tenderColumn_, Gtk::PACK_SHRINK);
  bodyWidth_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  bodyWidth_.set_propagate_natural_width(true);
  bodyWidth_.set_propagate_natural_height(true);
  bodyWidth_.add(body_);
  pack_start(bodyWidth_, Gtk::PACK_EXPAND_WIDGET);
  signal_size_allocate().connect(
      [this](Gtk::Allocation& a) { setNarrow(Breakpoints::isMobile(a.get_width())); }, false);
  show_all_children();

  subscriptions_.push_back(
      cart_->listen([this](const CartState&) { spawn(refreshTotals(this), "payment due"); }));
  subscriptions_.push_back(payment_->listen([this](const PaymentState&) { update(); }));
  subscriptions_.push_back(
      context_.container.read(isOnlineProvider)->listen([this](bool) { update(); }));
  spawn(refreshTotals(this), "payment due");
  update();
}

PaymentScreen::~PaymentScreen() = default;

double PaymentScreen::enteredAmount() const {
  if (tendered_.empty()) return 0.0;
  // Only plain digits with at most one point: "12.5." or an exponent is no amount.
  if (tendered_.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(tendered_.begin(), tendered_.end(), '.') > 1) {
    return 0.0;
  }
  return parseNumberText(tendered_).value_or(0.0);
}

std::optional<double> PaymentScreen::due() const {
  if (!totals_) return std::nullopt;
  const PaymentState& payment = payment_->state();
  return payment.isSplitPayment ? totals_->grandTotal - payment.totalPaid() : totals_->grandTotal;
}

Task<void> PaymentScreen::refreshTotals(PaymentScreen* self) {
  const AliveGuard alive(*self);
  const std::uint64_t request = ++self->totalsRequest_;
  const CartState cart = self->cart_->state();
  std::optional<BillTotals> totals;
  try {
    totals = co_await payableTotals(*self->context_.container.read(databaseProvider), cart);
  } catch (...) {
    const std::string text = errorText(std::current_exception());
    logf("PAYMENT", "due of the order not read: {}", text);
    if (alive.alive() && request == self->totalsRequest_) {
      showToast(*self, "Could not read the order: " + text, ToastKind::error);
    }
  }
  if (!alive.alive() || request != self->totalsRequest_) co_return;
  self->totals_ = totals;
  self->update();
}

void PaymentScreen::onMethodSelected(const std::string& id) {
  const std::optional<double> due = this->due();
  payment_->selectMethod(id);
  if (id == "cash" || !due) return;
  const PaymentState& payment = payment_->state();
  std::vector<PaymentEntry> earlier =
      payment.isSplitPayment ? payment.payments : std::vector<PaymentEntry>{};
  if (id == "card") {
    spawn(CardPaymentScreen::open(*this, context_, *due, std::move(earlier)), "card page");
  } else if (id == "charge_to_room") {
    spawn(openRoomCharge(this, *due), "room charge");
  } else if (const auto& confirmed = payment.confirmedWallet) {
    // A wallet payment already made is stored, never paid a second time.
    spawn(QrPaymentScreen::open(*this, context_, confirmed->amount, confirmed->method,
                                std::move(earlier)),
          "wallet page");
  } else {
    spawn(QrPaymentScreen::open(*this, context_, *due, id, std::move(earlier)), "wallet page");
  }
}

void PaymentScreen::openVoucherSheet() {
  if (!totals_) return;
  const CartState& cart = cart_->state();
  auto* sheet = Gtk::make_managed<VoucherApplySheet>(
      totals_->grandTotal, cart.customerId, VoucherApi(ApiClient()),
      [this, alive = AliveGuard(*this)](std::string code, double discount,
                                        std::optional<std::string> templateName) {
        cart_->applyVoucher(code, templateName.value_or(""), discount);
        if (alive.alive()) {
          showToast(*this, "Voucher " + code + " applied: -" + Formatters::currency(discount),
                    ToastKind::success);
        }
      });
  spawn(showSheet(*this, *Gtk::make_managed<Gtk::Box>(), *sheet, 0.8), "voucher sheet");
}

void PaymentScreen::openStampCardSheet() {
  const CartState& cart = cart_->state();
  auto* sheet = Gtk::make_managed<StampCardSheet>(
      cart.customerId, cart.customerName, StampCardApi(ApiClient()),
      [this, alive = AliveGuard(*this)](std::string cardId, std::string reward,
                                        std::optional<std::string>) {
        cart_->applyStampCard(cardId, reward);
        if (alive.alive()) showToast(*this, "Reward applied: " + reward, ToastKind::success);
      });
  spawn(showSheet(*this, *Gtk::make_managed<Gtk::Box>(), *sheet, 0.8), "stamp card sheet");
}

Task<void> PaymentScreen::openRoomCharge(PaymentScreen* self, double due) {
  // The room is charged for this order once: after a failed storing the sale is stored again
  // from the recorded charge (the non-cash block offers it).
  if (self->payment_->state().postedRoomCharge) co_return;
  const AliveGuard alive(*self);
  const CompletionReporter reporter(*self);
  std::vector<nlohmann::ordered_json> lines;
  try {
    // An order taken over by another terminal is refused before anyone's room is charged.
    const bool transferred = co_await cartOrderTransferred(&self->context_.container);
    if (transferred) {
      reporter.transferred();
      if (alive.alive()) self->context_.router.pop();
      co_return;
    }
    lines = co_await roomChargeLinesOf(*self->context_.container.read(databaseProvider),
                                       self->cart_->state(), due);
  } catch (...) {
    const std::string text = errorText(std::current_exception());
    logf("PAYMENT", "room charge not prepared: {}", text);
    if (alive.alive()) showToast(*self, "Payment failed: " + text, ToastKind::error);
    co_return;
  }
  if (!alive.alive()) co_return;
  ChargeToRoomSheet::open(*self, self->context_.container, due, std::move(lines), "minimart",
                          [payment = self->payment_, alive, self, due] {
                            payment->recordRoomCharge({"charge_to_room", due, 0.0});
                            if (alive.alive()) spawn(processRoomCharge(self), "room sale");
                          });
}

Task<void> PaymentScreen::processRoomCharge(PaymentScreen* self) {
  const std::optional<PaymentEntry> charged = self->payment_->state().postedRoomCharge;
  if (self->processing_ || !charged) co_return;
  // The table is freed as by every other completion: the guest's bill is settled.
  CartPayment room{.method = "charge_to_room",
                   .amount = charged->amount,
                   .change = 0.0,
                   .earlier = {},
                   .withTabName = true,
                   .freeTable = true,
                   .openDrawer = false};
  co_await completeWith(self, std::move(room));
}

Task<void> PaymentScreen::completeWith(PaymentScreen* self, CartPayment payment) {
  const AliveGuard alive(*self);
  self->processing_ = true;
  self->update();
  const SaleCompletion result =
      co_await completeAndReport(*self, &self->context_.container, std::move(payment));
  if (!alive.alive()) co_return;
  self->processing_ = false;
  if (result.outcome == SaleCompletion::Outcome::transferred) {
    self->context_.router.pop();
    co_return;
  }
  self->update();
}

void PaymentScreen::quickAmount(std::optional<int> note) {
  const std::optional<double> due = this->due();
  if (!note) {
    if (due) tendered_ = fmt::format("{:.0f}", std::ceil(std::max(*due, 0.0)));
  } else {
    tendered_ = addedTender(enteredAmount(), *note);
  }
  update();
}

Task<void> PaymentScreen::processPayment(PaymentScreen* self) {
  const std::optional<double> due = self->due();
  if (self->processing_ || !due) co_return;
  const double entered = self->enteredAmount();
  const PaymentState payment = self->payment_->state();
  CartPayment cash{
      .method = "cash",
      .amount = entered,
      .change = std::max(entered - *due, 0.0),
      .earlier = payment.isSplitPayment ? payment.payments : std::vector<PaymentEntry>{},
      .withTabName = true,
      .freeTable = true,
      .openDrawer = true};
  co_await completeWith(self, std::move(cash));
}

void PaymentScreen::openOrderSummary() {
  const CartState cart = cart_->state();
  if (cart.isEmpty()) return;
  const BillTotals totals = totals_.value_or(cart.totals());
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  list->set_name("order-summary");
  list->set_border_width(16);
  auto row = [list](const std::string& label, double value, const char* cssClass = nullptr,
                    bool bold = false) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* left = Gtk::make_managed<Gtk::Label>(label);
    left->set_xalign(0);
    auto* right = Gtk::make_managed<Gtk::Label>(Formatters::currency(value));
    right->get_style_context()->add_class("label-large");
    if (cssClass) right->get_style_context()->add_class(cssClass);
    if (bold) {
      left->get_style_context()->add_class("title-large");
      right->get_style_context()->add_class("title-large");
    }
    line->pack_start(*left, Gtk::PACK_EXPAND_WIDGET);
    line->pack_start(*right, Gtk::PACK_SHRINK);
    list->pack_start(*line, Gtk::PACK_SHRINK);
  };
  // The cart's lines show what was ordered; the amounts below are what will be stored.
  for (const CartItem& item : cart.items) {
    row(fmt::format("{}x {}", item.quantity(), item.product().name),
        item.gross() - item.itemDiscount());
  }
  list->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  row("Subtotal", totals.subtotal);
  if (totals.itemDiscountTotal > 0) row("Item discounts", -totals.itemDiscountTotal);
  if (totals.taxTotal > 0) row("Tax", totals.taxTotal);
  if (totals.cartDiscount > 0) row("Discount", -totals.cartDiscount);
  if (totals.membershipDiscount > 0) {
    row(cart.membershipTierName ? "Member (" + *cart.membershipTierName + ")" : "Member",
        -totals.membershipDiscount);
  }
  if (totals.voucherDiscount > 0) {
    row(cart.voucherCode ? "Voucher " + *cart.voucherCode : "Voucher", -totals.voucherDiscount);
  }
  if (cart.stampCardId) {
    auto* reward = Gtk::make_managed<Gtk::Label>(
        "Reward: " + cart.stampCardDescription.value_or("stamp card") + " (priced by the server)");
    reward->set_xalign(0);
    list->pack_start(*reward, Gtk::PACK_SHRINK);
  }
  row("TOTAL", totals.grandTotal, nullptr, true);
  const PaymentState& payment = payment_->state();
  if (payment.isSplitPayment && !payment.payments.empty()) {
    list->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    auto* heading = Gtk::make_managed<Gtk::Label>("Payments");
    heading->set_xalign(0);
    list->pack_start(*heading, Gtk::PACK_SHRINK);
    for (const PaymentEntry& entry : payment.payments) {
      row(upper(entry.method), entry.amount - entry.change, "success-text");
    }
    row("Remaining", due().value_or(totals.grandTotal), "warning-text", true);
  }
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->add(*list);
  auto* header = Gtk::make_managed<Gtk::Label>("Order Summary");
  header->get_style_context()->add_class("title-large");
  spawn(showSheet(*this, *header, *scroll, 0.8, true), "order summary");
}

void PaymentScreen::arrangeChips(int width) {
  const int layout = narrow_ || width < 340 ? 0 : width < 560 ? 1 : 2;
  if (layout == chipsWidth_) return;
  chipsWidth_ = layout;
  for (Gtk::Button* chip : chipButtons_) {
    if (chip->get_parent()) chips_.remove(*chip);
  }
  Gtk::Button* dueChip = chipButtons_.front();
  if (layout == 1) {  // the due chip alone, then the four notes
    chips_.attach(*dueChip, 0, 0, 4, 1);
    for (std::size_t i = 1; i < chipButtons_.size(); ++i) {
      chips_.attach(*chipButtons_[i], static_cast<int>(i) - 1, 1, 1, 1);
    }
  } else {  // one row; the due chip twice as wide unless the row scrolls
    const int dueWidth = layout == 2 ? 2 : 1;
    chips_.attach(*dueChip, 0, 0, dueWidth, 1);
    for (std::size_t i = 1; i < chipButtons_.size(); ++i) {
      chips_.attach(*chipButtons_[i], dueWidth + static_cast<int>(i) - 1, 0, 1, 1);
    }
  }
  chips_.show_all();
  // Arranged while the screen is being laid out, when GTK ignores a new resize: the chips get
  // their sizes on the next pass instead of staying unallocated.
  Glib::signal_idle().connect_once(sigc::mem_fun(chips_, &Gtk::Widget::queue_resize));
}

void PaymentScreen::setNarrow(bool narrow) {
  if (narrow == narrow_) return;
  narrow_ = narrow;
  body_.set_orientation(narrow ? Gtk::ORIENTATION_VERTICAL : Gtk::ORIENTATION_HORIZONTAL);
  tenderColumn_.set_size_request(narrow ? -1 : kTenderColumnWidth, -1);
  setStyleClass(tenderAmount_, "money-large", !narrow);
  setStyleClass(tenderAmount_, "title-large", narrow);
  chipsWidth_ = -1;
  update();
}

void PaymentScreen::update() {
  const CartState& cart = cart_->state();
  const PaymentState& payment = payment_->state();
  const bool cash = payment.selectedMethod == "cash";
  const bool offline = !context_.container.read(isOnlineProvider)->state();
  const std::optional<double> due = this->due();
  const std::string dueText = due ? Formatters::currency(*due) : "…";
  const double entered = enteredAmount();

  const int n = cart.totalItems();
  itemsLabel_.set_text(fmt::format("{} item{} · tap for detail", n, n == 1 ? "" : "s"));
  grandTotal_.set_text(totals_ ? Formatters::currency(totals_->grandTotal) : "…");
  totalCard_.set_visible(!narrow_);
  summaryAction_.set_visible(narrow_ && !cart.isEmpty());

  selector_.update(payment.selectedMethod, offline);
  if (cart.voucherCode) {
    voucher_.set_label("Remove " + *cart.voucherCode);
    voucher_.set_sensitive(true);
  } else {
    voucher_.set_label(offline ? "Voucher — offline" : "Apply Voucher");
    voucher_.set_sensitive(!offline);
  }
  setStyleClass(voucher_, "success-text", cart.voucherCode.has_value());
  if (cart.stampCardId) {
    rewards_.set_label("Remove reward");
    rewards_.set_sensitive(true);
  } else {
    rewards_.set_label("Rewards");
    rewards_.set_sensitive(!offline && cart.customerId.has_value());
  }
  setStyleClass(rewards_, "success-text", cart.stampCardId.has_value());
  split_.set_active(payment.isSplitPayment);
  setStyleClass(split_, "success-text", payment.isSplitPayment);

  chipsScroll_.set_visible(cash);
  chipButtons_.front()->set_label(
      "Due " + (due ? Formatters::currency(std::ceil(std::max(*due, 0.0))) : std::string("…")));

  eachPays_.set_visible(splitCount_.has_value() && totals_.has_value());
  if (splitCount_ && totals_) {
    eachPays_.set_text("Each pays: " + Formatters::currency(totals_->grandTotal / *splitCount_));
  }
  tenderBox_.set_visible(cash || !narrow_);
  tenderCaption_.set_text(payment.isSplitPayment ? "Amount Due: " + dueText : "Amount Tendered");
  tenderAmount_.set_text(tendered_.empty() ? "0" : Formatters::currency(entered));
  change_.set_visible(!tendered_.empty());
  if (due && !tendered_.empty()) {
    const double change = cash ? entered - *due : 0.0;
    if (change >= 0) {
      change_.set_text("Change: " + Formatters::currency(change));
    } else {
      change_.set_text("Remaining: " + Formatters::currency(*due - entered));
    }
    setStyleClass(change_, "success-text", change >= 0);
    setStyleClass(change_, "warning-text", change < 0);
  }
  numpad_.set_visible(cash);
  complete_.set_visible(cash);
  nonCash_.set_visible(!cash);
  nonCashIcon_.set_from_icon_name(nonCashIcon(payment.selectedMethod), Gtk::ICON_SIZE_DIALOG);
  nonCashTitle_.set_text(upper(payment.selectedMethod) + " Payment");
  nonCashDue_.set_text(dueText);
  const bool saveRoomSale =
      payment.selectedMethod == "charge_to_room" && payment.postedRoomCharge.has_value();
  nonCashComplete_.set_sensitive(saveRoomSale && !processing_);
  nonCashComplete_.set_label(saveRoomSale ? "Save Sale Again" : "Complete Sale");

  const bool canComplete = cash && due && entered >= *due && !processing_;
  complete_.set_sensitive(canComplete);
  if (processing_) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    complete_.set_image(*spinner);
    complete_.set_always_show_image(true);
    complete_.set_label("");
  } else {
    complete_.set_always_show_image(false);
    complete_.set_label("Complete Sale — " + dueText);
  }
}

}  // namespace morvane
