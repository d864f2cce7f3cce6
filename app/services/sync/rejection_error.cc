/*
 * Turns the stored text of a refused sale into a code, an optional payload and a message for the
 * till. parse keeps the raw text, then decides whether it is a JSON refusal or plain words. For a
 * JSON refusal it fills in the code and payload first, since humanReadable reads both through the
 * typed accessors to word the message. Each accessor answers only for the refusal code it belongs
 * to, so a figure is never read from another kind of refusal.
 */
#include "app/services/sync/rejection_error.h"

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <string_view>

#include "app/utils/bounded_json.h"
#include "app/utils/json_fields.h"
#include "app/utils/text.h"

namespace morvane {

namespace {

// Refusals about a stamp card or a duplicate: one fixed text each.
const std::map<std::string, std::string, std::less<>>& fixedTexts() {
  // Built on the first call and shared by later ones, so the find and end iterators compared in
  // humanReadable belong to the same map.
  static const std::map<std::string, std::string, std::less<>> texts = {
      {"not_found",
       "The stamp card on this sale no longer exists on the server. Remove the reward and "
       "re-enter the sale."},
      {"feature_disabled",
       "The stamp-card programme has been switched off. Remove the reward from this sale."},
      {"template_inactive",
       "This stamp-card campaign is no longer running. Remove the reward from this sale."},
      {"not_redeemable",
       "Not enough stamps collected on the card attached to this sale. Remove the reward and "
       "re-enter the sale."},
      {"already_redeemed",
       "This stamp card has already been redeemed on another bill. Remove the reward from this "
       "sale."},
      {"expired",
       "The stamp card attached to this sale is out of date. Remove the reward and re-enter the "
       "sale."},
      {"reward_not_configured",
       "The reward on the attached stamp card has not been set up yet. Remove the reward and "
       "re-enter the sale."},
      {"unsupported_type",
       "This stamp-card reward type cannot be used at the till. Remove the reward from this "
       "sale."},
      {"duplicate_transaction", "This sale was already recorded by another device."},
      {"chain_broken",
       "Transaction chain integrity error. This sale must be voided and re-entered."},
  };
  return texts;
}

// True when the key is missing or holds a string; a JSON null or a number counts as neither and
// makes parse treat the whole text as plain.
bool textOrAbsent(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_string();
}

}  // namespace

std::string RejectionError::formatMoney(double amount) {
  // Whole amounts lose their decimals: 12.0 gives "12", while 12.5 gives "12.50".
  if (std::isfinite(amount) && amount == std::trunc(amount)) return fmt::format("{:.0f}", amount);
  return fmt::format("{:.2f}", amount);
}

// Always returns a usable message: blank input gives "Unknown error", a JSON refusal gives a
// worded text, and anything else is shown trimmed as it stands.
RejectionError RejectionError::parse(const std::optional<std::string>& text) {
  RejectionError parsed;
  parsed.raw_ = text.value_or("");
  const std::string trimmed = trimmedText(parsed.raw_);
  // A text nested past the parser's limit is no message anyone could read.
  if (trimmed.empty() || !jsonNestingWithin(trimmed)) {
    parsed.message_ = "Unknown error";
    return parsed;
  }
  // Only text that opens with a brace is tried as JSON, so a JSON array or quoted string is shown
  // as plain text.
  if (trimmed.front() == '{') {
    const nlohmann::json decoded = parseBoundedJson(trimmed);
    if (decoded.is_object() && textOrAbsent(decoded, "code") && textOrAbsent(decoded, "error")) {
      parsed.code_ = jsonText(decoded, "code");
      // A payload that is not an object is dropped; the code still counts, and the message falls
      // back to wording without figures.
      if (const auto payload = decoded.find("payload");
          payload != decoded.end() && payload->is_object()) {
        parsed.payload_ = *payload;
      }
      parsed.message_ = humanReadable(parsed, jsonText(decoded, "error"));
      return parsed;
    }
  }
  parsed.message_ = trimmed;
  return parsed;
}

// Picks the wording in order: codes that can quote a payload detail, then the fixed texts, then
// the server's own text, then a generic line.
std::string RejectionError::humanReadable(const RejectionError& parsed,
                                          const std::optional<std::string>& serverText) {
  // A missing code becomes an empty string, which matches no case below, so the server's text
  // decides.
  const std::string code = parsed.code_.value_or("");
  if (code == "totals_shortfall") {
    if (const auto shortfall = parsed.shortfallAmount()) {
      return "Payment is short by " + formatMoney(*shortfall) +
             ". The server total exceeds the amount tendered.";
    }
    return "Payment totals do not match server calculation.";
  }
  if (code == "discount_over_ceiling") {
    if (const auto percent = parsed.maxDiscountPercent()) {
      // The limit is shown as a whole number: 15.0 reads "15%".
      return fmt::format("Discount exceeds the {}% limit. Reduce the discount to continue.",
                         std::llround(*percent));
    }
    return "Discount exceeds the allowed limit.";
  }
  if (code == "voucher_spent") {
    const auto voucher = parsed.spentVoucherCode();
    // An empty voucher code is handled like a missing one, so the message never shows a pair of
    // empty quotes.
    if (voucher && !voucher->empty()) {
      return "Voucher \"" + *voucher +
             "\" has already been used. Remove the voucher or pay the difference.";
    }
    return "This voucher has already been used.";
  }
  if (code == "product_not_found") {
    const auto product = parsed.notFoundProduct();
    if (product && !product->empty()) {
      return "Product \"" + *product + "\" no longer exists on the server. Remove it from the sale.";
    }
    return "A product in this sale no longer exists.";
  }
  if (const auto fixed = fixedTexts().find(code); fixed != fixedTexts().end()) {
    return fixed->second;
  }
  if (serverText && !serverText->empty()) return *serverText;
  return "Server rejected this sale.";
}

// Empty unless the refusal has this very code and its payload holds a JSON number under the key; a
// figure sent as a string, such as "12.50", is not converted. A refusal without a code matches
// none.
std::optional<double> RejectionError::number(const char* code, const char* key) const {
  if (code_ != code || !payload_) return std::nullopt;
  const auto it = payload_->find(key);
  if (it == payload_->end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> RejectionError::text(const char* code, const char* key) const {
  if (code_ != code || !payload_) return std::nullopt;
  return jsonText(*payload_, key);
}

std::optional<double> RejectionError::serverGrandTotal() const {
  // A sale the server booked at another total than this till took carries the server's figure
  // too, so that its reconciliation names it.
  if (auto total = number("totals_shortfall", "server_grand_total")) return total;
  // This code has no wording of its own in humanReadable, so its message is the server's text or
  // the generic line.
  return number("totals_disagree", "server_grand_total");
}
std::optional<double> RejectionError::tenderedTotal() const {
  return number("totals_shortfall", "tendered_total");
}
std::optional<double> RejectionError::shortfallAmount() const {
  return number("totals_shortfall", "shortfall");
}
std::optional<std::string> RejectionError::notFoundProduct() const {
  return text("product_not_found", "product_name");
}
std::optional<std::string> RejectionError::spentVoucherCode() const {
  return text("voucher_spent", "voucher_code");
}
std::optional<double> RejectionError::maxDiscountPercent() const {
  return number("discount_over_ceiling", "max_percent");
}

}  // namespace morvane
