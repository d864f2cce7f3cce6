/*
 * Plays the server's side of a cashier's shift: opening with a counted float, closing with a
 * counted drawer, and X and Z reports. The routes share one DemoShifts and a list of shift ids in
 * opening order. A hook on the sync backend files each accepted sale under a shift when it is
 * taken, and that filing, not a time on the sale, decides which report counts it. Reports are
 * worked out anew from the backend's sales, answers and voids at every request. The hook is added
 * at install, so it files no sale accepted earlier.
 */
#include "tools/dev_server/demo_shifts.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/dev_server/sync_backend.h"

namespace morvane::dev {
namespace {

std::string nowUtc() {
  GDateTime* now = g_date_time_new_now_utc();
  gchar* text = g_date_time_format(now, "%Y-%m-%dT%H:%M:%S.%fZ");
  std::string result(text);
  g_free(text);
  g_date_time_unref(now);
  return result;
}

// The counted cash of a request, or an error reply when the body is not what the server takes.
std::optional<DevReply> checkCashBody(const nlohmann::json& body, const char* amountKey) {
  if (!body.is_object() || !body.contains(amountKey) || !body[amountKey].is_number() ||
      body[amountKey].get<double>() < 0) {
    return DevReply::error(422, std::string(amountKey) + " must be a number of at least 0",
                           "invalid_amount");
  }
  const auto counts = body.find("denomination_counts");
  if (counts == body.end() || !counts->is_object()) {
    return DevReply::error(422, "denomination_counts must be an object", "invalid_counts");
  }
  for (const auto& [note, count] : counts->items()) {
    if (!count.is_number_integer() || count.get<long long>() <= 0) {
      return DevReply::error(422, "count of " + note + " must be a whole number above 0",
                             "invalid_counts");
    }
  }
  return std::nullopt;
}

using nlohmann::json;

// Missing, null and text values all read as 0, so a sparse sale adds nothing to a sum instead of
// throwing.
double number(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

double round2(double value) { return std::round(value * 100) / 100; }

// What a discount of `type` and `value` takes off `base`, as the terminal computes it.
double discountOn(const json& object, double base) {
  const json type = object.value("discount_type", json());
  const double value = number(object, "discount_value");
  // Any type other than "percentage" is an amount of money. On a base of 40, 15 percent gives 6,
  // and an amount of 50 is cut to 40. A negative base counts as 0, because std::clamp needs an
  // upper bound that is not below the lower.
  if (!type.is_string() || value <= 0) return 0;
  const double raw = type == "percentage" ? base * value / 100 : value;
  return round2(std::clamp(raw, 0.0, std::max(base, 0.0)));
}

// The figures of one shift from the sales the server took for it.
json report(const DemoShifts& state, const SyncBackend* sales, const json& shift,
            const std::string& kind) {
  const double opening = shift.value("opening_balance", 0.0);
  double total = 0, subtotal = 0, tax = 0, service = 0, tips = 0, cashSales = 0, elsewhere = 0;
  double item = 0, cart = 0, membership = 0, voucher = 0, stamp = 0, discountTotal = 0;
  long long count = 0;
  json breakdown = json::object();
  json voided = json::array();
  double voidTotal = 0;
  json refunded = json::array();
  json movements = json::array();
  double refundTotal = 0, cashOut = 0;
  const std::string id = shift["id"].get<std::string>();
  // Without a backend the loop runs over an empty list: the sales figures stay 0 and the expected
  // cash is the opening float.
  for (const json& sale : sales ? sales->sales : std::vector<json>{}) {
    const std::string uuid = sale.value("client_uuid", "");
    const auto filed = state.shiftOfSale.find(uuid);
    if (filed == state.shiftOfSale.end() || filed->second != id) continue;
    const auto answer = sales->accepted.find(uuid);
    const double local = number(sale, "grand_total");
    const double charged =
        answer != sales->accepted.end() ? number(answer->second, "grand_total") : local;
    const json number_ =
        answer != sales->accepted.end() ? answer->second.value("txn_number", json()) : json();
    const auto voidOf = std::find_if(sales->voids.begin(), sales->voids.end(), [&](const json& v) {
      return v.is_object() && v.value("client_uuid", "") == uuid;
    });
    // Money handed back now for a sale of a shift already closed: out of this drawer, named as a
    // refund, and no sale of this shift; the closed shift keeps what it counted.
    if (sale.value("txn_type", "") == "refund") {
      // A refund's payments count as money out when negative: cash of -5 makes handedBack 5, while
      // a card payment of -8 lowers the breakdown's card figure by 8. Cash handed back stays out
      // of the breakdown and lowers expected_cash through cash_out_total.
      double handedBack = 0;
      for (const json& payment : sale.value("payments", json::array())) {
        const double paid = number(payment, "amount") - number(payment, "change_amount");
        const std::string method = payment.value("payment_method", "unknown");
        if (method == "cash") {
          handedBack -= paid;
        } else {
          breakdown[method] = breakdown.value(method, 0.0) + paid;
        }
      }
      json line = {{"txn_number", number_}, {"total", handedBack}};
      json movement = {{"type", "refund"}, {"amount", handedBack}};
      if (sale.contains("reason")) {
        line["reason"] = sale["reason"];
        movement["reason"] = sale["reason"];
      }
      refunded.push_back(line);
      refundTotal += handedBack;
      if (handedBack > 0) {
        cashOut += handedBack;
        movements.push_back(movement);
      }
      continue;
    }
    // A voided sale ends here: it shows under voids at the server's price and adds nothing to
    // sales, payments or discounts, so expected_cash leaves its money out.
    if (voidOf != sales->voids.end()) {
      json line = {{"txn_number", number_}, {"total", charged}};
      if (voidOf->contains("reason")) line["reason"] = (*voidOf)["reason"];
      voided.push_back(line);
      voidTotal += charged;
      continue;
    }
    ++count;
    total += charged;
    const double saleSubtotal = number(sale, "subtotal");
    subtotal += saleSubtotal;
    tax += number(sale, "tax_total");
    service += number(sale, "service_tax_total");
    for (const json& payment : sale.value("payments", json::array())) {
      // Taken on the terminal that sent the order: in that terminal's drawer, not this shift's.
      const double paid = number(payment, "amount") - number(payment, "change_amount");
      // Compared as json so that a value which is no boolean simply does not match; reading it as
      // bool would throw. The sale still counts in full in the sales total, so the breakdown can
      // add up to less than that total.
      if (payment.value("taken_on_other_terminal", json(false)) == json(true)) {
        elsewhere += paid;
        continue;
      }
      const std::string method = payment.value("payment_method", "unknown");
      // Net of change: a 50 note for a bill of 42, with 8 given back, adds 42, which is what stays
      // in the drawer.
      breakdown[method] = breakdown.value(method, 0.0) + paid;
      if (method == "cash") cashSales += paid;
      tips += number(payment, "tip_amount");
    }
    // The discount total split by where it came from; what is left is the voucher's.
    double lines = 0;
    for (const json& line : sale.value("items", json::array())) {
      double unit = number(line, "unit_price");
      for (const json& modifier : line.value("modifiers", json::array())) {
        if (modifier.is_object()) unit += number(modifier, "price_adjustment");
      }
      // Modifiers raise the unit price before the discount is taken: 4.00 plus 0.50, twice, is
      // 9.00, and 10 percent of that is 0.90.
      lines += discountOn(line, unit * number(line, "quantity"));
    }
    const double order = discountOn(sale, saleSubtotal);
    double member = 0;
    // The amount is worked out again from the subtotal: 10 percent of 50 is 5. Without
    // memberPercent it stays 0.
    if (sale.value("membership_pricing", "") == "applied" &&
        sale.value("customer_id", json()).is_string() && state.memberPercent) {
      member = round2(saleSubtotal * state.memberPercent(sale["customer_id"]) / 100);
    }
    const double saleDiscount = number(sale, "discount_total");
    // A reward the till took off is in its discount total already; one the server priced is not.
    const double tillReward = number(sale, "stamp_discount");
    item += lines;
    cart += order;
    membership += member;
    // With a discount total of 12, of which 3 on lines, 4 on the order and 2 as till reward, the
    // voucher gets 3. The floor of 0 keeps rounding differences from showing as a negative
    // voucher.
    if (sale.contains("voucher_code")) {
      voucher += std::max(0.0, saleDiscount - lines - order - member - tillReward);
    }
    // A till total of 20 that the server charged at 15 means a reward of 5, added here and to the
    // discount total. With no answer from the server charged equals local, so only the till's own
    // reward is left.
    stamp += std::max(0.0, tillReward + local - charged);
    discountTotal += saleDiscount + std::max(0.0, local - charged);
  }
  const std::string opener = shift.value("user_id", "");
  json body = {
      {"kind", kind},
      {"generated_at", nowUtc()},
      {"shift",
       {{"id", id},
        {"device_name", "POS Terminal"},
        {"cashier", opener.empty()    ? json()
                    : state.staffName ? json(state.staffName(opener))
                                      : json(opener)},
        {"location_name", "Main"},
        {"opened_at", shift["opened_at"]},
        {"closed_at", shift.value("closed_at", json())}}},
      {"opening_float", opening},
      {"sales",
       {{"total", total},
        {"transaction_count", count},
        {"subtotal", subtotal},
        {"tax_total", tax},
        {"service_charge", service},
        {"tip_total", tips},
        {"paid_on_other_terminals", elsewhere}}},
      {"payment_breakdown", breakdown},
      {"cash",
       {{"cash_sales", cashSales},
        {"cash_in_total", 0},
        {"cash_out_total", cashOut},
        {"expected_cash", opening + cashSales - cashOut},
        {"movements", movements}}},
      {"discounts",
       {{"total", discountTotal},
        {"item_discounts", item},
        {"cart_discounts", cart},
        {"membership_discounts", membership},
        {"voucher_discounts", voucher},
        {"stamp_discounts", stamp}}},
      {"voids",
       {{"count", static_cast<long long>(voided.size())},
        {"total", voidTotal},
        {"transactions", voided}}},
      {"refunds",
       {{"count", static_cast<long long>(refunded.size())},
        {"total", refundTotal},
        {"transactions", refunded}}},
  };
  // Present once the shift is closed. With a float of 100, cash sales of 250 and 20 handed back,
  // 330 is expected; a count of 325 gives a variance of -5, so a negative figure means cash is
  // short.
  if (shift.contains("closing_balance")) {
    const double closing = shift["closing_balance"].get<double>();
    body["counted"] = {{"closing_balance", closing},
                       {"variance", closing - (opening + cashSales - cashOut)}};
  }
  return body;
}

// The shift a sale taken now belongs to (empty when there is none); with `openOnly`, an open one
// or none.
std::string shiftFor(const DemoShifts& state, const std::vector<std::string>& order,
                     const std::string& user, bool openOnly) {
  // The ids run from oldest to newest and each match overwrites the one before, so every variable
  // ends up with the latest shift of its kind.
  std::string open, openOfUser, closedOfUser, closed;
  for (const auto& id : order) {
    const json& shift = state.shifts.at(id);
    const bool mine = shift.value("user_id", "") == user;
    if (shift["status"] == "open") {
      open = id;
      if (mine) openOfUser = id;
    } else {
      closed = id;
      if (mine) closedOfUser = id;
    }
  }
  // The order is the rule of preference. With s1 opened by A and then s2 by B, a sale by A goes to
  // s1 and one by C to s2. Both open picks must stay ahead of the closed ones, or the break for
  // openOnly would cut off an open shift.
  for (const std::string* pick : {&openOfUser, &open, &closedOfUser, &closed}) {
    if (openOnly && (pick == &closedOfUser || pick == &closed)) break;
    if (!pick->empty()) return *pick;
  }
  return {};
}

}  // namespace

std::shared_ptr<DemoShifts> installDemoShifts(DevServer& server,
                                              std::shared_ptr<SyncBackend> sales) {
  auto state = std::make_shared<DemoShifts>();
  // Shift ids in the order they were opened.
  auto order = std::make_shared<std::vector<std::string>>();
  if (sales) {
    sales->onAccept.push_back(
        [weak = std::weak_ptr<DemoShifts>(state), order](const json& sale, json&) {
          auto shifts = weak.lock();
          if (!shifts) return;
          const std::string uuid = sale.value("client_uuid", "");
          const bool refund = sale.value("txn_type", "") == "refund";
          const std::string shift =
              shiftFor(*shifts, *order, sale.value("user_id", ""), /*openOnly=*/refund);
          // For an ordinary sale the result is empty only when no shift has been opened yet; it is
          // then left unfiled, and a shift opened later does not claim it.
          if (!shift.empty()) {
            shifts->shiftOfSale[uuid] = shift;
          } else if (refund) {
            shifts->unfiledRefunds.push_back(uuid);
            std::fprintf(stderr, "[DEV] refund %s taken with no shift open: filed in none\n",
                         uuid.c_str());
          }
        });
  }

  server.api("POST", "/shifts/open", [&server, state, order](DevRequest& r) {
    const auto body = r.json();
    if (auto refusal = checkCashBody(body, "opening_balance")) return *refusal;
    // An open shift does not stop another from being opened, so shiftFor may have several to
    // choose from. A refused body has returned above and uses up no id.
    const std::string id = server.uniqueId("shift", state->nextId++);
    nlohmann::json shift = {{"id", id},
                            {"status", "open"},
                            {"opening_balance", body["opening_balance"]},
                            {"denomination_counts", body["denomination_counts"]},
                            {"opened_at", nowUtc()}};
    state->shifts[id] = shift;
    order->push_back(id);
    // Who opened it stays with the server's copy; the answer is the shift as the terminal reads it.
    state->shifts[id]["user_id"] = server.userOf(r).value_or("");
    return DevReply::json(201, state->wrapOpenAnswer ? nlohmann::json{{"shift", shift}} : shift);
  });

  server.api("PUT", "/shifts/{id}/close", [state, sales](DevRequest& r) {
    const auto it = state->shifts.find(r.params["id"]);
    if (it == state->shifts.end()) return DevReply::error(404, "Shift not found", "not_found");
    nlohmann::json& shift = it->second;
    if (shift["status"] != "open") {
      return DevReply::error(422, "Shift is already closed", "shift_closed");
    }
    const auto body = r.json();
    // Every refusal comes before the first write, so a refused close leaves the shift open to be
    // closed again. A second close is refused above, which keeps the first count.
    if (auto refusal = checkCashBody(body, "closing_balance")) return *refusal;
    shift["status"] = "closed";
    shift["closing_balance"] = body["closing_balance"];
    shift["closing_denomination_counts"] = body["denomination_counts"];
    shift["closed_at"] = nowUtc();
    // The answer is a copy without the opener's id, while the report gets the stored shift, since
    // it needs that id for the cashier. The report runs after closing_balance is set, so it
    // carries the counted cash and the variance.
    json answer = shift;
    answer.erase("user_id");
    return DevReply::json({{"shift", answer}, {"report", report(*state, sales.get(), shift, "z")}});
  });

  server.api("GET", "/shifts/{id}/report", [state, sales](DevRequest& r) {
    const auto it = state->shifts.find(r.params["id"]);
    if (it == state->shifts.end()) return DevReply::error(404, "Shift not found", "not_found");
    const auto kind = r.query.find("kind");
    const std::string k = kind == r.query.end() ? "x" : kind->second;
    if (k != "x" && k != "z") return DevReply::error(422, "kind must be x or z", "invalid_kind");
    // Only Z depends on the status; X is given for open and closed shifts alike, and asking for
    // either changes nothing.
    if (k == "z" && it->second["status"] == "open") {
      return DevReply::error(422, "The Z report is ready once the shift is closed",
                             "z_report_unavailable");
    }
    return DevReply::json(report(*state, sales.get(), it->second, k));
  });

  return state;
}

}  // namespace morvane::dev
