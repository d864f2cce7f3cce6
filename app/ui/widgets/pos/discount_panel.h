// The sheet "Transaction Discount": a percentage or fixed discount of the whole bill with an
// optional reason, held against the cashier's ceiling, or the removal of the present one.
//
// Names: "discount-subtotal", "discount-type-percentage", "discount-type-fixed",
// "discount-value", "discount-reason", "discount-preview-label", "discount-preview-amount",
// "discount-ceiling", "discount-apply", "discount-clear".
#ifndef MORVANE_APP_UI_WIDGETS_POS_DISCOUNT_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_POS_DISCOUNT_PANEL_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/widgets/pos/choice_pair.h"

namespace morvane {

// The refusal of a discount typed as no number at all, in the panel and in a line's editor.
inline constexpr char kDiscountNotANumber[] = "The discount must be a number, such as 10 or 1,500";
// The refusal of a discount typed below 0 ("-3"), which would add to the bill.
inline constexpr char kDiscountBelowZero[] =
    "A discount cannot be below 0: type what comes off, such as 10 or 1,500";

// The refusal of the discount text typed, in the panel's and the editor's words: not a number, or
// below 0; nothing for a blank field or a number of 0 or more (the ceiling is judged apart).
const char* discountTextRefusal(std::string_view text);

// The entry of the panel without its widgets.
struct DiscountEntry {
  std::string type;  // "percentage" or "fixed"
  double value = 0;  // 0 when the text does not read as a number
  double subtotal = 0;
  double ceiling = 0;
  double lineDiscounts = 0;  // already on the order's lines; the ceiling holds for both together

  // What the line discounts and this discount are together as a share of the order's gross
  // (0 for a fixed one on an empty bill).
  double effectivePercent() const;
  // Strictly above: a discount at the ceiling is allowed.
  bool exceedsCeiling() const;
  // Not capped at the subtotal.
  double previewDiscount() const;
  bool canApply() const { return value > 0 && !exceedsCeiling(); }
  std::string ceilingMessage() const;
  std::string previewLabel() const;
};

class DiscountPanel : public Gtk::Box {
 public:
  using OnApply = std::function<void(std::string type, double value,
                                     std::optional<std::string> reason)>;

  DiscountPanel(double subtotal, std::optional<std::string> currentType,
                std::optional<double> currentValue, std::optional<std::string> currentReason,
                double ceiling, OnApply onApply, std::function<void()> onClear,
                double lineDiscounts = 0);

  DiscountEntry entry() const;

 private:
  void buildHeading(double subtotal);
  void buildValueFields(std::optional<double> currentValue,
                        const std::optional<std::string>& currentReason);
  Gtk::Widget& buildPreview();
  Gtk::Widget& buildCeilingNote();
  void buildButtons(bool hasExisting);
  void refresh();

  double subtotal_;
  double ceiling_;
  double lineDiscounts_;
  std::string type_;
  OnApply onApply_;
  std::function<void()> onClear_;
  ChoicePair typeChoice_;
  Gtk::Entry value_;
  Gtk::Label valueSuffix_;
  Gtk::Entry reason_;
  Gtk::Box previewArea_;
  Gtk::Box preview_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label previewLabel_;
  Gtk::Label previewAmount_;
  Gtk::Box ceilingArea_;
  Gtk::Box ceilingBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label ceilingMessage_;
  Gtk::Button apply_{"Apply Discount"};
  Gtk::Button clear_{"Clear Discount"};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_DISCOUNT_PANEL_H_
