// The floor in the running app: tables grouped by zone, their labels and timers, the columns at
// each width, and where a tap leads.
#include "app/ui/screens/floor/table_grid_screen.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/providers/sales/cart_provider.h"
#include "tests/ui/screens/floor/floor_fixture.h"
#include "tests/ui/support/layout_check.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;
using testing::waitNextFrame;

class TableGridScreenTest : public testing::FloorFixture {
 protected:
  TableGridScreen& grid() { return dynamic_cast<TableGridScreen&>(screen()); }
  void openGrid() { open("/tables", "table-grid-screen"); }
  // The shown children's names below `name`, in order.
  std::vector<std::string> childNames(const std::string& name) {
    std::vector<std::string> names;
    auto* box = findAs<Gtk::Container>(*app_, name);
    if (box == nullptr) return names;
    for (Gtk::Widget* child : box->get_children()) {
      if (child->get_visible()) names.push_back(child->get_name());
    }
    return names;
  }
  // A key pressed and released as the keyboard gives it: through the main loop, so that what it
  // moves knows a key moved it.
  void keyThroughTheLoop(guint keyval) {
    GdkWindow* window = window_.window().get_window()->gobj();
    GdkDisplay* display = gdk_window_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval,
                                                  &keys, &count) &&
                count > 0);
    const guint16 code = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->key.window = GDK_WINDOW(g_object_ref(window));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.keyval = keyval;
      event->key.hardware_keycode = code;
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
      gdk_event_put(event);
      gdk_event_free(event);
    }
    testing::pump();
  }
  std::vector<std::string> sectionOrder() {
    std::vector<std::string> zones;
    for (const std::string& name : childNames("zone-sections")) zones.push_back(name.substr(13));
    return zones;
  }
};

TEST_F(TableGridScreenTest, AFloorWithoutTablesSaysSo) {
  openGrid();
  ASSERT_TRUE(shows("tables-empty"));
  EXPECT_EQ(labelText("tables-empty"), "No tables configured");
  expectLaidOut("tables-empty");
}

TEST_F(TableGridScreenTest, ZonesGiveChipsAndSectionsInByteOrderAndAChipShowsItsZoneAlone) {
  addTable("p1", "P1", "available", "Patio");
  addTable("n1", "N1");
  addTable("b1", "B1", "available", "Bar");
  openGrid();
  ASSERT_TRUE(shows("table-card-p1"));
  std::vector<std::string> chips;
  for (const std::string& name : childNames("zone-chips")) {
    chips.push_back(findAs<Gtk::Button>(*app_, name)->get_label());
  }
  EXPECT_EQ(chips, (std::vector<std::string>{"All", "Bar", "Main", "Patio"}));
  EXPECT_EQ(sectionOrder(), (std::vector<std::string>{"Bar", "Main", "Patio"}));
  auto selected = [this](const std::string& chip) {
    return findByName(*app_, chip)->get_style_context()->has_class("selected");
  };
  EXPECT_TRUE(selected("zone-chip-all"));

  clickOn("zone-chip-Main");
  ASSERT_TRUE(gone("table-card-p1"));
  EXPECT_EQ(sectionOrder(), (std::vector<std::string>{"Main"}));
  EXPECT_TRUE(selected("zone-chip-Main"));
  EXPECT_FALSE(selected("zone-chip-all"));
  clickOn("zone-chip-Main");  // the selected chip stays selected
  EXPECT_EQ(grid().selectedZone(), "Main");
  clickOn("zone-chip-all");
  ASSERT_TRUE(shows("table-card-p1"));
  EXPECT_EQ(sectionOrder(), (std::vector<std::string>{"Bar", "Main", "Patio"}));
}

TEST_F(TableGridScreenTest, ColumnsFollowTheWidthOfTheScreen) {
  addTable("t1", "T1");
  const std::vector<std::pair<int, int>> cases = {{599, 2}, {600, 3},  {899, 3},
                                                  {900, 4}, {1099, 4}, {1100, 5}};
  for (const auto& [width, expected] : cases) {
    SCOPED_TRACE(width);
    const int columns = expected;
    testing::TestWindow window(width, 720);
    auto* grid = Gtk::make_managed<TableGridScreen>(ScreenContext{container_, app_->router()});
    window.show(*grid);
    EXPECT_TRUE(waitFor([&] { return grid->columns() == columns; })) << grid->columns();
    testing::expectLaidOut(window.window(), "the floor " + std::to_string(width) + " wide");
  }
}

TEST_F(TableGridScreenTest, CardsShowSeatsAndTheTimeSinceTheOrderStartedMovingOnWithTheClock) {
  auto startedAgo = [this](std::chrono::seconds ago) {
    return R"({"seats":4,"order_started_at":")" +
           DateTime::fromTimePoint(clock_->now() - ago).toIso8601String() + R"("})";
  };
  addTable("a", "A", "available", "", R"({"seats":4})");
  addTable("b", "B", "available", "", R"({"seats":"4"})");
  addTable("c", "C", "available", "", R"({"seats":4.5})");
  addTable("d", "D", "occupied", "", startedAgo(std::chrono::seconds(30)), "s-d");
  addTable("e", "E", "occupied", "", startedAgo(std::chrono::minutes(59)), "s-e");
  addTable("f", "F", "occupied", "", startedAgo(std::chrono::minutes(125)), "s-f");
  addTable("g", "G", "occupied", "", R"({"order_started_at":"later"})", "s-g");
  addTable("h", "H", "reserved");
  addTable("i", "I", "dirty", "", R"({"seats":2})");
  openGrid();
  ASSERT_TRUE(shows("table-card-a"));
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"a", "Available (4p)"}, {"b", "Available"}, {"c", "Available"}, {"d", "Occupied (4p)"},
      {"g", "Occupied"},       {"h", "Reserved"},  {"i", "Dirty (2p)"}};
  for (const auto& [id, label] : labels) EXPECT_EQ(labelText("table-status-" + id), label) << id;
  EXPECT_EQ(labelText("table-age-d"), "<1m");
  EXPECT_EQ(labelText("table-age-e"), "59m");
  EXPECT_EQ(labelText("table-age-f"), "2h5m");
  EXPECT_FALSE(findByName(*app_, "table-age-g")->get_visible());
  EXPECT_FALSE(findByName(*app_, "table-age-a")->get_visible());
  // The card is drawn in its status colour: its border is amber for an occupied table.
  Gtk::Widget& card = *findByName(*app_, "table-card-d");
  testing::waitLaidOut(card);
  EXPECT_TRUE(testing::near(
      testing::pixelAt(*app_, card, card.get_allocated_width() / 2, 0),
      testing::blend(AppColors::warning.withOpacity(0.5), testing::pixelAt(*app_, card, 1, 1)), 40))
      << testing::hex(testing::pixelAt(*app_, card, card.get_allocated_width() / 2, 0));
  expectLaidOut("tables-floor");

  // Every 15 seconds the cards are drawn again.
  clock_->advance(TableGridScreen::kRefreshInterval * 4);
  EXPECT_TRUE(waitFor([&] { return labelText("table-age-d") == "1m"; }))
      << labelText("table-age-d").raw();
  EXPECT_EQ(labelText("table-age-e"), "1h0m");
}

TEST_F(TableGridScreenTest, AFreeTableOpensTheSaleScreenWithItsIdAndNameUnchanged) {
  addTable("a&b", "T 1");
  addTable("cl", "Cleaning", "cleaning");
  openGrid();
  ASSERT_TRUE(shows("table-card-cl"));
  // An unknown status is drawn as free, but only an "available" table starts an order.
  EXPECT_EQ(labelText("table-status-cl"), "Available");
  clickOn("table-card-cl");
  ASSERT_TRUE(shows("table-sheet"));
  EXPECT_EQ(findByName(*app_, "table-new-order"), nullptr);
  EXPECT_EQ(findByName(*app_, "table-mark-clean"), nullptr);
  clickOn("table-sheet-close");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));

  clickOn("table-card-a&b");
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  EXPECT_EQ(location(), "/pos?table_id=a%26b&table_name=T%201");
  const CartState& cart = container_.read(cartProvider)->state();
  EXPECT_EQ(cart.tableId, "a&b");
  EXPECT_EQ(cart.tableName, "T 1");
}

TEST_F(TableGridScreenTest, ALongPressOnAFreeTableOpensItsSheetWithoutButtons) {
  addTable("t1", "T1", "available", "Patio");
  openGrid();
  ASSERT_TRUE(shows("table-card-t1"));
  Asset table;
  table.id = "t1";
  table.name = "T1";
  table.status = "available";
  table.zone = "Patio";
  grid().tap(table, true);
  ASSERT_TRUE(shows("table-sheet"));
  EXPECT_EQ(labelText("table-sheet-name"), "T1");
  EXPECT_EQ(labelText("table-sheet-zone"), "Patio");
  EXPECT_EQ(labelText("table-sheet-status"), "Available");
  for (const char* none : {"table-new-order", "table-move", "table-mark-clean",
                           "table-sheet-message", "table-info-total"}) {
    EXPECT_EQ(findByName(*app_, none), nullptr) << none;
  }
}

// A card cut off at the floor's edge, tapped, opens its sheet where it lies: the floor does not
// scroll under the finger (the next tap where another table was would open a third), neither when
// the card is tapped nor when its sheet closes and gives it the focus back. Keys still bring the
// card they reach into view.
TEST_F(TableGridScreenTest, ATappedCardCutOffAtTheEdgeLeavesTheFloorWhereItIs) {
  for (int i = 1; i <= 20; ++i) addTable(fmt::format("t{:02}", i), fmt::format("T{}", i), "dirty");
  openGrid();
  ASSERT_TRUE(shows("table-card-t01"));
  expectLaidOut("a floor taller than the screen");
  auto* floor = dynamic_cast<Gtk::ScrolledWindow*>(
      findByName(*app_, "table-card-t01")->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
  ASSERT_NE(floor, nullptr);
  const double top = floor->get_vadjustment()->get_value();
  // The first card whose top shows above the floor's lower edge and whose foot lies below it.
  Gtk::Widget* cut = nullptr;
  int shown = 0;
  for (int i = 1; i <= 20 && cut == nullptr; ++i) {
    Gtk::Widget& card = *findByName(*app_, fmt::format("table-card-t{:02}", i));
    int x = 0, y = 0;
    ASSERT_TRUE(card.translate_coordinates(*floor, 0, 0, x, y));
    const int height = floor->get_allocated_height();
    if (y + 20 < height && y + card.get_allocated_height() > height) {
      cut = &card;
      shown = height - y;
    }
  }
  ASSERT_NE(cut, nullptr) << "no card is cut off by the floor's edge";
  testing::pressAt(*cut, Gdk::Rectangle(0, 0, cut->get_allocated_width(), shown), "a cut card");
  ASSERT_TRUE(shows("table-sheet"));
  waitNextFrame(*app_);
  EXPECT_EQ(floor->get_vadjustment()->get_value(), top);
  expectLaidOut("the sheet of a card cut off at the edge");
  clickOn("table-sheet-close");
  ASSERT_TRUE(gone("table-sheet"));
  waitNextFrame(*app_);
  EXPECT_EQ(floor->get_vadjustment()->get_value(), top);
  // Focus given by the program leaves the floor where it is too.
  cut->grab_focus();
  waitNextFrame(*app_);
  EXPECT_EQ(floor->get_vadjustment()->get_value(), top);
  // The window's focus, not the display's: another test program's window may hold that.
  ASSERT_TRUE(cut->is_focus());
  // Tab moves on to the next card, which lies below the edge: the floor follows it.
  testing::giveWindowFocus(GTK_WIDGET(window_.window().gobj()));
  keyThroughTheLoop(GDK_KEY_Tab);
  ASSERT_TRUE(waitFor([&] { return window_.window().get_focus() != cut; }));
  waitNextFrame(*app_);
  Gtk::Widget* focused = window_.window().get_focus();
  ASSERT_NE(focused, nullptr);
  int x = 0, y = 0;
  ASSERT_TRUE(focused->translate_coordinates(*floor, 0, 0, x, y));
  EXPECT_GT(floor->get_vadjustment()->get_value(), top);
  EXPECT_GE(y, 0);
  EXPECT_LE(y + focused->get_allocated_height(), floor->get_allocated_height());
}

}  // namespace
}  // namespace morvane
