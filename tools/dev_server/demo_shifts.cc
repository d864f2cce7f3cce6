#include "tools/dev_server/demo_shifts.h"

#include <glib.h>

#include <optional>
#include <string>
#include <utility>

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

nlohmann::json report(const nlohmann::json& shift, const std::string& kind) {
  const double opening = shift.value("opening_balance", 0.0);
  nlohmann::json body = {
      {"kind", kind},
      {"generated_at", nowUtc()},
      {"shift",
       {{"id", shift["id"]},
        {"device_name", "POS Terminal"},
        {"cashier", "Demo Owner"},
        {"location_name", "Main"},
        {"opened_at", shift["opened_at"]},
        {"closed_at", shift.value("closed_at", nlohmann::json())}}},
      {"opening_float", opening},
      {"sales",
       {{"total", 0},
        {"transaction_count", 0},
        {"subtotal", 0},
        {"tax_total", 0},
        {"service_charge", 0},
        {"tip_total", 0}}},
      {"payment_breakdown", nlohmann::json::object()},
      {"cash",
       {{"cash_sales", 0},
        {"cash_in_total", 0},
        {"cash_out_total", 0},
        {"expected_cash", opening},
        {"movements", nlohmann::json::array()}}},
      {"discounts", {{"total", 0}}},
      {"voids", {{"count", 0}, {"total", 0}, {"transactions", nlohmann::json::array()}}},
      {"refunds", {{"count", 0}, {"total", 0}, {"transactions", nlohmann::json::array()}}},
  };
  if (shift.contains("closing_balance")) {
    const double closing = shift["closing_balance"].get<double>();
    body["counted"] = {{"closing_balance", closing}, {"variance", closing - opening}};
  }
  return body;
}

}  // namespace

std::shared_ptr<DemoShifts> installDemoShifts(DevServer& server) {
  auto state = std::make_shared<DemoShifts>();

  server.api("POST", "/shifts/open", [state](DevRequest& r) {
    const auto body = r.json();
    if (auto refusal = checkCashBody(body, "opening_balance")) return *refusal;
    const std::string id = "shift-" + std::to_string(state->nextId++);
    nlohmann::json shift = {{"id", id},
                            {"status", "open"},
                            {"opening_balance", body["opening_balance"]},
                            {"denomination_counts", body["denomination_counts"]},
                            {"opened_at", nowUtc()}};
    state->shifts[id] = shift;
    return DevReply::json(201, state->wrapOpenAnswer ? nlohmann::json{{"shift", shift}} : shift);
  });

  server.api("PUT", "/shifts/{id}/close", [state](DevRequest& r) {
    const auto it = state->shifts.find(r.params["id"]);
    if (it == state->shifts.end()) return DevReply::error(404, "Shift not found", "not_found");
    nlohmann::json& shift = it->second;
    if (shift["status"] != "open") {
      return DevReply::error(422, "Shift is already closed", "shift_closed");
    }
    const auto body = r.json();
    if (auto refusal = checkCashBody(body, "closing_balance")) return *refusal;
    shift["status"] = "closed";
    shift["closing_balance"] = body["closing_balance"];
    shift["closing_denomination_counts"] = body["denomination_counts"];
    shift["closed_at"] = nowUtc();
    return DevReply::json({{"shift", shift}, {"report", report(shift, "z")}});
  });

  server.api("GET", "/shifts/{id}/report", [state](DevRequest& r) {
    const auto it = state->shifts.find(r.params["id"]);
    if (it == state->shifts.end()) return DevReply::error(404, "Shift not found", "not_found");
    const auto kind = r.query.find("kind");
    const std::string k = kind == r.query.end() ? "x" : kind->second;
    if (k != "x" && k != "z") return DevReply::error(422, "kind must be x or z", "invalid_kind");
    if (k == "z" && it->second["status"] == "open") {
      return DevReply::error(422, "The Z report is ready once the shift is closed",
                             "z_report_unavailable");
    }
    return DevReply::json(report(it->second, k));
  });

  return state;
}

}  // namespace morvane::dev
