// The error a service raises with a text for the operator; screens show what() as it is.
#ifndef MORVANE_APP_SERVICES_API_API_EXCEPTION_H_
#define MORVANE_APP_SERVICES_API_API_EXCEPTION_H_

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace morvane {

class ApiException : public std::runtime_error {
 public:
  explicit ApiException(const std::string& message, std::optional<int> statusCode = std::nullopt,
                        std::optional<std::string> code = std::nullopt)
      : std::runtime_error(message), statusCode_(statusCode), code_(std::move(code)) {}

  std::string message() const { return what(); }
  std::optional<int> statusCode() const { return statusCode_; }
  // The server's machine code, when it sent one.
  const std::optional<std::string>& code() const { return code_; }

 private:
  std::optional<int> statusCode_;
  std::optional<std::string> code_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_API_EXCEPTION_H_
