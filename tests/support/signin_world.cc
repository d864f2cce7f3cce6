/*
 * Joins a temporary database, a recording key store, the fake server and a counting initial sync
 * into one world for tests. Clients from `api` share the world's store and clock, while `sql`,
 * `count` and `scalar` hand work to the database and wait until it is done. The world holds the
 * log sink from its constructor to its destructor.
 */
#include "tests/support/signin_world.h"

#include "app/core/event_loop.h"
#include "tools/dev_server/demo_business.h"

namespace morvane::testing {

Task<void> RecordingStore::write(std::string key, std::optional<std::string> value) {
  // A write without a value is recorded as a removal: `jwt` with nullopt gives "remove jwt".
  ops.push_back((value ? "write " : "remove ") + key);
  return FakeSecureStore::write(std::move(key), std::move(value));
}

Task<void> RecordingStore::remove(std::string key) {
  ops.push_back("remove " + key);
  return FakeSecureStore::remove(std::move(key));
}

namespace {
class CountingSync : public InitialSync {
 public:
  explicit CountingSync(InitialSyncCalls* calls) : calls_(calls) {}
  Task<void> syncAll(std::string businessSlug) override {
    calls_->slugs.push_back(businessSlug);
    co_return;
  }

 private:
  InitialSyncCalls* calls_;
};
}  // namespace

InitialSyncFactory InitialSyncCalls::factory() {
  // The syncs made here append to this object's `slugs` through `this`, so it must outlive them
  // and stay at its address.
  return [this](std::shared_ptr<ApiClient>, std::shared_ptr<AppDatabase>,
                std::shared_ptr<SecureStore>) -> std::unique_ptr<InitialSync> {
    return std::make_unique<CountingSync>(this);
  };
}

SignInWorld::SignInWorld()
    : db(std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), *clock)) {
  previousSink_ = setLogSink([this](const std::string& line) { logged.push_back(line); });
  server.start();
  demo = dev::installDemoBusiness(server);
}

SignInWorld::~SignInWorld() {
  // Closed while lines still go to `logged` and while `dir`, destroyed after this body, still
  // holds the file.
  db->close();
  // The sink set in the constructor captured `this`; left in place, it would append to a destroyed
  // `logged`.
  setLogSink(previousSink_);
}

std::shared_ptr<ApiClient> SignInWorld::api() {
  ApiClientOptions options;
  options.baseUrl = server.apiUrl();
  options.store = store;
  options.clock = clock.get();
  options.retryDelays = {};
  return std::make_shared<ApiClient>(options);
}

void SignInWorld::sql(const std::string& statement) {
  runUntilDone(db->run([statement](Connection& c) { c.execute(statement); }));
}

std::int64_t SignInWorld::count(const std::string& table, const std::string& where) {
  return std::stoll(scalar("SELECT COUNT(*) FROM \"" + table + "\" WHERE " + where));
}

std::string SignInWorld::scalar(const std::string& query) {
  return runUntilDone(db->run([query](Connection& c) -> std::string {
    const auto row = c.selectFirst(query);
    // A missing row and a NULL value give the same text. `count` does not meet it: COUNT(*) yields
    // one integer, which std::stoll reads back.
    if (!row || row->at(0).isNull()) return "NULL";
    const SqlValue& v = row->at(0);
    if (v.kind() == SqlValue::Kind::integer) return std::to_string(v.integer());
    if (v.kind() == SqlValue::Kind::text) return v.text();
    return v.debugText();
  }));
}

}  // namespace morvane::testing
