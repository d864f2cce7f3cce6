/*
 * Turns the text typed on the product page into checked values and back again. An existing product
 * fills the draft as text; on save that text is trimmed and parsed again, and either a full new
 * product or only the differing fields come out. The parsers for sending do not report bad input
 * but fall back to a default, so saveRefusal has to pass before newProduct or changedFields is
 * used. The barcode step is judged apart, by comparing the typed barcode with the one the last
 * lookup answered for.
 */
#include "app/providers/catalog/product_draft.h"

#include <cmath>
#include <utility>

#include "app/utils/bounded_json.h"
#include "app/utils/formatters.h"
#include "app/utils/input_bounds.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Text of blanks alone counts as absent, so a field holding only spaces is stored as no value
// rather than as an empty string.
std::optional<std::string> trimmedNonEmpty(const std::string& text) {
  return nonEmpty(trimmedText(text));
}

// The price may arrive as a JSON number or as text such as "12.5". Null, other types and text that
// gives no finite number show a dash instead of failing the whole duplicate line.
std::string wireCurrency(const nlohmann::json& price) {
  if (price.is_number()) return Formatters::currency(price.get<double>());
  if (price.is_string()) {
    if (auto value = parseNumberText(price.get<std::string>()); value && std::isfinite(*value)) {
      return Formatters::currency(*value);
    }
  }
  return "—";
}

// An empty name is treated like a missing one, so that duplicateLine does not end in a separator
// with nothing after it.
std::optional<std::string> wireCategoryName(const nlohmann::json& product) {
  const auto category = product.find("category");
  if (category == product.end() || !category->is_object()) return std::nullopt;
  const auto name = category->find("name");
  if (name == category->end() || !name->is_string() || name->get<std::string>().empty()) {
    return std::nullopt;
  }
  return name->get<std::string>();
}

// Writes an explicit null for a cleared field. In changedFields a missing key means unchanged, so
// clearing has to be sent as a value of its own.
nlohmann::ordered_json optionalJson(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// Without an original the defaults of the members stand, such as position "0". The amounts become
// text here and are parsed again by changedFields, which compares them exactly with the stored
// numbers; the text form must therefore read back to the same value, or an untouched price would
// be sent as a change.
ProductDraft::ProductDraft(std::optional<Product> original) : original_(std::move(original)) {
  if (!original_) return;
  const Product& p = *original_;
  text.barcode = p.barcode.value_or("");
  text.name = p.name;
  text.alternateName = p.alternateName.value_or("");
  text.price = numberText(p.price);
  text.cost = p.costPrice ? numberText(*p.costPrice) : "";
  text.sku = p.sku.value_or("");
  text.position = std::to_string(p.position);
  categoryId = p.categoryId;
  taxClass = p.taxClass.value_or("standard");
  tracked = readTracked(p.customData);
}

// Applies no bounds: those are checked by saveRefusal, which must run before these values are
// sent.
std::optional<double> ProductDraft::parseMoney(std::string_view text) {
  const TypedField field = readTypedField(text);
  if (field.state != TypedField::State::number) return std::nullopt;
  return field.value;
}

std::string ProductDraft::numberText(double value) { return Formatters::trim(value); }

// Text that cannot be parsed is no object and so reads as not tracked. The type is checked before
// the value, so 1 or "true" does not count and does not throw.
bool ProductDraft::readTracked(const std::string& customData) {
  const auto custom = parseBoundedJson(customData);
  if (!custom.is_object()) return false;
  const auto found = custom.find("is_trackable");
  return found != custom.end() && found->is_boolean() && found->get<bool>();
}

// A local duplicate carries only a category id, which is looked up in `categories`; a server
// duplicate brings its category inside its JSON. A server product {"name":"Tea"} gives "Tea · —",
// and a result without a duplicate gives an empty line.
std::string ProductDraft::duplicateLine(const DuplicateResult& duplicate,
                                        const std::vector<Category>& categories) {
  std::string name;
  std::string price;
  std::optional<std::string> category;
  if (const auto* local = std::get_if<LocalDuplicate>(&duplicate)) {
    name = local->product.name;
    price = Formatters::currency(local->product.price);
    for (const Category& c : categories) {
      if (local->product.categoryId == c.id) category = c.name;
    }
  } else if (const auto* server = std::get_if<ServerDuplicate>(&duplicate)) {
    const nlohmann::json& p = server->product;
    // end() stands for "not found" also when the product is no object, so one comparison below
    // covers both cases.
    const auto n = p.is_object() ? p.find("name") : p.end();
    name = (n == p.end() || n->is_null()) ? "—" : jsonValueText(*n);
    const auto pr = p.is_object() ? p.find("price") : p.end();
    price = pr == p.end() ? "—" : wireCurrency(*pr);
    if (p.is_object()) category = wireCategoryName(p);
  } else {
    return {};
  }
  std::string line = name + " · " + price;
  if (category) line += " · " + *category;
  return line;
}

namespace {

// Whether a typed amount is empty or within the bounds.
bool blankOrBounded(const std::string& typed) {
  const std::string amount = trimmedText(typed);
  return amount.empty() || boundedAmountOf(amount).has_value();
}

}  // namespace

// A price that is not one would put the product on sale free, below nothing or at a scanned
// barcode's figure at once; the server's later refusal would not undo the local row. An empty
// price stays allowed.
std::string ProductDraft::priceError() const {
  return blankOrBounded(text.price) ? std::string() : std::string(kPriceRefused);
}

// The order of the checks decides which message staff see when several fields are wrong, as only
// the first refusal is returned.
std::optional<std::string> ProductDraft::saveRefusal() const {
  if (trimmedText(text.name).empty()) return kNameRequired;
  if (std::string refused = priceError(); !refused.empty()) return refused;
  // A cost that is no amount was once left out without a word; it is refused like the price.
  if (!blankOrBounded(text.cost)) return kCostRefused;
  // A position that is no whole number was once kept at the old one without a word.
  if (!readTypedField(text.position).wholeOrDefault(0)) return kPositionRefused;
  if (supplierId) {
    // Checked before the amount, because supplierCost() gives -1 for text that is no amount and
    // could not tell a blank field from a wrong one.
    if (trimmedText(text.supplierCost).empty()) return kSupplierCostRequired;
    if (supplierCost() < 0) return kSupplierCostRefused;
  }
  return std::nullopt;
}

// The barcode passed in must be trimmed, since continueFromIdentify compares it with the trimmed
// field. The acknowledgement is reset so that going past one duplicate does not also wave through
// the next.
void BarcodeLookup::take(std::string barcode, DuplicateResult result) {
  duplicate = std::move(result);
  lastLookedUpBarcode = std::move(barcode);
  duplicateAcknowledged = false;
}

void BarcodeLookup::clear() {
  duplicate.reset();
  lastLookedUpBarcode.reset();
  duplicateAcknowledged = false;
}

// An empty barcode needs no lookup and goes straight on. If "123" was looked up and the field now
// reads "1234", the answer is lookUp, whatever the old result said; the same holds before any
// lookup, when no barcode is remembered.
ProductDraft::Continue ProductDraft::continueFromIdentify(const BarcodeLookup& lookup,
                                                          bool lookupRunning) const {
  const std::string barcode = trimmedText(text.barcode);
  if (barcode.empty()) return Continue::proceed;
  // Judged once a lookup of this very text has answered, never on an older result.
  if (lookupRunning || barcode != lookup.lastLookedUpBarcode || !lookup.duplicate) {
    return Continue::lookUp;
  }
  const bool duplicate = !std::holds_alternative<NoDuplicate>(*lookup.duplicate);
  return duplicate && !lookup.duplicateAcknowledged ? Continue::blocked : Continue::proceed;
}

// Staff type whole numbers here; "12.0" is twelve, anything with a fraction or past the range of
// a stored integer is no position.
std::int64_t ProductDraft::position(std::int64_t otherwise) const {
  // Both fallbacks give the same value, so the caller decides what unusable text means: 0 for a
  // new product, the stored position for an edit.
  return readTypedField(text.position).wholeOrDefault(otherwise).value_or(otherwise);
}

double ProductDraft::supplierCost() const {
  // -1 can serve as the mark for "no amount" because accepted amounts are 0 or more.
  return boundedAmountOf(text.supplierCost).value_or(-1);
}

// A blank price becomes 0, and so would an unreadable one, which is why saveRefusal has to come
// first. The chosen supplier is not part of the result; supplierId and supplierCost() carry it.
CatalogMgmtNotifier::NewProduct ProductDraft::newProduct(std::string businessId,
                                                         std::optional<std::string> photo) const {
  CatalogMgmtNotifier::NewProduct p;
  p.name = trimmedText(text.name);
  p.alternateName = trimmedNonEmpty(text.alternateName);
  p.barcode = trimmedNonEmpty(text.barcode);
  p.businessId = std::move(businessId);
  p.categoryId = categoryId;
  p.costPrice = parseMoney(text.cost);
  p.price = parseMoney(text.price).value_or(0);
  p.localImagePath = std::move(photo);
  p.position = position(0);
  p.sku = trimmedNonEmpty(text.sku);
  p.taxClass = taxClass;
  p.trackable = tracked;
  return p;
}

// A draft without an original gives an empty object, and so does an edit in which no value
// differs.
nlohmann::ordered_json ProductDraft::changedFields() const {
  nlohmann::ordered_json changes = nlohmann::ordered_json::object();
  if (!original_) return changes;
  const Product& p = *original_;
  const std::string name = trimmedText(text.name);
  if (name != p.name) changes["name"] = name;
  const auto alternate = trimmedNonEmpty(text.alternateName);
  if (alternate != p.alternateName) changes["alternate_name"] = optionalJson(alternate);
  if (categoryId != p.categoryId) changes["category_id"] = optionalJson(categoryId);
  // A blank price keeps the stored one, but a blank cost removes it. With price 12.5 and cost 8
  // stored, clearing both fields sends only "cost_price": null.
  const double price = parseMoney(text.price).value_or(p.price);
  if (price != p.price) changes["price"] = price;
  const std::optional<double> cost = parseMoney(text.cost);
  if (cost != p.costPrice) {
    changes["cost_price"] = cost ? nlohmann::ordered_json(*cost) : nlohmann::ordered_json(nullptr);
  }
  if (std::optional<std::string>(taxClass) != p.taxClass) changes["tax_class"] = taxClass;
  const auto barcode = trimmedNonEmpty(text.barcode);
  if (barcode != p.barcode) changes["barcode"] = optionalJson(barcode);
  const auto sku = trimmedNonEmpty(text.sku);
  if (sku != p.sku) changes["sku"] = optionalJson(sku);
  const std::int64_t position = this->position(p.position);
  if (position != p.position) changes["position"] = position;
  if (tracked != readTracked(p.customData)) changes["is_trackable"] = tracked;
  return changes;
}

}  // namespace morvane
