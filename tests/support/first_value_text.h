// The first column of a query's first row as a test compares it: a number in its shortest form,
// "NULL" for a null and "" when there is no row.
#ifndef MORVANE_TESTS_SUPPORT_FIRST_VALUE_TEXT_H_
#define MORVANE_TESTS_SUPPORT_FIRST_VALUE_TEXT_H_

#include <fmt/format.h>

#include <string>

#include "app/database/relational/connection.h"

namespace morvane::testing {

inline std::string firstValueText(Connection& c, const std::string& sql, const SqlArgs& args = {}) {
  auto row = c.selectFirst(sql, args);
  if (!row) return std::string();
  const SqlValue& value = row->at(0);
  switch (value.kind()) {
    case SqlValue::Kind::null:
      return std::string("NULL");
    case SqlValue::Kind::integer:
      return std::to_string(value.integer());
    case SqlValue::Kind::real:
      return fmt::format("{}", value.real());
    default:
      return value.text();
  }
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_FIRST_VALUE_TEXT_H_
