// One line of the order being built on this terminal.
#ifndef MORVANE_APP_MODELS_CART_ITEM_H_
#define MORVANE_APP_MODELS_CART_ITEM_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// One chosen modifier of a line: an object with "id", "name", "price_adjustment" (a number),
// "group_id" and "group_name", in that order. A stored sale line keeps the list as JSON text, and
// lines read back from it may carry other value kinds, so the map is kept as JSON.
using SelectedModifier = nlohmann::ordered_json;

SelectedModifier makeSelectedModifier(std::string id, std::string name, double priceAdjustment,
                                      std::string groupId, std::string groupName);
// The stored JSON text of a line's modifiers: its objects, or none at all when the text is not a
// JSON list.
std::vector<SelectedModifier> selectedModifiersFromText(const std::string& text);
// The stored form of a line's modifiers: a JSON list of its objects.
std::string selectedModifiersText(const std::vector<SelectedModifier>& modifiers);

// What a cart line needs of a catalog product: the product as it was read when the line was made.
struct CartProduct {
  std::string id;
  std::string name;
  double price = 0;

  bool operator==(const CartProduct&) const = default;
};

// Line discount types: "percentage", or anything else for a fixed amount per unit.
inline constexpr char kPercentageDiscount[] = "percentage";
inline constexpr char kFixedDiscount[] = "fixed";

// What a line discount of `type` and `value` takes off a line of `gross` in `quantity` pieces: a
// percentage of the line, or a fixed amount per piece; never below 0 nor above the line. The one
// rule by which a till works out a line discount's amount, and by which a received line's amount
// is checked against its type and value.
double lineDiscountAmount(const std::optional<std::string>& type, std::optional<double> value,
                          double gross, int quantity);

struct CartItemOptions {
  int quantity = 1;
  std::vector<SelectedModifier> selectedModifiers;
  std::optional<std::string> notes;
  std::optional<std::string> discountType;
  std::optional<double> discountValue;
  std::optional<std::string> rowId;  // a fresh random UUID when not given
};

// A value: the cart replaces a line by a changed copy that keeps its rowId.
class CartItem {
 public:
  explicit CartItem(CartProduct product, CartItemOptions options = {});

  const std::string& rowId() const { return rowId_; }
  const CartProduct& product() const { return product_; }
  int quantity() const { return quantity_; }
  const std::vector<SelectedModifier>& selectedModifiers() const { return selectedModifiers_; }
  const std::optional<std::string>& notes() const { return notes_; }
  const std::optional<std::string>& discountType() const { return discountType_; }
  const std::optional<double>& discountValue() const { return discountValue_; }

  // Sum of the modifiers' "price_adjustment", each read as a number from its text form; a missing
  // or unreadable one counts 0. Not rounded.
  double modifierTotal() const;
  // The product's price with the modifier total: the price of one unit.
  double unitPrice() const;
  // unitPrice × quantity, before any discount: the amount that is taxed.
  double gross() const;
  // The line discount, between 0 and the gross; a fixed value counts per unit. Not rounded.
  double itemDiscount() const;
  // gross − itemDiscount.
  double lineTotal() const;

  // Each given value replaces the present one; absent ones keep it (so a discount can be set here
  // but never removed).
  CartItem copyWith(std::optional<std::string> notes, std::optional<std::string> discountType,
                    std::optional<double> discountValue) const;
  CartItem withoutDiscount() const;
  // The notes become exactly `notes` (none removes them); everything else stays.
  CartItem withNotes(std::optional<std::string> notes) const;
  CartItem withQuantity(int quantity) const;

 private:
  std::string rowId_;
  CartProduct product_;
  int quantity_;
  std::vector<SelectedModifier> selectedModifiers_;
  std::optional<std::string> notes_;
  std::optional<std::string> discountType_;
  std::optional<double> discountValue_;
};

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_CART_ITEM_H_
