#include "app/services/transfer/qr_transfer_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "app/core/date_time.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/asset_dao.h"
#include "app/database/daos/product_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/bill_totals.h"
#include "app/models/cart_item.h"
#include "app/models/payment_state.h"
#include "app/models/tax_calculator.h"
#include "app/models/tax_config.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/transfer/qr_transfer_payload.h"
#include "app/utils/bounded_json.h"
#include "app/utils/formatters.h"
#include "app/utils/input_bounds.h"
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

// --- Text forms ----------------------------------------------------------------------------------

void writeString(std::string& out, const std::string& text) {
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void writeValue(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: out += realText(value.get<double>()); break;
    case Json::value_t::string: writeString(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        writeValue(out, element);
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, element] : value.items()) {
        if (!first) out += ',';
        first = false;
        writeString(out, key);
        out += ':';
        writeValue(out, element);
      }
      out += '}';
      break;
    }
    default: throw std::invalid_argument("a value JSON cannot carry");
  }
}

// One character of a UTF-8 text: its bytes, UTF-16 units and bytes once written in a JSON string.
struct Character {
  std::size_t bytes = 1;
  std::size_t units = 1;
  std::size_t written = 1;
};

Character characterAt(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  Character ch;
  if (lead >= 0xF0) {
    ch.bytes = 4;
    ch.units = 2;
  } else if (lead >= 0xE0) {
    ch.bytes = 3;
  } else if (lead >= 0xC0) {
    ch.bytes = 2;
  }
  ch.bytes = std::min(ch.bytes, text.size() - at);
  ch.written = ch.bytes;
  if (lead == '"' || lead == '\\' || lead == '\b' || lead == '\t' || lead == '\n' ||
      lead == '\f' || lead == '\r') {
    ch.written = 2;
  } else if (lead < 0x20) {
    ch.written = 6;
  }
  return ch;
}

Json chunkObject(std::size_t index, std::size_t total, std::string data) {
  Json chunk = Json::object();
  chunk["protocol"] = kQrTransferProtocol;
  chunk["type"] = "chunk";
  chunk["chunk_index"] = index;
  chunk["total_chunks"] = total;
  chunk["data"] = std::move(data);
  return chunk;
}

// The pieces of `payload` when it travels in `total` chunks: each as long as both its share of
// payload text and its own chunk text allow.
std::vector<std::string> cutPieces(const std::string& payload, std::size_t total) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at < payload.size()) {
    const std::size_t room =
        kQrCodeCapacityLow - transferJsonText(chunkObject(pieces.size(), total, "")).size();
    std::size_t end = at;
    std::size_t units = 0;
    std::size_t written = 0;
    while (end < payload.size()) {
      const Character ch = characterAt(payload, end);
      if (units + ch.units > kChunkUnits || written + ch.written > room) break;
      units += ch.units;
      written += ch.written;
      end += ch.bytes;
    }
    pieces.push_back(payload.substr(at, end - at));
    at = end;
  }
  return pieces;
}

// --- Reading the payload -------------------------------------------------------------------------

const Json& field(const Json& object, const char* key) {
  static const Json kNull;
  const auto found = object.find(key);
  return found == object.end() ? kNull : *found;
}

std::string requiredText(const Json& object, const char* key, const std::string& where) {
  const Json& value = field(object, key);
  if (!value.is_string()) throw std::runtime_error(fmt::format("{}: \"{}\" must be text", where, key));
  return value.get<std::string>();
}

std::optional<std::string> optionalText(const Json& object, const char* key,
                                        const std::string& where) {
  const Json& value = field(object, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw std::runtime_error(fmt::format("{}: \"{}\" must be text", where, key));
  return value.get<std::string>();
}

double requiredNumber(const Json& object, const char* key, const std::string& where) {
  const Json& value = field(object, key);
  if (!value.is_number()) {
    throw std::runtime_error(fmt::format("{}: \"{}\" must be a number", where, key));
  }
  return value.get<double>();
}

double numberOrZero(const Json& object, const char* key, const std::string& where) {
  if (field(object, key).is_null()) return 0;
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
  const Json& value = field(object, key);
  if (value.is_null()) return kEmpty;
  if (!value.is_array()) throw std::runtime_error(fmt::format("\"{}\" must be a list", key));
  return value;
}

// A number no till makes: the import is refused with this text, and nothing is written.
class TransferRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

// The rows of one import, all read and checked before the first is written.
struct ImportRows {
  TransactionsCompanion transaction;
  std::vector<TransactionItemsCompanion> items;
  std::vector<std::string> productIds;
  std::vector<std::string> lineNames;  // "Line 1 (Tea)", for refusals
  std::vector<TransferPayment> payments;
};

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
  requiredText(txn, "user_id", where);  // the sender's, not kept: the order becomes the receiver's
  // The totals are worked out again from the lines; the code's must still be plain amounts.
  for (const auto* key : {"subtotal", "tax_total", "grand_total"}) {
    amountOf(txn, key, where, key, true);
  }
  for (const auto* key : {"govt_tax_total", "service_tax_total", "discount_total"}) {
    amountOf(txn, key, where, key, false);
  }
  ImportRows rows{
      TransactionsCompanion::insert(
          id, requiredText(txn, "business_id", where), receiver.userId,
          requiredText(txn, "device_id", where), createdAt.value_or(now), 0,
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
    const Json& quantity = field(item, "quantity");
    if (!quantity.is_number_integer()) {
      throw std::runtime_error(at + ": \"quantity\" must be a whole number");
    }
    const Json& included = field(item, "tax_included");
    if (!included.is_null() && !included.is_boolean()) {
      throw std::runtime_error(at + ": \"tax_included\" must be true or false");
    }
    std::string productId = requiredText(item, "product_id", at);
    std::string name = requiredText(item, "product_name", at);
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
    // A line discount can only take the line down to nothing, never above its price.
    if (sentTotal > price * static_cast<double>(count) + 0.005) {
      throw TransferRefusal(fmt::format("{}: the line total {} is more than {} × {}.", at,
                                        boundsNumberText(sentTotal), boundsNumberText(count),
                                        boundsNumberText(price)));
    }
    // The code carries no line discount, so the line costs its price (modifiers included) times
    // its quantity, as the order's totals are worked out here: the sent total is not kept, or the
    // receipt and the push would show lines that do not add up to what is charged.
    const double lineTotal =
        BillLine::fromTransactionItem(StoredLine{price, count, 0.0}).gross;
    for (const auto* key : {"tax", "govt_tax", "service_tax"}) amountOf(item, key, at, key, false);
    rows.productIds.push_back(productId);
    rows.lineNames.push_back(at);
    // Taxes are taken again with this terminal's tax settings when the totals are worked out.
    rows.items.push_back(TransactionItemsCompanion::insert(
        newUuidV4(), id, std::move(productId), std::move(name), count, price, lineTotal,
        {.taxIncluded = included.is_boolean() && included.get<bool>(),
         .modifiers = modifiersText(field(item, "modifiers"), at),
         .notes = optionalText(item, "notes", at)}));
  }
  int payment = 0;
  for (const Json& paid : listOf(txn, "payments")) {
    std::string at = fmt::format("Payment {}", ++payment);
    if (!paid.is_object()) throw std::runtime_error(at + " is not an object");
    TransferPayment entry;
    entry.method = requiredText(paid, "payment_method", at);
    at += " (" + entry.method + ")";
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
    const Json& id = chosen.is_object() ? field(chosen, "id") : Json();
    if (!id.is_string()) throw TransferRefusal(at + ": a modifier has no id.");
    const std::string modifierId = id.get<std::string>();
    const std::optional<Modifier> known = c.selectFirstRow(
        db.modifiers(), "\"id\" = ? AND \"is_active\" = 1", {modifierId});
    if (!known) {
      const Json& name = field(chosen, "name");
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

Json transactionObject(const Transaction& row, const std::vector<TransactionItem>& items,
                       const std::vector<TransactionPayment>& payments) {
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
  for (const TransactionItem& item : items) {
    Json line = Json::object();
    line["product_id"] = item.productId;
    line["product_name"] = item.productName;
    line["quantity"] = item.quantity;
    line["unit_price"] = item.unitPrice;
    line["line_total"] = item.lineTotal;
    line["tax"] = item.tax;
    line["govt_tax"] = item.govtTax;
    line["service_tax"] = item.serviceTax;
    line["tax_included"] = item.taxIncluded;
    line["modifiers"] = item.modifiers;
    line["notes"] = orNull(item.notes);
    lines.push_back(std::move(line));
  }
  txn["items"] = std::move(lines);
  Json paid = Json::array();
  for (const TransactionPayment& payment : payments) {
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
  return txn;
}

struct StoredOrder {
  Transaction row;
  std::vector<TransactionItem> items;
  std::vector<TransactionPayment> payments;
};

}  // namespace

std::string transferJsonText(const nlohmann::ordered_json& value) {
  std::string out;
  writeValue(out, value);
  return out;
}

std::vector<std::string> cutIntoCodes(const std::string& payload) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < payload.size();) {
    const Character ch = characterAt(payload, at);
    units += ch.units;
    at += ch.bytes;
  }
  if (units <= kChunkUnits && payload.size() <= kQrCodeCapacityLow) return {payload};
  // The chunk texts grow with the digits of their count: cut again until the count holds.
  std::size_t total = (units + kChunkUnits - 1) / kChunkUnits;
  std::vector<std::string> pieces = cutPieces(payload, total);
  while (pieces.size() != total) {
    total = pieces.size();
    pieces = cutPieces(payload, total);
  }
  std::vector<std::string> codes;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    codes.push_back(transferJsonText(chunkObject(i, total, std::move(pieces[i]))));
  }
  return codes;
}

std::optional<QrTransferResult> parseTransferPayload(std::string_view payload) {
  try {
    const Json decoded = parseBoundedOrderedJsonOrThrow(payload);
    if (!decoded.is_object()) throw std::runtime_error("the payload is not an object");
    const Json& protocol = field(decoded, "protocol");
    if (protocol != kQrTransferProtocol) {
      return QrTransferInvalidProtocol{"Unknown protocol: " +
                                       (protocol.is_string() ? protocol.get<std::string>()
                                                             : transferJsonText(protocol))};
    }
    const Json& txn = field(decoded, "transaction");
    if (!txn.is_object()) throw std::runtime_error("\"transaction\" must be an object");
    const Json& checksum = field(decoded, "checksum");
    if (!checksum.is_string()) throw std::runtime_error("\"checksum\" must be text");
    if (sha256Hex(transferJsonText(txn)) != checksum.get<std::string>()) {
      return QrTransferChecksumMismatch{};
    }
    return std::nullopt;
  } catch (const std::exception& error) {
    return QrTransferInvalidProtocol{std::string("Parse error: ") + error.what()};
  }
}

std::optional<std::string> assembleTransferChunks(const std::vector<std::string>& chunks) {
  if (chunks.empty()) return std::nullopt;
  std::vector<std::pair<std::int64_t, std::string>> pieces;
  std::int64_t total = 0;
  for (const std::string& text : chunks) {
    const Json chunk = parseBoundedOrderedJsonOrThrow(text);
    const Json& index = chunk.is_object() ? field(chunk, "chunk_index") : Json();
    const Json& count = chunk.is_object() ? field(chunk, "total_chunks") : Json();
    const Json& data = chunk.is_object() ? field(chunk, "data") : Json();
    if (!index.is_number_integer() || !count.is_number_integer() || !data.is_string()) {
      throw std::runtime_error("Not a transfer chunk");
    }
    if (pieces.empty()) total = count.get<std::int64_t>();
    pieces.emplace_back(index.get<std::int64_t>(), data.get<std::string>());
  }
  if (static_cast<std::int64_t>(pieces.size()) < total) return std::nullopt;
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string payload;
  for (const auto& piece : pieces) payload += piece.second;
  return payload;
}

QrTransferService::QrTransferService(std::shared_ptr<AppDatabase> db,
                                     std::function<TransferReceiver()> receiver)
    : db_(std::move(db)), receiver_(std::move(receiver)) {
  // The stores are made on first use; make them here, on the main loop, not on the worker.
  db_->transactionDao();
  db_->assetDao();
  db_->syncDao();
  db_->productDao();
  db_->roomChargeDao();
}

Task<std::vector<std::string>> QrTransferService::generateTransferPayload(
    std::string businessId, std::string deviceId, std::string transactionId) {
  AppDatabase& db = *db_;
  auto job = db.run([&db, transactionId](Connection& c) -> std::optional<StoredOrder> {
    const TransactionDao& sales = db.transactionDao();
    auto row = sales.getTransaction(c, transactionId);
    if (!row) return std::nullopt;
    StoredOrder order{*row, sales.getItemsForTransaction(c, transactionId), {}};
    for (TransactionPayment& payment : sales.getPaymentsForTransaction(c, transactionId)) {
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
      order.payments.push_back(std::move(payment));
    }
    return order;
  });
  const std::optional<StoredOrder> stored = co_await std::move(job);
  if (!stored) throw std::runtime_error(kTransferOrderNotFound);
  const Json txn = transactionObject(stored->row, stored->items, stored->payments);
  Json source = Json::object();
  source["device_id"] = deviceId;
  source["business_id"] = businessId;
  source["timestamp"] = DateTime::fromTimePoint(db.clock().now()).toIso8601String();
  Json payload = Json::object();
  payload["protocol"] = kQrTransferProtocol;
  payload["type"] = "transaction";
  payload["source"] = std::move(source);
  payload["transaction"] = txn;
  payload["checksum"] = sha256Hex(transferJsonText(txn));
  co_return cutIntoCodes(transferJsonText(payload));
}

Task<QrTransferResult> QrTransferService::importTransaction(
    std::string payload, std::optional<std::string> acceptedBy) {
  const Json decoded = parseBoundedOrderedJsonOrThrow(payload);
  if (!decoded.is_object()) throw std::runtime_error("The code does not hold an order");
  const Json& txn = field(decoded, "transaction");
  if (!txn.is_object()) throw std::runtime_error("The code does not hold an order");
  const std::string id = requiredText(txn, "client_uuid", "The order");
  AppDatabase& db = *db_;
  auto exists = db.transactionDao().getTransaction(id);
  const std::optional<Transaction> existing = co_await std::move(exists);
  if (existing) co_return QrTransferDuplicate{id};
  if (auto refused = parseTransferPayload(payload)) co_return *refused;
  const TransferReceiver receiver = receiver_ ? receiver_() : TransferReceiver{};
  if (requiredText(txn, "business_id", "The order") != receiver.businessId) {
    co_return QrTransferInvalidProtocol{kOtherBusinessMessage};
  }
  if (receiver.userId.empty()) co_return QrTransferInvalidProtocol{"Sign in to receive an order."};
  const DateTime now = DateTime::fromTimePoint(db.clock().now());
  std::optional<ImportRows> read;
  try {
    read = importRows(txn, id, receiver, now);
  } catch (const TransferRefusal& refusal) {
    co_return QrTransferInvalidProtocol{refusal.what()};
  }
  auto chain = std::make_shared<TransactionChain>(db);
  // Method: the order is written whole and checked as written, against this terminal's catalog,
  // tables and tax; what needs a manager, or a payment above the total worked out here, undoes
  // the whole write by throwing, so nothing is left of it.
  struct Written {
    bool duplicate = false;
    int unknownProducts = 0;
    bool seated = false;
  };
  auto job = db.transaction([&db, &rows = *read, id, chain, acceptedBy, now](Connection& c) {
    const TransactionDao& sales = db.transactionDao();
    // Read again inside the write: a second screen may have imported it meanwhile.
    if (sales.getTransaction(c, id)) return Written{true, 0, false};
    Written written;
    QrTransferToApprove approval{id, rows.payments, {}};
    for (std::size_t i = 0; i < rows.items.size(); ++i) {
      if (checkLine(c, db, rows.items[i], rows.lineNames[i])) continue;
      ++written.unknownProducts;
      const TransactionItemsCompanion& line = rows.items[i];
      approval.unknownLines.push_back({line.productName.value().value_or(""),
                                       line.quantity.value().value_or(0),
                                       line.unitPrice.value().value_or(0)});
    }
    written.seated = placeOnTable(c, db, rows.transaction);
    sales.insertTransaction(c, rows.transaction);
    if (written.seated) db.assetDao().setTableOccupied(c, *rows.transaction.tableId.value(), id, now);
    const TaxConfig taxConfig = TaxConfig::fromSettings(db.syncDao().getAllBusinessSettings(c));
    const TaxCalculator taxes(taxConfig);
    for (auto item : rows.items) {
      const double gross = item.unitPrice.value().value_or(0) *
                           static_cast<double>(item.quantity.value().value_or(0));
      const TaxResult tax = taxes.calculate(gross);
      item.tax = tax.totalTax;
      item.govtTax = tax.govtTax;
      item.serviceTax = tax.serviceTax;
      item.taxIncluded = tax.isInclusive;
      sales.insertTransactionItem(c, item);
    }
    const BillTotals totals = chain->recalculate(c, id, taxConfig);
    double paid = 0;
    for (const TransferPayment& payment : rows.payments) paid += payment.amount - payment.change;
    if (paid > totals.grandTotal + 0.005) {
      throw TransferRefusal(fmt::format(
          "The payments of {} are more than the order's total of {} worked out here.",
          boundsNumberText(paid), boundsNumberText(totals.grandTotal)));
    }
    if (!acceptedBy && (!approval.payments.empty() || !approval.unknownLines.empty())) {
      throw approval;
    }
    // Taken on the sending terminal: kept apart from this terminal's own takings, with the
    // terminal that took it and the manager who accepted it.
    for (const TransferPayment& payment : rows.payments) {
      sales.insertTransactionPayment(
          c, TransactionPaymentsCompanion::insert(
                 newUuidV4(), id, payment.method, payment.amount,
                 {.changeAmount = payment.change,
                  .tipAmount = payment.tip,
                  .reference = payment.roomChargeId,
                  .gatewayStatus = std::string(kTakenOnOtherTerminal),
                  .gatewayReference = rows.transaction.deviceId.value(),
                  .acceptedBy = acceptedBy}));
    }
    return written;
  });
  std::optional<Written> written;
  try {
    written = co_await std::move(job);
  } catch (const TransferRefusal& refusal) {
    co_return QrTransferInvalidProtocol{refusal.what()};
  } catch (const QrTransferToApprove& waiting) {
    co_return waiting;
  }
  if (written->duplicate) co_return QrTransferDuplicate{id};
  if (acceptedBy) {
    logf("TRANSFER", "order {} received with its payments and products accepted by {}", id,
         *acceptedBy);
  }
  co_return QrTransferSuccess{id, written->unknownProducts, written->seated};
}

Task<void> QrTransferService::markAsTransferred(std::string transactionId) {
  AppDatabase& db = *db_;
  auto job = db.transaction([&db, transactionId, now = DateTime::fromTimePoint(db.clock().now())](
                                Connection& c) {
    const TransactionDao& sales = db.transactionDao();
    const auto order = sales.getTransaction(c, transactionId);
    if (!order) throw std::runtime_error(kTransferOrderNotFound);
    // A paid order stays this terminal's sale: marking it would keep it from the server.
    if (order->transferredAt || (order->status != "open" && order->status != "held")) {
      throw std::runtime_error("The order is " + order->status + " and can no longer be moved");
    }
    sales.markTransactionTransferred(c, transactionId, now);
    db.assetDao().freeTablesOfOrder(c, transactionId);
  });
  co_await std::move(job);
}

}  // namespace morvane
