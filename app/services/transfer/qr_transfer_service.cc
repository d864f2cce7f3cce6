#include "app/services/transfer/qr_transfer_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "app/core/date_time.h"
#include "app/database/app_database.h"
#include "app/database/daos/asset_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/tax_calculator.h"
#include "app/models/tax_config.h"
#include "app/services/api/bounded_json.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/transfer/qr_transfer_payload.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"
#include "app/utils/sha256.h"
#include "app/utils/uuid.h"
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
        kQrCodeCapacity - transferJsonText(chunkObject(pieces.size(), total, "")).size();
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

std::string numberText(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e12) return fmt::format("{:g}", value);
  return Formatters::grouped(value, value == std::floor(value) ? 0 : 2);
}

// A price, total or payment: finite, not negative, under the ceiling.
double amountOf(const Json& object, const char* key, const std::string& where, const char* what,
                bool required) {
  const double value = required ? requiredNumber(object, key, where)
                                : numberOrZero(object, key, where);
  if (!std::isfinite(value) || value < 0 || value >= kTransferAmountCeiling) {
    throw TransferRefusal(fmt::format("{}: the {} {} is not an amount a till makes.", where, what,
                                      numberText(value)));
  }
  return value;
}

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
  // Only an unpaid order moves. One open at a table on the sender is held here: only held
  // orders and tabs are listed, so an "open" order without its table here could not be found.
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
    const std::int64_t count = countable && quantity.get<std::uint64_t>() <= kTransferMaxQuantity
                                   ? quantity.get<std::int64_t>()
                                   : 0;
    if (count < 1) {
      throw TransferRefusal(fmt::format("{}: the quantity {} is not a whole number from 1 to {}.",
                                        at, transferJsonText(quantity),
                                        numberText(kTransferMaxQuantity)));
    }
    const double price = amountOf(item, "unit_price", at, "price", true);
    const double lineTotal = amountOf(item, "line_total", at, "line total", true);
    // A line discount can only take the line down to nothing, never above its price.
    if (lineTotal > price * static_cast<double>(count) + 0.005) {
      throw TransferRefusal(fmt::format("{}: the line total {} is more than {} × {}.", at,
                                        numberText(lineTotal), numberText(count),
                                        numberText(price)));
    }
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
                                        numberText(entry.change), numberText(entry.amount)));
    }
    rows.payments.push_back(std::move(entry));
  }
  return rows;
}

// The least this terminal's catalog lets a line cost per unit: the product's price, less what
// the line's modifiers known here take off. Nothing for a product this terminal does not know.
std::optional<double> catalogFloor(Connection& c, const AppDatabase& db,
                                   const TransactionItemsCompanion& item) {
  const std::optional<Product> product =
      c.selectFirstRow(db.products(), "\"id\" = ?", {item.productId.value().value_or("")});
  if (!product) return std::nullopt;
  double floor = product->price;
  const Json modifiers = parseBoundedOrderedJson(item.modifiers.value().value_or("[]"));
  for (const Json& chosen : modifiers.is_array() ? modifiers : Json::array()) {
    const Json& id = chosen.is_object() ? field(chosen, "id") : Json();
    if (!id.is_string()) continue;
    const auto known = c.selectFirstRow(db.modifiers(), "\"id\" = ?", {id.get<std::string>()});
    if (known && known->priceAdjustment < 0) floor += known->priceAdjustment;
  }
  return floor;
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
  if (payload.size() <= kQrCodeCapacity) return {payload};
  // The chunk texts grow with the digits of their count: cut again until the count holds.
  std::size_t total = (payload.size() + kQrCodeCapacity - 1) / kQrCodeCapacity;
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
}

Task<std::vector<std::string>> QrTransferService::generateTransferPayload(
    std::string businessId, std::string deviceId, std::string transactionId) {
  AppDatabase& db = *db_;
  auto job = db.run([&db, transactionId](Connection& c) -> std::optional<StoredOrder> {
    const TransactionDao& sales = db.transactionDao();
    auto row = sales.getTransaction(c, transactionId);
    if (!row) return std::nullopt;
    return StoredOrder{*row, sales.getItemsForTransaction(c, transactionId),
                       sales.getPaymentsForTransaction(c, transactionId)};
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

Task<QrTransferResult> QrTransferService::importTransaction(std::string payload,
                                                            bool paymentsApproved) {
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
  std::optional<ImportRows> read;
  try {
    read = importRows(txn, id, receiver, DateTime::fromTimePoint(db.clock().now()));
  } catch (const TransferRefusal& refusal) {
    co_return QrTransferInvalidProtocol{refusal.what()};
  }
  if (!read->payments.empty() && !paymentsApproved) {
    co_return QrTransferPaymentsToApprove{id, read->payments};
  }
  auto chain = std::make_shared<TransactionChain>(db);
  // What the write found: the order already here, a line priced below this terminal's catalog,
  // or the count of lines whose product is unknown here.
  struct Written {
    bool duplicate = false;
    std::string refusal;
    int unknownProducts = 0;
  };
  auto job = db.transaction([&db, &rows = *read, id, chain](Connection& c) {
    const TransactionDao& sales = db.transactionDao();
    // Read again inside the write: a second screen may have imported it meanwhile.
    if (sales.getTransaction(c, id)) return Written{true, {}, 0};
    Written written;
    for (std::size_t i = 0; i < rows.items.size(); ++i) {
      const std::optional<double> floor = catalogFloor(c, db, rows.items[i]);
      if (!floor) {
        ++written.unknownProducts;
        continue;
      }
      const double price = rows.items[i].unitPrice.value().value_or(0);
      if (price < *floor - 0.005) {
        written.refusal = fmt::format("{}: the price {} is below this terminal's price of {}.",
                                      rows.lineNames[i], numberText(price), numberText(*floor));
        return written;
      }
    }
    sales.insertTransaction(c, rows.transaction);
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
    for (const TransferPayment& paid : rows.payments) {
      sales.insertTransactionPayment(
          c, TransactionPaymentsCompanion::insert(newUuidV4(), id, paid.method, paid.amount,
                                                  {.changeAmount = paid.change,
                                                   .tipAmount = paid.tip}));
    }
    chain->recalculate(c, id, taxConfig);
    return written;
  });
  const Written written = co_await std::move(job);
  if (written.duplicate) co_return QrTransferDuplicate{id};
  if (!written.refusal.empty()) co_return QrTransferInvalidProtocol{written.refusal};
  co_return QrTransferSuccess{id, written.unknownProducts};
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
