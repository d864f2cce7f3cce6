#include "app/database/relational/connection.h"

#include <sqlite3.h>

#include <atomic>
#include <span>
#include <stdexcept>

#include "app/database/relational/sql_exception.h"

namespace morvane {

namespace {

// Statements whose text varies (inserts of different column sets) stay bounded.
constexpr std::size_t kMaxCachedStatements = 512;

std::atomic<Connection::PrepareObserver> prepareObserver{nullptr};

}  // namespace

struct Connection::Prepared {
  sqlite3_stmt* statement = nullptr;
  std::string sql;
  TableSet reads;
  TableSet writes;
  // The names of the result columns, shared by every row of every run until a change of the
  // schema makes SQLite prepare the statement anew (a "SELECT *" may then have other columns).
  std::shared_ptr<const ResultColumns> columns;
  int columnsPreparedAs = -1;
  // pendingChanges_ holds `writes` while this equals the connection's pendingEpoch_.
  std::uint64_t pendingEpoch = 0;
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
  std::unique_ptr<Connection> connection(new Connection(db));
  // A connection's own setting: in write-ahead-log mode, FULL syncs the log at every commit.
  connection->execute("PRAGMA synchronous = FULL");
  // 16 MiB of pages (the default is 2): the indexes of a catalog of 100,000 products or of a long
  // backlog of stock movements stay in memory instead of being read again at every lookup.
  connection->execute("PRAGMA cache_size = -16384");
  return connection;
}

std::string Connection::useWriteAheadLog() {
  auto row = selectFirst("PRAGMA journal_mode = WAL");
  return row ? row->at(0).text() : std::string();
}

bool Connection::checkpoint() {
  return sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
         SQLITE_OK;
}

void Connection::manageCheckpoints(std::int64_t logLimitBytes) {
  // Our own hook replaces the one behind SQLite's automatic checkpoint, which ran inside whichever
  // commit crossed its threshold: that sale then paid for two more syncs and the copy.
  sqlite3_wal_hook(db_, &Connection::onLogWritten, this);
  execute("PRAGMA journal_size_limit = " + std::to_string(logLimitBytes));
}

bool Connection::checkpointPassive() {
  int logged = 0;
  int copied = 0;
  const int code =
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
  return code == SQLITE_OK && copied == logged;
}

int Connection::onLogWritten(void* self, sqlite3*, const char*, int pages) {
  auto* connection = static_cast<Connection*>(self);
  connection->logPages_ = pages;
  ++connection->logCommits_;
  return SQLITE_OK;
}

void Connection::observePreparedStatements(PrepareObserver observer) {
  prepareObserver.store(observer);
}

std::optional<std::uint64_t> Connection::commitStamp(
    std::initializer_list<const char*> tables) const {
  std::uint64_t stamp = 0;
  for (const char* table : tables) {
    if (pendingChanges_.count(table) != 0) return std::nullopt;
    if (auto count = commitCounts_.find(table); count != commitCounts_.end()) {
      stamp += count->second;
    }
  }
  return stamp;
}

std::uint64_t Connection::committedStamp(const std::vector<std::string>& tables) const {
  std::uint64_t stamp = 0;
  for (const std::string& table : tables) {
    if (auto count = commitCounts_.find(table); count != commitCounts_.end()) {
      stamp += count->second;
    }
  }
  return stamp;
}

void Connection::forgetMemosAfterOtherCommits() {
  // PRAGMA data_version moves with every commit of another connection to the file and never with
  // this one's own. Inside a transaction it is that of the transaction's snapshot, which is what
  // the memo is read against; the writer's BEGIN IMMEDIATE keeps others from committing until it
  // ends.
  const auto row = selectFirst("PRAGMA data_version");
  const std::int64_t version = row ? row->at(0).integer() : 0;
  if (dataVersion_ != version) memos_.clear();
  dataVersion_ = version;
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

void Connection::onRollback(void* self) { static_cast<Connection*>(self)->clearPendingChanges(); }

void Connection::clearPendingChanges() {
  pendingChanges_.clear();
  ++pendingEpoch_;
  keptAfterCommit_.clear();
}

void Connection::fail(int code, std::string_view sql) {
  const int extended = sqlite3_extended_errcode(db_);
  throw SqlException(extended != 0 ? extended : code, sqlite3_errmsg(db_), std::string(sql));
}

Connection::Prepared& Connection::prepare(std::string_view sql) {
  if (auto it = statements_.find(sql); it != statements_.end()) return *it->second;
  if (statements_.size() >= kMaxCachedStatements) {
    statements_.clear();
    ++statementsCleared_;
  }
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
  if (const PrepareObserver observer = prepareObserver.load()) observer(*this, slot->sql);
  return *slot;
}

std::span<const SqlValue* const> Connection::pointTo(const SqlArgs& args) {
  bound_.clear();
  for (const SqlValue& value : args) bound_.push_back(&value);
  return bound_;
}

void Connection::run(Prepared& prepared, std::span<const SqlValue* const> values, ResultSet* rows,
                     std::size_t limit) {
  sqlite3_stmt* statement = prepared.statement;
  // The bindings stay until the next run, which binds every parameter again (the count is checked
  // below) before it steps: clearing them would only be work.
  struct Reset {
    sqlite3_stmt* statement;
    ~Reset() { sqlite3_reset(statement); }
  } reset{statement};

  const int expected = sqlite3_bind_parameter_count(statement);
  if (expected != static_cast<int>(values.size())) {
    throw std::invalid_argument("\"" + prepared.sql + "\" takes " + std::to_string(expected) +
                                " values, got " + std::to_string(values.size()));
  }
  for (int i = 0; i < expected; ++i) {
    const SqlValue& value = *values[i];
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
  for (;;) {
    const int code = sqlite3_step(statement);
    if (code == SQLITE_DONE) break;
    if (code != SQLITE_ROW) fail(code, prepared.sql);
    if (rows == nullptr) continue;
    const int count = sqlite3_column_count(statement);
    const int preparedAs = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (!prepared.columns || prepared.columnsPreparedAs != preparedAs) {
      std::vector<std::string> names;
      names.reserve(count);
      for (int c = 0; c < count; ++c) names.emplace_back(sqlite3_column_name(statement, c));
      prepared.columns = std::make_shared<const ResultColumns>(std::move(names));
      prepared.columnsPreparedAs = preparedAs;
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
    rows->emplace_back(prepared.columns, std::move(values));
    if (limit != 0 && rows->size() >= limit) break;
  }
  if (reads_) reads_->insert(prepared.reads.begin(), prepared.reads.end());
  if (!prepared.writes.empty() && sqlite3_total_changes64(db_) != changesBefore) {
    // Once per transaction is enough: the lines of a sale are written by one statement.
    if (prepared.pendingEpoch != pendingEpoch_) {
      pendingChanges_.insert(prepared.writes.begin(), prepared.writes.end());
      prepared.pendingEpoch = pendingEpoch_;
    }
  }
  afterStatement();
}

void Connection::afterStatement() {
  // Outside a transaction every statement commits by itself.
  if (sqlite3_get_autocommit(db_) && (!pendingChanges_.empty() || !keptAfterCommit_.empty())) {
    for (const std::string& table : pendingChanges_) ++commitCounts_[table];
    for (KeptAfterCommit& kept : keptAfterCommit_) {
      memos_[kept.key] = Memo{committedStamp(kept.tables), std::move(kept.value)};
    }
    committedChanges_.merge(pendingChanges_);
    clearPendingChanges();
  }
}

std::int64_t Connection::executeBound(std::string_view sql,
                                      std::span<const SqlValue* const> values) {
  Prepared& prepared = prepare(sql);
  const std::int64_t before = sqlite3_total_changes64(db_);
  run(prepared, values, nullptr, 0);
  return sqlite3_total_changes64(db_) - before;
}

std::int64_t Connection::execute(std::string_view sql, const SqlArgs& args) {
  return executeBound(sql, pointTo(args));
}

ResultSet Connection::select(std::string_view sql, const SqlArgs& args) {
  ResultSet rows;
  run(prepare(sql), pointTo(args), &rows, 0);
  return rows;
}

std::optional<SqlRow> Connection::selectFirst(std::string_view sql, const SqlArgs& args) {
  ResultSet rows;
  run(prepare(sql), pointTo(args), &rows, 1);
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
  clearPendingChanges();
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

}  // namespace morvane
