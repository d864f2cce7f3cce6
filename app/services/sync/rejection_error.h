// The server's reason for refusing a sale, as the failed-sales review explains it to the operator.
//
// A refused sale keeps the server's last answer in its last_sync_error: either a plain text or a
// JSON object {"code": text, "error": text, "payload": object}, where the code names the kind of
// refusal and the payload holds its figures. Parsing never fails: whatever was stored, the
// operator gets a message.
#ifndef MORVANE_APP_SERVICES_SYNC_REJECTION_ERROR_H_
#define MORVANE_APP_SERVICES_SYNC_REJECTION_ERROR_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvane {

class RejectionError {
 public:
  // From a stored last_sync_error (none or blank: "Unknown error").
  static RejectionError parse(const std::optional<std::string>& text);

  // Money in the operator texts: a whole number without decimals (1500), any other with exactly
  // two (12.50); no grouping, no currency.
  static std::string formatMoney(double amount);

  const std::optional<std::string>& code() const { return code_; }
  const std::string& message() const { return message_; }
  // The "payload" object, when the refusal had one.
  const std::optional<nlohmann::json>& payload() const { return payload_; }
  // The stored text as it was ("" when there was none).
  const std::string& raw() const { return raw_; }

  // Each is set only for its code, and only when the payload holds a value of the right kind.
  std::optional<double> serverGrandTotal() const;   // "totals_shortfall"
  std::optional<double> tenderedTotal() const;      // "totals_shortfall"
  std::optional<double> shortfallAmount() const;    // "totals_shortfall"
  std::optional<std::string> notFoundProduct() const;   // "product_not_found"
  std::optional<std::string> spentVoucherCode() const;  // "voucher_spent"
  std::optional<double> maxDiscountPercent() const;     // "discount_over_ceiling"

 private:
  std::optional<double> number(const char* code, const char* key) const;
  std::optional<std::string> text(const char* code, const char* key) const;
  static std::string humanReadable(const RejectionError& parsed,
                                   const std::optional<std::string>& serverText);

  std::optional<std::string> code_;
  std::string message_;
  std::optional<nlohmann::json> payload_;
  std::string raw_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_REJECTION_ERROR_H_
