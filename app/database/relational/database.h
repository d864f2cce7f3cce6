// A database file behind one connection on one worker thread.
//
// Method: every statement is a job for the worker, which runs jobs strictly in order. The first job
// opens the file and brings its schema to the current version (creation or upgrade, each as one
// transaction, so a failure leaves the file as it was), then puts it in write-ahead-log mode. A
// file of a later schema version than this build's is refused before anything is written to it.
// If the opening fails, this job and every later one fail with the same DatabaseOpenError. A job's
// function runs synchronously on the worker with the Connection; the awaiting coroutine resumes on
// its main loop with the result or the error.
//
// Checkpoints: a commit never copies the log into the file (that made one sale in about forty pay
// for two more syncs and the copy). A passive checkpoint runs on a thread of its own, over a second
// connection that does nothing else, when the worker pauses: for `CheckpointPolicy::pause` once a
// job has left the log past `CheckpointPolicy::logPages`, for `CheckpointPolicy::idle` otherwise.
// Nothing commits during the pause, so the copy reaches the log's end and the next commit rewrites
// the log from its start, in place; a log that keeps growing instead makes every commit extend the
// file. Only a log `CheckpointPolicy::kBusyFactor` times that long, under jobs that never pause, is
// copied alongside them (the log lets the worker go on committing meanwhile).
//
// Change notification: when a job ends, the tables whose writes committed during it are announced
// on the main loop, tagged with the job's sequence number, before the job's caller resumes. A
// watched query records which tables its last run read and runs again (on the worker) when a
// later job announces one of them.
#ifndef MORVANE_APP_DATABASE_RELATIONAL_DATABASE_H_
#define MORVANE_APP_DATABASE_RELATIONAL_DATABASE_H_

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/core/async_value.h"
#include "app/core/event_loop.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/database/relational/connection.h"
#include "app/database/relational/sql_exception.h"

namespace morvane {

// Tables whose writes committed in one job; `sequence` orders it among all jobs.
struct TableChange {
  TableSet tables;
  std::uint64_t sequence = 0;
};

// How a file reaches the current schema version. Both run on the worker inside one transaction
// together with the version write. `onOpen` then runs at every opening, in a transaction of its
// own (what a file of any version must have, such as indexes).
struct MigrationStrategy {
  std::function<void(Connection&)> onCreate;
  std::function<void(Connection&, int from, int to)> onUpgrade;
  std::function<void(Connection&)> onOpen = {};
};

// When the log is copied into the file (see Database).
struct CheckpointPolicy {
  static constexpr int kBusyFactor = 8;       // times logPages: copied even while jobs keep coming
  int logPages = 2000;                        // a log this long is copied at the worker's next pause
  std::chrono::milliseconds pause{2};         // of this length
  std::chrono::milliseconds idle{5'000};      // a shorter one once the worker has been idle so long
  std::int64_t logLimitBytes = 8 << 20;       // an emptied log larger than this is cut back
};

template <typename T>
class WatchedQuery;

namespace detail {
// A job's function with its type erased: the coroutine of `run` exists once per result type, not
// once per calling lambda (each instance of a coroutine costs the compiler a whole state machine).
// Move-only, so a job may own what it works on.
template <typename R>
class JobFunction {
 public:
  template <typename F>
  explicit JobFunction(F fn) : impl_(std::make_unique<Impl<F>>(std::move(fn))) {}
  R operator()(Connection& connection) { return impl_->call(connection); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual R call(Connection& connection) = 0;
  };
  template <typename F>
  struct Impl final : Base {
    explicit Impl(F f) : fn(std::move(f)) {}
    R call(Connection& connection) override { return fn(connection); }
    F fn;
  };
  std::unique_ptr<Base> impl_;
};

template <typename R>
class DatabaseJob;
}  // namespace detail

class Database {
 public:
  // Finds the file to open; called on the worker by the first job.
  using Locator = std::function<std::filesystem::path()>;

  explicit Database(Locator locate);
  virtual ~Database();  // closes
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  virtual int schemaVersion() const = 0;
  virtual MigrationStrategy migration() = 0;

  // Opens the file now instead of at the first statement; throws DatabaseOpenError when it cannot.
  Task<void> open();

  // Awaitable: runs fn(Connection&) on the worker and yields its result (or rethrows its error).
  template <typename F>
  auto run(F fn) -> Task<std::invoke_result_t<F&, Connection&>>;
  // Awaitable: like run, with fn inside one transaction (BEGIN IMMEDIATE ... COMMIT; any exception
  // rolls back). Writes that must land together go through here.
  template <typename F>
  auto transaction(F fn) -> Task<std::invoke_result_t<F&, Connection&>>;
  // A query that runs now and again after every committed write to a table it read. Results are
  // delivered on the main loop through the returned notifier.
  template <typename T>
  std::shared_ptr<WatchedQuery<T>> watch(std::function<T(Connection&)> query);

  // Listens to the announcements of committed writes (main loop).
  Subscription listenForChanges(std::function<void(const TableChange&)> listener);

  // Ends the worker after the jobs already sent, checkpointing the log into the file; later jobs
  // fail with DatabaseClosedError.
  void close();
  bool isClosed() const { return closed_; }

  // Before the first job only.
  void setCheckpointPolicy(CheckpointPolicy policy) { checkpointPolicy_ = policy; }
  // Passive checkpoints that ran to the end of the log (any thread).
  int completedCheckpoints() const { return completedCheckpoints_.load(); }

  // The low-level form of run: `work` on the worker, then `done` on the caller's main loop with
  // the error (if any) and the job's sequence number.
  using Work = std::function<void(Connection&)>;
  using Done = std::function<void(std::exception_ptr error, std::uint64_t sequence)>;
  void submit(Work work, Done done);

 private:
  template <typename R>
  Task<R> runJob(detail::JobFunction<R> fn);

  // One submitted job, from the call through the worker back to the caller's main loop.
  struct Job;
  void runOnWorker(Job* job);
  static gboolean finishOnMainLoop(gpointer job);
  static void deleteJob(gpointer job);

  Connection& openedConnection();  // worker only
  // After a job on the worker: asks for a checkpoint now, at a pause or when idle, as the log's
  // length says.
  void planCheckpoint(Connection& connection);
  struct Checkpointer;

  using Listeners = ListenerList<const TableChange&>;

  Locator locate_;
  std::unique_ptr<SerialExecutor> executor_;
  bool closed_ = false;
  std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
  CheckpointPolicy checkpointPolicy_;
  std::atomic<int> completedCheckpoints_{0};
  // Worker-only state.
  std::unique_ptr<Checkpointer> checkpointer_;  // ended before the final checkpoint
  std::filesystem::path file_;
  std::unique_ptr<Connection> connection_;
  std::uint64_t plannedAtCommit_ = 0;
  std::exception_ptr openError_;
  std::uint64_t jobSequence_ = 0;
};

namespace detail {

template <typename R>
class DatabaseJob {
 public:
  DatabaseJob(Database* database, JobFunction<R> fn) : database_(database), fn_(std::move(fn)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    database_->submit(
        [this](Connection& connection) {
          if constexpr (std::is_void_v<R>) {
            fn_(connection);
          } else {
            value_.emplace(fn_(connection));
          }
        },
        [this, handle](std::exception_ptr error, std::uint64_t) {
          error_ = std::move(error);
          handle.resume();
        });
  }
  R await_resume() {
    if (error_) std::rethrow_exception(error_);
    if constexpr (!std::is_void_v<R>) return std::move(*value_);
  }

 private:
  struct Nothing {};
  Database* database_;
  JobFunction<R> fn_;
  std::conditional_t<std::is_void_v<R>, Nothing, std::optional<R>> value_;
  std::exception_ptr error_;
};

}  // namespace detail

template <typename F>
auto Database::run(F fn) -> Task<std::invoke_result_t<F&, Connection&>> {
  using R = std::invoke_result_t<F&, Connection&>;
  return runJob<R>(detail::JobFunction<R>(std::move(fn)));
}

template <typename R>
Task<R> Database::runJob(detail::JobFunction<R> fn) {
  detail::DatabaseJob<R> job(this, std::move(fn));  // a named awaiter (see task.h)
  if constexpr (std::is_void_v<R>) {
    co_await job;
  } else {
    co_return co_await job;
  }
}

template <typename F>
auto Database::transaction(F fn) -> Task<std::invoke_result_t<F&, Connection&>> {
  return run(
      [fn = std::move(fn)](Connection& connection) mutable { return connection.transaction(fn); });
}

// The notifier of one watched query. Its value is the latest result; a failed run shows as an
// error beside the last good value. Destroying it stops the query.
template <typename T>
class WatchedQuery : public AsyncNotifier<T> {
 public:
  using Query = std::function<T(Connection&)>;

  WatchedQuery(Database& database, Query query) : database_(database), query_(std::move(query)) {
    changes_ = database_.listenForChanges([this](const TableChange& change) { onChange(change); });
    start();
  }
  ~WatchedQuery() override { changes_.cancel(); }

  // The tables the last run read.
  const TableSet& readTables() const { return readTables_; }
  // How many runs have delivered a result or an error.
  int completedRuns() const { return completedRuns_; }

 private:
  struct Run {
    std::optional<T> value;
    TableSet reads;
  };

  void start() {
    running_ = true;
    auto run = std::make_shared<Run>();
    std::weak_ptr<bool> alive = alive_;
    database_.submit(
        [query = query_, run](Connection& connection) {
          connection.beginReadTracking();
          try {
            run->value.emplace(query(connection));
          } catch (...) {
            run->reads = connection.endReadTracking();
            throw;
          }
          run->reads = connection.endReadTracking();
        },
        [this, alive, run](std::exception_ptr error, std::uint64_t sequence) {
          if (alive.expired()) return;
          finish(std::move(error), sequence, std::move(*run));
        });
  }

  void finish(std::exception_ptr error, std::uint64_t sequence, Run run) {
    running_ = false;
    lastSequence_ = sequence;
    failed_ = static_cast<bool>(error);
    readTables_ = std::move(run.reads);
    // A write committed after this run started, to a table it read: run again.
    const bool again = pendingSequence_ > sequence && (failed_ || touches(pendingTables_));
    pendingSequence_ = 0;
    pendingTables_.clear();
    ++completedRuns_;
    std::weak_ptr<bool> alive = alive_;
    if (error) {
      this->emitError(std::move(error));
    } else {
      this->emit(std::move(*run.value));
    }
    if (again && !alive.expired()) start();  // a listener may have dropped this notifier
  }

  void onChange(const TableChange& change) {
    if (running_) {
      pendingSequence_ = std::max(pendingSequence_, change.sequence);
      pendingTables_.insert(change.tables.begin(), change.tables.end());
      return;
    }
    if (change.sequence <= lastSequence_) return;  // the last run already saw it
    if (failed_ || touches(change.tables)) start();
  }

  bool touches(const TableSet& tables) const {
    return std::any_of(tables.begin(), tables.end(),
                       [this](const std::string& t) { return readTables_.count(t) != 0; });
  }

  Database& database_;
  Query query_;
  Subscription changes_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool running_ = false;
  bool failed_ = false;
  std::uint64_t lastSequence_ = 0;
  std::uint64_t pendingSequence_ = 0;
  TableSet pendingTables_;
  TableSet readTables_;
  int completedRuns_ = 0;
};

template <typename T>
std::shared_ptr<WatchedQuery<T>> Database::watch(std::function<T(Connection&)> query) {
  return std::make_shared<WatchedQuery<T>>(*this, std::move(query));
}

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_RELATIONAL_DATABASE_H_
