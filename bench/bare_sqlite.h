// The C API of SQLite with its failures as exceptions, for the benchmarks' bare statements that the
// layer's figures are compared with.
#ifndef MORVANE_BENCH_BARE_SQLITE_H_
#define MORVANE_BENCH_BARE_SQLITE_H_

#include <sqlite3.h>

#include <stdexcept>

namespace morvane::bench {

inline void execOrThrow(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
}

inline sqlite3_stmt* prepareOrThrow(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
  return statement;
}

}  // namespace morvane::bench

#endif  // MORVANE_BENCH_BARE_SQLITE_H_
