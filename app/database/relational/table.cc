/*
 * Turns constant table specs into SQL text and column descriptors, and checks records against the
 * same specs before they are written. Column descriptors are built on first use and then shared by
 * the listing, lookup and statement methods. The check reads the spec directly and gathers
 * failures in a report, which becomes the text of an InvalidRecordError when a record is refused.
 * Schema statements use the table's SQL name, while qualified column names use the alias if there
 * is one.
 */
#include "app/database/relational/table.h"

#include <fmt/format.h>

#include "app/database/relational/record_support.h"

namespace morvane {

namespace {

// Booleans and date-times share INTEGER because SqlValue binds both as whole numbers.
std::string_view sqlType(SqlColumnType type) {
  switch (type) {
    case SqlColumnType::text:
      return "TEXT";
    case SqlColumnType::real:
      return "REAL";
    case SqlColumnType::integer:
    case SqlColumnType::boolean:
    case SqlColumnType::dateTime:
      return "INTEGER";
  }
  return "TEXT";
}

std::string buildMessage(const std::string& recordText, const IntegrityReport& report) {
  std::string message = "Sorry, " + recordText + " cannot be used for that because: \n";
  for (const auto& [member, reason] : report.failures()) {
    message += "\u2022 " + member + ": " + reason + "\n";
  }
  return message;
}

// Only what() gets the area prefix; message() returns the same text under both rule sets.
std::string errorText(const std::string& message, RecordRules rules) {
  return rules == RecordRules::area ? "InvalidRecordError: " + message : message;
}

}  // namespace

void appendQuotedIdentifier(std::string& out, std::string_view name) {
  out += '"';
  for (char c : name) {
    // Doubling keeps an inner quote from ending the identifier: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string quoteIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  appendQuotedIdentifier(out, name);
  return out;
}

// Both texts are built before the report is moved, since the base comes first and report_ is
// declared after message_. Reordering those members would build message_ from a moved-from report.
InvalidRecordError::InvalidRecordError(const std::string& recordText, IntegrityReport report,
                                       RecordRules rules)
    : std::runtime_error(errorText(buildMessage(recordText, report), rules)),
      message_(buildMessage(recordText, report)),
      report_(std::move(report)) {}

std::optional<std::string_view> ColumnDescriptor::defaultValue() const {
  if (spec_->defaultLiteral.empty()) return std::nullopt;
  return spec_->defaultLiteral;
}

std::optional<std::string_view> ColumnDescriptor::constraint() const {
  if (spec_->constraint.empty()) return std::nullopt;
  return spec_->constraint;
}

std::string ColumnDescriptor::declaration() const {
  std::string out = escapedName();
  out += ' ';
  out += sqlType(spec_->type);
  out += spec_->nullable ? " NULL" : " NOT NULL";
  if (!spec_->defaultLiteral.empty()) {
    out += " DEFAULT ";
    out += spec_->defaultLiteral;
  }
  if (!spec_->constraint.empty()) {
    out += ' ';
    out += spec_->constraint;
  }
  return out;
}

std::string ColumnDescriptor::qualifiedName() const {
  return quoteIdentifier(tableName_) + "." + escapedName();
}

// An alias given to a table that is not aliasable is dropped. aliasedName_ reads alias_, so alias_
// must stay declared before it.
TableDescriptor::TableDescriptor(const TableSpec& spec, Database* attachedDatabase,
                                 std::optional<std::string> alias)
    : spec_(&spec),
      database_(attachedDatabase),
      alias_(spec.aliasable ? std::move(alias) : std::nullopt),
      entityName_(spec.sqlName),
      aliasedName_(alias_ ? *alias_ : std::string(spec.sqlName)) {}

// The const accessors may race to build the list, so call_once lets one thread fill it while
// others wait. The list does not change afterwards, which keeps the pointers handed out by
// columns(), primaryKey() and columnNamed() valid for the descriptor's lifetime.
void TableDescriptor::buildColumns() const {
  std::call_once(columnsBuilt_, [this] {
    columns_.reserve(spec_->columns.size());
    for (const ColumnSpec& column : spec_->columns) columns_.emplace_back(column, aliasedName_);
  });
}

std::vector<const ColumnDescriptor*> TableDescriptor::columns() const {
  buildColumns();
  std::vector<const ColumnDescriptor*> out;
  out.reserve(columns_.size());
  for (const auto& column : columns_) out.push_back(&column);
  return out;
}

std::vector<const ColumnDescriptor*> TableDescriptor::primaryKey() const {
  buildColumns();
  std::vector<const ColumnDescriptor*> out;
  // The spec's key indexes are not range-checked here; each must be below the column count.
  for (int index : spec_->primaryKey) out.push_back(&columns_[index]);
  return out;
}

const ColumnDescriptor& TableDescriptor::column(std::size_t index) const {
  buildColumns();
  return columns_.at(index);
}

const ColumnDescriptor* TableDescriptor::columnNamed(std::string_view sqlName) const {
  buildColumns();
  for (const auto& column : columns_) {
    if (column.name() == sqlName) return &column;
  }
  return nullptr;
}

std::string TableDescriptor::createTableStatement() const {
  buildColumns();
  std::string out = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(entityName_) + " (";
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) out += ", ";
    out += columns_[i].declaration();
  }
  // The key clause is written unconditionally, so a spec needs at least one key column for valid
  // SQL.
  out += ", PRIMARY KEY (";
  for (std::size_t i = 0; i < spec_->primaryKey.size(); ++i) {
    if (i > 0) out += ", ";
    out += columns_[spec_->primaryKey[i]].escapedName();
  }
  out += "));";
  return out;
}

std::string TableDescriptor::addColumnStatement(std::string_view sqlName) const {
  const ColumnDescriptor* column = columnNamed(sqlName);
  if (column == nullptr) {
    throw std::out_of_range(fmt::format("{} has no column {}", entityName_, sqlName));
  }
  return "ALTER TABLE " + quoteIdentifier(entityName_) + " ADD COLUMN " + column->declaration() +
         ";";
}

// With prefix t, column id becomes "t"."id" AS "t.id", the result name under which a RowReader
// with that prefix looks for it. The prefix must therefore be the table's name or alias in the
// query.
std::string TableDescriptor::prefixedColumnList(std::string_view prefix) const {
  buildColumns();
  std::string out;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoteIdentifier(prefix) + "." + columns_[i].escapedName() + " AS " +
           quoteIdentifier(std::string(prefix) + "." + std::string(columns_[i].name()));
  }
  return out;
}

IntegrityReport TableDescriptor::validateColumns(const ColumnMap& columns, bool isInserting) const {
  // Where each column's value is. The records list their columns in column order, so each name
  // is found by walking on from the last one found; a map in another order is still searched.
  const std::span<const ColumnSpec> specs = spec_->columns;
  // Kept by the thread and reused: this runs before every write.
  thread_local std::vector<const SqlValue*> values;
  // Clears the pointers left by the previous call, which referred to that call's map, and keeps
  // the capacity.
  values.assign(specs.size(), nullptr);
  std::size_t next = 0;
  for (const auto& [name, value] : columns) {
    std::size_t at = next;
    while (at < specs.size() && specs[at].sqlName != name) ++at;
    // Nothing matched from next onwards, so the part before it is searched. For columns a, b, c
    // and a map ordered a, c, b: c is found at 2 and next becomes 3, then b wraps round and is
    // found at 1.
    if (at == specs.size()) {
      at = 0;
      while (at < next && specs[at].sqlName != name) ++at;
      if (at == next) continue;  // not a column of the table ("rowid")
    }
    if (values[at] == nullptr) values[at] = &value;  // the first entry of a name counts
    next = at + 1;
  }
  IntegrityReport report;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const ColumnSpec& column = specs[i];
    const SqlValue* written = values[i];
    // A written null fails in a non-nullable column for inserts and updates alike. An absent
    // column fails only on an insert that requires it, so an update may carry just some of the
    // columns.
    if (written != nullptr) {
      if (written->isNull() && !column.nullable) {
        report.add(std::string(column.memberName), std::string(IntegrityReport::kNotNullable));
      }
    } else if (isInserting && column.requiredOnInsert) {
      report.add(std::string(column.memberName), std::string(IntegrityReport::kRequired));
    }
  }
  return report;
}

// Agrees with operator==: equal descriptors share a spec and an aliased name, so both hashed names
// match.
std::size_t TableDescriptor::hashCode() const {
  record::HashMixer mixer;
  mixer.add(record::hashValue(aliasedName_));
  mixer.add(record::hashValue(entityName_));
  return mixer.finish();
}

}  // namespace morvane
