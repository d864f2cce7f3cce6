// What every table definition has in common: its declaration (columns, key, rules), the column and
// table descriptors built from it, and the integrity check run before every write.
//
// The per-table classes (row record, change record, descriptor) are generated from one definition
// file per table by tools/table_generator; see app/database/tables/README.md.
#ifndef MORVANE_APP_DATABASE_RELATIONAL_TABLE_H_
#define MORVANE_APP_DATABASE_RELATIONAL_TABLE_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/database/relational/sql_value.h"

namespace morvane {

class Database;

// The five column kinds of the schema.
enum class SqlColumnType { text, integer, real, boolean, dateTime };

// The two sets of record rules in the schema. They differ only in texts:
// - core: an InvalidRecordError's text is its message alone, and a date-time prints as local time
//   with milliseconds;
// - area: an InvalidRecordError's text is "InvalidRecordError: " and the message, and a date-time
//   prints in its own kind with microseconds when it has them and "Z" when it is UTC.
enum class RecordRules { core, area };

// One column as its definition declares it. Generated as constants.
struct ColumnSpec {
  std::string_view sqlName;
  std::string_view memberName;
  SqlColumnType type;
  bool nullable;
  std::string_view defaultLiteral;  // an SQL literal, empty when the column has no default
  std::string_view constraint;      // written after the default, empty when none
  bool requiredOnInsert;            // an insert that leaves it absent is refused
};

// One table as its definition declares it. Generated as a constant.
struct TableSpec {
  std::string_view sqlName;
  std::string_view declaringClass;   // Products
  std::string_view descriptorClass;  // ProductsTable
  std::string_view rowClass;         // Product
  std::string_view companionClass;   // ProductsCompanion (empty when the table has none)
  std::string_view databaseMember;   // products
  std::span<const ColumnSpec> columns;
  std::span<const int> primaryKey;  // column indexes in declared order
  RecordRules rules;
  bool aliasable;      // false: the descriptor always answers its SQL name
  int schemaPosition;  // 1-based place in the database's creation order
};

// Column name to bound value, in column order. The names are the generated records' constants.
using ColumnMap = std::vector<std::pair<std::string_view, SqlValue>>;

// "\"name\"", with any double quote inside doubled.
std::string quoteIdentifier(std::string_view name);
void appendQuotedIdentifier(std::string& out, std::string_view name);

// The result of an integrity check: member name to failure message, in column order.
class IntegrityReport {
 public:
  static constexpr std::string_view kNotNullable =
      "This column is not nullable and doesn't have a default value. Null fields thus can't be "
      "inserted.";
  static constexpr std::string_view kRequired = "This value was required, but isn't present";

  bool isValid() const { return failures_.empty(); }
  const std::vector<std::pair<std::string, std::string>>& failures() const { return failures_; }
  void add(std::string member, std::string message) {
    failures_.emplace_back(std::move(member), std::move(message));
  }

 private:
  std::vector<std::pair<std::string, std::string>> failures_;
};

// Raised before any SQL runs when a record fails its table's integrity check.
class InvalidRecordError : public std::runtime_error {
 public:
  InvalidRecordError(const std::string& recordText, IntegrityReport report, RecordRules rules);
  // "Sorry, <record> cannot be used for that because: \n• member: reason\n..."
  const std::string& message() const { return message_; }
  const IntegrityReport& report() const { return report_; }

 private:
  std::string message_;
  IntegrityReport report_;
};

// A column of one descriptor. Its table name is the descriptor's aliased name.
class ColumnDescriptor {
 public:
  ColumnDescriptor(const ColumnSpec& spec, std::string tableName)
      : spec_(&spec), tableName_(std::move(tableName)) {}

  std::string_view name() const { return spec_->sqlName; }
  std::string_view memberName() const { return spec_->memberName; }
  const std::string& tableName() const { return tableName_; }
  bool nullable() const { return spec_->nullable; }
  SqlColumnType type() const { return spec_->type; }
  std::optional<std::string_view> defaultValue() const;
  std::optional<std::string_view> constraint() const;
  const ColumnSpec& spec() const { return *spec_; }

  // "\"gateway_status\" TEXT NOT NULL DEFAULT 'local'"
  std::string declaration() const;
  std::string escapedName() const { return quoteIdentifier(spec_->sqlName); }
  // "\"table\".\"column\""
  std::string qualifiedName() const;

 private:
  const ColumnSpec* spec_;
  std::string tableName_;
};

// The parts of a table descriptor that do not depend on its record types. Descriptors belong to
// their database object and are not copied.
class TableDescriptor {
 public:
  TableDescriptor(const TableSpec& spec, Database* attachedDatabase,
                  std::optional<std::string> alias);
  virtual ~TableDescriptor() = default;
  TableDescriptor(const TableDescriptor&) = delete;
  TableDescriptor& operator=(const TableDescriptor&) = delete;

  const TableSpec& spec() const { return *spec_; }
  Database* attachedDatabase() const { return database_; }
  // The SQL table name, also for an aliased descriptor; writes announce tables by it.
  const std::string& entityName() const { return entityName_; }
  // The alias when there is one, else the SQL table name.
  const std::string& aliasedName() const { return aliasedName_; }
  const std::optional<std::string>& alias() const { return alias_; }

  // The column descriptors in column order (a new list at each call).
  std::vector<const ColumnDescriptor*> columns() const;
  // The key columns in declared order (a new list at each call).
  std::vector<const ColumnDescriptor*> primaryKey() const;
  // No table declares unique keys besides its primary key.
  std::vector<std::vector<const ColumnDescriptor*>> uniqueKeys() const { return {}; }
  const ColumnDescriptor& column(std::size_t index) const;
  const ColumnDescriptor* columnNamed(std::string_view sqlName) const;

  // "CREATE TABLE IF NOT EXISTS \"t\" (<declarations>, PRIMARY KEY (\"id\"));"
  std::string createTableStatement() const;
  // "ALTER TABLE \"t\" ADD COLUMN <declaration>;". Throws std::out_of_range for an unknown column.
  std::string addColumnStatement(std::string_view sqlName) const;
  // "\"t\".\"a\" AS \"t.a\", ..." for queries that join tables and map rows with a prefix.
  std::string prefixedColumnList(std::string_view prefix) const;

  // The integrity check over a record's toColumns map.
  IntegrityReport validateColumns(const ColumnMap& columns, bool isInserting) const;
  // The record's columns when the check passes; throws InvalidRecordError otherwise.
  template <typename Record>
  ColumnMap checkedColumns(const Record& record, bool isInserting) const {
    ColumnMap columns = record.toColumns();
    IntegrityReport report = validateColumns(columns, isInserting);
    if (!report.isValid())
      throw InvalidRecordError(record.toString(), std::move(report), spec_->rules);
    return columns;
  }

  // Equal to a descriptor of the same table with the same aliased name.
  bool operator==(const TableDescriptor& other) const {
    return spec_ == other.spec_ && aliasedName_ == other.aliasedName_;
  }
  std::size_t hashCode() const;

 private:
  void buildColumns() const;

  const TableSpec* spec_;
  Database* database_;
  std::optional<std::string> alias_;
  std::string entityName_;
  std::string aliasedName_;
  mutable std::once_flag columnsBuilt_;
  mutable std::vector<ColumnDescriptor> columns_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_RELATIONAL_TABLE_H_
