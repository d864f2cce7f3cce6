#include "app/database/relational/database.h"

#include "app/core/log.h"

namespace morvane {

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
    if (connection_ && !connection_->checkpoint()) {
      logLine("DATABASE", "the log was not copied into the file at close; the next start will");
    }
    connection_.reset();
  });
  executor_.reset();  // runs the jobs already sent, then joins the worker
}

Connection& Database::openedConnection() {
  if (openError_) std::rethrow_exception(openError_);
  if (connection_) return *connection_;
  try {
    auto connection = Connection::open(locate_());
    const MigrationStrategy strategy = migration();
    const int version = connection->userVersion();
    const int target = schemaVersion();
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
    // After the creation or upgrade, so that a failed one leaves an old file exactly as it was.
    if (const std::string mode = connection->useWriteAheadLog(); mode != "wal") {
      logf("DATABASE", "the file keeps a {} journal: this file system has no write-ahead log",
           mode);
    }
    connection->takeCommittedChanges();  // nothing can be watching a database that was not open
    connection_ = std::move(connection);
  } catch (...) {
    openError_ = std::current_exception();
    throw;
  }
  return *connection_;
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
  } catch (...) {
    job->error = std::current_exception();
  }
  postTo(job->context, &Database::finishOnMainLoop, job, &Database::deleteJob);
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
