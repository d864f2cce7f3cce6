// The sale screen's widgets: stock badges, the modifier rules, the totals rows and the line row
// with its editor.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/models/cart_state.h"
#include "app/providers/router/app_router.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/pos/cart_item_row.h"
#include "app/providers/sales/stored_order.h"
#include "app/ui/widgets/pos/cart_panel.h"
#include "app/ui/widgets/pos/cart_summary.h"
#include "app/ui/widgets/pos/discount_panel.h"
#include "app/ui/widgets/pos/modifier_panel.h"
#include "app/ui/widgets/pos/product_grid.h"
#include "app/utils/formatters.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/payment_provider.h"
#include "tests/support/catalog_rows.h"
#include "tests/support/fake_membership_source.h"
#include "tests/ui/support/layout_check.h"
#include "tests/support/fake_clock.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using testing::click;
using testing::findAs;
using testing::findByName;
using testing::pump;
using testing::waitLaidOut;
using testing::shelfProduct;
using Rule = InsufficientStockBehavior;

TEST(TileStockTest, BadgesFollowRemainingPortionsAndTheRule) {
  struct Case {
    const char* name;
    // The entry holds the remaining portions, which may be unknown, and a low-stock flag. No entry
    // at all is treated as freely sellable, even under the rule that blocks sales.
    std::optional<ProductAvailability> entry;
    Rule rule;
    std::optional<std::string> badge;
    bool dimmed;
    bool blocked;
    // This follows the figure alone and not the rule: with 0 portions it is true even where
    // negative stock is allowed and the tile shows neither badge nor dimming.
    bool out;
  } cases[] = {
      {"no entry", std::nullopt, Rule::blockSale, std::nullopt, false, false, false},
      {"out, warn only", ProductAvailability{0, false}, Rule::warnOnly, "86'd", true, false, true},
      {"out, block sale", ProductAvailability{0, false}, Rule::blockSale, "86'd", true, true, true},
      {"out, allow negative", ProductAvailability{0, true}, Rule::allowNegative, std::nullopt,
       false, false, true},
      {"3 left", ProductAvailability{3, false}, Rule::warnOnly, "3 left", false, false, false},
      {"6 without low flag", ProductAvailability{6, false}, Rule::warnOnly, std::nullopt, false,
       false, false},
      {"low flag, no figure", ProductAvailability{std::nullopt, true}, Rule::blockSale, "Low",
       false, false, false},
      {"no figure, not low", ProductAvailability{std::nullopt, false}, Rule::warnOnly,
       std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing entry is passed as a null pointer. Otherwise the pointer refers into the table
    // row, which lives through the call.
    const TileStock stock = TileStock::of(c.entry ? &*c.entry : nullptr, c.rule);
    EXPECT_EQ(stock.badge, c.badge);
    EXPECT_EQ(stock.dimmed, c.dimmed);
    EXPECT_EQ(stock.blocked, c.blocked);
    EXPECT_EQ(stock.out, c.out);
  }
}

// Builds a modifier group from ids and prices, with an empty maximum meaning no upper limit. The
// names are derived from the ids, so the group extra is called Group extra, which the result check
// below relies on.
ModifierGroupWithModifiers group(std::string id, std::int64_t min, std::optional<std::int64_t> max,
                                 std::vector<std::pair<std::string, double>> modifiers) {
  ModifierGroupWithModifiers g;
  g.group.id = id;
  g.group.name = "Group " + id;
  g.group.minSelections = min;
  g.group.maxSelections = max;
  for (auto& [modifierId, price] : modifiers) {
    Modifier m;
    m.id = modifierId;
    m.name = "Mod " + modifierId;
    m.priceAdjustment = price;
    g.modifiers.push_back(m);
  }
  return g;
}

TEST(ModifierSelectionTest, HintsFollowMinimumAndMaximum) {
  // Equal limits give one number, a minimum of 0 leaves just the upper limit, and a missing
  // maximum gives either Optional or a lower limit, depending on whether the minimum is 0.
  struct Case {
    std::int64_t min;
    std::optional<std::int64_t> max;
    const char* hint;
  } cases[] = {{1, 1, "Choose 1"},       {0, 1, "Choose up to 1"},
               {2, 2, "Choose 2"},       {1, 3, "Choose 1-3"},
               {0, 3, "Choose up to 3"}, {0, std::nullopt, "Optional"},
               {2, std::nullopt, "Choose at least 2"}};
  for (const Case& c : cases) EXPECT_EQ(ModifierSelection::hint(c.min, c.max), c.hint);
}

TEST(ModifierSelectionTest, ChoicesRespectTheLimitsAndComeBackInListOrder) {
  // The first group must have exactly one choice and the second may have up to two, so the
  // selection covers both ways a full group reacts: replacing the choice, or ignoring the tap.
  ModifierSelection selection({group("size", 1, 1, {{"small", 0}, {"large", 500}}),
                               group("extra", 0, 2, {{"shot", 300}, {"oat", 200}, {"syrup", 0}})});
  EXPECT_FALSE(selection.isValid());  // nothing preselected, size is required
  selection.toggle("size", "small");
  selection.toggle("size", "large");  // replaces the choice
  EXPECT_TRUE(selection.isValid());
  selection.toggle("size", "large");  // a second tap empties the required group
  EXPECT_FALSE(selection.isValid());
  selection.toggle("size", "large");

  selection.toggle("extra", "syrup");
  selection.toggle("extra", "shot");
  selection.toggle("extra", "oat");  // a third at max 2: nothing
  EXPECT_FALSE(selection.isSelected("extra", "oat"));
  // Large at 500, shot at 300 and syrup at 0 make 800; the refused oat must not add its 200.
  EXPECT_DOUBLE_EQ(selection.modifierTotal(), 800);

  const auto result = selection.result();
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0]["id"], "large");
  EXPECT_EQ(result[1]["id"], "shot");  // list order, not tap order
  EXPECT_EQ(result[2]["id"], "syrup");
  // A price of 0 has to stay a floating-point number in the JSON, so that the field keeps one type
  // whether or not the modifier costs anything.
  EXPECT_TRUE(result[2]["price_adjustment"].is_number_float());
  EXPECT_EQ(result[2]["price_adjustment"].get<double>(), 0.0);
  EXPECT_EQ(result[2]["group_name"], "Group extra");

  // This group requires one choice but offers no modifiers, so no tap could ever satisfy it. It
  // must count as invalid and not be skipped for being empty.
  ModifierSelection unreachable({group("milk", 1, std::nullopt, {})});
  EXPECT_FALSE(unreachable.isValid());
}

// Makes a cart whose tax rates are 0, so that the expected amounts are plain price times quantity
// less discounts. Tests that need tax replace the configuration afterwards.
CartState cartWith(std::vector<CartItem> items) {
  CartState cart;
  cart.items = std::move(items);
  cart.taxConfig = {"no_tax", 0, 0};
  return cart;
}

TEST(CartSummaryTest, RowLabelsFollowTheCart) {
  // Two at 1,000 give the 2,000 on which the percentages below are taken: 10% is 200, the 5% for
  // members is 100, and the 5% tax is 100.
  const CartItem tea(CartProduct{"tea", "Tea", 1000}, {.quantity = 2});
  CartState percent = cartWith({tea});
  percent.discountType = "percentage";
  percent.discountValue = 12.5;
  // A cart without discounts has a single row, so the first reduction is at index 1. Using at
  // makes a missing row throw instead of reading past the end.
  EXPECT_EQ(CartSummary::rowsFor(percent).at(1).label, "Discount (12.5%)");
  percent.discountValue = 10;
  EXPECT_EQ(CartSummary::rowsFor(percent).at(1).label, "Discount (10%)");
  EXPECT_EQ(CartSummary::rowsFor(percent).at(1).amount, 200);
  CartState fixed = cartWith({tea});
  fixed.discountType = "fixed";
  fixed.discountValue = 100;
  EXPECT_EQ(CartSummary::rowsFor(fixed).at(1).label, "Discount");

  CartState member = cartWith({tea});
  member.membershipDiscountPercent = 5;
  member.membershipTierName = "Gold";
  member.voucherDiscountAmount = 50;
  const auto rows = CartSummary::rowsFor(member);
  ASSERT_EQ(rows.size(), 3u);
  // Amounts of reductions are kept positive, and the last field marks them as taken off; the tax
  // row below carries false there. The member row comes before the voucher.
  EXPECT_EQ(rows[1], (SummaryRow{"Member (Gold)", 100, true}));
  EXPECT_EQ(rows[2], (SummaryRow{"Voucher", 50, true}));

  // No tax parts, no tax row; tax parts shown by name.
  EXPECT_EQ(CartSummary::rowsFor(cartWith({tea})).size(), 1u);
  CartState taxed = cartWith({tea});
  taxed.taxConfig = {"govt_tax", 5, 0};
  EXPECT_EQ(CartSummary::rowsFor(taxed).back(), (SummaryRow{"Govt Tax", 100, false}));
}

TEST(CartItemRowTest, DiscountMarksAndEditorValues) {
  auto withDiscount = [](const char* type, double value, int quantity = 1) {
    return CartItem(CartProduct{"p", "P", 1000},
                    {.quantity = quantity, .discountType = type, .discountValue = value});
  };
  EXPECT_EQ(CartItemRow::discountMark(withDiscount("percentage", 10)), "10%");
  EXPECT_EQ(CartItemRow::discountMark(withDiscount("percentage", 12.5)), "12.5%");
  const CartItem fixed = withDiscount("fixed", 500, 2);
  // The mark shows the fixed discount for one unit, while the line total takes it once for each:
  // 500 times 2 is 1,000 off 2,000.
  EXPECT_EQ(CartItemRow::discountMark(fixed), Formatters::currency(500));
  EXPECT_DOUBLE_EQ(fixed.lineTotal(), 1000);  // 2,000 less 1,000
  // A percentage above 100 stops at a total of 0; without that limit, 150% of 1,000 would turn the
  // line into a credit of 500.
  EXPECT_DOUBLE_EQ(withDiscount("percentage", 150).lineTotal(), 0);
  EXPECT_EQ(CartItemRow::discountMark(CartItem(CartProduct{"p", "P", 1000})), std::nullopt);
  EXPECT_EQ(CartItemRow::editorValue(10), "10.0");
  EXPECT_EQ(CartItemRow::editorValue(std::nullopt), "");

  // Each row is one state of the editor's two fields with the result of reading them. A null
  // refusal means the input was accepted, which includes an empty value and 0: both are read as no
  // discount.
  struct Case {
    const char* value;
    const char* notes;
    std::optional<double> discount;
    std::optional<std::string> savedNotes;
    const char* refusal = nullptr;  // refused in the editor, with these words
  } cases[] = {{"abc", "", std::nullopt, std::nullopt, kDiscountNotANumber},
               {"2,5", "", std::nullopt, std::nullopt, kDiscountNotANumber},
               {"1 2", "", std::nullopt, std::nullopt, kDiscountNotANumber},
               // Not finite: no discount anyone gives, and never read as none.
               {"NaN", "", std::nullopt, std::nullopt, kDiscountNotANumber},
               {"Infinity", "", std::nullopt, std::nullopt, kDiscountNotANumber},
               {"1e999", "", std::nullopt, std::nullopt, kDiscountNotANumber},
               // A letter between digits: refused whole, never the digits around it.
               {"5oo", "", std::nullopt, std::nullopt, kDiscountNotANumber},
               {"1e9", "", std::nullopt, std::nullopt, kDiscountNotANumber},
               // Below 0 would add to the bill.
               {"-1", " no ice ", std::nullopt, "no ice", kDiscountBelowZero},
               {"", "", std::nullopt, std::nullopt},
               {"0", "   ", std::nullopt, std::nullopt},
               {" 15 ", "", 15, std::nullopt},
               {"1,500", "", 1500, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A comma is accepted as a thousands separator, so 1,500 is read as 1500, but 2,5 is refused
    // instead of being taken for 25 or 2.5. Spaces around a number are dropped, while a space
    // between digits is refused.
    const LineEdit edit = LineEdit::read("fixed", c.value, c.notes);
    // Both sides become strings so that the words are compared and not the addresses. Null is
    // mapped to an empty string first, because a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(edit.refusal == nullptr ? std::string() : std::string(edit.refusal),
              c.refusal == nullptr ? std::string() : std::string(c.refusal));
    EXPECT_EQ(edit.discountValue, c.discount);
    // Type and value go together: a value of 0 or a refused one leaves the type empty too,
    // although fixed was passed in.
    EXPECT_EQ(edit.discountType.has_value(), c.discount.has_value());
    // Notes are trimmed and read independently of the discount, so the row with -1 still yields
    // its notes; notes of spaces alone become none.
    EXPECT_EQ(edit.notes, c.savedNotes);
  }
}

TEST(CartFooterButtonsTest, PaymentWaitsForAKitchenSend) {
  // The second argument of CartFooterButtons::of tells whether a kitchen send is running. While it
  // is, both sending and paying are disabled for the table's order.
  CartState walkIn = cartWith({CartItem(CartProduct{"p", "P", 1})});
  EXPECT_TRUE(CartFooterButtons::of(walkIn, false).payEnabled);
  EXPECT_FALSE(CartFooterButtons::of(walkIn, false).showSend);
  CartState table = walkIn;
  // The table is what brings up the send button; the same lines without one offer just payment.
  table.tableId = "t1";
  EXPECT_TRUE(CartFooterButtons::of(table, false).sendEnabled);
  EXPECT_FALSE(CartFooterButtons::of(table, true).sendEnabled);
  // Lines the order already stores (shown for its bill) are not sent again.
  EXPECT_FALSE(CartFooterButtons::of(table, false, nullptr, false).sendEnabled);
  EXPECT_FALSE(CartFooterButtons::of(table, true).payEnabled);
  // An empty cart can still be payable: bound to a table and a held order, its pay button reads
  // Bill, and there is nothing new to send.
  CartState boundEmpty = cartWith({});
  boundEmpty.tableId = "t1";
  boundEmpty.heldTxnId = "txn";
  const auto bill = CartFooterButtons::of(boundEmpty, false);
  EXPECT_STREQ(bill.payLabel, "Bill");
  EXPECT_TRUE(bill.payEnabled);
  EXPECT_FALSE(bill.sendEnabled);
  boundEmpty.tableId.reset();
  EXPECT_FALSE(CartFooterButtons::of(boundEmpty, false).payEnabled);  // nothing stored to collect
  // Without a table, a bound order is collected whenever it stores lines or kept money.
  StoredOrder stored;
  // The order inside is optional, so it needs a value before its id can be written through the
  // arrow.
  stored.order = Transaction{};
  stored.order->id = "txn";
  EXPECT_FALSE(CartFooterButtons::of(boundEmpty, false, &stored).payEnabled);
  // One stored payment is enough to make the order collectable, even though it has no lines.
  stored.payments.push_back({.row = TransactionPayment{}});
  EXPECT_TRUE(CartFooterButtons::of(boundEmpty, false, &stored).payEnabled);
  EXPECT_FALSE(CartFooterButtons::of(boundEmpty, true, &stored).payEnabled);
  // The stored order counts just when its id matches the cart's held order, so the payment of
  // another order does not enable the button.
  stored.order->id = "another";
  EXPECT_FALSE(CartFooterButtons::of(boundEmpty, false, &stored).payEnabled);
}

class SaleWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppTheme::install(Gdk::Screen::get_default());
    window.show(host);
    // The press helpers keep a pointer to this fixture's clock. TearDown sets it back to null
    // before the fixture is destroyed; otherwise a later press would use a clock that no longer
    // exists.
    testing::setPressClock(&clock);
  }
  void TearDown() override { testing::setPressClock(nullptr); }
  testing::TestWindow window;
  // The clock is declared before the host because the host's initialiser uses it, and it outlives
  // the host for the same reason.
  testing::FakeClock clock;
  OverlayHost host{clock};
};

TEST_F(SaleWidgetsTest, GridTilesIgnoreTapsOnlyWhenBlocked) {
  std::vector<std::string> tapped;
  ProductGrid grid([&](const Product& p) { tapped.push_back(p.id); });
  host.add(grid);
  // The call names the base class because ProductGrid has its own show taking products, which
  // hides the widget's show without arguments.
  grid.Gtk::Widget::show();  // a holder shows what it adds
  const std::vector<Product> shelf{shelfProduct("tea", "Tea", std::nullopt),
                                   shelfProduct("cake", "Cake", std::nullopt)};
  // Just the tea has a stock entry, at 0 portions. The cake has none and must keep accepting taps
  // under the same rule.
  AvailabilityMap stock{{"tea", {0, false}}};
  grid.show(shelf, stock, Rule::blockSale);
  pump();
  click(grid, "product-tile-tea");
  click(grid, "product-tile-cake");
  EXPECT_EQ(tapped, (std::vector<std::string>{"cake"}));
  EXPECT_NEAR(findByName(grid, "product-tile-tea")->get_opacity(), 0.55, 0.01);
  EXPECT_EQ(findAs<Gtk::Label>(grid, "product-badge-tea")->get_text(), "86'd");

  // Passes no products, so the tiles already shown must follow the new rule. The tea is still at
  // 0, but with negative stock allowed it loses badge and dimming and takes the tap.
  grid.showStock(stock, Rule::allowNegative);
  click(grid, "product-tile-tea");
  EXPECT_EQ(tapped.back(), "tea");
  EXPECT_DOUBLE_EQ(findByName(grid, "product-tile-tea")->get_opacity(), 1.0);
  EXPECT_FALSE(findByName(grid, "product-badge-tea")->get_visible());
  EXPECT_EQ(grid.columns(), 4);  // 1280 wide

  grid.show({}, stock, Rule::warnOnly);
  pump();
  // This asks whether the container currently presents the child, because the widget's own visible
  // flag can be set while its container keeps it hidden.
  EXPECT_TRUE(findByName(grid, "product-grid-empty")->get_child_visible());
}

TEST_F(SaleWidgetsTest, CategoryTabsStartWithAllSelected) {
  std::vector<std::optional<std::string>> chosen;
  CategoryTabs tabs([&](std::optional<std::string> id) { chosen.push_back(id); });
  host.add(tabs);
  pump();
  // No categories have been passed in yet, so the All tab has to exist and be selected from
  // construction on.
  auto* all = findByName(tabs, "category-tab-all");
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->get_style_context()->has_class("selected"));
  Category drinks;
  drinks.id = "c1";
  drinks.name = "Drinks";
  tabs.show({drinks}, std::nullopt);
  click(tabs, "category-tab-c1");
  click(tabs, "category-tab-all");
  // The All tab reports an empty optional, the same value that show takes for no particular
  // category.
  EXPECT_EQ(chosen, (std::vector<std::optional<std::string>>{"c1", std::nullopt}));

  // The selected tab is drawn semi-bold: selecting one after another in a strip of tabs of
  // unequal names moves no tab, so a finger tapping along the strip finds each where it was.
  std::vector<Category> strip;
  for (const char* name : {"Tea", "Food", "Bakery", "Iced Coffee"}) {
    Category category;
    category.id = name;
    category.name = name;
    strip.push_back(category);
  }
  tabs.show(strip, std::nullopt);
  pump();
  for (const Category& category : strip) {
    Gtk::Widget& tab = *findByName(tabs, "category-tab-" + category.id);
    // Each round selects one tab and so releases the one before it, which changes the weight of
    // two labels at once. The neighbours must keep their places through both.
    testing::expectStillAround(tab, "selected " + category.name, [&] { tabs.select(category.id); });
  }
}

TEST_F(SaleWidgetsTest, LineEditorAppliesDiscountAndNotes) {
  std::vector<std::string> calls;
  CartItem item(CartProduct{"p", "Latte", 1000});
  // The first three actions play no part here. The last two receive the line's index along with
  // the edited values, which the recorder joins into one text for each call.
  CartRowActions actions{
      [] {}, [] {}, [] {},
      [&](int i, std::optional<std::string> type, std::optional<double> value) {
        calls.push_back(std::to_string(i) + ":" + type.value_or("none") + ":" +
                        (value ? std::to_string(static_cast<int>(*value)) : "none"));
      },
      [&](int i, std::optional<std::string> notes) {
        calls.push_back(std::to_string(i) + ":" + notes.value_or("none"));
      }};
  const CartRowIcons icons(1);
  // The 3 is the line's index in the cart, although this row stands alone; it must come back
  // unchanged at the front of both recorded calls.
  auto* row = Gtk::make_managed<CartItemRow>(item, 3, true, icons, actions);
  host.add(*row);
  row->show();
  pump();
  EXPECT_NE(findByName(*row, "cart-row-stacked"), nullptr);
  row->openEditor();
  pump();
  auto* value = findAs<Gtk::Entry>(host, "line-discount-value");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->get_text(), "");
  EXPECT_TRUE(findAs<Gtk::ToggleButton>(host, "line-discount-percent")->get_active());
  click(host, "line-discount-fixed");
  value->set_text("15");
  findAs<Gtk::TextView>(host, "line-notes")->get_buffer()->set_text("  ");
  click(host, "line-edit-apply");
  pump();
  // One tap on apply reports the discount first and the notes second. The notes are reported even
  // when they come to nothing, which lets the receiver remove earlier ones.
  EXPECT_EQ(calls, (std::vector<std::string>{"3:fixed:15", "3:none"}));
  EXPECT_EQ(host.modalCount(), 0u);
}

// The named tiles the grid holds now (a large list has only the ones near the view built).
std::vector<std::string> namedTiles(Gtk::Widget& root) {
  std::vector<std::string> names;
  // A position of 0 means that the name starts with the prefix. A tile is listed before its
  // children are searched, so the names follow the widget tree from the top down.
  if (root.get_name().find("product-tile-") == 0) names.push_back(root.get_name());
  // Just containers have children to search, so the cast also ends the recursion at plain widgets
  // such as labels.
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      for (auto& name : namedTiles(*child)) names.push_back(std::move(name));
    }
  }
  return names;
}

// Numbers run from 0, so a shelf of 2,000 with prefix a ends at id a1999. The names have a space
// before the number and the ids do not.
std::vector<Product> numberedShelf(const std::string& prefix, int count) {
  std::vector<Product> shelf;
  for (int i = 0; i < count; ++i) {
    shelf.push_back(shelfProduct(prefix + std::to_string(i), prefix + " " + std::to_string(i),
                                 std::nullopt));
  }
  return shelf;
}

TEST_F(SaleWidgetsTest, LargeGridBuildsTheTilesNearTheViewAndScrollingRevealsTheRest) {
  std::vector<std::string> tapped;
  ProductGrid grid([&](const Product& p) { tapped.push_back(p.id); });
  host.add(grid);
  grid.Gtk::Widget::show();  // a holder shows what it adds
  grid.show(numberedShelf("a", 2000), {{"a0", {3, false}}}, Rule::warnOnly);
  // Which tiles are built depends on the room the grid gets, so the count is taken after layout
  // has finished.
  waitLaidOut(grid);
  const auto built = namedTiles(grid);
  // The bound is loose on purpose of the layout: 200 is a tenth of the shelf, enough to show that
  // tiles are not built for every product without fixing the exact number.
  EXPECT_LT(built.size(), 200u);
  ASSERT_NE(findByName(grid, "product-tile-a0"), nullptr);
  EXPECT_EQ(findAs<Gtk::Label>(grid, "product-badge-a0")->get_text(), "3 left");
  EXPECT_EQ(findByName(grid, "product-tile-a1999"), nullptr);

  auto* scroll = findAs<Gtk::ScrolledWindow>(grid, "product-grid-scroll");
  ASSERT_NE(scroll, nullptr);
  auto adjustment = scroll->get_vadjustment();
  // Scrolled to the end until the last tile is built and drawn: on a busy machine the grid's
  // height settles over a few frames, and the end moves with it.
  ASSERT_TRUE(pumpUntil([&] {
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    pump();
    Gtk::Widget* tile = findByName(grid, "product-tile-a1999");
    // Being built is not enough for the click below: the tile must also have no obstacle reported,
    // which an empty text from the helper means.
    return tile != nullptr && testing::unreachable(*tile).empty();
  }, 5000));
  // Scrolling takes away tiles as well as adding them, so the first product's tile is gone once
  // the end is in view.
  EXPECT_EQ(findByName(grid, "product-tile-a0"), nullptr);
  click(grid, "product-tile-a1999");
  EXPECT_EQ(tapped, (std::vector<std::string>{"a1999"}));
  // The last row lies inside what the scroll reaches.
  Gtk::Widget* last = findByName(grid, "product-tile-a1999");
  ASSERT_NE(last, nullptr);
  int x = 0;
  int y = -1;
  EXPECT_TRUE(pumpUntil([&] {
    // The tile's top corner is converted to the scroll area's coordinates, and the whole tile has
    // to lie between 0 and that area's height. The position is read only after the conversion
    // succeeded; y starts at -1 so that it cannot pass by accident.
    return last->translate_coordinates(*scroll, 0, 0, x, y) && y >= 0 &&
           y + last->get_allocated_height() <= scroll->get_allocated_height();
  }, 3000)) << "last tile at " << y;

  // Another category: its tiles from the top, none of the last one's, badges of its own.
  grid.show(numberedShelf("b", 10), {{"b1", {0, false}}}, Rule::blockSale);
  pump();
  EXPECT_EQ(namedTiles(grid).size(), 10u);
  EXPECT_EQ(findByName(grid, "product-tile-a1999"), nullptr);
  EXPECT_FALSE(findByName(grid, "product-badge-b0")->get_visible());
  EXPECT_EQ(findAs<Gtk::Label>(grid, "product-badge-b1")->get_text(), "86'd");
  EXPECT_NEAR(findByName(grid, "product-tile-b1")->get_opacity(), 0.55, 0.01);
  EXPECT_DOUBLE_EQ(findByName(grid, "product-tile-b0")->get_opacity(), 1.0);
  click(grid, "product-tile-b1");  // blocked
  click(grid, "product-tile-b2");
  EXPECT_EQ(tapped.back(), "b2");
  // Two taps in total, a1999 and b2: the click on the blocked tile between them must not have been
  // recorded.
  EXPECT_EQ(tapped.size(), 2u);
}

// The quantity and the total the cart row at `index` draws, or "none" without that row.
std::pair<std::string, std::string> rowTexts(Gtk::Widget& panel, int index) {
  auto* row = findAs<CartItemRow>(panel, "cart-row-" + std::to_string(index));
  if (row == nullptr) return {"none", "none"};
  return {row->quantityText(), row->totalText()};
}

TEST_F(SaleWidgetsTest, CartPanelRedrawsOnlyTheLinesThatChanged) {
  auto cart = std::make_shared<CartNotifier>(
      [] { return std::make_shared<testing::FakeMembershipSource>(); });
  cart->setTaxConfig({"no_tax", 0, 0});
  // The panel's actions reach providers and the router only when pressed.
  ProviderContainer container;
  AppRouter router{[](const std::string&) { return std::nullopt; }, "/pos", nullptr};
  CartPanel panel(ScreenContext{container, router}, cart, [] {}, [] {});
  host.add(panel);
  panel.show();
  cart->addItem(CartProduct{"tea", "Tea", 1000});
  cart->addItem(CartProduct{"cake", "Cake", 2500});
  cart->addItem(CartProduct{"juice", "Juice", 1500});
  pump();
  // The pointer is kept to compare identity later: the same address after a change to another line
  // means that this row was not rebuilt.
  Gtk::Widget* firstRow = findByName(panel, "cart-row-0");
  ASSERT_NE(firstRow, nullptr);

  click(panel, "cart-row-plus-1");
  EXPECT_EQ(findByName(panel, "cart-row-0"), firstRow);  // kept as it was
  EXPECT_EQ(rowTexts(panel, 1), std::make_pair(std::string("2"), Formatters::currency(5000)));
  // Tea at 1,000, two cakes at 5,000 and juice at 1,500 make 7,500. The 10% discount below takes
  // 750 off and leaves 6,750.
  EXPECT_EQ(findAs<Gtk::Label>(panel, "summary-total")->get_text(), Formatters::currency(7500));

  cart->setTransactionDiscount("percentage", 10, std::nullopt);
  pump();
  EXPECT_EQ(findAs<Gtk::Label>(panel, "summary-label-1")->get_text(), "Discount (10%)");
  EXPECT_EQ(findAs<Gtk::Label>(panel, "summary-total")->get_text(), Formatters::currency(6750));
  cart->clearTransactionDiscount();
  pump();
  EXPECT_EQ(findByName(panel, "summary-label-1"), nullptr);

  // The line's only buttons are its stepper's; a short swipe slides it back and keeps it.
  EXPECT_EQ(findByName(panel, "cart-row-remove-0"), nullptr);
  EXPECT_EQ(findByName(panel, "cart-row-edit-0"), nullptr);
  auto* swiped = findAs<CartItemRow>(panel, "cart-row-0");
  ASSERT_NE(swiped, nullptr);
  testing::pointerSwipe(*swiped, -40);
  ASSERT_TRUE(pumpUntil([&] { return !swiped->settling(); }));  // slid back, on the frame clock
  EXPECT_EQ(cart->state().items.size(), 3u);
  // Swiping the first line away moves the others up, each with its own buttons.
  Gtk::Widget& first = *findByName(panel, "cart-row-0");
  testing::pointerSwipe(first, -first.get_allocated_width() / 2);
  // The line leaves the cart some time after the swipe, so the test waits for the state to change
  // before it looks at the rows.
  ASSERT_TRUE(pumpUntil([&] { return cart->state().items.size() == 2u; }));
  pump();
  EXPECT_EQ(findByName(panel, "cart-row-2"), nullptr);
  // The quantity of 2 belongs to the cake, which shows that it moved up to index 0 with its own
  // figures.
  EXPECT_EQ(rowTexts(panel, 0).first, "2");
  click(panel, "cart-row-minus-1");  // juice at 1: removed
  ASSERT_EQ(cart->state().items.size(), 1u);
  EXPECT_EQ(cart->state().items[0].product().id, "cake");
  EXPECT_EQ(findByName(panel, "cart-row-1"), nullptr);

  click(panel, "cart-clear");
  EXPECT_EQ(findAs<Gtk::Label>(panel, "cart-empty-title")->get_text(), "Cart is empty");
  EXPECT_EQ(findByName(panel, "cart-row-0"), nullptr);
  cart->addItem(CartProduct{"tea", "Tea", 1000});
  pump();
  EXPECT_EQ(findByName(panel, "cart-empty-title"), nullptr);
  EXPECT_EQ(rowTexts(panel, 0).first, "1");

  // The badges and the footer follow the order's names; a change of lines leaves the badges be.
  cart->setTabName("Lee");
  pump();
  Gtk::Widget* tab = findByName(panel, "cart-badge-tab");
  ASSERT_NE(tab, nullptr);
  // A tab name alone does not bring up the send button; it appears once a table is set further
  // down.
  EXPECT_FALSE(findByName(panel, "cart-send")->get_visible());
  click(panel, "cart-row-plus-0");
  EXPECT_EQ(findByName(panel, "cart-badge-tab"), tab);
  cart->setTabName("Mia");
  cart->setTable("t1", "Table 1");
  pump();
  EXPECT_EQ(findAs<Gtk::Label>(panel, "cart-badge-tab")->get_text(), "Mia");
  EXPECT_EQ(findAs<Gtk::Label>(panel, "cart-badge-table")->get_text(), "Table 1");
  EXPECT_TRUE(findByName(panel, "cart-send")->get_visible());
  EXPECT_TRUE(findByName(panel, "cart-pay")->get_visible());
  // Clearing removes the tab name and the table along with the lines, so neither badge may stay
  // behind for the next customer.
  click(panel, "cart-clear");
  EXPECT_EQ(findByName(panel, "cart-badge-tab"), nullptr);
  EXPECT_EQ(findByName(panel, "cart-badge-table"), nullptr);
}

TEST_F(SaleWidgetsTest, AnOrderPaidOutsideTheTillIsNotClearedAway) {
  // Money a wallet or a room's folio took for the order is recorded only by the payment in
  // progress: clearing the cart would leave the customer charged for a sale never stored.
  struct Case {
    const char* what;
    // Puts the payment provider directly into the state after money was taken, so no wallet or
    // hotel service is involved. Each amount equals the cart's single cake at 2,500.
    std::function<void(PaymentNotifier&)> take;
    const char* message;
  };
  const Case cases[] = {
      {"a wallet payment", [](PaymentNotifier& p) { p.confirmWallet({"kbzpay", 2500, 0}); },
       "A KBZPay payment of 2,500 K was taken for this order: complete the sale to store it."},
      {"a posted room charge",
       [](PaymentNotifier& p) { p.recordRoomCharge({"charge_to_room", 2500, 0}); },
       "A room charge of 2,500 K was taken for this order: complete the sale to store it."},
      {"a charge not confirmed",
       [](PaymentNotifier& p) { p.holdRoomCharge({"charge-1", 2500, "101"}); },
       "A room charge of 2,500 K (not confirmed) was taken for this order: complete the sale to "
       "store it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProviderContainer container;
    // Cart and payment provider come from the same container that the panel gets in its context;
    // with separate ones the panel would not see the payment and would clear the cart.
    auto cart = container.read(cartProvider);
    cart->setTaxConfig({"no_tax", 0, 0});
    AppRouter router{[](const std::string&) { return std::nullopt; }, "/pos", nullptr};
    // The panel is held by a pointer so that it can be destroyed at a chosen moment, ahead of the
    // container and router it refers to.
    auto panel = std::make_unique<CartPanel>(ScreenContext{container, router}, cart, [] {}, [] {});
    host.add(*panel);
    panel->show();
    cart->addItem(CartProduct{"cake", "Cake", 2500});
    c.take(*container.read(paymentProvider));
    pump();
    click(*panel, "cart-clear");
    // The refused clear must leave the line in the cart and give its reason in a toast.
    EXPECT_EQ(cart->state().items.size(), 1u);
    EXPECT_EQ(host.toastText(), c.message);
    testing::expectLaidOut(*panel, std::string("clearing refused after ") + c.what);

    container.read(paymentProvider)->reset();  // the sale stored, or the charge cancelled
    click(*panel, "cart-clear");
    EXPECT_TRUE(cart->state().items.empty());
    // The order matters: the panel leaves the host, then it is destroyed, and then the container
    // is disposed of, so the panel never outlives its providers. The emptied host can take the
    // next case's panel.
    host.remove();
    panel.reset();
    container.dispose();
  }
}

}  // namespace
}  // namespace morvane
