// The till pressed at a cashier's speed through the display: a key every 0.25 s, the next control
// 0.3 to 0.4 s after the last. Every press acts as meant, however the screen shifts as it takes
// the typing, the choice or the step.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/ui/screens/pos/card_payment_screen.h"
#include "tests/ui/real_pointer/real_pointer_fixture.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kKey{250};
constexpr milliseconds kNext{300};

class HumanSpeedTest : public testing::RealPointerFixture {
 protected:
  void SetUp() override {
    RealPointerFixture::SetUp();
    signIn();
    app_->router().go("/pos");
    ASSERT_TRUE(on("pos-screen"));
  }
  // A product in the cart and its payment page open, read before it is pressed.
  void payOneTea() {
    tap("product-tile-prod-green-tea");
    ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 1; }));
    tap("cart-pay");
    ASSERT_TRUE(on("payment-screen"));
    testing::letItBeRead(*app_);
  }
  std::string tendered() {
    auto* label = testing::findAs<Gtk::Label>(*app_, "payment-tendered");
    return label == nullptr ? std::string() : std::string(label->get_text());
  }
  int completedSales() {
    return std::stoi(text("SELECT count(*) FROM transactions WHERE status = 'completed'"));
  }
};

TEST_F(HumanSpeedTest, CashKeysAtAQuarterSecondEachTenderWhatWasTyped) {
  payOneTea();
  struct Case {
    std::vector<const char*> keys;
    const char* shown;
  };
  const Case cases[] = {{{"2", "0", "000"}, "20,000 K"}, {{"5", "5", "5", "5"}, "5,555 K"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    tap("cash-key-clear");
    for (const char* key : c.keys) tapAfter(std::string("cash-key-") + key, kKey);
    EXPECT_TRUE(waitFor([&] { return tendered() == c.shown; })) << tendered();
  }
  expectLaidOut("the cash keypad after quick keys");
}

TEST_F(HumanSpeedTest, CategoryTabsTappedInTurnAreEachSelected) {
  testing::letItBeRead(*app_);
  for (const char* category : {"cat-tea", "cat-bakery", "cat-food"}) {
    SCOPED_TRACE(category);
    const std::string tab = std::string("category-tab-") + category;
    tapAfter(tab, kNext);
    EXPECT_TRUE(waitFor([&] { return tabSelected(tab); }));
  }
  expectLaidOut("the sale screen after three quick tabs");
}

TEST_F(HumanSpeedTest, CardCancelledRightAfterSimulatePaymentStoresNoSale) {
  payOneTea();
  const int before = completedSales();
  tap("payment-method-card");
  ASSERT_TRUE(drawn("card-simulate"));
  tap("card-simulate");
  tapAfter("card-cancel", milliseconds(400));
  EXPECT_TRUE(gone("card-payment-screen"));
  clock_->advance(CardPaymentScreen::kApprovalPause);
  testing::pump();
  EXPECT_EQ(completedSales(), before);
  EXPECT_TRUE(on("payment-screen"));
  expectLaidOut("the payment page after the card was cancelled");
}

}  // namespace
}  // namespace morvane
