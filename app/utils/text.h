// Small text helpers shared by readers of operator and server input.
#ifndef MORVANE_APP_UTILS_TEXT_H_
#define MORVANE_APP_UTILS_TEXT_H_

#include <string>
#include <string_view>

namespace morvane {

// `text` without the ASCII white space (space, tab, line breaks, form feed, vertical tab) at
// either end.
std::string_view trimmed(std::string_view text);
// The same as a string of its own, for callers that keep the result.
std::string trimmedText(const std::string& text);

// `text` with its ASCII letters in lower case; other bytes (UTF-8 included) as they are.
std::string asciiLower(std::string_view text);
// `text` in lower case by Unicode's rules ("ÉCLAIR" -> "éclair"), for matching what an operator
// typed against names in any case.
std::string lowerCased(std::string_view text);
// `text` with ASCII letters in upper case; other bytes unchanged.
std::string asciiUpper(std::string_view text);

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_TEXT_H_
