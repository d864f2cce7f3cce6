// The world of the sign-in and enrolment tests: a database file in a temporary directory, a key
// store that remembers the order of its writes, the fake server with the demo business, and an
// initial sync that only counts its calls.
#ifndef MORVANE_TESTS_SUPPORT_SIGNIN_WORLD_H_
#define MORVANE_TESTS_SUPPORT_SIGNIN_WORLD_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/services/api/api_client.h"
#include "app/services/sync/initial_sync_port.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/temp_dir.h"
#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/dev_server.h"

namespace morvane::testing {

// Remembers every write and removal as "write <key>" / "remove <key>", in order.
class RecordingStore : public FakeSecureStore {
 public:
  using FakeSecureStore::FakeSecureStore;
  Task<void> write(std::string key, std::optional<std::string> value) override;
  Task<void> remove(std::string key) override;
  std::vector<std::string> ops;
};

// Counts the slugs it was asked to load.
struct InitialSyncCalls {
  std::vector<std::string> slugs;
  InitialSyncFactory factory();
};

class SignInWorld {
 public:
  SignInWorld();
  ~SignInWorld();

  std::shared_ptr<ApiClient> api();
  // Runs one statement on the database worker.
  void sql(const std::string& statement);
  std::int64_t count(const std::string& table, const std::string& where = "1");
  std::string scalar(const std::string& query);

  TempDir dir;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
  dev::DevServer server;
  dev::DemoWorld demo;  // what the demo server lets a test script
  InitialSyncCalls initialSync;
  std::vector<std::string> logged;

 private:
  LogSink previousSink_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_SIGNIN_WORLD_H_
