// The operator-facing text of a caught error.
#ifndef MORVANE_APP_CORE_ERROR_TEXT_H_
#define MORVANE_APP_CORE_ERROR_TEXT_H_

#include <exception>
#include <string>

namespace morvane {

// what() of a std::exception, "unknown error" for anything else, empty for no error.
std::string errorText(std::exception_ptr error);

// `text` without any "Exception: " marker, which server and service messages may carry.
std::string withoutExceptionPrefix(std::string text);

}  // namespace morvane

#endif  // MORVANE_APP_CORE_ERROR_TEXT_H_
