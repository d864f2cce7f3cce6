// The one SQLite connection, used only on the database worker.
//
// Every statement is prepared once, cached by its text and run with bound values; SQL text is
// written by this program (constants and names from table descriptors, always quoted), never
// taken from outside. At preparation the engine's authorizer tells which tables a statement reads
// and writes: reads feed watched queries, and a write that changed rows is announced once its
// transaction has committed (a rolled-back write is never announced).
//
// Durability: the file keeps its changes in a write-ahead log with full syncing, so a commit that
// returned is on disk (it survives a power cut) at the price of one sync. The log is copied into
// the file by checkpoints that the owner of the connection runs as jobs of their own (a commit
// never runs one: see Database), and once more when the connection closes cleanly. The "-wal" and
// "-shm" files beside the database are part of it: whatever copies or removes the file takes them
// along.
#ifndef MORVANE_APP_DATABASE_RELATIONAL_CONNECTION_H_
#define MORVANE_APP_DATABASE_RELATIONAL_CONNECTION_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "app/database/relational/record_support.h"
#include "app/database/relational/sql_row.h"
#include "app/database/relational/sql_value.h"
#include "app/database/relational/table.h"

struct sqlite3;
struct sqlite3_stmt;

namespace morvane {

using TableSet = std::set<std::string>;

enum class InsertMode { insert, insertOrReplace, insertOrIgnore };

// The condition that picks one row by its key, with the key as the one argument.
inline constexpr const char* kById = "\"id\" = ?";

// A table descriptor class generated for a definition (it names its Row and Companion types).
template <typename Table>
concept GeneratedTable = std::is_base_of_v<TableDescriptor, Table> && requires {
  typename Table::Row;
};

// Whether `Record` may be written to `Table`: its row record or its change record.
template <typename Table, typename Record>
constexpr bool isRecordOf() {
  if constexpr (std::is_same_v<Record, typename Table::Row>) {
    return true;
  } else if constexpr (requires { typename Table::Companion; }) {
    return std::is_same_v<Record, typename Table::Companion>;
  } else {
    return false;
  }
}

class Connection {
 public:
  // Opens (creating when missing) the file with full syncing. Throws SqlException.
  static std::unique_ptr<Connection> open(const std::filesystem::path& file);
  // Puts the file in write-ahead-log mode (it stays so for every later connection); returns the
  // journal mode in force, which is "wal" unless the file system cannot share memory. Outside a
  // transaction only.
  std::string useWriteAheadLog();
  // Copies the log into the file and empties it; false when a reader of another process held it.
  bool checkpoint();
  // Commits never checkpoint by themselves: the log grows until checkpointPassive runs, and a log
  // emptied by a checkpoint is rewritten in place up to `logLimitBytes` (beyond it, cut back).
  void manageCheckpoints(std::int64_t logLimitBytes);
  // Copies what the log holds into the file without waiting for anything; the log restarts from
  // its beginning with the next commit. False when the copy could not complete.
  bool checkpointPassive();
  // The pages the log holds since its last restart (known after each commit in write-ahead-log
  // mode).
  int logPages() const { return logPages_; }
  // How many commits have written the log.
  std::uint64_t logCommits() const { return logCommits_; }
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // --- Hand-written statements ------------------------------------------------------------------

  // Runs one statement; returns the number of rows it changed.
  std::int64_t execute(std::string_view sql, const SqlArgs& args = {});
  ResultSet select(std::string_view sql, const SqlArgs& args = {});
  std::optional<SqlRow> selectFirst(std::string_view sql, const SqlArgs& args = {});

  // --- Transactions -----------------------------------------------------------------------------

  // Runs `fn` between BEGIN IMMEDIATE and COMMIT; any exception rolls back and propagates. Inside
  // a transaction a nested call joins the outer one.
  template <typename F>
  auto transaction(F&& fn) -> std::invoke_result_t<F&, Connection&>;
  bool inTransaction() const { return transactionDepth_ > 0; }

  int userVersion();
  void setUserVersion(int version);
  std::int64_t lastInsertRowId() const;
  bool tableExists(std::string_view name);

  // --- Records ----------------------------------------------------------------------------------

  // Validates as an insert, then inserts the present columns. Returns the new row id.
  template <GeneratedTable Table, typename Record>
  std::int64_t insert(const Table& table, const Record& record,
                      InsertMode mode = InsertMode::insert);
  // Insert, or on a primary key conflict update the stored row with every column of the update
  // record (the inserted record itself unless another is given, validated as an update).
  template <GeneratedTable Table, typename Record>
  void upsert(const Table& table, const Record& record);
  template <GeneratedTable Table, typename Record, typename Update>
  void upsert(const Table& table, const Record& record, const Update& update);
  // Sets the present columns on every row matching `where` (all rows when empty). A change with
  // no present column runs nothing and changes 0 rows.
  template <GeneratedTable Table, typename Record>
  std::int64_t update(const Table& table, const Record& changes, std::string_view where = {},
                      const SqlArgs& args = {});
  std::int64_t deleteWhere(const TableDescriptor& table, std::string_view where = {},
                           const SqlArgs& args = {});
  // SELECT * FROM the table with an optional condition, order and limit, mapped to rows.
  template <GeneratedTable Table>
  std::vector<typename Table::Row> selectRows(const Table& table, std::string_view where = {},
                                              const SqlArgs& args = {},
                                              std::string_view orderBy = {},
                                              std::optional<std::int64_t> limit = {});
  template <GeneratedTable Table>
  std::optional<typename Table::Row> selectFirstRow(const Table& table, std::string_view where = {},
                                                    const SqlArgs& args = {},
                                                    std::string_view orderBy = {});

  // --- Change tracking (used by Database) -------------------------------------------------------

  // Tables whose changes have committed since the last call.
  TableSet takeCommittedChanges();
  // Collects the tables read by the statements run until endReadTracking.
  void beginReadTracking();
  TableSet endReadTracking();

  // --- Worker-side memos ------------------------------------------------------------------------

  // A value derived from tables, kept on this connection until a write to one of `tables` commits:
  // `load(Connection&)` runs only when nothing is kept or the kept value is stale. A value read
  // while the open transaction has written one of the tables is not kept (it may roll back).
  // Another connection's commit to the file (another AppDatabase, another process) makes every
  // kept value stale: which tables it wrote is not known here.
  template <typename T, typename Load>
  std::shared_ptr<const T> memo(const std::string& key, std::initializer_list<const char*> tables,
                                Load&& load);
  // For a writer that knows what its own writes in the open transaction do to a memo's value:
  // `value` is kept under `key` as of the commit, as if `load` had run right after it, so the next
  // reader does not load it again. Nothing is kept when the transaction rolls back, or when this
  // is called outside a transaction. The caller answers for `value` being what `load` would give.
  template <typename T>
  void keepAfterCommit(std::string key, std::initializer_list<const char*> tables, T value);

  // Every statement prepared by any connection of the process is shown to `observer` (tests read
  // the stores' query plans through it); null stops it. Called on the connection's thread.
  using PrepareObserver = void (*)(Connection& connection, const std::string& sql);
  static void observePreparedStatements(PrepareObserver observer);

  sqlite3* handle() const { return db_; }

 private:
  struct Prepared;
  explicit Connection(sqlite3* db);
  Prepared& prepare(std::string_view sql);
  // Binds, steps to the end and collects rows when `rows` is given.
  void run(Prepared& statement, std::span<const SqlValue* const> values, ResultSet* rows,
           std::size_t limit);
  std::int64_t executeBound(std::string_view sql, std::span<const SqlValue* const> values);
  // Points bound_ at the arguments.
  std::span<const SqlValue* const> pointTo(const SqlArgs& args);
  // Builds in text_ the insert of the table's own columns, with bound_ pointing at their values.
  void appendInsert(const TableDescriptor& table, const ColumnMap& columns, InsertMode mode);
  void appendUpsert(const TableDescriptor& table, const ColumnMap& insert, const ColumnMap& update);
  // Sets `shape` to the places of the table's own columns in `columns`, and adds their values to
  // bound_.
  void collectShape(const TableDescriptor& table, const ColumnMap& columns,
                    std::vector<int>& shape);
  // The statement of a write of the shape in shape_ (and updateShape_), when it was prepared.
  Prepared* knownShape(const TableDescriptor& table, InsertMode mode, bool upsert);
  // Prepares text_ as the statement of that shape.
  Prepared& prepareShape(const TableDescriptor& table, InsertMode mode, bool upsert);
  [[noreturn]] void fail(int code, std::string_view sql);
  void afterStatement();
  void clearPendingChanges();
  void beginTransaction();
  void commitTransaction();
  void rollbackAfterFailure();

  std::int64_t insertColumns(const TableDescriptor& table, const ColumnMap& columns,
                             InsertMode mode);
  void upsertColumns(const TableDescriptor& table, const ColumnMap& insert,
                     const ColumnMap& update);
  std::int64_t updateColumns(const TableDescriptor& table, const ColumnMap& columns,
                             std::string_view where, const SqlArgs& args);
  ResultSet selectTable(const TableDescriptor& table, std::string_view where, const SqlArgs& args,
                        std::string_view orderBy, std::optional<std::int64_t> limit);

  static int authorize(void* self, int action, const char* a, const char* b, const char* dbName,
                       const char* trigger);
  static void onRollback(void* self);
  static int onLogWritten(void* self, sqlite3* db, const char* dbName, int pages);

  struct Memo {
    std::uint64_t stamp = 0;
    std::shared_ptr<const void> value;
  };
  // A memo to keep once the open transaction commits.
  struct KeptAfterCommit {
    std::string key;
    std::vector<std::string> tables;
    std::shared_ptr<const void> value;
  };
  // The sum of the tables' commit counts, or nothing while the open transaction has written one.
  std::optional<std::uint64_t> commitStamp(std::initializer_list<const char*> tables) const;
  // The sum of the tables' commit counts.
  std::uint64_t committedStamp(const std::vector<std::string>& tables) const;
  // Drops every memo when another connection has committed to the file since the last look.
  void forgetMemosAfterOtherCommits();

  // Looked up by the text as written, without copying it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };

  // The insert (or upsert) of a table with the present columns at these places in the table
  // (-1 for "rowid"), in this order.
  struct WriteShape {
    InsertMode mode;
    bool upsert;
    std::vector<int> columns;
    std::vector<int> updates;  // the columns an upsert sets on a conflict
    Prepared* statement;       // in statements_
  };
  // The write shapes known for the table; none once the statement cache was emptied since they
  // were found, as their statements went with it.
  std::vector<WriteShape>& shapesOf(const TableDescriptor& table);

  sqlite3* db_;
  std::unordered_map<std::string, std::unique_ptr<Prepared>, TextHash, std::equal_to<>> statements_;
  std::uint64_t statementsCleared_ = 0;  // the times statements_ was emptied
  std::unordered_map<const TableSpec*, std::vector<WriteShape>> writeShapes_;
  std::uint64_t shapesFoundAfter_ = 0;  // writeShapes_ point into statements_ as of this count
  std::vector<int> shape_;              // of the write being run
  std::vector<int> updateShape_;        // of the upsert being run
  // The statement of a record being built, and the values it binds (reused: no allocation per
  // statement once they have grown).
  std::string text_;
  std::vector<const SqlValue*> bound_;
  Prepared* collecting_ = nullptr;  // the statement being prepared, for the authorizer
  int transactionDepth_ = 0;
  TableSet pendingChanges_;         // written in the open transaction
  std::uint64_t pendingEpoch_ = 1;  // counts the times pendingChanges_ was emptied
  TableSet committedChanges_;       // committed, not yet announced
  std::optional<TableSet> reads_;
  std::unordered_map<std::string, std::uint64_t> commitCounts_;  // per table, for memos
  std::unordered_map<std::string, Memo> memos_;
  // SQLite's count of other connections' commits as last looked at, for memos.
  std::optional<std::int64_t> dataVersion_;
  std::vector<KeptAfterCommit> keptAfterCommit_;  // of the open transaction
  int logPages_ = 0;
  std::uint64_t logCommits_ = 0;
};

// --- Template definitions ---------------------------------------------------------------------

template <typename F>
auto Connection::transaction(F&& fn) -> std::invoke_result_t<F&, Connection&> {
  using R = std::invoke_result_t<F&, Connection&>;
  if (transactionDepth_ > 0) {
    struct Depth {
      int& depth;
      ~Depth() { --depth; }
    } depth{++transactionDepth_};
    return fn(*this);
  }
  beginTransaction();
  try {
    if constexpr (std::is_void_v<R>) {
      fn(*this);
      commitTransaction();
    } else {
      R result = fn(*this);
      commitTransaction();
      return result;
    }
  } catch (...) {
    rollbackAfterFailure();
    throw;
  }
}

template <typename T, typename Load>
std::shared_ptr<const T> Connection::memo(const std::string& key,
                                          std::initializer_list<const char*> tables, Load&& load) {
  forgetMemosAfterOtherCommits();
  const std::optional<std::uint64_t> stamp = commitStamp(tables);
  if (stamp) {
    if (auto kept = memos_.find(key); kept != memos_.end() && kept->second.stamp == *stamp) {
      return std::static_pointer_cast<const T>(kept->second.value);
    }
  }
  auto value = std::make_shared<const T>(load(*this));
  if (stamp) memos_[key] = Memo{*stamp, value};
  return value;
}

template <typename T>
void Connection::keepAfterCommit(std::string key, std::initializer_list<const char*> tables,
                                 T value) {
  if (transactionDepth_ == 0) return;
  keptAfterCommit_.push_back({std::move(key),
                              std::vector<std::string>(tables.begin(), tables.end()),
                              std::make_shared<const T>(std::move(value))});
}

template <GeneratedTable Table, typename Record>
std::int64_t Connection::insert(const Table& table, const Record& record, InsertMode mode) {
  static_assert(isRecordOf<Table, Record>(), "a record of another table");
  return insertColumns(table, table.checkedColumns(record, true), mode);
}

template <GeneratedTable Table, typename Record>
void Connection::upsert(const Table& table, const Record& record) {
  static_assert(isRecordOf<Table, Record>(), "a record of another table");
  ColumnMap columns = table.checkedColumns(record, true);
  upsertColumns(table, columns, columns);
}

template <GeneratedTable Table, typename Record, typename Update>
void Connection::upsert(const Table& table, const Record& record, const Update& update) {
  static_assert(isRecordOf<Table, Record>() && isRecordOf<Table, Update>(),
                "a record of another table");
  ColumnMap columns = table.checkedColumns(record, true);
  ColumnMap updateColumns = table.checkedColumns(update, false);
  upsertColumns(table, columns, updateColumns);
}

template <GeneratedTable Table, typename Record>
std::int64_t Connection::update(const Table& table, const Record& changes, std::string_view where,
                                const SqlArgs& args) {
  static_assert(isRecordOf<Table, Record>(), "a record of another table");
  return updateColumns(table, table.checkedColumns(changes, false), where, args);
}

template <GeneratedTable Table>
std::vector<typename Table::Row> Connection::selectRows(const Table& table, std::string_view where,
                                                        const SqlArgs& args,
                                                        std::string_view orderBy,
                                                        std::optional<std::int64_t> limit) {
  ResultSet rows = selectTable(table, where, args, orderBy, limit);
  std::vector<typename Table::Row> out;
  out.reserve(rows.size());
  for (const SqlRow& row : rows) out.push_back(table.map(row));
  return out;
}

template <GeneratedTable Table>
std::optional<typename Table::Row> Connection::selectFirstRow(const Table& table,
                                                              std::string_view where,
                                                              const SqlArgs& args,
                                                              std::string_view orderBy) {
  ResultSet rows = selectTable(table, where, args, orderBy, 1);
  if (rows.empty()) return std::nullopt;
  return table.map(rows.front());
}

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_RELATIONAL_CONNECTION_H_
