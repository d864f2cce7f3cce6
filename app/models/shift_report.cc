/*
 * Turns the server's report JSON into typed values, one section at a time. ShiftReport::fromMap
 * passes each nested object to that section's own fromMap, which picks its fields through the
 * small readers at the top. Those readers share member(), so a null is treated like a missing key.
 * Amounts also go through reportedAmount, which drops non-finite ones.
 */
#include "app/models/shift_report.h"

#include <cmath>

#include "app/core/log.h"
#include "app/utils/number_text.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// The pointer refers into `map` and is valid only while that JSON lives unchanged.
const Json* member(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() || it->is_null() ? nullptr : &*it;
}

// An amount the server reported: finite only. "NaN", "Infinity" or a number past a double's range
// is no amount the till could show, so it counts as absent (and says so in the log).
std::optional<double> reportedAmount(const Json& value, std::string_view key) {
  const std::optional<double> read = jsonNumberValue(value);
  if (read && !std::isfinite(*read)) {
    logf("SHIFT", "the report's {} is {}, not a finite amount; shown as none", key, value.dump());
    return std::nullopt;
  }
  return read;
}

std::optional<double> readReportAmount(const Json& map, const char* key) {
  const Json* v = member(map, key);
  return v ? reportedAmount(*v, key) : std::nullopt;
}

double number(const Json& map, const char* key) { return readReportAmount(map, key).value_or(0.0); }

// Goes through the value's text, so the number 12 and the text "12" take the same path.
long long integer(const Json& map, const char* key) {
  const Json* v = member(map, key);
  return v ? parseInteger(jsonValueText(*v)).value_or(0) : 0;
}

std::optional<std::string> optionalText(const Json& map, const char* key) {
  const Json* v = member(map, key);
  return v ? std::optional<std::string>(jsonValueText(*v)) : std::nullopt;
}

std::optional<DateTime> dateTime(const Json& map, const char* key) {
  const Json* v = member(map, key);
  return v ? DateTime::parseIso8601(jsonValueText(*v)) : std::nullopt;
}

std::optional<double> optionalNumber(const Json& map, const char* key) {
  return readReportAmount(map, key);
}

// A part of the report: the object when it is one, else an empty one so every field defaults.
const Json& object(const Json& map, const char* key) {
  // Static because a reference to it is returned and must outlive the call.
  static const Json kEmpty = Json::object();
  const Json* v = member(map, key);
  return v && v->is_object() ? *v : kEmpty;
}

// Keeps the server's order but skips elements that are not objects, so the result can be shorter
// than the array sent.
template <typename T>
std::vector<T> objectList(const Json& map, const char* key) {
  std::vector<T> items;
  const Json* v = member(map, key);
  if (!v || !v->is_array()) return items;
  for (const auto& element : *v) {
    if (element.is_object()) items.push_back(T::fromMap(element));
  }
  return items;
}

}  // namespace

ShiftReportShift ShiftReportShift::fromMap(const Json& map) {
  return {optionalText(map, "id").value_or(""), optionalText(map, "device_name"),
          optionalText(map, "cashier"),         optionalText(map, "location_name"),
          dateTime(map, "opened_at"),           dateTime(map, "closed_at")};
}

// The values fill the struct by position. They must follow its member order, since two swapped
// amounts would still compile.
ReportSales ReportSales::fromMap(const Json& map) {
  return {number(map, "total"),     integer(map, "transaction_count"), number(map, "subtotal"),
          number(map, "tax_total"), number(map, "service_charge"),     number(map, "tip_total"),
          number(map, "paid_on_other_terminals")};
}

// The type is taken only from a JSON text; a number there gives an empty type, not its digits.
CashMovement CashMovement::fromMap(const Json& map) {
  const Json* type = member(map, "type");
  return {type && type->is_string() ? type->get<std::string>() : "", number(map, "amount"),
          optionalText(map, "reason")};
}

ReportCash ReportCash::fromMap(const Json& map) {
  return {number(map, "cash_sales"), number(map, "cash_in_total"), number(map, "cash_out_total"),
          number(map, "expected_cash"), objectList<CashMovement>(map, "movements")};
}

ReportDiscounts ReportDiscounts::fromMap(const Json& map) {
  return {number(map, "total"),
          number(map, "item_discounts"),
          number(map, "cart_discounts"),
          number(map, "membership_discounts"),
          number(map, "voucher_discounts"),
          number(map, "stamp_discounts")};
}

ReportTxnLine ReportTxnLine::fromMap(const Json& map) {
  return {optionalText(map, "txn_number").value_or(""), optionalText(map, "reason"),
          number(map, "total")};
}

// The count is the server's own figure, not the size of the list, and the two can differ when
// elements were skipped.
ReportTxnGroup ReportTxnGroup::fromMap(const Json& map) {
  return {integer(map, "count"), number(map, "total"),
          objectList<ReportTxnLine>(map, "transactions")};
}

// Both stay optional so that a counted balance of 0 can be told from one that was not sent.
ReportCounted ReportCounted::fromMap(const Json& map) {
  return {optionalNumber(map, "closing_balance"), optionalNumber(map, "variance")};
}

ShiftReport ShiftReport::fromMap(const Json& map) {
  ShiftReport report;
  // Without a text here the kind keeps its default "x", so the report is not taken for a Z report.
  if (const Json* kind = member(map, "kind"); kind && kind->is_string()) {
    report.kind = kind->get<std::string>();
  }
  report.generatedAt = dateTime(map, "generated_at");
  report.shift = ShiftReportShift::fromMap(object(map, "shift"));
  report.openingFloat = number(map, "opening_float");
  report.sales = ReportSales::fromMap(object(map, "sales"));
  if (const Json* breakdown = member(map, "payment_breakdown");
      breakdown && breakdown->is_object()) {
    // A method whose amount is null or unreadable keeps its row at 0: {"cash": 100, "card": null}
    // gives cash 100, then card 0.
    for (const auto& entry : breakdown->items()) {
      const Json& amount = entry.value();
      report.paymentBreakdown.emplace_back(
          entry.key(), amount.is_null() ? 0.0 : reportedAmount(amount, entry.key()).value_or(0.0));
    }
  }
  report.cash = ReportCash::fromMap(object(map, "cash"));
  report.discounts = ReportDiscounts::fromMap(object(map, "discounts"));
  report.voids = ReportTxnGroup::fromMap(object(map, "voids"));
  report.refunds = ReportTxnGroup::fromMap(object(map, "refunds"));
  // Tested before object() is called, because object() answers a missing part with an empty one
  // and `counted` would then be set on every report.
  if (member(map, "counted")) report.counted = ReportCounted::fromMap(object(map, "counted"));
  return report;
}

}  // namespace morvane
