#include "app/database/relational/connection.h"

#include <sqlite3.h>

#include <stdexcept>

#include "app/database/relational/sql_exception.h"

namespace morvane {

namespace {

// Statements whose text varies (inserts of different column sets) stay bounded.
constexpr std::size_t kMaxCachedStatements = 512;

std::string insertVerb(InsertMode mode) {
  switch (mode) {
    case InsertMode::insert:
      return "INSERT INTO ";
    case InsertMode::insertOrReplace:
      return "INSERT OR REPLACE INTO ";
    case InsertMode::insertOrIgnore:
      return "INSERT OR IGNORE INTO ";
  }
  return "INSERT INTO ";
}

std::string insertStatement(const TableDescriptor& table, const ColumnMap& columns, InsertMode mode,
                            SqlArgs& args) {
  std::string sql = insertVerb(mode) + quoteIdentifier(table.entityName());
  if (columns.empty()) return sql + " DEFAULT VALUES";
  std::string names;
  std::string marks;
  for (const auto& [name, value] : columns) {
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += quoteIdentifier(name);
    marks += '?';
    args.push_back(value);
  }
  return sql + " (" + names + ") VALUES (" + marks + ")";
}

// Only the table's own columns and "rowid" are written, in the record's (column) order.
ColumnMap ownColumns(const TableDescriptor& table, const ColumnMap& columns) {
  ColumnMap out;
  out.reserve(columns.size());
  for (const auto& entry : columns) {
    if (entry.first == "rowid" || table.columnNamed(entry.first) != nullptr) out.push_back(entry);
  }
  return out;
}

}  // namespace

struct Connection::Prepared {
  sqlite3_stmt* statement = nullptr;
  std::string sql;
  TableSet reads;
  TableSet writes;
  ~Prepared() { sqlite3_finalize(statement); }
};

std::unique_ptr<Connection> Connection::open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (code != SQLITE_OK) {
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    const int extended = db != nullptr ? sqlite3_extended_errcode(db) : code;
    sqlite3_close_v2(db);
    throw SqlException(extended, message + " (" + file.string() + ")");
  }
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Connection>(new Connection(db));
}

Connection::Connection(sqlite3* db) : db_(db) {
  // Double quotes always name a column or table: a misspelt name fails instead of silently
  // becoming a text literal (which would copy the name itself into every row).
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_set_authorizer(db_, &Connection::authorize, this);
  sqlite3_rollback_hook(db_, &Connection::onRollback, this);
}

Connection::~Connection() {
  statements_.clear();
  sqlite3_close_v2(db_);
}

int Connection::authorize(void* self, int action, const char* a, const char*, const char*,
                          const char*) {
  auto* connection = static_cast<Connection*>(self);
  Prepared* target = connection->collecting_;
  if (target == nullptr || a == nullptr) return SQLITE_OK;
  const std::string_view table(a);
  if (table.starts_with("sqlite_")) return SQLITE_OK;
  switch (action) {
    case SQLITE_READ:
      target->reads.emplace(table);
      break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      target->writes.emplace(table);
      break;
    default:
      break;
  }
  return SQLITE_OK;
}

void Connection::onRollback(void* self) { static_cast<Connection*>(self)->pendingChanges_.clear(); }

void Connection::fail(int code, std::string_view sql) {
  const int extended = sqlite3_extended_errcode(db_);
  throw SqlException(extended != 0 ? extended : code, sqlite3_errmsg(db_), std::string(sql));
}

Connection::Prepared& Connection::prepare(std::string_view sql) {
  if (auto it = statements_.find(std::string(sql)); it != statements_.end()) return *it->second;
  if (statements_.size() >= kMaxCachedStatements) statements_.clear();
  auto prepared = std::make_unique<Prepared>();
  prepared->sql = std::string(sql);
  collecting_ = prepared.get();
  const char* tail = nullptr;
  const int code = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &prepared->statement, &tail);
  collecting_ = nullptr;
  if (code != SQLITE_OK) fail(code, sql);
  if (prepared->statement == nullptr) {
    throw std::invalid_argument("no statement in \"" + std::string(sql) + "\"");
  }
  if (tail != nullptr && tail != sql.data() + sql.size()) {
    for (const char* p = tail; p != sql.data() + sql.size(); ++p) {
      if (*p != ' ' && *p != '\n' && *p != '\t' && *p != ';') {
        throw std::invalid_argument("one statement at a time: \"" + std::string(sql) + "\"");
      }
    }
  }
  auto& slot = statements_[prepared->sql];
  slot = std::move(prepared);
  return *slot;
}

void Connection::run(Prepared& prepared, const SqlArgs& args, ResultSet* rows, std::size_t limit) {
  sqlite3_stmt* statement = prepared.statement;
  struct Reset {
    sqlite3_stmt* statement;
    ~Reset() {
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
    }
  } reset{statement};

  const int expected = sqlite3_bind_parameter_count(statement);
  if (expected != static_cast<int>(args.size())) {
    throw std::invalid_argument("\"" + prepared.sql + "\" takes " + std::to_string(expected) +
                                " values, got " + std::to_string(args.size()));
  }
  for (int i = 0; i < expected; ++i) {
    const SqlValue& value = args[i];
    int code = SQLITE_OK;
    switch (value.kind()) {
      case SqlValue::Kind::null:
        code = sqlite3_bind_null(statement, i + 1);
        break;
      case SqlValue::Kind::integer:
        code = sqlite3_bind_int64(statement, i + 1, value.integer());
        break;
      case SqlValue::Kind::real:
        code = sqlite3_bind_double(statement, i + 1, value.real());
        break;
      case SqlValue::Kind::text:
        code = sqlite3_bind_text64(statement, i + 1, value.text().data(), value.text().size(),
                                   SQLITE_STATIC, SQLITE_UTF8);
        break;
      case SqlValue::Kind::blob:
        code = sqlite3_bind_blob64(statement, i + 1, value.blob().data(), value.blob().size(),
                                   SQLITE_STATIC);
        break;
    }
    if (code != SQLITE_OK) fail(code, prepared.sql);
  }

  const std::int64_t changesBefore = sqlite3_total_changes64(db_);
  std::shared_ptr<const ResultColumns> columns;
  for (;;) {
    const int code = sqlite3_step(statement);
    if (code == SQLITE_DONE) break;
    if (code != SQLITE_ROW) fail(code, prepared.sql);
    if (rows == nullptr) continue;
    const int count = sqlite3_column_count(statement);
    if (!columns) {
      std::vector<std::string> names;
      names.reserve(count);
      for (int c = 0; c < count; ++c) names.emplace_back(sqlite3_column_name(statement, c));
      columns = std::make_shared<const ResultColumns>(std::move(names));
    }
    std::vector<SqlValue> values;
    values.reserve(count);
    for (int c = 0; c < count; ++c) {
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER:
          values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, c)));
          break;
        case SQLITE_FLOAT:
          values.emplace_back(sqlite3_column_double(statement, c));
          break;
        case SQLITE_TEXT: {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
          values.emplace_back(std::string(text, sqlite3_column_bytes(statement, c)));
          break;
        }
        case SQLITE_BLOB: {
          const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, c));
          values.emplace_back(Blob(data, data + sqlite3_column_bytes(statement, c)));
          break;
        }
        default:
          values.emplace_back();
          break;
      }
    }
    rows->emplace_back(columns, std::move(values));
    if (limit != 0 && rows->size() >= limit) break;
  }
  if (reads_) reads_->insert(prepared.reads.begin(), prepared.reads.end());
  if (!prepared.writes.empty() && sqlite3_total_changes64(db_) != changesBefore) {
    pendingChanges_.insert(prepared.writes.begin(), prepared.writes.end());
  }
  afterStatement();
}

void Connection::afterStatement() {
  // Outside a transaction every statement commits by itself.
  if (sqlite3_get_autocommit(db_) && !pendingChanges_.empty()) {
    committedChanges_.merge(pendingChanges_);
    pendingChanges_.clear();
  }
}

std::int64_t Connection::execute(std::string_view sql, const SqlArgs& args) {
  Prepared& prepared = prepare(sql);
  const std::int64_t before = sqlite3_total_changes64(db_);
  run(prepared, args, nullptr, 0);
  return sqlite3_total_changes64(db_) - before;
}

ResultSet Connection::select(std::string_view sql, const SqlArgs& args) {
  ResultSet rows;
  run(prepare(sql), args, &rows, 0);
  return rows;
}

std::optional<SqlRow> Connection::selectFirst(std::string_view sql, const SqlArgs& args) {
  ResultSet rows;
  run(prepare(sql), args, &rows, 1);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void Connection::beginTransaction() {
  execute("BEGIN IMMEDIATE");
  transactionDepth_ = 1;
}

void Connection::commitTransaction() {
  execute("COMMIT");
  transactionDepth_ = 0;
}

void Connection::rollbackAfterFailure() {
  transactionDepth_ = 0;
  if (!sqlite3_get_autocommit(db_)) {
    // The failure that brought us here is what the caller must see, not a failed rollback.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  pendingChanges_.clear();
}

int Connection::userVersion() {
  auto row = selectFirst("PRAGMA user_version;");
  return row ? static_cast<int>(row->at(0).integer()) : 0;
}

void Connection::setUserVersion(int version) {
  // A pragma takes no bound value; the version is a number this program chose.
  execute("PRAGMA user_version = " + std::to_string(version) + ";");
}

std::int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

bool Connection::tableExists(std::string_view name) {
  return selectFirst("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                     {std::string(name)})
      .has_value();
}

TableSet Connection::takeCommittedChanges() { return std::exchange(committedChanges_, {}); }

void Connection::beginReadTracking() { reads_.emplace(); }

TableSet Connection::endReadTracking() {
  TableSet out = std::move(reads_).value_or(TableSet{});
  reads_.reset();
  return out;
}

std::int64_t Connection::insertColumns(const TableDescriptor& table, const ColumnMap& columns,
                                       InsertMode mode) {
  SqlArgs args;
  const std::string sql = insertStatement(table, ownColumns(table, columns), mode, args);
  execute(sql, args);
  return lastInsertRowId();
}

void Connection::upsertColumns(const TableDescriptor& table, const ColumnMap& insert,
                               const ColumnMap& update) {
  SqlArgs args;
  std::string sql = insertStatement(table, ownColumns(table, insert), InsertMode::insert, args);
  sql += " ON CONFLICT(";
  bool first = true;
  for (const ColumnDescriptor* key : table.primaryKey()) {
    if (!first) sql += ", ";
    first = false;
    sql += key->escapedName();
  }
  sql += ")";
  const ColumnMap updates = ownColumns(table, update);
  if (updates.empty()) {
    sql += " DO NOTHING";
  } else {
    sql += " DO UPDATE SET ";
    first = true;
    for (const auto& [name, value] : updates) {
      if (!first) sql += ", ";
      first = false;
      sql += quoteIdentifier(name) + " = ?";
      args.push_back(value);
    }
  }
  execute(sql, args);
}

std::int64_t Connection::updateColumns(const TableDescriptor& table, const ColumnMap& columns,
                                       std::string_view where, const SqlArgs& whereArgs) {
  const ColumnMap updates = ownColumns(table, columns);
  if (updates.empty()) return 0;
  SqlArgs args;
  args.reserve(updates.size() + whereArgs.size());
  std::string sql = "UPDATE " + quoteIdentifier(table.entityName()) + " SET ";
  bool first = true;
  for (const auto& [name, value] : updates) {
    if (!first) sql += ", ";
    first = false;
    sql += quoteIdentifier(name) + " = ?";
    args.push_back(value);
  }
  if (!where.empty()) {
    sql += " WHERE ";
    sql += where;
  }
  args.insert(args.end(), whereArgs.begin(), whereArgs.end());
  return execute(sql, args);
}

std::int64_t Connection::deleteWhere(const TableDescriptor& table, std::string_view where,
                                     const SqlArgs& args) {
  std::string sql = "DELETE FROM " + quoteIdentifier(table.entityName());
  if (!where.empty()) {
    sql += " WHERE ";
    sql += where;
  }
  return execute(sql, args);
}

ResultSet Connection::selectTable(const TableDescriptor& table, std::string_view where,
                                  const SqlArgs& whereArgs, std::string_view orderBy,
                                  std::optional<std::int64_t> limit) {
  std::string sql = "SELECT * FROM " + quoteIdentifier(table.entityName());
  if (!where.empty()) {
    sql += " WHERE ";
    sql += where;
  }
  if (!orderBy.empty()) {
    sql += " ORDER BY ";
    sql += orderBy;
  }
  SqlArgs args = whereArgs;
  if (limit) {
    sql += " LIMIT ?";
    args.emplace_back(*limit);
  }
  return select(sql, args);
}

}  // namespace morvane
