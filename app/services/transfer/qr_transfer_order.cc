#include "app/services/transfer/qr_transfer_order.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/product_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/bill_totals.h"
#include "app/models/cart_item.h"
#include "app/models/payment_state.h"
#include "app/utils/bounded_json.h"
#include "app/utils/formatters.h"
#include "app/utils/input_bounds.h"
#include "app/utils/json_fields.h"
#include "app/utils/number_text.h"
#include "app/utils/sha256.h"
#include "app/utils/uuid.h"
#include "database/tables/assets.h"
#include "database/tables/modifier_groups.h"
#include "database/tables/modifiers.h"
#include "database/tables/products.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

std::optional<std::string> optionalText(const Json& object, const char* key,
                                        const std::string& where) {
  const Json& value = transferField(object, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw std::runtime_error(fmt::format("{}: \"{}\" must be text", where, key));
  return value.get<std::string>();
}

double requiredNumber(const Json& object, const char* key, const std::string& where) {
  const Json& value = transferField(object, key);
  if (!value.is_number()) {
    throw std::runtime_error(fmt::format("{}: \"{}\" must be a number", where, key));
  }
  return value.get<double>();
}

double numberOrZero(const Json& object, const char* key, const std::string& where) {
  if (transferField(object, key).is_null()) return 0;
  return requiredNumber(object, key, where);
}

// The stored form of a line's modifiers: a list as its text, a text only when it holds a list
// (the sale push reads it as one), "[]" when there are none.
std::string modifiersText(const Json& value, const std::string& where) {
  if (value.is_null()) return "[]";
  if (value.is_array()) return transferJsonText(value);
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (parseBoundedOrderedJson(text).is_array()) return text;
  }
  throw std::runtime_error(where + ": \"modifiers\" must be a list");
}

const Json& listOf(const Json& object, const char* key) {
  static const Json kEmpty = Json::array();
  const Json& value = transferField(object, key);
  if (value.is_null()) return kEmpty;
  if (!value.is_array()) throw std::runtime_error(fmt::format("\"{}\" must be a list", key));
  return value;
}

// A price, total or payment: finite, not negative, under the ceiling.
double amountOf(const Json& object, const char* key, const std::string& where, const char* what,
                bool required) {
  const double value = required ? requiredNumber(object, key, where)
                                : numberOrZero(object, key, where);
  if (!isBoundedAmount(value)) {
    throw TransferRefusal(fmt::format("{}: the {} {} is not an amount a till makes.", where, what,
                                      boundsNumberText(value)));
  }
  return value;
}

// What BillLine reads of a stored line.
struct StoredLine {
  double unitPrice = 0;
  std::int64_t quantity = 0;
  double discount = 0;
};

// A line's own discount as a code carries it: its type and value as staff gave them, and the
// amount it takes off the line, which the line's total and the order's totals are worked out from.
struct CodedLineDiscount {
  std::optional<std::string> type;
  std::optional<double> value;
  double amount = 0;
};

// Checked as a till makes it: a percentage or a fixed amount, never more than the line, whose
// kind and value give the amount it takes off. The amount is what the order's totals and the
// payment page take, and the kind and value are what the cart prices the line by when the order
// is recalled: a code whose two say different things would show staff one total and charge
// another, so it is refused rather than one of them believed.
CodedLineDiscount lineDiscountOf(const Json& item, const std::string& at, double gross,
                                 std::int64_t count) {
  CodedLineDiscount discount;
  discount.amount = amountOf(item, "discount", at, "line discount", false);
  if (discount.amount > gross + 0.005) {
    throw TransferRefusal(fmt::format("{}: the line discount {} is more than the line's {}.", at,
                                      boundsNumberText(discount.amount), boundsNumberText(gross)));
  }
  discount.type = optionalText(item, "discount_type", at);
  if (discount.type && *discount.type != kPercentageDiscount && *discount.type != kFixedDiscount) {
    throw TransferRefusal(at + ": the line discount \"" + *discount.type +
                          "\" is not one a till makes.");
  }
  if (!transferField(item, "discount_value").is_null()) {
    discount.value = amountOf(item, "discount_value", at, "line discount", false);
    if (discount.type == kPercentageDiscount && *discount.value > 100) {
      throw TransferRefusal(fmt::format("{}: the line discount of {}% is more than the line.", at,
                                        boundsNumberText(*discount.value)));
    }
  }
  if (discount.type.has_value() != discount.value.has_value() ||
      (!discount.type && discount.amount > 0.005)) {
    throw TransferRefusal(at +
                          ": the line discount comes without its kind or its value, so what it "
                          "takes off cannot be checked. The code is not taken.");
  }
  const double given =
      lineDiscountAmount(discount.type, discount.value, gross, static_cast<int>(count));
  if (std::abs(given - discount.amount) > 0.005) {
    const std::string kind =
        *discount.type == kPercentageDiscount
            ? fmt::format("a line discount of {}%", boundsNumberText(*discount.value))
            : fmt::format("a line discount of {} a piece", boundsNumberText(*discount.value));
    throw TransferRefusal(fmt::format(
        "{}: the code gives {}, which takes off {}, but names {} off the line. The code is not "
        "taken: show the order's code again on the sending terminal.",
        at, kind, boundsNumberText(given), boundsNumberText(discount.amount)));
  }
  return discount;
}

// The ids of a line's modifiers, in order, from the text or list a code or a row holds.
std::vector<std::string> modifierIdsOf(const Json& modifiers) {
  const Json listed = modifiers.is_string()
                          ? parseBoundedOrderedJson(modifiers.get_ref<const std::string&>())
                          : modifiers;
  std::vector<std::string> ids;
  for (const Json& chosen : listed.is_array() ? listed : Json::array()) {
    if (const auto id = jsonText(chosen, "id")) ids.push_back(*id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A number as the digest writes it: amounts that differ below a cent are the same amount.
std::string digestAmount(const Json& value) {
  return value.is_number() ? fmt::format("{:.2f}", value.get<double>()) : transferJsonText(value);
}

// The bill discount, voucher and stamp card reward a code carries, checked as a till makes them.
void readBillOf(const Json& txn, ImportRows& rows) {
  const std::string where = "The order";
  TransactionsCompanion& order = rows.transaction;
  if (const auto type = optionalText(txn, kBillDiscountTypeKey, where)) {
    if (*type != "percentage" && *type != "fixed") {
      throw TransferRefusal("The order's bill discount \"" + *type + "\" is not one a till makes.");
    }
    const double value = amountOf(txn, kBillDiscountValueKey, where, "bill discount", true);
    if (*type == "percentage" && value > 100) {
      throw TransferRefusal(
          fmt::format("The order's bill discount of {}% is more than the whole bill.",
                      boundsNumberText(value)));
    }
    order.discountType = *type;
    order.discountValue = value;
    order.discountReason = optionalText(txn, kBillDiscountReasonKey, where);
    rows.discounted = value > 0;
  }
  const double voucher = amountOf(txn, kVoucherDiscountKey, where, "voucher discount", false);
  if (const auto code = optionalText(txn, kVoucherCodeKey, where); code || voucher > 0) {
    order.voucherCode = code;
    order.voucherDiscount = voucher;
    rows.discounted = rows.discounted || voucher > 0;
  }
  if (const auto card = optionalText(txn, kStampCardIdKey, where)) {
    const double reward = amountOf(txn, kStampDiscountKey, where, "stamp card reward", false);
    order.stampCardId = card;
    order.stampDiscount = reward;
    rows.discounted = rows.discounted || reward > 0;
  }
}

// The keys every receiver reads of a line, in the order every code writes them.
constexpr std::string_view kCodeLineKeys[] = {
    "product_id", "product_name", "quantity",     "unit_price", "line_total", "tax",
    "govt_tax",   "service_tax",  "tax_included", "modifiers",  "notes"};
// A line's own id and its order's: the receiver gives its own.
constexpr std::string_view kLocalLineColumns[] = {"id", "transaction_id"};

bool isCodeLineKey(std::string_view key) {
  return std::find(std::begin(kCodeLineKeys), std::end(kCodeLineKeys), key) !=
         std::end(kCodeLineKeys);
}

// A stored value as the code writes it, by its column's kind.
Json columnJson(const ColumnSpec& column, const SqlValue* value) {
  if (!value || value->isNull()) return Json();
  const bool whole = value->kind() == SqlValue::Kind::integer;
  switch (column.type) {
    case SqlColumnType::boolean:
      return Json(whole && value->integer() != 0);
    case SqlColumnType::integer:
    case SqlColumnType::dateTime:
      return whole ? Json(value->integer()) : Json(value->real());
    case SqlColumnType::real:
      return Json(whole ? static_cast<double>(value->integer()) : value->real());
    case SqlColumnType::text:
      return Json(value->text());
  }
  return Json();
}

// Whether `value` is what the column holds when nothing was given for it.
bool atTableDefault(const ColumnSpec& column, const Json& value) {
  if (value.is_null()) return true;
  std::string literal(column.defaultLiteral);
  if (literal.empty()) return false;
  if (column.type == SqlColumnType::text) {
    if (literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'') {
      literal = literal.substr(1, literal.size() - 2);
      for (std::size_t at = literal.find("''"); at != std::string::npos;
           at = literal.find("''", at + 1)) {
        literal.erase(at, 1);
      }
    }
    return value.is_string() && value.get_ref<const std::string&>() == literal;
  }
  const double number = std::strtod(literal.c_str(), nullptr);
  if (value.is_boolean()) return value.get<bool>() == (number != 0);
  return value.is_number() && value.get<double>() == number;
}

// The line as a code carries it, made from its stored row: the keys every receiver reads, then
// every other column of the line that holds more than its table default, under its column's name,
// so that a column added to the lines travels without being listed here. A receiver that does not
// know a key still reads the rest and checks the same text.
Json lineObject(const TransactionItem& item) {
  const TableSpec& table = TransactionItems::declaration();
  const ColumnMap columns = item.toColumns();
  auto valueOf = [&columns](std::string_view name) -> const SqlValue* {
    for (const auto& [column, value] : columns) {
      if (column == name) return &value;
    }
    return nullptr;
  };
  auto specOf = [&table](std::string_view name) -> const ColumnSpec& {
    for (const ColumnSpec& column : table.columns) {
      if (column.sqlName == name) return column;
    }
    throw std::logic_error("transaction_items has no column " + std::string(name));
  };
  Json line = Json::object();
  for (const std::string_view key : kCodeLineKeys) {
    line[std::string(key)] = columnJson(specOf(key), valueOf(key));
  }
  for (const ColumnSpec& column : table.columns) {
    const bool local = std::find(std::begin(kLocalLineColumns), std::end(kLocalLineColumns),
                                 column.sqlName) != std::end(kLocalLineColumns);
    if (local || isCodeLineKey(column.sqlName)) continue;
    Json value = columnJson(column, valueOf(column.sqlName));
    if (!atTableDefault(column, value)) line[std::string(column.sqlName)] = std::move(value);
  }
  return line;
}

// Whether a line's value says nothing beyond what an absent key says.
bool saysNothing(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number()) return std::abs(value.get<double>()) < 0.005;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    return text.empty() || text == "{}" || text == "[]";
  }
  return false;
}

}  // namespace

std::string requiredTransferText(const Json& object, const char* key, const std::string& where) {
  const Json& value = transferField(object, key);
  if (!value.is_string()) throw std::runtime_error(fmt::format("{}: \"{}\" must be text", where, key));
  return value.get<std::string>();
}

ImportRows importRows(const Json& txn, const std::string& id, const TransferReceiver& receiver,
                      DateTime now) {
  const std::string where = "The order";
  if (id.empty()) throw TransferRefusal("The order has no id.");
  std::optional<DateTime> createdAt;
  if (const auto text = optionalText(txn, "created_at", where)) {
    createdAt = DateTime::parseIso8601(*text);
    if (!createdAt) throw std::runtime_error("The order: \"created_at\" is not a time: " + *text);
  }
  // Only an unpaid order moves. It is held here unless it can go on its table (placeOnTable):
  // only held orders, tabs and tables are listed, so an order must be one of them to be found.
  const std::optional<std::string> status = optionalText(txn, "status", where);
  if (status && *status != "open" && *status != "held") {
    throw TransferRefusal("The order is " + *status +
                          " on the sending terminal; only an open or held order can move.");
  }
  requiredTransferText(txn, "user_id", where);  // the sender's, not kept: the order becomes the receiver's
  // The totals are worked out again from the lines; the code's must still be plain amounts.
  for (const auto* key : {"subtotal", "tax_total", "grand_total"}) {
    amountOf(txn, key, where, key, true);
  }
  for (const auto* key : {"govt_tax_total", "service_tax_total", "discount_total"}) {
    amountOf(txn, key, where, key, false);
  }
  ImportRows rows{
      TransactionsCompanion::insert(
          id, requiredTransferText(txn, "business_id", where), receiver.userId,
          requiredTransferText(txn, "device_id", where), createdAt.value_or(now), 0,
          sha256Hex(id).substr(0, 16),
          {.tableId = optionalText(txn, "table_id", where),
           .customerId = optionalText(txn, "customer_id", where),
           .txnType = optionalText(txn, "txn_type", where).value_or("sale"),
           .status = std::string("held"),
           .tabName = optionalText(txn, "tab_name", where),
           .syncStatus = "local",
           .prevHash = std::string(kImportedOrderPrevHash)}),
      {},
      {},
      {},
      {}};
  int line = 0;
  for (const Json& item : listOf(txn, "items")) {
    std::string at = fmt::format("Line {}", ++line);
    if (!item.is_object()) throw std::runtime_error(at + " is not an object");
    const Json& quantity = transferField(item, "quantity");
    if (!quantity.is_number_integer()) {
      throw std::runtime_error(at + ": \"quantity\" must be a whole number");
    }
    const Json& included = transferField(item, "tax_included");
    if (!included.is_null() && !included.is_boolean()) {
      throw std::runtime_error(at + ": \"tax_included\" must be true or false");
    }
    std::string productId = requiredTransferText(item, "product_id", at);
    std::string name = requiredTransferText(item, "product_name", at);
    at += " (" + name + ")";
    const bool countable = quantity.is_number_unsigned() ||
                           quantity.get<std::int64_t>() >= 1;
    const std::int64_t count = countable && quantity.get<std::uint64_t>() <= kMaxPieces
                                   ? quantity.get<std::int64_t>()
                                   : 0;
    if (count < 1) {
      throw TransferRefusal(fmt::format("{}: the quantity {} is not a whole number from 1 to {}.",
                                        at, transferJsonText(quantity),
                                        boundsNumberText(kMaxPieces)));
    }
    const double price = amountOf(item, "unit_price", at, "price", true);
    const double sentTotal = amountOf(item, "line_total", at, "line total", true);
    const double gross = BillLine::fromTransactionItem(StoredLine{price, count, 0.0}).gross;
    // A line discount can only take the line down to nothing, never above its price.
    if (sentTotal > gross + 0.005) {
      throw TransferRefusal(fmt::format("{}: the line total {} is more than {} × {}.", at,
                                        boundsNumberText(sentTotal), boundsNumberText(count),
                                        boundsNumberText(price)));
    }
    CodedLineDiscount discount = lineDiscountOf(item, at, gross, count);
    if (discount.amount > 0) {
      rows.lineDiscounts.push_back({name, discount.type, discount.value, discount.amount});
      rows.discounted = true;
    }
    std::optional<std::string> customData = optionalText(item, "custom_data", at);
    if (customData && !parseBoundedOrderedJson(*customData).is_object()) {
      throw std::runtime_error(at + ": \"custom_data\" must be an object");
    }
    for (const auto* key : {"tax", "govt_tax", "service_tax"}) amountOf(item, key, at, key, false);
    rows.productIds.push_back(productId);
    rows.lineNames.push_back(at);
    // The line costs its price (modifiers included) times its quantity less its own discount, as
    // the order's totals are worked out here: the sent total is not kept, or the receipt and the
    // push would show lines that do not add up to what is charged. Taxes are taken again with
    // this terminal's tax settings when the totals are worked out.
    rows.items.push_back(TransactionItemsCompanion::insert(
        newUuidV4(), id, std::move(productId), std::move(name), count, price,
        gross - discount.amount,
        {.taxIncluded = included.is_boolean() && included.get<bool>(),
         .discount = discount.amount,
         .discountType = std::move(discount.type),
         .discountValue = discount.value,
         .modifiers = modifiersText(transferField(item, "modifiers"), at),
         .notes = optionalText(item, "notes", at),
         .customData = customData.value_or("{}")}));
  }
  int payment = 0;
  for (const Json& paid : listOf(txn, "payments")) {
    std::string at = fmt::format("Payment {}", ++payment);
    if (!paid.is_object()) throw std::runtime_error(at + " is not an object");
    TransferPayment entry;
    const std::string sent = requiredTransferText(paid, "payment_method", at);
    at += " (" + sent + ")";
    // Kept under the id this terminal knows it by: the room charge's lock and the give-back
    // guard know a charge by that id, so "Charge_To_Room" must not pass for money.
    const std::optional<std::string> known = knownPaymentMethod(sent);
    if (!known) {
      throw TransferRefusal(at + ": this terminal does not know the payment method \"" + sent +
                            "\".");
    }
    entry.method = *known;
    entry.amount = amountOf(paid, "amount", at, "amount", true);
    entry.change = amountOf(paid, "change_amount", at, "change", false);
    entry.tip = amountOf(paid, "tip_amount", at, "tip", false);
    if (entry.change > entry.amount) {
      throw TransferRefusal(fmt::format("{}: the change {} is more than the {} tendered.", at,
                                        boundsNumberText(entry.change), boundsNumberText(entry.amount)));
    }
    if (entry.method == "charge_to_room") {
      entry.roomChargeId = optionalText(paid, kRoomChargeIdKey, at);
      if (entry.roomChargeId && (entry.roomChargeId->empty() || entry.roomChargeId->size() > 64)) {
        throw TransferRefusal(at + ": its room charge's id is not one a till makes.");
      }
    }
    rows.payments.push_back(std::move(entry));
  }
  readBillOf(txn, rows);
  const Json& revision = transferField(txn, kTransferRevisionKey);
  if (!revision.is_null()) {
    const std::optional<std::int64_t> number = jsonIntegerValue(revision);
    if (!number || *number < 1 || *number > 1000000000) {
      throw TransferRefusal("The order's revision " + transferJsonText(revision) +
                            " is not one a till makes.");
    }
    rows.revision = *number;
  }
  return rows;
}

// Checks one line against this terminal's catalog and gives it this terminal's modifiers: each
// listed modifier must be one of this terminal's active ones, listed once, of the product's own
// groups and within a group's limit; the line then costs at least the product's price with those
// modifiers' prices here, which is never below zero. False for a product this terminal does not
// know (its price is the sender's, which a manager must accept). Throws TransferRefusal.
bool checkLine(Connection& c, AppDatabase& db, TransactionItemsCompanion& item,
               const std::string& at) {
  const std::optional<Product> product =
      c.selectFirstRow(db.products(), "\"id\" = ?", {item.productId.value().value_or("")});
  std::vector<ModifierGroup> groups;
  if (product) groups = db.productDao().getModifierGroupsForProduct(c, product->id);
  const Json listed = parseBoundedOrderedJson(item.modifiers.value().value_or("[]"));
  std::set<std::string> seen;
  std::map<std::string, std::int64_t> perGroup;
  std::vector<SelectedModifier> ours;
  double adjustments = 0;
  for (const Json& chosen : listed.is_array() ? listed : Json::array()) {
    const Json& id = chosen.is_object() ? transferField(chosen, "id") : Json();
    if (!id.is_string()) throw TransferRefusal(at + ": a modifier has no id.");
    const std::string modifierId = id.get<std::string>();
    const std::optional<Modifier> known = c.selectFirstRow(
        db.modifiers(), "\"id\" = ? AND \"is_active\" = 1", {modifierId});
    if (!known) {
      const Json& name = transferField(chosen, "name");
      throw TransferRefusal(fmt::format("{}: the modifier \"{}\" is not one of this terminal's.",
                                        at, name.is_string() ? name.get<std::string>()
                                                             : modifierId));
    }
    if (!seen.insert(modifierId).second) {
      throw TransferRefusal(
          fmt::format("{}: the modifier \"{}\" is listed more than once.", at, known->name));
    }
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const ModifierGroup& g) {
      return g.id == known->modifierGroupId;
    });
    if (product && group == groups.end()) {
      throw TransferRefusal(fmt::format("{}: the modifier \"{}\" is not one of {}'s.", at,
                                        known->name, product->name));
    }
    if (group != groups.end() && group->maxSelections &&
        ++perGroup[group->id] > *group->maxSelections) {
      throw TransferRefusal(fmt::format("{}: more than {} of \"{}\" are chosen.", at,
                                        *group->maxSelections, group->name));
    }
    const std::optional<ModifierGroup> ownGroup =
        group != groups.end() ? std::optional<ModifierGroup>(*group)
                              : c.selectFirstRow(db.modifierGroups(), "\"id\" = ?",
                                                 {known->modifierGroupId});
    adjustments += known->priceAdjustment;
    ours.push_back(makeSelectedModifier(modifierId, known->name, known->priceAdjustment,
                                        known->modifierGroupId,
                                        ownGroup ? ownGroup->name : std::string()));
  }
  item.modifiers = selectedModifiersText(ours);
  if (!product) return false;
  const double floor = product->price + adjustments;
  if (floor < -0.005) {
    throw TransferRefusal(fmt::format("{}: its modifiers take the price of {} below zero.", at,
                                      product->name));
  }
  const double price = item.unitPrice.value().value_or(0);
  if (price < floor - 0.005) {
    throw TransferRefusal(fmt::format("{}: the price {} is below this terminal's price of {}.",
                                      at, boundsNumberText(price), boundsNumberText(floor)));
  }
  return true;
}

// Seats an imported order: on its table when the table is a free one here, else among the held
// orders under the table's name without the table, so that no order is left open on a table this
// terminal shows free. True when it was seated.
bool placeOnTable(Connection& c, AppDatabase& db, TransactionsCompanion& order) {
  const std::optional<std::string> tableId = order.tableId.value();
  if (!tableId) return false;
  const std::optional<Asset> table = c.selectFirstRow(
      db.assets(), "\"id\" = ? AND \"asset_type\" = 'table'", {*tableId});
  if (table && table->status == "available" && !table->activeTransactionId) {
    order.status = std::string("open");
    return true;
  }
  order.status = std::string("held");
  order.tableId = std::nullopt;
  order.tabName = table ? table->name : order.tabName.value().value_or(*tableId);
  return false;
}

Json transactionObject(const CodedOrder& order, std::optional<std::int64_t> revision) {
  const Transaction& row = order.row;
  auto orNull = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(); };
  Json txn = Json::object();
  txn["client_uuid"] = row.id;
  txn["business_id"] = row.businessId;
  txn["user_id"] = row.userId;
  txn["device_id"] = row.deviceId;
  txn["table_id"] = orNull(row.tableId);
  txn["customer_id"] = orNull(row.customerId);
  txn["txn_type"] = row.txnType;
  txn["status"] = row.status;
  txn["subtotal"] = row.subtotal;
  txn["tax_total"] = row.taxTotal;
  txn["govt_tax_total"] = row.govtTaxTotal;
  txn["service_tax_total"] = row.serviceTaxTotal;
  txn["discount_total"] = row.discountTotal;
  txn["grand_total"] = row.grandTotal;
  txn["tab_name"] = orNull(row.tabName);
  txn["created_at"] = row.createdAt.toLocal().toIso8601String();
  txn["completed_at"] =
      row.completedAt ? Json(row.completedAt->toLocal().toIso8601String()) : Json();
  Json lines = Json::array();
  for (const TransactionItem& item : order.items) lines.push_back(lineObject(item));
  txn["items"] = std::move(lines);
  Json paid = Json::array();
  for (const TransactionPayment& payment : order.payments) {
    Json entry = Json::object();
    entry["payment_method"] = payment.paymentMethod;
    entry["amount"] = payment.amount;
    entry["change_amount"] = payment.changeAmount;
    entry["tip_amount"] = payment.tipAmount;
    // A room charge names its charge, so that the receiver keeps it as this one (a receiver that
    // does not know the key still reads the payment and checks the same text).
    if (payment.paymentMethod == "charge_to_room" && payment.reference) {
      entry[kRoomChargeIdKey] = *payment.reference;
    }
    paid.push_back(std::move(entry));
  }
  txn["payments"] = std::move(paid);
  // What else sets the total, only where the order has it: a receiver that does not know these
  // keys still reads the rest and checks the same text, and an order without them is written as
  // before.
  if (row.discountType && row.discountValue) {
    txn[kBillDiscountTypeKey] = *row.discountType;
    txn[kBillDiscountValueKey] = *row.discountValue;
    txn[kBillDiscountReasonKey] = orNull(row.discountReason);
  }
  if (row.voucherCode || row.voucherDiscount > 0) {
    txn[kVoucherCodeKey] = orNull(row.voucherCode);
    txn[kVoucherDiscountKey] = row.voucherDiscount;
  }
  if (row.stampCardId) {
    txn[kStampCardIdKey] = *row.stampCardId;
    txn[kStampDiscountKey] = row.stampDiscount;
  }
  // Last, so that a receiver older than revisions reads and checks the rest as before.
  if (revision) txn[kTransferRevisionKey] = *revision;
  return txn;
}


std::optional<CodedOrder> readOrderAsStored(Connection& c, AppDatabase& db, const std::string& id) {
  const TransactionDao& sales = db.transactionDao();
  auto row = sales.getTransaction(c, id);
  if (!row) return std::nullopt;
  return CodedOrder{*row, sales.getItemsForTransaction(c, id), sales.getPaymentsForTransaction(c, id)};
}

std::optional<CodedOrder> readCodedOrder(Connection& c, AppDatabase& db, const std::string& id) {
  std::optional<CodedOrder> stored = readOrderAsStored(c, db, id);
  if (!stored) return std::nullopt;
  std::vector<TransactionPayment> carried;
  for (TransactionPayment& payment : stored->payments) {
    // A room charge of this terminal's own goes only as the server stands on it; one received
    // with the order was confirmed on the terminal that sent it.
    if (payment.paymentMethod == "charge_to_room" && payment.reference &&
        payment.gatewayStatus != kTakenOnOtherTerminal) {
      const std::optional<PendingRoomCharge> charge =
          db.roomChargeDao().getCharge(c, *payment.reference);
      switch (standingOf(charge)) {
        case ChargeStanding::posted:
          break;
        case ChargeStanding::unconfirmed:
          throw UnconfirmedChargeTransferError(fmt::format(
              "The charge of {} to Room {} is not confirmed by the server yet. The order can "
              "move once it is: retry or cancel the charge on the payment screen first.",
              Formatters::currency(payment.amount), charge->roomName.value_or("---")));
        case ChargeStanding::none:
          continue;  // it never reached the folio: it paid nothing
      }
    }
    carried.push_back(std::move(payment));
  }
  stored->payments = std::move(carried);
  return stored;
}

std::string orderDigest(const Json& txn) {
  std::vector<std::string> lines;
  for (const Json& item : listOf(txn, "items")) {
    Json line = Json::array();
    line.push_back(transferField(item, "product_id"));
    line.push_back(transferField(item, "quantity"));
    line.push_back(digestAmount(transferField(item, "unit_price")));
    line.push_back(modifierIdsOf(transferField(item, "modifiers")));
    line.push_back(transferField(item, "notes"));
    // Every other field of the line (its discount with its type and value, and whatever a newer
    // till adds) counts too, by its key. Only where the line has one, so the digest of a line
    // without them is the one kept before they counted.
    std::vector<std::string> more;
    if (item.is_object()) {
      for (const auto& [key, value] : item.items()) {
        if (isCodeLineKey(key) || saysNothing(value)) continue;
        Json field = Json::array();
        field.push_back(key);
        field.push_back(digestAmount(value));
        more.push_back(transferJsonText(field));
      }
    }
    std::sort(more.begin(), more.end());
    if (!more.empty()) line.push_back(more);
    lines.push_back(transferJsonText(line));
  }
  std::vector<std::string> paid;
  for (const Json& payment : listOf(txn, "payments")) {
    const Json& method = transferField(payment, "payment_method");
    Json entry = Json::array();
    entry.push_back(method.is_string()
                        ? Json(knownPaymentMethod(method.get_ref<const std::string&>())
                                   .value_or(method.get<std::string>()))
                        : method);
    entry.push_back(digestAmount(transferField(payment, "amount")));
    entry.push_back(digestAmount(transferField(payment, "change_amount")));
    paid.push_back(transferJsonText(entry));
  }
  std::sort(lines.begin(), lines.end());
  std::sort(paid.begin(), paid.end());
  Json whole = Json::array();
  whole.push_back(lines);
  whole.push_back(paid);
  // The customer (whose membership prices the order), the bill discount, the voucher and the
  // stamp card's reward change what is owed as much as a line does. Added only when the order has
  // one, so the digest of an order without them is the one kept before they counted.
  Json bill = Json::array();
  bool billed = false;
  for (const char* key :
       {"customer_id", kBillDiscountTypeKey, kBillDiscountValueKey, kBillDiscountReasonKey,
        kVoucherCodeKey, kVoucherDiscountKey, kStampCardIdKey, kStampDiscountKey}) {
    const Json& value = transferField(txn, key);
    billed = billed || !value.is_null();
    bill.push_back(digestAmount(value));
  }
  if (billed) whole.push_back(bill);
  return sha256Hex(transferJsonText(whole));
}

std::vector<std::string> orderChanges(const CodedOrder& held, const Json& txn) {
  // Units per line as staff name it: the product with its modifiers and notes.
  auto lineKey = [](const std::string& name, const Json& modifiers, const Json& notes) {
    std::string key = name;
    const Json listed = modifiers.is_string()
                            ? parseBoundedOrderedJson(modifiers.get_ref<const std::string&>())
                            : modifiers;
    for (const Json& chosen : listed.is_array() ? listed : Json::array()) {
      if (const auto modifier = jsonText(chosen, "name")) key += " + " + *modifier;
    }
    if (notes.is_string() && !notes.get_ref<const std::string&>().empty()) {
      key += " (" + notes.get<std::string>() + ")";
    }
    return key;
  };
  std::map<std::string, std::int64_t> before;
  std::map<std::string, std::int64_t> after;
  for (const TransactionItem& item : held.items) {
    before[lineKey(item.productName, Json(item.modifiers),
                   item.notes ? Json(*item.notes) : Json())] += item.quantity;
  }
  for (const Json& item : listOf(txn, "items")) {
    const std::optional<std::int64_t> quantity = jsonIntegerValue(transferField(item, "quantity"));
    const Json& name = transferField(item, "product_name");
    after[lineKey(name.is_string() ? name.get<std::string>() : std::string("?"),
                  transferField(item, "modifiers"), transferField(item, "notes"))] +=
        quantity.value_or(0);
  }
  std::vector<std::string> changes;
  for (const auto& [line, count] : before) {
    const auto found = after.find(line);
    if (found == after.end()) {
      changes.push_back(fmt::format("{} × {} taken off", count, line));
    } else if (found->second != count) {
      changes.push_back(fmt::format("{}: {} → {}", line, count, found->second));
    }
  }
  for (const auto& [line, count] : after) {
    if (!before.count(line)) changes.push_back(fmt::format("{} × {} added", count, line));
  }
  double heldLineDiscounts = 0;
  for (const TransactionItem& item : held.items) heldLineDiscounts += item.discount;
  double codeLineDiscounts = 0;
  for (const Json& item : listOf(txn, "items")) {
    const Json& discount = transferField(item, "discount");
    if (discount.is_number()) codeLineDiscounts += discount.get<double>();
  }
  if (std::abs(codeLineDiscounts - heldLineDiscounts) >= 0.005) {
    changes.push_back("Item discounts: " + Formatters::currency(heldLineDiscounts) + " → " +
                      Formatters::currency(codeLineDiscounts));
  }
  auto discountText = [](const std::optional<std::string>& type, std::optional<double> value) {
    if (!type || !value || *value <= 0) return std::string("none");
    return *type == "percentage" ? boundsNumberText(*value) + "%" : Formatters::currency(*value);
  };
  const Json& type = transferField(txn, kBillDiscountTypeKey);
  const Json& value = transferField(txn, kBillDiscountValueKey);
  const std::string heldDiscount = discountText(held.row.discountType, held.row.discountValue);
  const std::string codeDiscount =
      discountText(type.is_string() ? std::optional(type.get<std::string>()) : std::nullopt,
                   value.is_number() ? std::optional(value.get<double>()) : std::nullopt);
  if (heldDiscount != codeDiscount) {
    changes.push_back("Bill discount: " + heldDiscount + " → " + codeDiscount);
  }
  const Json& voucher = transferField(txn, kVoucherDiscountKey);
  const double codeVoucher = voucher.is_number() ? voucher.get<double>() : 0;
  if (std::abs(codeVoucher - held.row.voucherDiscount) >= 0.005) {
    changes.push_back("Voucher: " + Formatters::currency(held.row.voucherDiscount) + " → " +
                      Formatters::currency(codeVoucher));
  }
  const Json& customer = transferField(txn, "customer_id");
  const std::optional<std::string> codeCustomer =
      customer.is_string() ? std::optional(customer.get<std::string>()) : std::nullopt;
  if (codeCustomer != held.row.customerId) {
    changes.push_back(codeCustomer ? "Another customer is linked" : "The customer is unlinked");
  }
  const Json& total = transferField(txn, "grand_total");
  if (total.is_number() && std::abs(total.get<double>() - held.row.grandTotal) >= 0.005) {
    changes.push_back("Total: " + Formatters::currency(held.row.grandTotal) + " → " +
                      Formatters::currency(total.get<double>()));
  }
  return changes;
}

std::optional<std::string> knownPaymentMethod(std::string_view method) {
  auto letters = [](std::string_view text) {
    std::string kept;
    for (const char ch : text) {
      if (std::isalnum(static_cast<unsigned char>(ch))) {
        kept += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      } else if (ch != '_' && ch != '-' && ch != ' ' && ch != '\t') {
        kept += '\x01';  // anything else makes it another method
      }
    }
    return kept;
  };
  const std::string wanted = letters(method);
  for (const PaymentMethodInfo& known : paymentMethods()) {
    if (letters(known.id) == wanted) return std::string(known.id);
  }
  return std::nullopt;
}

}  // namespace morvane
