// An order received from another till of the demo café, on a fresh till where only the cashier has
// signed in: the owner's PIN still opens the manager door, because the demo server serves its
// staff, and the money the other till took stays out of this till's drawer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/tax_config.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_providers.h"
#include "app/providers/transfer/qr_transfer_provider.h"
#include "app/services/sales/transaction_chain.h"
#include "app/services/shifts/shift_close_summary.h"
#include "app/services/sync/sync_service.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "app/ui/screens/transfer/qr_receive_screen.h"
#include "tests/support/scripted_camera.h"
#include "tests/ui/support/signin_app_fixture.h"
#include "tools/dev_server/demo_business.h"

namespace morvane::testing {
namespace {

class DemoTransferWalkthroughTest : public SignInAppTest {
 protected:
  // The sign-in tests' world with the terminal's own first load: the demo server is all there is.
  void SetUp() override {
    connectToWorld();
    container.overrideWithValue<CameraScannerFactory>(
        cameraScannerProvider, std::make_shared<ScriptedScannerFactory>(camera));
  }

  std::shared_ptr<ScriptedCamera> camera = std::make_shared<ScriptedCamera>();
};

TEST_F(DemoTransferWalkthroughTest, ACashiersTillAcceptsAReceivedCodesPaymentsWithTheOwnersPin) {
  enrolBeforeStart();
  ASSERT_TRUE(waitForScreen("pin-login-screen"));
  typePin(std::string(dev::DemoBusiness::kCashierPin));
  ASSERT_TRUE(waitForScreen("dashboard-screen"));
  ASSERT_TRUE(pumpUntil([&] { return w.count("products") >= 40; }));
  runUntilDone(container.read(syncServiceProvider)->service().fullSync());
  // Only the cashier signed in here; the owner is known from the server's staff list.
  EXPECT_EQ(w.scalar("SELECT group_concat(id, ' ') FROM (SELECT id FROM users ORDER BY id)"),
            "user-cashier user-owner user-waiter");

  // The other till's order: ten lattes, 20,000 K taken there in cash. Written here only to make
  // its code, then removed, as this till has never seen it.
  const std::string latte = w.scalar("SELECT price FROM products WHERE id = 'prod-latte'");
  w.sql("INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
        "checksum, status, subtotal, grand_total, sync_status) VALUES ('other-1', 'biz-demo', "
        "'user-owner', 'dev-other', 1700000000, 1, 'c', 'held', 0, 0, 'pending')");
  w.sql("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, "
        "unit_price, line_total) VALUES ('other-1-a', 'other-1', 'prod-latte', 'Latte', 10, " +
        latte + ", 10 * " + latte + ")");
  w.sql("INSERT INTO transaction_payments (id, transaction_id, payment_method, amount) VALUES "
        "('other-1-p', 'other-1', 'cash', 20000)");
  auto service = container.read(qrTransferServiceProvider);
  const std::vector<std::string> codes =
      runUntilDone(service->generateTransferPayload("biz-demo", "dev-other", "other-1"));
  ASSERT_EQ(codes.size(), 1u);
  for (const char* table : {"transaction_payments", "transaction_items", "transactions"}) {
    w.sql(std::string("DELETE FROM ") + table);
  }

  app_->router().push("/qr-transfer/receive");
  ASSERT_TRUE(waitForScreen("qr-receive-screen"));
  auto& receiver = dynamic_cast<QrReceiveScreen&>(screen());
  camera->detect(codes[0]);
  ASSERT_TRUE(pumpUntil([&] { return receiver.paymentsToApprove().has_value(); }));
  EXPECT_EQ(labelText("qr-payment-0"), "Cash  20,000 K");
  expectLaidOut("demo-received-payments");
  tap("qr-payments-accept");
  ASSERT_TRUE(pumpUntil([&] { return find("manager-pin-dialog") != nullptr; }));
  for (const char digit : dev::DemoBusiness::kOwnerPin) tap(std::string("pin-key-") + digit);
  ASSERT_TRUE(pumpUntil([&] { return receiver.result().has_value(); }));
  EXPECT_EQ(labelText("qr-result-title"), "Transfer Complete");
  expectLaidOut("demo-received-accepted");
  EXPECT_EQ(w.scalar("SELECT gateway_status || '|' || accepted_by FROM transaction_payments"),
            "other_terminal|user-owner");

  // The rest paid here in cash: this till's takings rise by that alone.
  const double total = std::stod(w.scalar("SELECT grand_total FROM transactions"));
  TransactionChain chain(*w.db);
  OrderCompletion completion;
  completion.transactionId = "other-1";
  completion.taxConfig =
      TaxConfig::fromSettings(runUntilDone(w.db->syncDao().getAllBusinessSettings()));
  completion.payment = {"cash", total - 20000, 0, std::nullopt};
  runUntilDone(chain.completeOpenTransaction(completion));
  const SalesSummary summary = runUntilDone(loadShiftSalesSummary(
      *w.db, std::nullopt, DateTime::fromTimePoint(w.clock->now())));
  EXPECT_DOUBLE_EQ(summary.totalSales, total);
  EXPECT_DOUBLE_EQ(summaryPaymentAmount(&summary, "cash"), total - 20000);
}

}  // namespace
}  // namespace morvane::testing
