// Parsing JSON that comes from outside the terminal. The parser recurses once per level of
// nesting, so a few hundred kilobytes of brackets would exhaust the stack; every text from the
// network is measured first and refused when it nests deeper than any answer of the server does.
#ifndef MORVANE_APP_SERVICES_API_BOUNDED_JSON_H_
#define MORVANE_APP_SERVICES_API_BOUNDED_JSON_H_

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace morvane {

inline constexpr std::size_t kMaxJsonDepth = 256;

// Whether no array or object in `text` nests deeper than `limit` (brackets inside strings do not
// count). Linear, and needs no memory of its own.
bool jsonNestingWithin(std::string_view text, std::size_t limit = kMaxJsonDepth);

// The parsed value; a discarded value when the text is not JSON or nests too deep.
nlohmann::json parseBoundedJson(std::string_view text);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_BOUNDED_JSON_H_
