#include "app/database/relational/database.h"

#include <pthread.h>
#include <sched.h>
#include <sqlite3.h>

#include "app/core/log.h"

namespace morvane {

// The thread that copies the log into the file, with a connection of its own that runs nothing
// but checkpoints. It never preempts another thread when it wakes, and otherwise has an ordinary
// share of the processor: it mostly runs while the worker pauses, and a thread starved below that
// could stall the worker instead, by holding one of the log's locks that the next commit needs.
struct Database::Checkpointer {
  Checkpointer(std::filesystem::path file, std::atomic<int>& completed)
      : file(std::move(file)), completed(completed) {
    thread->execute([] {
      const sched_param none{};
      pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
    });
  }
  ~Checkpointer() {
    stopping = true;
    thread.reset();  // the connection is closed after its thread has ended
  }

  // Queues one checkpoint unless one is waiting.
  void request() {
    if (queued.exchange(true)) return;
    thread->execute([this] {
      queued = false;
      if (stopping) return;
      try {
        if (!connection) connection = Connection::open(file);
        if (connection->checkpointPassive()) ++completed;
      } catch (const std::exception& error) {
        logf("DATABASE", "the log was not copied into the file: {}", error.what());
      }
    });
  }

  // Whether the log has grown by `pages` since the last request (worker only): each checkpoint
  // copies at least what the log held when it was asked for. A checkpoint that ran while commits
  // went on leaves theirs for the next one; asking again for those few at every commit would cost
  // two syncs each time.
  bool due(int logPages, int pages) {
    if (logPages < lastLogPages) requestedAt = 0;  // the log started again from its beginning
    lastLogPages = logPages;
    if (logPages - requestedAt < pages) return false;
    requestedAt = logPages;
    return true;
  }

  const std::filesystem::path file;
  std::atomic<int>& completed;
  int lastLogPages = 0;
  int requestedAt = 0;
  std::atomic<bool> queued{false};
  std::atomic<bool> stopping{false};
  std::unique_ptr<Connection> connection;
  std::unique_ptr<SerialExecutor> thread = std::make_unique<SerialExecutor>("db checkpoint");
};

Database::Database(Locator locate)
    : locate_(std::move(locate)), executor_(std::make_unique<SerialExecutor>("database")) {}

Database::~Database() { close(); }

Subscription Database::listenForChanges(std::function<void(const TableChange&)> listener) {
  return listeners_->add(std::move(listener));
}

void Database::close() {
  if (closed_) return;
  closed_ = true;
  executor_->execute([this] {
    checkpointer_.reset();  // the final checkpoint needs the log to itself
    if (connection_ && !connection_->checkpoint()) {
      logLine("DATABASE", "the log was not copied into the file at close; the next start will");
    }
    connection_.reset();
  });
  // Runs the jobs already sent, then joins the worker. The executor outlives the join: a job
  // still running plans its checkpoint through it.
  executor_->finish();
  executor_.reset();
}

Connection& Database::openedConnection() {
  if (openError_) std::rethrow_exception(openError_);
  if (connection_) return *connection_;
  using Kind = DatabaseOpenError::Kind;
  // What a failure means depends on how far the opening came.
  Kind failing = Kind::cannotOpen;
  int version = 0;
  const int target = schemaVersion();
  try {
    file_ = locate_();
    auto connection = Connection::open(file_);
    failing = Kind::unreadable;
    version = connection->userVersion();
    // A newer build's file is not touched: writing this build's version into it would make that
    // build run its steps again over the columns they made. No build writes a negative one.
    if (version > target) {
      throw DatabaseOpenError(Kind::newer,
                              fmt::format("the file's schema version {} is newer than {}, the "
                                          "newest this build knows",
                                          version, target),
                              version, target);
    }
    if (version < 0) {
      throw DatabaseOpenError(Kind::unreadable,
                              fmt::format("the file's schema version {} is none of ours", version),
                              version, target);
    }
    failing = Kind::notUpgraded;
    const MigrationStrategy strategy = migration();
    if (version == 0) {
      connection->transaction([&](Connection& c) {
        strategy.onCreate(c);
        c.setUserVersion(target);
      });
    } else if (version != target) {
      connection->transaction([&](Connection& c) {
        strategy.onUpgrade(c, version, target);
        c.setUserVersion(target);
      });
    }
    if (strategy.onOpen) connection->transaction([&](Connection& c) { strategy.onOpen(c); });
    failing = Kind::cannotOpen;
    // After the creation or upgrade, so that a failed one leaves an old file exactly as it was.
    if (const std::string mode = connection->useWriteAheadLog(); mode != "wal") {
      logf("DATABASE", "the file keeps a {} journal: this file system has no write-ahead log",
           mode);
    } else {
      connection->manageCheckpoints(checkpointPolicy_.logLimitBytes);
      checkpointer_ = std::make_unique<Checkpointer>(file_, completedCheckpoints_);
    }
    connection->takeCommittedChanges();  // nothing can be watching a database that was not open
    connection_ = std::move(connection);
  } catch (const DatabaseOpenError&) {
    openError_ = std::current_exception();
    throw;
  } catch (const std::exception& error) {
    const auto* engine = dynamic_cast<const SqlException*>(&error);
    const int code = engine != nullptr ? engine->extendedCode() : 0;
    Kind kind = failing;
    if ((code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT) kind = Kind::unreadable;
    if ((code & 0xff) == SQLITE_FULL) kind = Kind::cannotOpen;
    openError_ =
        std::make_exception_ptr(DatabaseOpenError(kind, error.what(), version, target, code));
    std::rethrow_exception(openError_);
  }
  return *connection_;
}

Task<void> Database::open() {
  return run([](Connection&) {});
}

struct Database::Job {
  Work work;
  Done done;
  GMainContext* context;  // the caller's, referenced
  std::weak_ptr<Listeners> listeners;
  // Set on the worker.
  std::uint64_t sequence = 0;
  std::exception_ptr error;
  TableSet changed;
};

void Database::submit(Work work, Done done) {
  // One allocation carries the job both ways; the worker's closure holds only two pointers.
  auto* job = new Job{std::move(work), std::move(done), g_main_context_ref_thread_default(),
                      listeners_};
  if (closed_) {
    job->error = std::make_exception_ptr(DatabaseClosedError());
    postTo(job->context, &Database::finishOnMainLoop, job, &Database::deleteJob);
    return;
  }
  executor_->execute([this, job] { runOnWorker(job); });
}

void Database::runOnWorker(Job* job) {
  job->sequence = ++jobSequence_;
  try {
    Connection& connection = openedConnection();
    try {
      job->work(connection);
    } catch (...) {
      job->error = std::current_exception();
    }
    job->changed = connection.takeCommittedChanges();  // writes that committed before a failure too
    planCheckpoint(connection);
  } catch (...) {
    job->error = std::current_exception();
  }
  postTo(job->context, &Database::finishOnMainLoop, job, &Database::deleteJob);
}

void Database::planCheckpoint(Connection& connection) {
  if (!checkpointer_ || connection.logCommits() == plannedAtCommit_) return;
  plannedAtCommit_ = connection.logCommits();
  const int pages = connection.logPages();
  if (checkpointer_->due(pages, checkpointPolicy_.logPages * CheckpointPolicy::kBusyFactor)) {
    checkpointer_->request();
  } else if (pages > 0) {
    const bool longLog = pages >= checkpointPolicy_.logPages;
    executor_->executeWhenIdle(longLog ? checkpointPolicy_.pause : checkpointPolicy_.idle, [this] {
      if (checkpointer_) checkpointer_->request();
    });
  }
}

gboolean Database::finishOnMainLoop(gpointer data) {
  Job& job = *static_cast<Job*>(data);
  if (!job.changed.empty()) {
    if (auto list = job.listeners.lock()) {
      list->notify(TableChange{std::move(job.changed), job.sequence});
    }
  }
  job.done(job.error, job.sequence);
  return G_SOURCE_REMOVE;
}

void Database::deleteJob(gpointer data) {
  auto* job = static_cast<Job*>(data);
  g_main_context_unref(job->context);
  delete job;
}

}  // namespace morvane
