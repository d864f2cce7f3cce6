// What a press opens is pressed at once by a hand that knows the screen: the first order after
// "Receiving", the first of its lines after the order. Neither commits, so neither waits. Only a
// second tap in the first one's place within half a second reaches nothing it brought: a double tap.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/ui/screens/stock/stock_screen.h"
#include "app/ui/widgets/common/press_settle.h"
#include "tests/ui/screens/stock/stock_app_fixture.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane::testing {
namespace {

using std::chrono::milliseconds;

using QuickPressTest = StockAppTest;

TEST_F(QuickPressTest, TheFirstOrderAndItsFirstLineTakeAQuickTap) {
  signInWith("1234", "user-owner", "{}");
  tap("action-card-stock");
  ASSERT_TRUE(waitForScreen("stock-screen"));
  for (const int gap : {300, 550, 800}) {
    SCOPED_TRACE(gap);
    tap(StockScreen::sectionKey("/stock/receiving"));
    ASSERT_TRUE(waitForScreen("receiving-screen"));
    pressAfter(*app_, "po-card-po-1", *w.clock, milliseconds(gap));
    EXPECT_TRUE(pumpUntil([&] { return shown("receipt-summary"); }));
    pressAfter(*app_, "po-line-pol-1", *w.clock, milliseconds(gap));
    if (gap < PressSettle::kTailNear.count()) {
      // The line lies where the order was: at 0.3 s this is the order's tap again.
      waitNextFrame(*app_);
      pump();
      EXPECT_EQ(find("receipt-quantity"), nullptr);
      pressAfter(*app_, "po-line-pol-1", *w.clock, PressSettle::kTailNear);
    }
    EXPECT_TRUE(pumpUntil([&] { return find("receipt-quantity") != nullptr; }));
    expectLaidOut("the first line's quantity " + std::to_string(gap) + " ms after its order");
    tap("dialog-action-cancel");
    app_->router().go("/stock");
    ASSERT_TRUE(waitForScreen("stock-screen"));
    w.clock->advance(milliseconds(3000));
  }
}

}  // namespace
}  // namespace morvane::testing
