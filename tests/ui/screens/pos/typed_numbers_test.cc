// The sale screen's number fields, typed key by key and pressed through the window: a line's
// discount in its editor and the bill's discount in its sheet take a figure as typed, or refuse
// it whole with a word and change nothing.
#include <gtest/gtest.h>

#include <string>

#include "app/database/relational/connection.h"
#include "app/providers/sales/cart_provider.h"
#include "app/ui/widgets/pos/discount_panel.h"
#include "app/utils/number_text.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/terminal_fixture.h"
#include "tests/ui/support/typed_numbers.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;
using testing::TypedNumber;

// Puts figures from a shared table of typed numbers through two discount fields, one cart line's
// and the whole bill's, and compares the cart with what each case expects. SetUp leaves a single
// Green Tea line in the cart on the sale screen, and both tests work on that line or its bill. A
// case holding a taken value must reach the cart and close its editor or sheet; a case without one
// must leave both the cart and the open field alone. The cart is not reset between cases, so a
// discount taken earlier is still there when a later figure is refused.
class PosTypedNumbersTest : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    runUntilDone(db_->run([](Connection& c) {
      c.execute("INSERT INTO \"categories\" (\"id\", \"business_id\", \"name\", \"position\") "
                "VALUES ('c-tea', 'b1', 'Tea', 1)",
                {});
      c.execute("INSERT INTO \"products\" (\"id\", \"business_id\", \"category_id\", \"name\", "
                "\"price\", \"position\") VALUES ('green', 'b1', 'c-tea', 'Green Tea', 2000, 1)",
                {});
    }));
    registerDevice(std::nullopt);
    storeSignedInUser("owner", "{}");
    signIn();
    openShift("2026-03-01T08:00:00.000", "50000.0");
    app_->router().go("/pos");
    ASSERT_TRUE(waitFor([&] { return findByName(*app_, "product-tile-green") != nullptr; }));
    clickOn("product-tile-green");
    ASSERT_TRUE(waitFor([&] { return findByName(*app_, "cart-row-0") != nullptr; }));
  }
  const CartState& cart() { return container_.read(cartProvider)->state(); }
  // A widget that is missing counts as not shown, so waiting for !shown() passes whether the
  // editor was hidden or destroyed.
  bool shown(const char* name) {
    auto* widget = findByName(*app_, name);
    return widget != nullptr && widget->get_mapped();
  }
  // is_sensitive() also takes the parents into account, so a button inside a disabled container
  // reads as insensitive.
  bool sensitive(const char* name) {
    auto* widget = findByName(*app_, name);
    return widget != nullptr && widget->is_sensitive();
  }
  // Why the figure typed is refused, in the discount's words: none for a number of 0 or more.
  static std::string refusalOf(const char* typed) {
    const char* why = discountTextRefusal(typed);
    // A std::string cannot be built from a null pointer, so no refusal becomes an empty string.
    return why == nullptr ? std::string() : std::string(why);
  }
};

TEST_F(PosTypedNumbersTest, ALineDiscountIsAppliedAsTypedOrRefusedWhole) {
  for (const TypedNumber& c : testing::typedNumbers()) {
    SCOPED_TRACE(c.typed);
    testing::pointerLongPress(*findByName(*app_, "cart-row-0"));
    ASSERT_TRUE(waitFor([&] { return shown("line-discount-value"); }));
    clickOn("line-discount-fixed");
    testing::typeOver(*app_, "line-discount-value", c.typed);
    // Copied before the press, as the refused branch compares against it; it may hold an earlier
    // case's discount.
    const std::optional<double> before = cart().items.at(0).discountValue();
    testing::pointerTap(*findByName(*app_, "line-edit-apply"));
    // Tests whether a value is present, not its size: a taken 0 would still go this way, and would
    // not equal a line with no discount.
    if (c.taken) {
      ASSERT_TRUE(waitFor([&] { return cart().items.at(0).discountValue() == c.taken; }));
      EXPECT_EQ(cart().items.at(0).discountType(), "fixed");
      ASSERT_TRUE(waitFor([&] { return !shown("line-discount-value"); }));
      continue;
    }
    // Nothing is expected to change, so there is no condition to wait for; pending events are run
    // first so that a wrong close could show.
    testing::pump();
    ASSERT_TRUE(shown("line-discount-value")) << "the editor stays with its word";
    EXPECT_EQ(labelText("line-discount-ceiling").raw(), refusalOf(c.typed));
    // Without this, an empty label would match an empty refusal and the check above would pass.
    EXPECT_FALSE(refusalOf(c.typed).empty());
    EXPECT_EQ(cart().items.at(0).discountValue(), before);
    expectLaidOut(std::string("a line discount refused: ") + c.typed);
    // Closes the editor so that the next case's long press opens it afresh.
    testing::pointerTap(*findByName(*app_, "line-edit-cancel"));
    ASSERT_TRUE(waitFor([&] { return !shown("line-discount-value"); }));
  }
}

TEST_F(PosTypedNumbersTest, ABillDiscountIsAppliedAsTypedOrRefusedWhole) {
  // A refusal leaves the sheet up for the next case to type over; only a taken figure closes it
  // and makes the next round reopen it.
  bool open = false;
  for (const TypedNumber& c : testing::typedNumbers()) {
    SCOPED_TRACE(c.typed);
    if (!open) {
      clickOn("cart-discount");
      ASSERT_TRUE(waitFor([&] { return shown("discount-value"); }));
      clickOn("discount-type-fixed");
      open = true;
    }
    testing::typeOver(*app_, "discount-value", c.typed);
    const std::optional<double> before = cart().discountValue;
    EXPECT_EQ(sensitive("discount-apply"), c.taken.has_value());
    // Pressed even when insensitive, to show that the press changes nothing.
    testing::pointerTap(*findByName(*app_, "discount-apply"));
    if (c.taken) {
      ASSERT_TRUE(waitFor([&] { return cart().discountValue == c.taken; }));
      EXPECT_EQ(cart().discountType, "fixed");
      ASSERT_TRUE(waitFor([&] { return !shown("discount-value"); }));
      open = false;
      continue;
    }
    testing::pump();
    ASSERT_TRUE(shown("discount-value")) << "the sheet stays with its word";
    EXPECT_TRUE(shown("discount-ceiling"));
    EXPECT_EQ(labelText("discount-ceiling").raw(), refusalOf(c.typed));
    EXPECT_FALSE(refusalOf(c.typed).empty());
    EXPECT_EQ(cart().discountValue, before);
    expectLaidOut(std::string("a bill discount refused: ") + c.typed);
  }
}

}  // namespace
}  // namespace morvane
