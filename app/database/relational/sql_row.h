// Result rows of a query. Values are looked up by result column name; a query that joins tables
// names its columns "t.column" so that each table's row mapping can find its own.
#ifndef MORVANE_APP_DATABASE_RELATIONAL_SQL_ROW_H_
#define MORVANE_APP_DATABASE_RELATIONAL_SQL_ROW_H_

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/database/relational/sql_value.h"

namespace morvane {

// The column names of one result, shared by all its rows.
class ResultColumns {
 public:
  explicit ResultColumns(std::vector<std::string> names);
  const std::vector<std::string>& names() const { return names_; }
  // The index of the first column with that name, or -1.
  int indexOf(std::string_view name) const;

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string_view, int> index_;
};

class SqlRow {
 public:
  SqlRow(std::shared_ptr<const ResultColumns> columns, std::vector<SqlValue> values)
      : columns_(std::move(columns)), values_(std::move(values)) {}

  // Nothing when the result has no column of that name.
  const SqlValue* find(std::string_view name) const {
    const int index = columns_->indexOf(name);
    return index < 0 ? nullptr : &values_[index];
  }
  // Throws std::out_of_range when the result has no column of that name.
  const SqlValue& at(std::string_view name) const;
  const SqlValue& at(std::size_t index) const { return values_.at(index); }
  std::size_t size() const { return values_.size(); }
  const std::vector<std::string>& columnNames() const { return columns_->names(); }
  const std::vector<SqlValue>& values() const { return values_; }

 private:
  std::shared_ptr<const ResultColumns> columns_;
  std::vector<SqlValue> values_;
};

using ResultSet = std::vector<SqlRow>;

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_RELATIONAL_SQL_ROW_H_
