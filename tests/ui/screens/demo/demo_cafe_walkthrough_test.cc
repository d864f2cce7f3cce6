// The demo café as `make run` serves it, walked through the terminal's screens: what a new cashier
// and owner meet, with nothing but the dev server behind them.
#include <gtest/gtest.h>

#include <string>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/providers/catalog/label_ocr_providers.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/platform_providers.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/providers/printing/printing_providers.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/screens/pos/qr_payment_screen.h"
#include "app/ui/screens/shifts/shift_report_screen.h"
#include "app/utils/formatters.h"
#include "tests/support/esc_pos_decoder.h"
#include "tests/support/fake_label_reader.h"
#include "tests/support/fake_platform.h"
#include "tests/support/label_images.h"
#include "tests/support/printing_doubles.h"
#include "tests/ui/support/signin_app_fixture.h"
#include "tools/dev_server/demo_catalog.h"
#include "tools/dev_server/demo_payments.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane::testing {
namespace {

class DemoCafeWalkthroughTest : public SignInAppTest {
 protected:
  // As the sign-in tests set up, but with the terminal's own first load: the demo server is all
  // there is.
  void SetUp() override {
    connectToWorld();
    container.overrideWithValue<DocumentsDir>(documentsDirProvider,
                                              std::make_shared<FixedDocumentsDir>(w.dir.path()));
    container.overrideWithValue<ImagePicker>(imagePickerProvider, photos);
    container.overrideWithValue<LabelOcrService>(labelOcrServiceProvider, labels);
  }

  // Enrolled by the demo code, signed in with `pin` on the keypad, and synced once.
  void signInAs(const std::string& pin) {
    enrolBeforeStart();
    ASSERT_TRUE(waitForScreen("pin-login-screen"));
    typePin(pin);
    ASSERT_TRUE(waitForScreen("dashboard-screen"));
    ASSERT_TRUE(pumpUntil([&] { return w.count("products") >= 40 && w.count("modifiers") > 0; }));
    syncNow();
  }
  void syncNow() { runUntilDone(container.read(syncServiceProvider)->service().fullSync()); }
  CartNotifier& cart() { return *container.read(cartProvider); }
  std::string toast() { return OverlayHost::of(screen())->toastText(); }
  bool waitShown(const std::string& name) {
    const bool ok = pumpUntil([&] { return shown(name); });
    EXPECT_TRUE(ok) << name << " never showed";
    return ok;
  }
  std::shared_ptr<FakeImagePicker> photos = std::make_shared<FakeImagePicker>();
  std::shared_ptr<FakeLabelOcrService> labels = std::make_shared<FakeLabelOcrService>();
};

TEST_F(DemoCafeWalkthroughTest, ACashierSellsAMemberACoffeeAndTheXReportShowsIt) {
  signInAs("1111");
  EXPECT_EQ(w.count("entities", "membership_tier_id IS NOT NULL"), 3);

  // The sale screen sends a signed-in cashier without a shift to open one.
  app_->router().go("/pos");
  ASSERT_TRUE(waitForScreen("shift-open-screen"));
  tap("denom-row-10000");
  tap("shift-key-5");
  tap("open-shift-submit");
  ASSERT_TRUE(waitForScreen("dashboard-screen"));
  app_->router().go("/pos");
  ASSERT_TRUE(waitForScreen("pos-screen"));
  expectLaidOut("demo-sale-screen");

  // A large latte with oat milk.
  tap("category-tab-cat-coffee");
  tap("product-tile-prod-latte");
  ASSERT_TRUE(waitShown("modifier-mod-oat"));
  tap("modifier-mod-large");
  tap("modifier-mod-oat");
  tap("modifier-add");
  ASSERT_TRUE(pumpUntil([&] { return cart().state().items.size() == 1; }));

  // For Hnin Wai, a Silver member, with the 10 % the cashier may give.
  tap("cart-action-customer");
  ASSERT_TRUE(waitShown("customer-search"));
  setText("customer-search", "Hnin");
  ASSERT_TRUE(waitShown("customer-row-cust-2"));
  tap("customer-row-cust-2");
  ASSERT_TRUE(pumpUntil([&] { return cart().state().membershipTierName == "Silver"; }));
  ASSERT_TRUE(pumpUntil([&] {
    tap("cart-discount");
    return find("discount-value") != nullptr;
  }));
  setText("discount-value", "10");
  tap("discount-apply");
  ASSERT_TRUE(pumpUntil([&] { return cart().state().discountValue == 10.0; }));
  expectLaidOut("demo-member-cart");

  // The stamp card's reward, taken off what the till asks; then the wallet, which the gateway
  // confirms on its second poll.
  tap("cart-pay");
  ASSERT_TRUE(waitForScreen("payment-screen"));
  ASSERT_TRUE(pumpUntil([&] { return sensitive("payment-rewards"); }));
  tap("payment-rewards");
  ASSERT_TRUE(waitShown("stamp-card-sc-1"));
  tap("stamp-card-sc-1");
  tap("stamp-apply");
  ASSERT_TRUE(pumpUntil(
      [&] { return toast() == "Reward applied: One free coffee (up to 3,500 K) · -3,500 K"; }));
  // 3,500 + 500 + 700 with 5 % tax; 10 % off, the member's 5 % and the reward's 3,500.
  ASSERT_TRUE(pumpUntil([&] { return labelText("payment-grand-total") == "730 K"; }));
  expectLaidOut("demo-reward-applied");
  tap("payment-method-kbzpay");
  ASSERT_TRUE(pumpUntil([&] { return find("qr-payment-screen") != nullptr; }));
  auto* qr = dynamic_cast<QrPaymentScreen*>(find("qr-payment-screen"));
  ASSERT_TRUE(pumpUntil([&] { return qr->qrData().has_value(); }));
  for (int poll = 1; poll <= 2; ++poll) {
    w.clock->advance(QrPaymentScreen::kPollInterval);
    pump();
    ASSERT_TRUE(pumpUntil([&] {
      return w.server.count("POST", "/api/v1/gateway/check_status") == static_cast<std::size_t>(poll);
    }));
  }
  ASSERT_TRUE(pumpUntil([&] { return screenName() == "receipt-screen"; }));
  expectLaidOut("demo-receipt");

  // The sale reaches the server, which books the reward as the till took it and spends the card:
  // what the customer paid is what both books hold.
  syncNow();
  ASSERT_EQ(w.demo.sync->sales.size(), 1u);
  const nlohmann::json& sale = w.demo.sync->sales[0];
  EXPECT_EQ(sale["customer_id"], "cust-2");
  EXPECT_EQ(sale["membership_pricing"], "applied");
  EXPECT_EQ(sale["stamp_card_id"], "sc-1");
  EXPECT_EQ(sale["payments"][0]["payment_method"], "kbzpay");
  EXPECT_EQ(sale["grand_total"], 730.0);
  EXPECT_EQ(sale["stamp_discount"], 3500.0);
  EXPECT_EQ(sale["payments"][0]["amount"], 730.0);
  EXPECT_EQ(w.scalar("SELECT sync_status || ' ' || grand_total FROM transactions"),
            "synced 730.0");
  EXPECT_TRUE(w.demo.payments->stampCards["cust-2"].empty());
  // The latte's recipe left the stock: 18 g of beans, 200 ml of milk.
  auto used = [&](const std::string& ingredient) {
    return std::stod(w.scalar("SELECT TOTAL(quantity_base) FROM stock_deltas WHERE "
                              "movement_type = 'sale' AND ingredient_id = '" + ingredient + "'"));
  };
  EXPECT_EQ(used("ing-beans"), -18);
  EXPECT_EQ(used("ing-milk"), -200);

  // The X report of the shift, as the server computed it, printed.
  LoopbackPrinter printer;
  container.read(printServiceProvider)->configurePrinter(printer.address());
  app_->router().push("/shift/report");
  ASSERT_TRUE(waitForScreen("shift-report-screen"));
  ASSERT_TRUE(pumpUntil([&] { return shown("shift-report-sales-total"); }));
  EXPECT_EQ(labelText("shift-report-sales-total"), Formatters::currency(730));
  EXPECT_EQ(labelText("shift-report-sales-count"), "1");
  expectLaidOut("demo-x-report");
  tap("shift-report-print");
  ASSERT_TRUE(pumpUntil([&] { return printer.closedConnections().size() == 1; }));
  const auto lines = printedLines(printer.closedConnections()[0]);
  std::string printed;
  for (const auto& line : lines) printed += line + "\n";
  EXPECT_NE(printed.find("Ko Cashier"), std::string::npos) << printed;
  EXPECT_NE(printed.find(Formatters::currency(730)), std::string::npos) << printed;  // kbzpay
}

TEST_F(DemoCafeWalkthroughTest, AnOwnerWritesOffMilkAndAPhotoReachesTheServer) {
  signInAs("1234");

  // Ingredient waste from Settings: the café consumes recipes.
  app_->router().push("/settings");
  ASSERT_TRUE(waitForScreen("settings-screen"));
  ASSERT_TRUE(waitShown("settings-ingredient-waste"));
  tap("settings-ingredient-waste");
  ASSERT_TRUE(waitForScreen("waste-entry-screen"));
  ASSERT_TRUE(waitShown("waste-ingredient-ing-milk"));
  tap("waste-ingredient-ing-milk");
  setText("waste-quantity", "0.5");
  tap("waste-record");
  ASSERT_TRUE(pumpUntil([&] { return w.count("pending_stock_ops") + w.count("stock_deltas") > 0; }));
  syncNow();
  ASSERT_TRUE(pumpUntil([&] { return w.server.count("POST", "/api/v1/waste_records") == 1; }));
  app_->router().pop();
  app_->router().pop();

  // A photo of the latte from the gallery, staged with the edit and attached by the next sync.
  const std::string picked = w.dir.file("latte.png");
  drawBlankImage(64, 48, picked);
  photos->willPick(picked);
  app_->router().push("/products");
  ASSERT_TRUE(waitForScreen("products-screen"));
  ASSERT_TRUE(waitShown("products-open-prod-latte"));
  tap("products-open-prod-latte");
  ASSERT_TRUE(waitShown("wizard-photo-gallery"));
  tap("wizard-photo-gallery");
  ASSERT_TRUE(waitShown("wizard-photo-preview"));
  tap("wizard-continue");
  ASSERT_TRUE(waitShown("wizard-save"));
  tap("wizard-save");
  ASSERT_TRUE(pumpUntil([&] {
    return w.scalar("SELECT local_image_path FROM products WHERE id = 'prod-latte'") != "" &&
           w.scalar("SELECT local_image_path FROM products WHERE id = 'prod-latte'") != "NULL";
  }));
  syncNow();
  EXPECT_EQ(w.server.count("POST", "/api/v1/products/prod-latte/attachment"), 1u);
  EXPECT_EQ(w.scalar("SELECT local_image_path IS NULL FROM products WHERE id = 'prod-latte'"), "1");
  EXPECT_EQ(w.scalar("SELECT image_url FROM products WHERE id = 'prod-latte'"),
            w.demo.catalog->products["prod-latte"]["image_url"].get<std::string>());
  syncNow();  // nothing is sent again
  EXPECT_EQ(w.server.count("POST", "/api/v1/products/prod-latte/attachment"), 1u);
}

}  // namespace
}  // namespace morvane::testing
