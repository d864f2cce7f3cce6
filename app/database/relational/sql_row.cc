/*
 * Looks up result values by column name, through an index built once per result.
 */
#include "app/database/relational/sql_row.h"

#include <stdexcept>

namespace morvane {

ResultColumns::ResultColumns(std::vector<std::string> names) : names_(std::move(names)) {
  // The keys view the strings in names_; emplace keeps the first index of a repeated name.
  for (int i = 0; i < static_cast<int>(names_.size()); ++i) index_.emplace(names_[i], i);
}

int ResultColumns::indexOf(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? -1 : it->second;
}

const SqlValue& SqlRow::at(std::string_view name) const {
  if (const SqlValue* value = find(name)) return *value;
  throw std::out_of_range("the result has no column " + std::string(name));
}

}  // namespace morvane
