/*
 * Edits one discount for the whole bill: the typed value and the chosen type are gathered into a
 * DiscountEntry, which does the arithmetic and knows nothing of widgets. Every change of value or
 * type ends in refresh, which takes a new entry and sets the preview, the note and the Apply
 * button from it, so no derived amount is stored. Apply takes its own entry at the press. Apply
 * and Clear both copy what they need out of the panel, close the sheet and only then call back.
 */
#include "app/ui/widgets/pos/discount_panel.h"

#include <utility>

#include "app/models/cart_item.h"
#include "app/models/discount_ceiling.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/number_entry.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/cart_item_row.h"
#include "app/ui/widgets/pos/cart_summary.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

constexpr int kDiscountRowGap = 10;  // between the panel's rows

}  // namespace

// The value is looked at only when the state says there is a number, so a blank field passes both
// tests and yields null. The text returned is a constant: the caller does not free it, and it
// outlives the panel.
const char* discountTextRefusal(std::string_view text) {
  const TypedField field = readTypedField(text);
  if (field.refused()) return kDiscountNotANumber;
  if (field.state == TypedField::State::number && field.value < 0) return kDiscountBelowZero;
  return nullptr;
}

// The subtotal is taken as what is left after the line discounts, so the gross is the two added
// up. With a subtotal of 900, line discounts of 100 and 10% typed, bill is 90 and the result is
// (100 + 90) / 1000 * 100 = 19. With nothing typed it is still 10, the lines' own share.
double DiscountEntry::effectivePercent() const {
  const double bill = value > 0 ? previewDiscount() : 0;
  if (lineDiscounts <= 0) {
    if (value <= 0) return 0;
    // With no line discounts a percentage is its own share, even on an empty bill, where working
    // it out from amounts would divide by 0.
    if (type == kPercentageDiscount) return value;
    return subtotal > 0 ? value / subtotal * 100 : 0;
  }
  return (lineDiscounts + bill) / (subtotal + lineDiscounts) * 100;
}

// Judges both discounts together: under a ceiling of 15, the 10% of the example above is refused,
// since it comes to 19.
bool DiscountEntry::exceedsCeiling() const {
  return DiscountCeiling{ceiling, std::nullopt}.exceededBy(effectivePercent());
}

// Both types come out as money, which effectivePercent needs before it can add the line discounts:
// 10% of 900 is 90, a fixed 90 stays 90.
double DiscountEntry::previewDiscount() const {
  if (value <= 0) return 0;
  return type == kPercentageDiscount ? subtotal * value / 100 : value;
}

std::string DiscountEntry::ceilingMessage() const {
  return discountCeilingMessage(ceiling, effectivePercent(), lineDiscounts > 0);
}

std::string DiscountEntry::previewLabel() const {
  if (type != kPercentageDiscount) return "Fixed discount";
  return CartSummary::trimPercent(value) + "% of " + Formatters::currency(subtotal);
}

// The callback of typeChoice_ calls refresh, which reaches fields declared after it, so it may run
// only once the whole panel is constructed.
DiscountPanel::DiscountPanel(double subtotal, std::optional<std::string> currentType,
                             std::optional<double> currentValue,
                             std::optional<std::string> currentReason, double ceiling,
                             OnApply onApply, std::function<void()> onClear, double lineDiscounts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kDiscountRowGap),
      subtotal_(subtotal),
      ceiling_(ceiling),
      lineDiscounts_(lineDiscounts),
      type_(currentType.value_or(kPercentageDiscount)),
      onApply_(std::move(onApply)),
      onClear_(std::move(onClear)),
      typeChoice_({"discount-type-percentage", "%"}, {"discount-type-fixed", "Fixed"},
                  [this](bool percentage) {
                    type_ = percentage ? kPercentageDiscount : kFixedDiscount;
                    refresh();
                  }) {
  set_name("discount-panel");
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  buildHeading(subtotal);
  pack_start(typeChoice_, Gtk::PACK_SHRINK);
  buildValueFields(currentValue, currentReason);
  // Clear is offered only for a discount in force: a type without a value, or a value of 0, does
  // not count.
  buildButtons(currentType && currentValue && *currentValue > 0);
  show_all_children();
  // Comes last: the widgets it writes to are in place, and what it shows or hides is decided after
  // show_all_children.
  refresh();
}

void DiscountPanel::buildHeading(double subtotal) {
  auto* title = Gtk::make_managed<Gtk::Label>("Transaction Discount");
  title->get_style_context()->add_class("title");
  title->set_xalign(0);
  pack_start(*title, Gtk::PACK_SHRINK);
  auto* subtotalLabel =
      Gtk::make_managed<Gtk::Label>("Subtotal: " + Formatters::currency(subtotal));
  subtotalLabel->set_name("discount-subtotal");
  subtotalLabel->set_xalign(0);
  pack_start(*subtotalLabel, Gtk::PACK_SHRINK);
}

void DiscountPanel::buildValueFields(std::optional<double> currentValue,
                                     const std::optional<std::string>& currentReason) {
  nameWidget(value_, "discount-value", "Discount value");
  value_.set_placeholder_text("0");
  // Its refusal is said by refresh, at every change.
  asNumberField(value_);
  // Filled before the handler is connected, so that the first text does not run refresh on a panel
  // still being built.
  value_.set_text(CartItemRow::editorValue(currentValue));
  value_.signal_changed().connect([this] { refresh(); });
  auto* valueRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  valueRow->pack_start(value_, Gtk::PACK_EXPAND_WIDGET);
  valueSuffix_.set_name("discount-value-suffix");
  valueRow->pack_start(valueSuffix_, Gtk::PACK_SHRINK);
  pack_start(*valueRow, Gtk::PACK_SHRINK);
  nameWidget(reason_, "discount-reason", "Reason");
  reason_.set_placeholder_text("Reason (optional)");
  reason_.set_text(currentReason.value_or(""));
  // The notes under the reason come and go with the value, in room kept for them: the sheet
  // grew upward as the first digit was typed, moving the fields under the finger.
  auto* reasonAndNotes = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  reasonAndNotes->pack_start(reason_, Gtk::PACK_SHRINK);
  reasonAndNotes->pack_start(buildPreview(), Gtk::PACK_SHRINK);
  reasonAndNotes->pack_start(buildCeilingNote(), Gtk::PACK_SHRINK);
  pack_start(*reasonAndNotes, Gtk::PACK_SHRINK);
}

Gtk::Widget& DiscountPanel::buildPreview() {
  previewLabel_.set_name("discount-preview-label");
  previewAmount_.set_name("discount-preview-amount");
  preview_.get_style_context()->add_class("warning-box");
  auto* tag = Gtk::make_managed<Gtk::Image>();
  AppIcons::show(*tag, AppIcons::kPriceTag, 16, AppColors::warning);
  preview_.pack_start(*tag, Gtk::PACK_SHRINK);
  preview_.pack_start(previewLabel_, Gtk::PACK_SHRINK);
  preview_.pack_end(previewAmount_, Gtk::PACK_SHRINK);
  // The area is what gets packed; refresh shows and hides only the box inside it.
  holdSteadyPart(previewArea_, preview_, kDiscountRowGap);
  return previewArea_;
}

Gtk::Widget& DiscountPanel::buildCeilingNote() {
  ceilingMessage_.set_name("discount-ceiling");
  ceilingMessage_.set_line_wrap(true);
  ceilingMessage_.set_xalign(0);
  ceilingBox_.set_name("discount-ceiling-box");
  ceilingBox_.get_style_context()->add_class("error-box");
  auto* block = Gtk::make_managed<Gtk::Image>("action-unavailable-symbolic", Gtk::ICON_SIZE_BUTTON);
  // The message can wrap, and the icon then stays beside its first line.
  block->set_valign(Gtk::ALIGN_START);
  ceilingBox_.pack_start(*block, Gtk::PACK_SHRINK);
  ceilingBox_.pack_start(ceilingMessage_, Gtk::PACK_EXPAND_WIDGET);
  holdSteadyPart(ceilingArea_, ceilingBox_, kDiscountRowGap);
  return ceilingArea_;
}

void DiscountPanel::buildButtons(bool hasExisting) {
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_homogeneous(true);
  nameWidget(clear_, "discount-clear", "Clear Discount");
  clear_.get_style_context()->add_class("outlined");
  clear_.get_style_context()->add_class("destructive");
  clear_.signal_clicked().connect([this] {
    // A copy on the stack, because onClear_ goes away with the panel.
    auto clear = onClear_;
    closeModal(*this, "clear");  // last but one: closing releases the panel
    clear();
  });
  nameWidget(apply_, "discount-apply", "Apply Discount");
  apply_.get_style_context()->add_class("filled");
  apply_.signal_clicked().connect([this] {
    // Type, value, reason and callback are all in locals before closeModal, since no member may be
    // touched after it.
    const DiscountEntry now = entry();
    if (!now.canApply()) return;
    // A reason of blanks only is trimmed to nothing and handed on as no reason.
    std::string reason = trimmedText(reason_.get_text());
    auto apply = onApply_;
    closeModal(*this, "apply");
    apply(now.type, now.value,
          reason.empty() ? std::nullopt : std::optional<std::string>(std::move(reason)));
  });
  if (hasExisting) buttons->pack_start(clear_);
  buttons->pack_start(apply_);
  pack_start(*buttons, Gtk::PACK_SHRINK);
}

// The values follow the order of DiscountEntry's fields; the last three are all doubles, so two
// swapped would still compile.
DiscountEntry DiscountPanel::entry() const {
  // Left empty, no discount yet; what is no number is refused by refresh, and applies nothing.
  return {type_, readTypedField(value_.get_text().raw()).orDefault(0).value_or(0), subtotal_,
          ceiling_, lineDiscounts_};
}

void DiscountPanel::refresh() {
  const DiscountEntry now = entry();
  typeChoice_.select(type_ == kPercentageDiscount);
  valueSuffix_.set_text(type_ == kPercentageDiscount ? "%" : "K");
  previewLabel_.set_text(now.previewLabel());
  previewAmount_.set_text("-" + Formatters::currency(now.previewDiscount()));
  showSteadyPart(preview_, now.value > 0);
  // A refused text goes before the ceiling: "abc" counts as 0 in the entry, so the ceiling message
  // would not explain it. The note can also show on an empty field, when the line discounts alone
  // are above the ceiling.
  const char* refused = discountTextRefusal(value_.get_text().raw());
  ceilingMessage_.set_text(refused != nullptr ? std::string(refused) : now.ceilingMessage());
  showSteadyPart(ceilingBox_, refused != nullptr || now.exceedsCeiling());
  apply_.set_sensitive(now.canApply());
}

}  // namespace morvane
