#include "app/database/relational/database.h"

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
  executor_->execute([this] { connection_.reset(); });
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
    connection->takeCommittedChanges();  // nothing can be watching a database that was not open
    connection_ = std::move(connection);
  } catch (...) {
    openError_ = std::current_exception();
    throw;
  }
  return *connection_;
}

void Database::submit(Work work, Done done) {
  GMainContext* context = g_main_context_ref_thread_default();
  if (closed_) {
    postTo(context,
           [done = std::move(done)] { done(std::make_exception_ptr(DatabaseClosedError()), 0); });
    g_main_context_unref(context);
    return;
  }
  std::weak_ptr<Listeners> listeners = listeners_;
  executor_->execute([this, work = std::move(work), done = std::move(done), context,
                      listeners = std::move(listeners)]() mutable {
    const std::uint64_t sequence = ++jobSequence_;
    std::exception_ptr error;
    TableSet changed;
    try {
      Connection& connection = openedConnection();
      try {
        work(connection);
      } catch (...) {
        error = std::current_exception();
      }
      changed = connection.takeCommittedChanges();  // writes that committed before a failure too
    } catch (...) {
      error = std::current_exception();
    }
    postTo(context, [listeners = std::move(listeners), changed = std::move(changed), sequence,
                     done = std::move(done), error = std::move(error)] {
      if (!changed.empty()) {
        if (auto list = listeners.lock()) list->notify(TableChange{changed, sequence});
      }
      done(error, sequence);
    });
    g_main_context_unref(context);
  });
}

}  // namespace morvane
