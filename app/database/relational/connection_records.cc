/*
 * Turns record columns into insert, upsert, update, delete and select statements, writing the text
 * into text_ while bound_ gathers pointers to the values in placeholder order. Inserts and upserts
 * first reduce their columns to a shape, a list of places in the table, and build text only when
 * no statement is known for that shape. The other statements build their text on each run and go
 * by that text. Both buffers are shared by all these methods, so one statement must be run before
 * the next is begun, and the records and arguments must outlive the run.
 */
#include <span>
#include <string>

#include "app/database/relational/connection.h"

namespace morvane {

namespace {

std::string_view insertVerb(InsertMode mode) {
  switch (mode) {
    case InsertMode::insert:
      return "INSERT INTO ";
    case InsertMode::insertOrReplace:
      return "INSERT OR REPLACE INTO ";
    case InsertMode::insertOrIgnore:
      return "INSERT OR IGNORE INTO ";
  }
  // Reached only by a value outside the enumerators, which is treated as a plain insert.
  return "INSERT INTO ";
}

// Whether a statement may write the entry: the table's own columns and "rowid". The records give
// their columns in the table's column order, so one forward walk over both finds each in turn.
class OwnColumns {
 public:
  static constexpr int kRowId = -1;
  static constexpr int kNotOwn = -2;

  explicit OwnColumns(const TableDescriptor& table)
      : table_(table), columns_(table.spec().columns) {}
  bool has(std::string_view name) { return position(name) != kNotOwn; }
  // The column's place in the table, kRowId or kNotOwn.
  int position(std::string_view name) {
    // The search resumes after the last match, so a record in table order costs one pass. With
    // columns a, b, c, asking for a and then c gives 0 and 2 and leaves next_ at 3; asking for b
    // after that misses here and is answered by name below. A miss leaves next_ where it was.
    for (std::size_t i = next_; i < columns_.size(); ++i) {
      if (columns_[i].sqlName == name) {
        next_ = i + 1;
        return static_cast<int>(i);
      }
    }
    if (name == "rowid") return kRowId;
    const ColumnDescriptor* column = table_.columnNamed(name);  // out of order
    if (column == nullptr) return kNotOwn;
    // The subtraction gives the place only because the descriptor's spec is itself an element of
    // the table's column array.
    return static_cast<int>(&column->spec() - columns_.data());
  }

 private:
  const TableDescriptor& table_;
  std::span<const ColumnSpec> columns_;
  std::size_t next_ = 0;
};

}  // namespace

// The statements of the records are built in one buffer, looked up in the cache by their text and
// bound straight from the record's columns.

void Connection::appendInsert(const TableDescriptor& table, const ColumnMap& columns,
                              InsertMode mode) {
  text_ = insertVerb(mode);
  appendQuotedIdentifier(text_, table.entityName());
  bound_.clear();
  OwnColumns own(table);
  std::size_t names = 0;
  for (const auto& [name, value] : columns) {
    if (!own.has(name)) continue;
    // The first own column opens the list and later ones continue it, so skipped entries leave no
    // stray comma. Columns a and c give ("a", "c") VALUES (?, ?).
    text_ += names++ == 0 ? " (" : ", ";
    appendQuotedIdentifier(text_, name);
    bound_.push_back(&value);
  }
  // An empty column list is not valid SQL, so a record with no own column present inserts a row of
  // defaults and binds nothing.
  if (names == 0) {
    text_ += " DEFAULT VALUES";
    return;
  }
  text_ += ") VALUES (?";
  for (std::size_t i = 1; i < names; ++i) text_ += ", ?";
  text_ += ')';
}

void Connection::collectShape(const TableDescriptor& table, const ColumnMap& columns,
                              std::vector<int>& shape) {
  shape.clear();
  OwnColumns own(table);
  for (const auto& [name, value] : columns) {
    const int at = own.position(name);
    if (at == OwnColumns::kNotOwn) continue;
    shape.push_back(at);
    // Appends without clearing, so an upsert can collect its insert values and then its update
    // values in one list. The caller clears bound_ first.
    bound_.push_back(&value);
  }
}

std::vector<Connection::WriteShape>& Connection::shapesOf(const TableDescriptor& table) {
  if (shapesFoundAfter_ != statementsCleared_) {
    writeShapes_.clear();
    shapesFoundAfter_ = statementsCleared_;
  }
  // Keyed by the spec's address, so a table's shapes are found again only while its descriptor
  // returns the same spec object.
  return writeShapes_[&table.spec()];
}

Connection::Prepared* Connection::knownShape(const TableDescriptor& table, InsertMode mode,
                                             bool upsert) {
  for (const WriteShape& known : shapesOf(table)) {
    // The order of places counts as well as the set, since values are bound by position: {0, 2}
    // and {2, 0} are different shapes.
    if (known.mode == mode && known.upsert == upsert && known.columns == shape_ &&
        (!upsert || known.updates == updateShape_)) {
      return known.statement;
    }
  }
  return nullptr;
}

Connection::Prepared& Connection::prepareShape(const TableDescriptor& table, InsertMode mode,
                                               bool upsert) {
  Prepared& prepared = prepare(text_);
  // Preparing may have emptied the cache, and with it every shape's statement: remember it after.
  shapesOf(table).push_back(
      WriteShape{mode, upsert, shape_, upsert ? updateShape_ : std::vector<int>(), &prepared});
  return prepared;
}

// The same table is written with the same columns again and again (every line of every sale): its
// statement is found by the places of the columns, without writing and hashing its text.

std::int64_t Connection::insertColumns(const TableDescriptor& table, const ColumnMap& columns,
                                       InsertMode mode) {
  bound_.clear();
  collectShape(table, columns, shape_);
  Prepared* prepared = knownShape(table, mode, false);
  if (prepared == nullptr) {
    // Refills bound_ from scratch in the order collectShape used, so the run below binds the same
    // values whether or not the shape was known.
    appendInsert(table, columns, mode);
    prepared = &prepareShape(table, mode, false);
  }
  run(*prepared, bound_, nullptr, 0);
  return lastInsertRowId();
}

void Connection::upsertColumns(const TableDescriptor& table, const ColumnMap& insert,
                               const ColumnMap& update) {
  bound_.clear();
  collectShape(table, insert, shape_);
  collectShape(table, update, updateShape_);
  Prepared* prepared = knownShape(table, InsertMode::insert, true);
  if (prepared == nullptr) {
    appendUpsert(table, insert, update);
    prepared = &prepareShape(table, InsertMode::insert, true);
  }
  run(*prepared, bound_, nullptr, 0);
}

void Connection::appendUpsert(const TableDescriptor& table, const ColumnMap& insert,
                              const ColumnMap& update) {
  // This clears bound_ and adds the insert values, so the update values appended below follow
  // them, matching the placeholders.
  appendInsert(table, insert, InsertMode::insert);
  text_ += " ON CONFLICT(";
  bool first = true;
  for (const int key : table.spec().primaryKey) {
    if (!first) text_ += ", ";
    first = false;
    appendQuotedIdentifier(text_, table.spec().columns[key].sqlName);
  }
  text_ += ")";
  // A fresh walk, because the update record starts again from the table's first column.
  OwnColumns own(table);
  first = true;
  for (const auto& [name, value] : update) {
    if (!own.has(name)) continue;
    text_ += first ? " DO UPDATE SET " : ", ";
    first = false;
    appendQuotedIdentifier(text_, name);
    text_ += " = ?";
    bound_.push_back(&value);
  }
  // With no column to set, a conflicting row is left as it is.
  if (first) text_ += " DO NOTHING";
}

std::int64_t Connection::updateColumns(const TableDescriptor& table, const ColumnMap& columns,
                                       std::string_view where, const SqlArgs& whereArgs) {
  text_ = "UPDATE ";
  appendQuotedIdentifier(text_, table.entityName());
  bound_.clear();
  OwnColumns own(table);
  for (const auto& [name, value] : columns) {
    if (!own.has(name)) continue;
    text_ += bound_.empty() ? " SET " : ", ";
    appendQuotedIdentifier(text_, name);
    text_ += " = ?";
    bound_.push_back(&value);
  }
  // Must be tested before the condition's arguments are added, while bound_ still holds only the
  // values to set.
  if (bound_.empty()) return 0;
  if (!where.empty()) {
    text_ += " WHERE ";
    text_ += where;
  }
  // The condition's placeholders come after those of SET: in SET "a" = ?, "b" = ? WHERE "id" = ?,
  // the key is bound third.
  for (const SqlValue& value : whereArgs) bound_.push_back(&value);
  return executeBound(text_, bound_);
}

std::int64_t Connection::deleteWhere(const TableDescriptor& table, std::string_view where,
                                     const SqlArgs& args) {
  text_ = "DELETE FROM ";
  appendQuotedIdentifier(text_, table.entityName());
  // Without a condition the statement deletes every row of the table.
  if (!where.empty()) {
    text_ += " WHERE ";
    text_ += where;
  }
  return executeBound(text_, pointTo(args));
}

ResultSet Connection::selectTable(const TableDescriptor& table, std::string_view where,
                                  const SqlArgs& whereArgs, std::string_view orderBy,
                                  std::optional<std::int64_t> limit) {
  text_ = "SELECT * FROM ";
  appendQuotedIdentifier(text_, table.entityName());
  if (!where.empty()) {
    text_ += " WHERE ";
    text_ += where;
  }
  if (!orderBy.empty()) {
    text_ += " ORDER BY ";
    text_ += orderBy;
  }
  pointTo(whereArgs);
  // A named local because bound_ keeps its address until the run ends. The 0 is never bound when
  // no limit was given.
  const SqlValue limitValue = limit.value_or(0);
  if (limit) {
    // Binding the limit keeps it out of the text, so limits of 10 and 20 share one cached
    // statement. Its placeholder is last, so its value is added after the condition's arguments.
    text_ += " LIMIT ?";
    bound_.push_back(&limitValue);
  }
  ResultSet rows;
  run(prepare(text_), bound_, &rows, 0);
  return rows;
}

}  // namespace morvane
