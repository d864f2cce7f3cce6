/*
 * Puts a layer between SQLite and its default file system (VFS) that counts syncs of database and
 * log files and can run a hook just before a chosen database write. `install` registers the layer,
 * `probeOpen` then wraps a file and notes its kind, and the other functions forward to the real
 * file or VFS. SQLite calls plain C functions, so the counts and the hook are globals, shared by
 * all connections opened through the layer.
 */
#include "tests/support/sqlite_file_probe.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace morvane::testing {
namespace {

enum class Kind { database, log, other };

std::atomic<int> databaseSyncCount{0};
std::atomic<int> logSyncCount{0};
// Guards `writesUntilHook` and `writeHook`, which must change together even when connections write
// from several threads.
std::mutex hookMutex;
int writesUntilHook = 0;  // 0: no hook
std::function<void()> writeHook;

sqlite3_vfs* realVfs = nullptr;
// SQLite keeps the pointer it is given at registration, so this needs static storage.
sqlite3_vfs probeVfs;

// `base` must stay first: SQLite knows the file as a sqlite3_file*, and the casts back to
// ProbeFile rely on both having the same address.
struct ProbeFile {
  sqlite3_file base;
  Kind kind;
  sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* file) { return reinterpret_cast<ProbeFile*>(file)->real; }

int probeClose(sqlite3_file* file) {
  sqlite3_file* real = realOf(file);
  // A real file left without methods by its open has nothing to close. The memory belongs to
  // SQLite and is not freed here.
  return real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}
int probeRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xRead(real, buffer, amount, offset);
}
int probeWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (reinterpret_cast<ProbeFile*>(file)->kind == Kind::database) {
    std::function<void()> hook;
    {
      std::lock_guard lock(hookMutex);
      // With a count of 2, the first write leaves 1, the second reaches 0 and takes the hook out,
      // and the third finds 0 and passes by, so a hook runs once.
      if (writesUntilHook > 0 && --writesUntilHook == 0) hook = std::move(writeHook);
    }
    // Called after the lock is released, so the hook may set another one or write to a database
    // itself without a deadlock. The bytes of this write are not in the real file yet.
    if (hook) hook();
  }
  sqlite3_file* real = realOf(file);
  return real->pMethods->xWrite(real, buffer, amount, offset);
}
int probeTruncate(sqlite3_file* file, sqlite3_int64 size) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xTruncate(real, size);
}
// Counts before forwarding, so a sync that fails is counted as well. Files of the kind `other`,
// such as a rollback journal, are left out.
int probeSync(sqlite3_file* file, int flags) {
  const Kind kind = reinterpret_cast<ProbeFile*>(file)->kind;
  if (kind == Kind::database) ++databaseSyncCount;
  if (kind == Kind::log) ++logSyncCount;
  sqlite3_file* real = realOf(file);
  return real->pMethods->xSync(real, flags);
}
int probeFileSize(sqlite3_file* file, sqlite3_int64* size) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xFileSize(real, size);
}
int probeLock(sqlite3_file* file, int level) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xLock(real, level);
}
int probeUnlock(sqlite3_file* file, int level) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xUnlock(real, level);
}
int probeCheckReservedLock(sqlite3_file* file, int* out) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xCheckReservedLock(real, out);
}
int probeFileControl(sqlite3_file* file, int op, void* arg) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xFileControl(real, op, arg);
}
int probeSectorSize(sqlite3_file* file) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xSectorSize(real);
}
int probeDeviceCharacteristics(sqlite3_file* file) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xDeviceCharacteristics(real);
}
int probeShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xShmMap(real, region, size, extend, out);
}
int probeShmLock(sqlite3_file* file, int offset, int n, int flags) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xShmLock(real, offset, n, flags);
}
void probeShmBarrier(sqlite3_file* file) {
  sqlite3_file* real = realOf(file);
  real->pMethods->xShmBarrier(real);
}
int probeShmUnmap(sqlite3_file* file, int deleteFlag) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xShmUnmap(real, deleteFlag);
}
// Hands out the real file's memory-mapped page, if it gives one; `probeUnfetch` returns that same
// pointer to the file it came from.
int probeFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xFetch(real, offset, amount, out);
}
int probeUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  sqlite3_file* real = realOf(file);
  return real->pMethods->xUnfetch(real, offset, page);
}

// The entries are matched by position, in the order SQLite declares them. Version 3 announces the
// shared-memory methods, which write-ahead logging uses, and the fetch pair; these forward
// unchecked, so the real file must have them too.
const sqlite3_io_methods kProbeMethods = {
    3,
    probeClose,
    probeRead,
    probeWrite,
    probeTruncate,
    probeSync,
    probeFileSize,
    probeLock,
    probeUnlock,
    probeCheckReservedLock,
    probeFileControl,
    probeSectorSize,
    probeDeviceCharacteristics,
    probeShmMap,
    probeShmLock,
    probeShmBarrier,
    probeShmUnmap,
    probeFetch,
    probeUnfetch,
};

int probeOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* probe = reinterpret_cast<ProbeFile*>(file);
  // SQLite calls xClose after a failed open if methods are set, so they stay null until the real
  // file is known to have its own.
  probe->base.pMethods = nullptr;
  probe->kind = (flags & SQLITE_OPEN_MAIN_DB) != 0 ? Kind::database
                : (flags & SQLITE_OPEN_WAL) != 0   ? Kind::log
                                                   : Kind::other;
  // The real file lives in the same allocation, after ours.
  probe->real = reinterpret_cast<sqlite3_file*>(probe + 1);
  // The name goes on as the same pointer, not a copy, because SQLite stores URI parameters behind
  // its text. The real VFS gets itself as first argument, since it may look up its own data there.
  const int code = realVfs->xOpen(realVfs, name, probe->real, flags, outFlags);
  // Depends on the real file's methods, not on `code`: a failed open that left methods still has
  // to be closed through the probe.
  if (probe->real->pMethods != nullptr) probe->base.pMethods = &kProbeMethods;
  return code;
}

int probeDelete(sqlite3_vfs*, const char* name, int syncDir) {
  return realVfs->xDelete(realVfs, name, syncDir);
}
int probeAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return realVfs->xAccess(realVfs, name, flags, out);
}
int probeFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return realVfs->xFullPathname(realVfs, name, size, out);
}
void* probeDlOpen(sqlite3_vfs*, const char* name) { return realVfs->xDlOpen(realVfs, name); }
void probeDlError(sqlite3_vfs*, int size, char* out) { realVfs->xDlError(realVfs, size, out); }
void (*probeDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return realVfs->xDlSym(realVfs, handle, symbol);
}
void probeDlClose(sqlite3_vfs*, void* handle) { realVfs->xDlClose(realVfs, handle); }
int probeRandomness(sqlite3_vfs*, int size, char* out) {
  return realVfs->xRandomness(realVfs, size, out);
}
int probeSleep(sqlite3_vfs*, int microseconds) { return realVfs->xSleep(realVfs, microseconds); }
int probeCurrentTime(sqlite3_vfs*, double* out) { return realVfs->xCurrentTime(realVfs, out); }
int probeGetLastError(sqlite3_vfs*, int size, char* out) {
  return realVfs->xGetLastError(realVfs, size, out);
}
int probeCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return realVfs->xCurrentTimeInt64(realVfs, out);
}

}  // namespace

SqliteFileProbe& SqliteFileProbe::install() {
  // A static initializer runs once, even with several threads calling. A second run would find the
  // probe as the default VFS and make it forward to itself without end. If it throws, the next
  // call tries again.
  [[maybe_unused]] static const bool installed = [] {
    realVfs = sqlite3_vfs_find(nullptr);
    if (realVfs == nullptr) throw std::runtime_error("SQLite has no file system");
    probeVfs = sqlite3_vfs{};
    // Version 2 is the one that adds xCurrentTimeInt64.
    probeVfs.iVersion = 2;
    // SQLite allocates this many bytes for a file, and `probeOpen` puts the real file right after
    // ours. With a ProbeFile of 24 bytes and a real size of 120, it allocates 144 and the real
    // file starts at byte 24.
    probeVfs.szOsFile = static_cast<int>(sizeof(ProbeFile)) + realVfs->szOsFile;
    probeVfs.mxPathname = realVfs->mxPathname;
    probeVfs.zName = "morvane-probe";
    probeVfs.xOpen = probeOpen;
    probeVfs.xDelete = probeDelete;
    probeVfs.xAccess = probeAccess;
    probeVfs.xFullPathname = probeFullPathname;
    probeVfs.xDlOpen = probeDlOpen;
    probeVfs.xDlError = probeDlError;
    probeVfs.xDlSym = probeDlSym;
    probeVfs.xDlClose = probeDlClose;
    probeVfs.xRandomness = probeRandomness;
    probeVfs.xSleep = probeSleep;
    probeVfs.xCurrentTime = probeCurrentTime;
    probeVfs.xGetLastError = probeGetLastError;
    probeVfs.xCurrentTimeInt64 = probeCurrentTimeInt64;
    // The 1 makes the probe the default VFS, so connections opened from now on without naming a
    // VFS go through it. Those already open keep the one they have, so install first.
    if (sqlite3_vfs_register(&probeVfs, 1) != SQLITE_OK) {
      throw std::runtime_error("the file probe could not be installed");
    }
    return true;
  }();
  static SqliteFileProbe probe;
  return probe;
}

int SqliteFileProbe::databaseSyncs() const { return databaseSyncCount.load(); }
int SqliteFileProbe::logSyncs() const { return logSyncCount.load(); }

void SqliteFileProbe::resetCounts() {
  databaseSyncCount = 0;
  logSyncCount = 0;
}

// Counts from this call: 1 means the very next database write, 0 means no hook runs. A hook still
// waiting is replaced.
void SqliteFileProbe::beforeDatabaseWrite(int nth, std::function<void()> hook) {
  std::lock_guard lock(hookMutex);
  writesUntilHook = nth;
  writeHook = std::move(hook);
}

}  // namespace morvane::testing
