/*
 * Asks the server to price a voucher against a bill and reads the reply into a VoucherValidation,
 * which is either a priced success or a refusal with a text and perhaps a code. validate builds
 * the request, awaits it and hands the reply to fromResponse, which sorts it by status, body shape
 * and the "valid" member. A success must also pass discountOf. A refusal's code can then go to
 * VoucherErrorAdvice::forCode for a hint to the operator, so the code strings made here must match
 * the keys of its table.
 */
#include "app/services/payments/voucher_api.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "app/services/api/api_response.h"
#include "app/utils/json_fields.h"
#include "app/utils/number_text.h"

namespace morvane {
namespace {

constexpr const char* kNoConnection = "No connection — vouchers need the server to price them";

// Reply members that must be texts are read with jsonTextOrThrow: absent and null give nothing,
// anything but a text is an answer this till cannot trust.
constexpr std::string_view kVoucherAnswer = "voucher answer: ";

// Takes the amount as a JSON number or as a number in text, so 12.5 and "12.5" can give the same
// result. A missing member, or one of another type such as null, gives none, which fromResponse
// turns into a refusal rather than an error.
std::optional<double> discountOf(const nlohmann::json& body) {
  const auto it = body.find("discount");
  if (it == body.end()) return std::nullopt;
  std::optional<double> value;
  if (it->is_number()) {
    value = it->get<double>();
  } else if (it->is_string()) {
    value = parseNumberText(it->get<std::string>());
  }
  // "Infinity" reads as a number but is no amount a bill can take off.
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace

VoucherValidation VoucherValidation::refusal(std::optional<std::string> errorCode,
                                             std::string error) {
  VoucherValidation result;
  result.errorCode = std::move(errorCode);
  result.error = std::move(error);
  return result;
}

VoucherErrorAdvice VoucherErrorAdvice::forCode(const std::optional<std::string>& code) {
  // Built on the first call and kept for later ones; lookups match the whole code, case included.
  static const std::map<std::string, VoucherErrorAdvice> kAdvice = {
      {"not_found", {true, "Check the code and try again"}},
      {"below_min_purchase", {true, "Add more to the order, then re-apply"}},
      {"cart_total_required", {true, "Could not price this voucher — try again"}},
      {"no_connection", {true, "Reconnect and try again, or take payment without it"}},
      {"already_used", {false, "This code has been redeemed on another bill"}},
      {"revoked", {false, "The business has cancelled this voucher"}},
      {"expired", {false, "This voucher is out of date"}},
      {"template_inactive", {false, "This campaign is no longer running"}},
      {"customer_limit_reached", {false, "This customer has already used this offer"}},
      {"unsupported_type", {false, "This voucher type cannot be used at the till yet"}},
      {"no_discount", {false, "It takes nothing off this order"}},
      {"discount_limit_exceeded", {false, "Over the discount limit for this till"}},
      {"unexpected_error",
       {true, "Nothing is wrong with this code — the till could not check it"}},
  };
  if (code) {
    if (const auto it = kAdvice.find(*code); it != kAdvice.end()) return it->second;
  }
  // Reached with no code, or with one the table lacks, so a code newly added on the server still
  // gets a usable hint.
  return {true, "Try again"};
}

VoucherValidation VoucherApi::fromResponse(const ApiResponse& response,
                                           const std::string& sentCode) {
  // isOffline compares against this exact code, so the two spellings must stay the same.
  if (!response.statusCode) return VoucherValidation::refusal("no_connection", kNoConnection);
  const nlohmann::json& body = response.data;
  // No code is given here, so forCode answers with its general "Try again".
  if (!body.is_object()) return VoucherValidation::refusal(std::nullopt, "Could not check this voucher");
  // A refusal may come with a success status and "valid" false, or as an error status.
  const auto valid = body.find("valid");
  // Only a JSON true counts: the text "true" or the number 1 falls through to the refusal below.
  // The type is tested first because get<bool> throws on other types.
  if (valid != body.end() && valid->is_boolean() && valid->get<bool>()) {
    VoucherValidation result;
    result.voucherId = jsonTextOrThrow(body, "voucher_id", kVoucherAnswer);
    // In a success "code" names the voucher, with the sent code as fallback; in a refusal the same
    // member is read as the error code.
    result.code = jsonTextOrThrow(body, "code", kVoucherAnswer).value_or(sentCode);
    result.voucherType = jsonTextOrThrow(body, "voucher_type", kVoucherAnswer);
    result.templateName = jsonTextOrThrow(body, "template_name", kVoucherAnswer);
    const std::optional<double> discount = discountOf(body);
    // Keeps the rule that a valid result has a discount above zero: "valid" true with a discount
    // of 0 becomes a no_discount refusal.
    if (!discount || *discount <= 0) {
      return VoucherValidation::refusal("no_discount",
                                        "This voucher applies no discount to the current order");
    }
    result.valid = true;
    result.discount = discount;
    return result;
  }
  const std::optional<std::string> code = jsonTextOrThrow(body, "code", kVoucherAnswer);
  const std::optional<std::string> error = jsonTextOrThrow(body, "error", kVoucherAnswer);
  return VoucherValidation::refusal(code, error.value_or("This voucher cannot be used"));
}

Task<VoucherValidation> VoucherApi::validate(std::string code,
                                             std::optional<std::string> customerId,
                                             double cartTotal) {
  // The code is copied into the body, not moved, because fromResponse needs it after the await.
  JsonBody body = {{"code", code}, {"cart_total", cartTotal}};
  if (customerId) body["entity_id"] = *customerId;
  const ApiResponse response = co_await client_.postResult("/vouchers/validate", std::move(body));
  co_return fromResponse(response, code);
}

}  // namespace morvane
