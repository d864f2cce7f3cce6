// Scratch files and databases for the database tests.
#ifndef MORVANE_TESTS_DATABASE_DATABASE_TEST_SUPPORT_H_
#define MORVANE_TESTS_DATABASE_DATABASE_TEST_SUPPORT_H_

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/core/event_loop.h"
#include "database/generated_app_database.h"
#include "tests/support/temp_dir.h"

namespace morvane::testing {

// Which generated members a record or table has: only the ones its definition names.
template <typename Table>
concept HasCompanion = requires {
  typename Table::Companion;
};
template <typename Companion>
concept HasInsert = requires {
  typename Companion::InsertOptions;
};
template <typename Row>
concept HasCopyWith = requires(const Row& r) {
  r.copyWith({});
};
template <typename Row>
concept HasToCompanion = requires(const Row& r) {
  r.toCompanion();
};
template <typename Row>
concept Hashable = requires(const Row& r) {
  r.hashCode();
};
template <typename Table>
concept Aliasable = requires(const Table& t) {
  t.createAlias(std::string());
};

// The ids of rows, in their order.
template <typename Row>
std::vector<std::string> ids(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

// Every defined table, created at version 1: a bench for the record machinery on its own.
class ScratchDatabase : public GeneratedAppDatabase {
 public:
  explicit ScratchDatabase(std::filesystem::path file)
      : GeneratedAppDatabase([file] { return file; }) {}
  int schemaVersion() const override { return 1; }
  MigrationStrategy migration() override {
    return {[this](Connection& c) {
              for (const TableDescriptor* table : allSchemaEntities()) {
                c.execute(table->createTableStatement());
              }
            },
            [](Connection&, int, int) {}};
  }
};

// The database file and the two that SQLite keeps beside it in write-ahead-log mode: committed
// changes may still be in the "-wal" file, so together they are the database.
inline std::vector<std::filesystem::path> databaseFiles(const std::filesystem::path& file) {
  return {file, file.string() + "-wal", file.string() + "-shm"};
}

// Copies the database as it stands on disk, which is what a crash at this moment leaves behind.
inline void copyDatabase(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto sources = databaseFiles(from);
  const auto targets = databaseFiles(to);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::filesystem::remove(targets[i]);
    if (std::filesystem::exists(sources[i])) std::filesystem::copy_file(sources[i], targets[i]);
  }
}

inline void removeDatabase(const std::filesystem::path& file) {
  for (const auto& part : databaseFiles(file)) std::filesystem::remove(part);
}

// Runs fn on the database worker and waits for its result on this thread's main loop.
template <typename F>
auto onWorker(Database& db, F fn) {
  return runUntilDone(db.run(std::move(fn)));
}

// Raw access to a file outside the layer, to build old versions and inspect the result.
class RawFile {
 public:
  explicit RawFile(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open failed");
  }
  ~RawFile() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(message + " in: " + sql);
    }
  }
  // The first column of the first row as text ("" when there is none).
  std::string scalar(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    }
    std::string out;
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return out;
  }
  int userVersion() { return std::stoi(scalar("PRAGMA user_version")); }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_DATABASE_DATABASE_TEST_SUPPORT_H_
