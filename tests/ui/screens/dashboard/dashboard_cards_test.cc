/*
 * Checks the two calculations behind the dashboard's grid without building a widget: which cards a
 * business gets, and how the grid shares its room among them. The first depends on the vertical,
 * an open shift and two permissions, and its order counts as much as its content. The second turns
 * the number of entries and the sizes of grid and window into columns, rows, cell size and whether
 * to scroll. Tables of inputs and exact results drive both.
 */
#include "app/ui/screens/dashboard/dashboard_cards.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/utils/app_colors.h"

namespace morvane {
namespace {

// Comparing titles alone keeps the table short and makes a failure print two readable lists;
// targets, colours and ways of opening are checked in the next test.
std::vector<std::string> titles(const std::vector<ActionCardData>& cards) {
  std::vector<std::string> out;
  for (const auto& c : cards) out.push_back(c.title);
  return out;
}

using Titles = std::vector<std::string>;

TEST(DashboardCardsTest, CardsPerVerticalShiftAndPermissions) {
  struct Case {
    std::optional<std::string> vertical;
    bool shift;
    bool catalog;
    bool inventory;
    Titles expected;
  };
  const Titles tail{"QR Transfer", "Customer Display", "Chat", "Shift History", "NFC", "Settings"};
  // The head is taken by value and the common tail is appended to it, so each case spells out only
  // the cards that differ.
  auto with = [&tail](Titles head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // No vertical at all gives the cards of "fnb", while a key without a rule of its own, such as
  // "ktv", gets POS, Tables and Delivery. The case with an open shift is written in full because
  // Close Shift and X Report go into the middle of the tail, between Chat and Shift History.
  const std::vector<Case> cases{
      {"fnb", false, false, false, with({"POS", "Tables", "Kitchen", "Tabs", "Delivery"})},
      {std::nullopt, false, false, false, with({"POS", "Tables", "Kitchen", "Tabs", "Delivery"})},
      {"quick_sale", false, false, false, with({"POS", "Delivery"})},
      {"spa", false, false, false, with({"POS", "Service Desk"})},
      {"salon", false, false, false, with({"POS", "Service Desk"})},
      {"gym", false, false, false, with({"POS", "Gym Reception"})},
      {"hotel", false, false, false, with({"POS", "Hotel"})},
      {"dental", false, false, false, with({"POS", "Tables", "Delivery"})},
      {"ktv", false, false, false, with({"POS", "Tables", "Delivery"})},
      {"retail", false, false, false, with({"POS", "Tables", "Delivery"})},
      {"FNB", false, false, false, with({"POS", "Tables", "Delivery"})},  // exact keys only
      {"hotel", false, true, true, with({"POS", "Stock", "Products", "Hotel"})},
      {"gym", false, false, true, with({"POS", "Stock", "Gym Reception"})},
      {"gym", false, true, false, with({"POS", "Products", "Gym Reception"})},
      {"quick_sale",
       true,
       false,
       false,
       {"POS", "Delivery", "QR Transfer", "Customer Display", "Chat", "Close Shift", "X Report",
        "Shift History", "NFC", "Settings"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(titles(getActionCards(c.vertical, c.shift, c.catalog, c.inventory)), c.expected)
        << c.vertical.value_or("(none)") << " shift=" << c.shift << " catalog=" << c.catalog
        << " inventory=" << c.inventory;
  }
}

TEST(DashboardCardsTest, TargetsColoursAndHowEachOpens) {
  struct Expect {
    const char* title;
    const char* target;
    bool push;
    std::uint32_t argb;
  };
  // With the shift and both permissions on, "fnb" yields 15 cards, so the optional ones are
  // covered too.
  const auto cards = getActionCards("fnb", true, true, true);
  // A target with a leading underscore is no route: such a card opens a dialog on the dashboard
  // instead of moving the router.
  const std::vector<Expect> expected{
      {"POS", "/pos", false, 0xFF14B8A6},
      {"Stock", "/stock", true, 0xFF2DD4BF},
      {"Products", "/products", true, 0xFF2DD4BF},
      {"Tables", "/tables", false, 0xFF2DD4BF},
      {"Kitchen", "/kitchen", false, 0xFFF59E0B},
      {"Tabs", "/pos/tabs", false, 0xFF3B82F6},
      {"Delivery", "/delivery", false, 0xFFF59E0B},
      {"QR Transfer", "_qr_transfer", false, 0xFF3B82F6},
      {"Customer Display", "/customer-display", false, 0xFF0D9488},
      {"Chat", "/chat", false, 0xFF7C3AED},
      {"Close Shift", "/shift/close", false, 0xFFEF4444},
      {"X Report", "/shift/report", true, 0xFF3B82F6},
      {"Shift History", "/shift/history", true, 0xFF3B82F6},
      {"NFC", "_nfc", false, 0xFF2DD4BF},
      {"Settings", "/settings", false, 0xFF94A3B8},
  };
  // The loop indexes both lists by the same number, so a difference in length has to stop the test
  // before it reads past the end.
  ASSERT_EQ(cards.size(), expected.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(cards[i].title, expected[i].title);
    EXPECT_EQ(cards[i].target, expected[i].target);
    EXPECT_EQ(cards[i].push, expected[i].push);
    EXPECT_EQ(cards[i].color, Color{expected[i].argb});
  }
  // The reception cards take their vertical's accent.
  for (const char* v : {"salon", "spa", "gym", "hotel"}) {
    const auto list = getActionCards(v, false, false, false);
    // Index 1 is the vertical's own card, since without permissions only POS stands before it.
    EXPECT_EQ(list[1].color, AppColors::getVerticalAccent(std::string(v))) << v;
    EXPECT_FALSE(list[1].push);
  }
  EXPECT_EQ(getActionCards("gym", false, false, false)[1].target, "/gym/reception");
  EXPECT_EQ(getActionCards("salon", false, false, false)[1].target, "/service-desk");
  // The widget name comes from the title, in lower case with hyphens for spaces. The dashboard's
  // tests find cards by these names, so a changed title changes them too.
  const ActionCardData closeShift{"", "Close Shift", Color{0}, "", false};
  EXPECT_EQ(closeShift.widgetName(), "action-card-close-shift");
}

TEST(DashboardCardsTest, GridLayout) {
  struct Case {
    int entries;
    double width, height, window;
    int columns, rows;
    double cellWidth, cellHeight;
    bool scrolls;
  };
  // Gaps are 16 wide, so four columns lose 48 and three rows lose 32. A width of 1000 still gives
  // four columns and 999 gives three. Rows round up: 11 entries on three columns need four. In the
  // last case (900 - 16) / 2 would be 442, so the cap of 300 applies.
  const std::vector<Case> cases{
      // 12 entries on 4 columns: 3 rows.
      {12, 1248, 540, 1280, 4, 3, (1248 - 48) / 4.0, (540 - 32) / 3.0, false},
      {12, 1000, 540, 1280, 4, 3, (1000 - 48) / 4.0, (540 - 32) / 3.0, false},
      {12, 999, 540, 1280, 3, 4, (999 - 32) / 3.0, (540 - 48) / 4.0, false},
      // A grid below 600 takes its columns from the window: 620 wide gives 3.
      {11, 588, 540, 620, 3, 4, (588 - 32) / 3.0, (540 - 48) / 4.0, false},
      {11, 500, 500, 560, 2, 6, (500 - 16) / 2.0, 120, true},     // (500-80)/6 = 70 < 120
      {6, 1248, 900, 1280, 4, 2, (1248 - 48) / 4.0, 300, false},  // capped at 300
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " in " << c.width << "x" << c.height);
    const auto layout = ActionGridLayout::compute(c.entries, c.width, c.height, c.window);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.rows, c.rows);
    EXPECT_DOUBLE_EQ(layout.cellWidth, c.cellWidth);
    EXPECT_DOUBLE_EQ(layout.cellHeight, c.cellHeight);
    EXPECT_EQ(layout.scrolls, c.scrolls);
  }
}

}  // namespace
}  // namespace morvane
