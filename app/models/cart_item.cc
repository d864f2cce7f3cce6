/*
 * Prices one cart line and converts its modifiers to and from their stored JSON text. The amounts
 * build on each other: the modifier total goes into the unit price, that times the quantity is the
 * gross, and the line discount is taken from the gross. None of them is stored, so a changed copy
 * prices itself from its new fields. The copying methods start from the whole line and therefore
 * keep its rowId.
 */
#include "app/models/cart_item.h"

#include <utility>

#include "app/utils/bounded_json.h"
#include "app/utils/number_text.h"
#include "app/utils/uuid.h"

namespace morvane {

std::vector<SelectedModifier> selectedModifiersFromText(const std::string& text) {
  const auto parsed = parseBoundedOrderedJson(text);
  std::vector<SelectedModifier> modifiers;
  if (!parsed.is_array()) return modifiers;
  for (const auto& element : parsed) {
    if (element.is_object()) modifiers.push_back(element);
  }
  return modifiers;
}

std::string selectedModifiersText(const std::vector<SelectedModifier>& modifiers) {
  // The array as the JSON writer prints it, element after element, without first copying every
  // modifier into an array of its own: each stored line writes it.
  std::string text = "[";
  for (const auto& modifier : modifiers) {
    // A size above 1 means an element already follows the opening bracket, so there is no leading
    // comma and an empty list comes out as "[]".
    if (text.size() > 1) text += ',';
    text += modifier.dump();
  }
  text += ']';
  return text;
}

SelectedModifier makeSelectedModifier(std::string id, std::string name, double priceAdjustment,
                                      std::string groupId, std::string groupName) {
  SelectedModifier modifier = SelectedModifier::object();
  modifier["id"] = std::move(id);
  modifier["name"] = std::move(name);
  modifier["price_adjustment"] = priceAdjustment;
  modifier["group_id"] = std::move(groupId);
  modifier["group_name"] = std::move(groupName);
  return modifier;
}

// Each option is moved into its own member, so no initializer reads a value that another has moved
// away.
CartItem::CartItem(CartProduct product, CartItemOptions options)
    : rowId_(options.rowId ? std::move(*options.rowId) : newUuidV4()),
      product_(std::move(product)),
      quantity_(options.quantity),
      selectedModifiers_(std::move(options.selectedModifiers)),
      notes_(std::move(options.notes)),
      discountType_(std::move(options.discountType)),
      discountValue_(options.discountValue) {}

double CartItem::modifierTotal() const {
  double total = 0;
  for (const auto& modifier : selectedModifiers_) {
    if (!modifier.is_object()) continue;
    const auto it = modifier.find("price_adjustment");
    if (it == modifier.end()) continue;
    // An adjustment that does not read as a number adds 0, so one bad modifier does not spoil the
    // price of the line.
    total += jsonNumberValue(*it).value_or(0);
  }
  return total;
}

double CartItem::unitPrice() const { return product_.price + modifierTotal(); }

double CartItem::gross() const { return unitPrice() * quantity_; }

double lineDiscountAmount(const std::optional<std::string>& type, std::optional<double> value,
                          double gross, int quantity) {
  if (!type || !value || *value == 0) return 0;
  // With a gross of 50, 10 percent takes 5; a fixed 2 on 3 pieces takes 6.
  const double raw = *type == kPercentageDiscount ? gross * (*value / 100) : *value * quantity;
  if (raw < 0) return 0;
  // A fixed 5 on 2 pieces with a gross of 6 would take 10 and is cut to 6, which makes the line
  // free but not negative.
  if (raw > gross) return gross;
  return raw;
}

double CartItem::itemDiscount() const {
  return lineDiscountAmount(discountType_, discountValue_, gross(), quantity_);
}

double CartItem::lineTotal() const { return gross() - itemDiscount(); }

CartItem CartItem::copyWith(std::optional<std::string> notes,
                            std::optional<std::string> discountType,
                            std::optional<double> discountValue) const {
  CartItem copy = *this;
  if (notes) copy.notes_ = std::move(notes);
  if (discountType) copy.discountType_ = std::move(discountType);
  if (discountValue) copy.discountValue_ = discountValue;
  return copy;
}

CartItem CartItem::withoutDiscount() const {
  CartItem copy = *this;
  copy.discountType_.reset();
  copy.discountValue_.reset();
  return copy;
}

CartItem CartItem::withNotes(std::optional<std::string> notes) const {
  CartItem copy = *this;
  // Assigned even when empty, unlike in copyWith, so this is the way to remove notes.
  copy.notes_ = std::move(notes);
  return copy;
}

CartItem CartItem::withQuantity(int quantity) const {
  CartItem copy = *this;
  // The quantity is taken as given, with no range check; a fixed discount follows it, since
  // itemDiscount multiplies by the new quantity.
  copy.quantity_ = quantity;
  return copy;
}

}  // namespace morvane
