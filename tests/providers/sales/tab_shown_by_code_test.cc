// A tab whose code was shown to another till, on both tills and the server: the tab keeps its id
// when it is closed or added to, so the till that showed it asks before taking its money, and the
// other till is asked to replace its copy rather than given a second one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/services/api/api_client.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/sync/sync_service.h"
#include "database/tables/device_registration.h"
#include "tests/database/sales_test_support.h"
#include "tests/services/transfer/transfer_terminal.h"
#include "tests/support/fake_membership_source.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane {
namespace {

dev::DevServer::Options openServer() {
  dev::DevServer::Options options;
  options.requireAuth = false;
  return options;
}

class TabShownByCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.start();
    backend = dev::SyncBackend::install(server);
    enrol(a, "d-a");
    enrol(b, "d-b");
    for (testing::TransferTerminal* till : {&a, &b}) {
      till->addProduct("tea", 1000);
      till->addProduct("cake", 2000);
    }
    cart.setTaxConfig({"no_tax", 0, 0});
  }
  void enrol(testing::TransferTerminal& till, const std::string& deviceId) {
    runUntilDone(till.db->syncDao().saveDeviceRegistration(DeviceRegistrationCompanion::insert(
        deviceId, "Till", "b1", "demo", "Demo", DateTime::fromTimePoint(clock->now()))));
  }
  // The sales the till has stored and not yet sent, sent to the server.
  void push(testing::TransferTerminal& till) {
    ApiClientOptions options;
    options.baseUrl = server.apiUrl();
    options.store = std::make_shared<testing::FakeSecureStore>();
    options.clock = clock.get();
    options.retryDelays = {};
    SyncService sync(
        ApiClient(std::move(options)), till.db, SyncService::kUnknownDeviceId, [] { return true; },
        clock);
    runUntilDone(sync.pushTransactions());
  }
  // Till A's tab "Patio" of one tea, held from its cart: a tab outside the chain.
  std::string holdTab() {
    cart.setTabName("Patio");
    cart.addItem({"tea", "Tea", 1000});
    return *runUntilDone(holdCart(*a.db, cart, signer));
  }
  Transaction row(const std::string& id) {
    return *runUntilDone(a.db->transactionDao().getTransaction(id));
  }
  std::string showOnA(const std::string& id) {
    const TransferCodes shown = runUntilDone(a.service.generateTransferCodes("b1", "d-a", id));
    EXPECT_EQ(shown.codes.size(), 1u);
    return shown.codes.front();
  }
  int salesOnServer(const std::string& id) {
    int n = 0;
    for (const auto& sale : backend->sales) n += sale.value("client_uuid", "") == id;
    return n;
  }

  testing::LocalZone zone{"Asia/Yangon"};  // before the clock: its start is a time of this zone
  std::shared_ptr<testing::FakeClock> clock =
      std::make_shared<testing::FakeClock>(DateTime::local(2025, 3, 1, 14, 0).toTimePoint());
  testing::TransferTerminal a{*clock};
  testing::TransferTerminal b{*clock};
  dev::DevServer server{openServer()};
  std::shared_ptr<dev::SyncBackend> backend;
  CartNotifier cart{[] { return std::make_shared<testing::FakeMembershipSource>(); }};
  SaleSigner signer{"b1", "u1"};
};

// Closing the tab put it in the chain under a new id, and its showing stayed with the old one:
// the till that showed it took its money without a question while the other till took it too.
TEST_F(TabShownByCodeTest, ATabShownThenClosedIsAskedAboutAndPaidOnOneTillOnly) {
  const std::string tab = holdTab();
  const std::string code = showOnA(tab);

  runUntilDone(closeTab(*a.db, cart, row(tab), signer));
  ASSERT_EQ(cart.state().heldTxnId, tab);
  // Pay asks on this till: the showing is the bound order's.
  EXPECT_TRUE(runUntilDone(shownByCodeUnanswered(*a.db, *cart.state().heldTxnId)));

  // Staff do not take it here; the other till takes the code and is paid.
  EXPECT_EQ(b.import(code, std::string("mgr")), "success:" + tab);
  TransactionChain paying(*b.db);
  runUntilDone(paying.completeOpenTransaction({tab, {"no_tax", 0, 0}, {}, {"cash", 1000, 0}}));
  push(b);
  push(a);
  EXPECT_EQ(salesOnServer(tab), 1);
  EXPECT_EQ(backend->sales.size(), 1u);
}

// "Add to" put the tab under a new id as well: shown again, the other till took it as a second
// order beside the copy it held.
TEST_F(TabShownByCodeTest, ATabShownThenAddedToReachesTheOtherTillAsANewerVersion) {
  const std::string tab = holdTab();
  EXPECT_EQ(b.import(showOnA(tab), std::string("mgr")), "success:" + tab);

  runUntilDone(addToTab(*a.db, cart, row(tab)));
  ASSERT_EQ(cart.state().heldTxnId, tab);
  cart.addItem({"cake", "Cake", 2000});
  runUntilDone(holdCart(*a.db, cart, signer));
  EXPECT_EQ(b.import(showOnA(tab), std::string("mgr")), "replace:2");
  EXPECT_EQ(b.text("SELECT COUNT(*) FROM transactions"), "1");
}

}  // namespace
}  // namespace morvane
