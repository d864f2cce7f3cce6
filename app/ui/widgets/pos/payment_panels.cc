/*
 * Provides the parts of the payment screen: total card, voucher and reward row, quick amounts,
 * tender display, non-cash block and order summary. They hold no payment logic: the owner passes
 * in the cart, totals and payment state, and taps go back through the handlers given at
 * construction. Most parts are built once and brought up to date by a render or set call, while
 * the order summary is a snapshot made wholly in its constructor. PaymentColumn differs in that it
 * changes how GTK measures its width.
 */
#include "app/ui/widgets/pos/payment_panels.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/payment_method_selector.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

// The large icon of the non-cash block: a credit card, a wallet, a phone with a tick, a wireless
// sign; the picker's own icon for the others.
std::string methodIcon(const std::string& method) {
  if (method == "card") return AppIcons::kCreditCard;
  if (method == "kbzpay") return AppIcons::kWallet;
  if (method == "ayapay") return AppIcons::kPhoneTick;
  if (method == "wavepay") return "network-wireless-symbolic";
  // A method without an entry falls back to the icon of the first listed method, so that list must
  // not be empty.
  const PaymentMethodInfo* info = paymentMethodInfo(method);
  return std::string(info != nullptr ? info->icon : paymentMethods().front().icon);
}

}  // namespace

// Fixes the column's width, or with an empty value gives it back its natural one. The measuring
// functions below read the stored width.
void PaymentColumn::pinWidth(std::optional<int> width) {
  if (width == width_) return;
  width_ = width;
  // A part that asks to expand (the keypad) would otherwise widen the column's share of the row.
  if (width) {
    // An explicit false also stops the expand wish of the children from reaching the row.
    set_hexpand(false);
  } else {
    // Clears the explicit setting, so GTK works the flag out from the children again.
    set_hexpand_set(false);
  }
  // GTK keeps measured sizes, so the new width takes effect only after a fresh measurement is
  // asked for.
  queue_resize();
}

// Replaces the measured widths when a width is pinned. Pinned at 360, a minimum of 300 and a
// natural width of 520 both become 360; a minimum of 400 makes both 400.
void PaymentColumn::pin(int& minimum, int& natural) const {
  if (!width_) return;
  // Never narrower than its parts can be drawn; never wider than pinned because of a long text.
  minimum = std::max(minimum, *width_);
  // Equal values leave the row no natural width to hand out beyond the minimum.
  natural = minimum;
}

void PaymentColumn::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  pin(minimum, natural);
}

// GTK may measure through this function or the plain one, depending on the request mode, so both
// must apply the pin.
void PaymentColumn::get_preferred_width_for_height_vfunc(int height, int& minimum,
                                                         int& natural) const {
  Gtk::Box::get_preferred_width_for_height_vfunc(height, minimum, natural);
  pin(minimum, natural);
}

// Lays out the card with its two changing labels still empty; render() fills them.
PaymentTotalCard::PaymentTotalCard() {
  nameWidget(*this, "payment-total-card", "Order total");
  get_style_context()->add_class("card");
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* caption = Gtk::make_managed<Gtk::Label>("TOTAL");
  caption->set_xalign(0);
  caption->get_style_context()->add_class("label-small");
  items_.set_name("payment-items");
  items_.set_xalign(0);
  items_.get_style_context()->add_class("body-medium");
  text->pack_start(*caption, Gtk::PACK_SHRINK);
  text->pack_start(items_, Gtk::PACK_SHRINK);
  grandTotal_.set_name("payment-grand-total");
  grandTotal_.get_style_context()->add_class("money-large");
  auto* expand = Gtk::make_managed<Gtk::Image>();
  expand->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  card->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(grandTotal_, Gtk::PACK_SHRINK);
  card->pack_start(*expand, Gtk::PACK_SHRINK);
  add(*card);
  show_all_children();
}

// An empty total shows "…", which keeps an unknown amount apart from a real zero. The count reads
// "1 item" for 1, and "0 items" or "2 items" otherwise.
void PaymentTotalCard::render(int items, std::optional<double> grandTotal) {
  items_.set_text(fmt::format("{} item{} · tap for detail", items, items == 1 ? "" : "s"));
  grandTotal_.set_text(grandTotal ? Formatters::currency(*grandTotal) : "…");
}

// Connects the buttons to the handlers. Voucher and rewards each have one handler for both
// applying and removing, so the receiver has to tell from the cart which of the two a tap means.
PaymentAdjustRow::PaymentAdjustRow(Handlers handlers)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), handlers_(std::move(handlers)) {
  nameWidget(voucher_, "payment-voucher", "Voucher");
  voucher_.get_style_context()->add_class("outlined");
  voucher_.signal_clicked().connect([this] { handlers_.voucher(); });
  nameWidget(rewards_, "payment-rewards", "Rewards");
  rewards_.get_style_context()->add_class("outlined");
  rewards_.signal_clicked().connect([this] { handlers_.rewards(); });
  nameWidget(split_, "payment-split", "Split");
  split_.signal_toggled().connect([this] { handlers_.split(split_.get_active()); });
  auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  pair->set_homogeneous(true);
  pair->pack_start(voucher_);
  pair->pack_start(rewards_);
  pack_start(*pair, Gtk::PACK_EXPAND_WIDGET);
  pack_start(split_, Gtk::PACK_SHRINK);
  show_all_children();
}

// Draws the row from the cart. Applying a voucher needs a connection and rewards need a connection
// and a customer, but something already applied can be removed offline as well.
void PaymentAdjustRow::render(const CartState& cart, bool split, bool offline) {
  if (cart.voucherCode) {
    voucher_.set_label("Remove " + *cart.voucherCode);
    voucher_.set_sensitive(true);
  } else {
    voucher_.set_label(offline ? "Voucher — offline" : "Apply Voucher");
    voucher_.set_sensitive(!offline);
  }
  voucher_.set_image_from_icon_name(cart.voucherCode ? "window-close-symbolic" : AppIcons::kTicket,
                                    Gtk::ICON_SIZE_BUTTON);
  // GTK's settings may otherwise hide images on buttons that have a label.
  voucher_.set_always_show_image(true);
  setStyleClass(voucher_, "success-text", cart.voucherCode.has_value());
  if (cart.stampCardId) {
    rewards_.set_label("Remove reward");
    rewards_.set_sensitive(true);
  } else {
    rewards_.set_label("Rewards");
    rewards_.set_sensitive(!offline && cart.customerId.has_value());
  }
  rewards_.set_image_from_icon_name(cart.stampCardId ? "window-close-symbolic" : AppIcons::kGift,
                                    Gtk::ICON_SIZE_BUTTON);
  rewards_.set_always_show_image(true);
  setStyleClass(rewards_, "success-text", cart.stampCardId.has_value());
  // When `split` differs from the button's state, this emits toggled and the split handler runs
  // with the value just rendered. An equal value emits nothing, so a render from within that
  // handler with the same value ends there.
  split_.set_active(split);
  setStyleClass(split_, "split-on", split);
}

// Creates the due chip and one chip per note. The due chip must come first, since setDue() and
// arrange() find it at the front of the list. The grid stays empty until the first allocation
// tells arrange() how wide it is.
PaymentQuickAmounts::PaymentQuickAmounts(std::function<void(std::optional<int>)> onChip)
    : onChip_(std::move(onChip)) {
  chips_.set_row_spacing(8);
  chips_.set_column_spacing(8);
  chips_.set_column_homogeneous(true);
  auto addChip = [this](const std::string& name, std::optional<int> note) {
    auto* chip = Gtk::make_managed<Gtk::Button>();
    nameWidget(*chip, name, name);
    chip->get_style_context()->add_class("chip");
    // The due chip passes an empty value instead of an amount, leaving the receiver to work out
    // what is due; a note chip passes its own value.
    chip->signal_clicked().connect([this, note] { onChip_(note); });
    buttons_.push_back(chip);
  };
  addChip("payment-chip-due", std::nullopt);
  for (int note : kNotes) {
    addChip(fmt::format("payment-chip-{}", note), note);
    buttons_.back()->set_label(Formatters::currency(note));
  }
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  add(chips_);
  // The layout depends on the width actually given, so it is chosen at allocation and not at
  // construction.
  signal_size_allocate().connect([this](Gtk::Allocation& a) { arrange(a.get_width()); }, false);
  show_all_children();
}

// Changes the label alone. The amount is rounded up to a whole unit and held at zero or above:
// 6,824.2 reads as 6,825 and -50 as 0, while an unknown amount reads "…".
void PaymentQuickAmounts::setDue(std::optional<double> due) {
  buttons_.front()->set_label(
      "Due " + (due ? Formatters::currency(std::ceil(std::max(*due, 0.0))) : std::string("…")));
}

void PaymentQuickAmounts::setNarrow(bool narrow) {
  narrow_ = narrow;
  // No layout has the number -1, so the next allocation arranges the chips again even when the
  // width is unchanged.
  layout_ = -1;
}

// Picks a layout by width: 0 is a single scrolling row, below 340 or when narrow; 1 puts the due
// chip above the notes, from 340 to 559; 2 is one row with a wide due chip, from 560.
void PaymentQuickAmounts::arrange(int width) {
  const int layout = narrow_ || width < 340 ? 0 : width < 560 ? 1 : 2;
  // Allocations come often and rearranging queues another resize, so an unchanged layout must stop
  // here or the two would keep setting each other off.
  if (layout == layout_) return;
  layout_ = layout;
  for (Gtk::Button* chip : buttons_) {
    // On the first run the chips are not in the grid yet and have no parent to be removed from.
    if (chip->get_parent()) chips_.remove(*chip);
  }
  Gtk::Button* dueChip = buttons_.front();
  if (layout == 1) {  // the due chip alone, then the four notes
    // Spans four columns, so the due chip is as wide as the notes in the row below it.
    chips_.attach(*dueChip, 0, 0, 4, 1);
    for (std::size_t i = 1; i < buttons_.size(); ++i) {
      chips_.attach(*buttons_[i], static_cast<int>(i) - 1, 1, 1, 1);
    }
  } else {  // one row; the due chip twice as wide unless the row scrolls
    const int dueWidth = layout == 2 ? 2 : 1;
    chips_.attach(*dueChip, 0, 0, dueWidth, 1);
    for (std::size_t i = 1; i < buttons_.size(); ++i) {
      // The notes start right after the due chip: with a due width of 2 the first note is in
      // column 2, with a width of 1 in column 1.
      chips_.attach(*buttons_[i], dueWidth + static_cast<int>(i) - 1, 0, 1, 1);
    }
  }
  chips_.show_all();
  // Arranged while the screen is being laid out, when GTK ignores a new resize: the chips get
  // their sizes on the next pass instead of staying unallocated.
  Glib::signal_idle().connect_once(sigc::mem_fun(chips_, &Gtk::Widget::queue_resize));
}

// Stacks the caption, amount and change, aligned right so that the digits grow to the left.
PaymentTenderDisplay::PaymentTenderDisplay() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
  get_style_context()->add_class("tender-box");
  caption_.set_name("payment-tender-caption");
  amount_.set_name("payment-tendered");
  amount_.get_style_context()->add_class("money-large");
  change_.set_name("payment-change");
  for (Gtk::Label* l : {&caption_, &amount_, &change_}) {
    l->set_xalign(1);
    pack_start(*l, Gtk::PACK_SHRINK);
  }
  show_all_children();
}

// Shows the amount tendered and, once something is typed, what it leaves. `change` is signed:
// negative means money is still missing.
void PaymentTenderDisplay::render(const std::string& caption, const std::string& tendered,
                                  bool typed, std::optional<double> change) {
  caption_.set_text(caption);
  amount_.set_text(tendered);
  // The line keeps its room while empty: the keypad below must not move as the first key is typed.
  if (!typed) {
    change_.set_text("");
    return;
  }
  if (!change) return;
  if (*change >= 0) {
    change_.set_text("Change: " + Formatters::currency(*change));
  } else {
    // The sign is turned for display, as the word already says it: -1,500 reads as 1,500
    // remaining. Exactly zero counts as change.
    change_.set_text("Remaining: " + Formatters::currency(-*change));
  }
  // Both classes are set each time, so the colour of the earlier state goes when the sign changes.
  setStyleClass(change_, "success-text", *change >= 0);
  setStyleClass(change_, "warning-text", *change < 0);
}

// Swaps the two size classes, so that exactly one of them is on the amount.
void PaymentTenderDisplay::setNarrow(bool narrow) {
  setStyleClass(amount_, "money-large", !narrow);
  setStyleClass(amount_, "title-large", narrow);
}

// Builds the parts for all states together: the held charge with its two actions, and the
// completing button. After show_all_children() they are all visible, so render() must run to leave
// those that fit the state.
PaymentNonCashPanel::PaymentNonCashPanel(Handlers handlers)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), handlers_(std::move(handlers)) {
  title_.set_name("payment-noncash-title");
  due_.set_name("payment-noncash-due");
  due_.get_style_context()->add_class("money-large");
  nameWidget(complete_, "payment-noncash-complete", "Complete Sale");
  complete_.get_style_context()->add_class("filled");
  // The completing button leads to saveAgain because render() enables it just for a room sale that
  // has to be saved again.
  complete_.signal_clicked().connect([this] { handlers_.saveAgain(); });
  held_.set_name("payment-held-charge");
  held_.set_line_wrap(true);
  held_.set_justify(Gtk::JUSTIFY_CENTER);
  held_.get_style_context()->add_class("warning-text");
  nameWidget(retry_, "payment-held-retry", "Retry");
  retry_.get_style_context()->add_class("filled");
  retry_.signal_clicked().connect([this] { handlers_.retry(); });
  nameWidget(cancelCharge_, "payment-held-cancel", "Cancel charge");
  cancelCharge_.get_style_context()->add_class("outlined");
  cancelCharge_.signal_clicked().connect([this] { handlers_.cancelCharge(); });
  heldActions_.set_homogeneous(true);
  heldActions_.pack_start(retry_);
  heldActions_.pack_start(cancelCharge_);
  set_valign(Gtk::ALIGN_CENTER);
  pack_start(icon_, Gtk::PACK_SHRINK);
  pack_start(title_, Gtk::PACK_SHRINK);
  pack_start(due_, Gtk::PACK_SHRINK);
  pack_start(held_, Gtk::PACK_SHRINK);
  pack_start(heldActions_, Gtk::PACK_SHRINK);
  pack_start(complete_, Gtk::PACK_SHRINK);
  show_all_children();
}

// Shows one of three states. A held charge brings its text with Retry and Cancel and hides the
// completing button; a room sale to save enables that button as "Save Sale Again"; otherwise it
// stays visible but disabled. While `processing` is set, none of the three buttons reacts.
void PaymentNonCashPanel::render(const std::string& method, const std::string& dueText,
                                 bool saveRoomSale, bool processing,
                                 const std::optional<std::string>& heldCharge) {
  // The icon is drawn again only when the method changes, since render() may be called for other
  // reasons, such as a new amount.
  if (method != iconMethod_) {
    iconMethod_ = method;
    const PaymentMethodInfo* info = paymentMethodInfo(method);
    AppIcons::show(icon_, methodIcon(method), 64,
                   info != nullptr ? Color{info->color} : AppColors::primary);
  }
  // A room charge is named as the room sheet names it, whatever stands of it; another method by
  // the name on its button: staff never read a method's stored id.
  title_.set_text(saveRoomSale || heldCharge || method == "charge_to_room"
                      ? std::string("Charge to Room")
                      : asciiUpper(paymentMethodName(method)) + " Payment");
  due_.set_text(dueText);
  held_.set_visible(heldCharge.has_value());
  held_.set_text(heldCharge.value_or(""));
  heldActions_.set_visible(heldCharge.has_value());
  retry_.set_sensitive(!processing);
  cancelCharge_.set_sensitive(!processing);
  complete_.set_visible(!heldCharge);
  complete_.set_sensitive(saveRoomSale && !processing);
  complete_.set_label(saveRoomSale ? "Save Sale Again" : "Complete Sale");
}

// Builds the whole summary from the values passed in and keeps no link to them, so a changed cart
// needs a new summary. Reductions are passed to row() as negative amounts, and those that come to
// zero are left out.
PaymentOrderSummary::PaymentOrderSummary(const CartState& cart, const BillTotals& totals,
                                         const PaymentState& payment, double remaining)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  set_name("order-summary");
  set_border_width(16);
  // The cart's lines show what was ordered; the amounts below are what will be stored.
  for (const CartItem& item : cart.items) {
    row(fmt::format("{}x {}", item.quantity(), item.product().name),
        item.gross() - item.itemDiscount());
  }
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  row("Subtotal", totals.subtotal);
  if (totals.itemDiscountTotal > 0) row("Item discounts", -totals.itemDiscountTotal);
  if (totals.taxTotal > 0) row("Tax", totals.taxTotal);
  if (totals.cartDiscount > 0) row("Discount", -totals.cartDiscount);
  if (totals.membershipDiscount > 0) {
    // The tier's name is optional, so the row falls back to plain "Member"; the voucher row treats
    // its code the same way.
    row(cart.membershipTierName ? "Member (" + *cart.membershipTierName + ")" : "Member",
        -totals.membershipDiscount);
  }
  if (totals.voucherDiscount > 0) {
    row(cart.voucherCode ? "Voucher " + *cart.voucherCode : "Voucher", -totals.voucherDiscount);
  }
  if (cart.stampCardId) {
    auto* reward = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* gift = Gtk::make_managed<Gtk::Image>();
    gift->set_from_icon_name(AppIcons::kGift, Gtk::ICON_SIZE_BUTTON);
    reward->pack_start(*gift, Gtk::PACK_SHRINK);
    // The reward is named even when it takes nothing off the total; its amount gets a row of its
    // own only above zero.
    auto* text = Gtk::make_managed<Gtk::Label>("Reward: " +
                                               cart.stampCardDescription.value_or("stamp card"));
    text->set_name("order-summary-reward");
    text->set_xalign(0);
    text->set_line_wrap(true);
    reward->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    pack_start(*reward, Gtk::PACK_SHRINK);
    if (totals.stampDiscount > 0) row("Reward", -totals.stampDiscount);
  }
  row("TOTAL", totals.grandTotal, nullptr, true);
  // Payments are listed for a split that has at least one entry, so the summary of an ordinary
  // sale ends at its total.
  if (payment.isSplitPayment && !payment.payments.empty()) {
    pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    auto* heading = Gtk::make_managed<Gtk::Label>("Payments");
    heading->set_xalign(0);
    pack_start(*heading, Gtk::PACK_SHRINK);
    for (const PaymentEntry& entry : payment.payments) {
      // Change handed back does not count as paid: 10,000 tendered with 3,175 in change is listed
      // as 6,825.
      row(asciiUpper(paymentMethodName(entry.method)), entry.amount - entry.change, "success-text");
    }
    row("Remaining", remaining, "warning-text", true);
  }
  show_all_children();
}

// Adds one line with the label on the left and the formatted amount on the right. `cssClass` may
// be null and colours the amount alone, while `bold` enlarges both sides.
void PaymentOrderSummary::row(const std::string& label, double value, const char* cssClass,
                              bool bold) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* left = Gtk::make_managed<Gtk::Label>(label);
  left->set_xalign(0);
  auto* right = Gtk::make_managed<Gtk::Label>(Formatters::currency(value));
  // The total is bold and larger, its figures monospaced as every amount's.
  right->get_style_context()->add_class(bold ? "title-large" : "label-large");
  right->get_style_context()->add_class("mono");
  if (cssClass) right->get_style_context()->add_class(cssClass);
  if (bold) left->get_style_context()->add_class("title-large");
  line->pack_start(*left, Gtk::PACK_EXPAND_WIDGET);
  line->pack_start(*right, Gtk::PACK_SHRINK);
  pack_start(*line, Gtk::PACK_SHRINK);
}

}  // namespace morvane
