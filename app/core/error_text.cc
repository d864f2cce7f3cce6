/*
 * Turns a caught error into text and strips a marker from such text.
 */
#include "app/core/error_text.h"

#include <string_view>

namespace morvane {

std::string errorText(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::string withoutExceptionPrefix(std::string text) {
  static constexpr std::string_view kPrefix = "Exception: ";
  // The search resumes where the erase happened, so back-to-back markers go too: "Exception:
  // Exception: x" becomes "x".
  for (auto at = text.find(kPrefix); at != std::string::npos; at = text.find(kPrefix, at)) {
    text.erase(at, kPrefix.size());
  }
  return text;
}

}  // namespace morvane
