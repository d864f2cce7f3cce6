/*
 * Renders a stored value as readable text according to its kind.
 */
#include "app/database/relational/sql_value.h"

#include <fmt/format.h>

#include "app/database/relational/value_text.h"

namespace morvane {

std::string SqlValue::debugText() const {
  switch (kind()) {
    case Kind::null:
      return "NULL";
    case Kind::integer:
      return std::to_string(integer());
    case Kind::real:
      return realText(real());
    case Kind::text:
      return "'" + text() + "'";
    case Kind::blob: {
      std::string out = "x'";
      // Two digits per byte keep leading zeros, so the bytes 10 and 11 give x'0a0b'.
      for (auto byte : blob()) out += fmt::format("{:02x}", byte);
      return out + "'";
    }
  }
  // Reached only if kind() matches no enumerator.
  return {};
}

}  // namespace morvane
