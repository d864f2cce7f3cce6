// A pass-through over SQLite's own file system, installed as the process's default, that counts
// the syncs of the database file and of its log, and can run a hook at a chosen write into the
// database file (the crash tests kill the process there, in the middle of a checkpoint). Every
// connection opened after install() goes through it.
#ifndef MORVANE_TESTS_SUPPORT_SQLITE_FILE_PROBE_H_
#define MORVANE_TESTS_SUPPORT_SQLITE_FILE_PROBE_H_

#include <functional>

namespace morvane::testing {

class SqliteFileProbe {
 public:
  // Once per process; later calls give the same probe.
  static SqliteFileProbe& install();

  // Syncs (fsync or fdatasync) since the last reset, of the database files and of their logs.
  int databaseSyncs() const;
  int logSyncs() const;
  void resetCounts();

  // `hook` runs on the writing thread just before the `nth` write into a database file from now
  // (1: the next one). Replaces a hook not yet run.
  void beforeDatabaseWrite(int nth, std::function<void()> hook);

 private:
  SqliteFileProbe() = default;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_SQLITE_FILE_PROBE_H_
