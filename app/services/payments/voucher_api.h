// Vouchers are priced by the server only: the till asks whether a code is good for this bill and
// how much it takes off, and applies nothing the server did not confirm.
#ifndef MORVANE_APP_SERVICES_PAYMENTS_VOUCHER_API_H_
#define MORVANE_APP_SERVICES_PAYMENTS_VOUCHER_API_H_

#include <optional>
#include <string>
#include <utility>

#include "app/core/task.h"
#include "app/services/api/api_client.h"

namespace morvane {

struct ApiResponse;

struct VoucherValidation {
  bool valid = false;  // only for a voucher the server priced above zero
  std::optional<std::string> voucherId;
  std::optional<std::string> code;
  std::optional<std::string> voucherType;
  std::optional<std::string> templateName;
  std::optional<double> discount;
  std::optional<std::string> errorCode;
  std::optional<std::string> error;

  bool isOffline() const { return errorCode == "no_connection"; }
  static VoucherValidation refusal(std::optional<std::string> errorCode, std::string error);
};

// What the operator may do about a refusal, by the server's code.
struct VoucherErrorAdvice {
  bool retryable = true;
  std::string hint;

  static VoucherErrorAdvice forCode(const std::optional<std::string>& code);
};

class VoucherApi {
 public:
  explicit VoucherApi(ApiClient client) : client_(std::move(client)) {}

  // Never throws for a missing or refused answer; throws std::runtime_error when a reply field
  // the answer is read from holds something other than a text or null.
  Task<VoucherValidation> validate(std::string code, std::optional<std::string> customerId,
                                   double cartTotal);

  // The reading of one answer, apart from the request.
  static VoucherValidation fromResponse(const ApiResponse& response, const std::string& sentCode);

 private:
  ApiClient client_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_PAYMENTS_VOUCHER_API_H_
