// The table sheet and the move dialog in the running app, opened from the floor.
#include "app/ui/widgets/floor/table_detail_sheet.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "app/database/app_database.h"
#include "app/ui/widgets/floor/move_table_dialog.h"
#include "tests/ui/screens/floor/floor_fixture.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;

class TableDetailSheetTest : public testing::FloorFixture {
 protected:
  void openTable(const std::string& id) {
    open("/tables", "table-grid-screen");
    clickWhenShown("table-card-" + id);
    ASSERT_TRUE(shows("table-sheet"));
    auto* sheet = findAs<TableDetailSheet>(*app_, "table-sheet");
    ASSERT_TRUE(waitFor([&] { return !sheet->loading(); }));
  }
  std::string table(const std::string& id) {
    return text(
        "SELECT status || ' ' || IFNULL(active_transaction_id, '-') FROM assets WHERE id = '" + id +
        "'");
  }
  std::vector<std::string> roundTitles() {
    std::vector<std::string> titles;
    for (int course = 1; course <= 9; ++course) {
      auto* title = findAs<Gtk::Label>(*app_, "table-round-" + std::to_string(course));
      if (title != nullptr) titles.push_back(title->get_text());
    }
    return titles;
  }
  // Writes to the database file on a connection of its own, which the app's watched queries do not
  // hear of until they run again.
  void writeUnannounced(const std::string& sql) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() + "/" + AppDatabase::kFileName).c_str(), &handle),
              SQLITE_OK);
    sqlite3_busy_timeout(handle, 5000);
    EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
  }
  // The toast names the failure after its prefix.
  bool failed(const std::string& prefix) {
    const std::string shown = toast();
    return shown.rfind(prefix, 0) == 0 && shown.find("disk full") != std::string::npos;
  }
  bool confirmEnabled() { return findByName(*app_, "move-confirm")->get_sensitive(); }
};

TEST_F(TableDetailSheetTest, ADirtyTableIsMarkedCleanAndTheFloorShowsItFree) {
  addTable("t1", "T1", "dirty", "Terrace", R"({"seats":2})");
  openTable("t1");
  EXPECT_EQ(labelText("table-sheet-message"), "This table needs cleaning.");
  EXPECT_EQ(labelText("table-sheet-status"), "Dirty");
  expectLaidOut("table-sheet-dirty");

  // A failed write says so and leaves the sheet open for another try.
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON assets BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  clickOn("table-mark-clean");
  ASSERT_TRUE(waitFor([&] { return failed("Failed to update: "); })) << toast().raw();
  EXPECT_EQ(modals(), 1u);
  EXPECT_TRUE(findByName(*app_, "table-mark-clean")->get_sensitive());
  EXPECT_EQ(findAs<Gtk::Button>(*app_, "table-mark-clean")->get_label(), "Mark Clean");

  exec("DROP TRIGGER refuse");
  clickOn("table-mark-clean");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  EXPECT_EQ(table("t1"), "available -");
  EXPECT_TRUE(waitFor([&] { return labelText("table-status-t1") == "Available (2p)"; }));
}

TEST_F(TableDetailSheetTest, AReservedTableSaysSoAndOffersNothing) {
  addTable("t1", "T1", "reserved");
  openTable("t1");
  EXPECT_EQ(labelText("table-sheet-message"), "This table is reserved.");
  for (const char* none : {"table-new-order", "table-move", "table-mark-clean"}) {
    EXPECT_EQ(findByName(*app_, none), nullptr) << none;
  }
  clickOn("table-sheet-close");
  EXPECT_TRUE(waitFor([&] { return modals() == 0; }));
}

TEST_F(TableDetailSheetTest, AnOccupiedTableShowsItsOrderWithRoundsInCourseOrder) {
  addTable("t1", "T1", "occupied", "Main hall", "{}", "s1");
  addSale("s1", "t1", 45, 12500, 7);
  addRound("k3", "s1", 3, R"([{"name":"Cake","notes":"birthday"}])", "completed");
  addRound("k1", "s1", 1, R"([{"name":"Tea","qty":2}])", "fired");
  addRound("k2", "s1", 2, R"([{"name":"Soup","qty":3}])", "accepted");
  openTable("t1");
  EXPECT_EQ(roundTitles().size(), 3u);
  std::vector<std::string> courses;
  auto* rounds = findByName(*app_, "table-sheet-rounds");
  ASSERT_NE(rounds, nullptr);
  for (const std::string& label : testing::shownLabels(*rounds)) {
    if (label.rfind("Round ", 0) == 0) courses.push_back(label.substr(0, 7));
  }
  EXPECT_EQ(courses, (std::vector<std::string>{"Round 1", "Round 2", "Round 3"}));
  EXPECT_EQ(labelText("table-round-state-1"), "Fired");
  EXPECT_EQ(labelText("table-round-state-3"), "Done");
  EXPECT_EQ(labelText("table-sheet-items"), "6 items total");
  EXPECT_EQ(labelText("table-info-rounds"), "3");
  EXPECT_EQ(labelText("table-info-elapsed"), "Just now");
  EXPECT_EQ(labelText("table-sheet-order"), "Order #7");
  EXPECT_TRUE(shows("table-new-order"));
  EXPECT_TRUE(shows("table-move"));
  expectLaidOut("table-sheet-occupied");
  clickOn("table-sheet-close");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));

  addTable("t2", "T2", "occupied", "", "{}", "s2");
  // Received from another terminal and seated here: no number of this terminal's, not "Order #0".
  addSale("s2", "t2", 61 * 60, 0, 0);
  runUntilDone(db_->run([](Connection& c) {
    c.execute("UPDATE transactions SET prev_hash = 'qr-transfer' WHERE id = 's2'", {});
  }));
  openTable("t2");
  EXPECT_EQ(labelText("table-info-elapsed"), "1h 1m");
  EXPECT_EQ(labelText("table-sheet-order"), "Received order");
  EXPECT_EQ(findByName(*app_, "table-sheet-rounds"), nullptr);

  // A seated order whose sale is gone: the header and the buttons without details.
  clickOn("table-sheet-close");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  addTable("t3", "T3", "occupied", "", "{}", "vanished");
  openTable("t3");
  EXPECT_EQ(findByName(*app_, "table-info-total"), nullptr);
  EXPECT_TRUE(shows("table-move"));

  // One item is counted as one.
  clickOn("table-sheet-close");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  addTable("t4", "T4", "occupied", "", "{}", "s4");
  addSale("s4", "t4", 60);
  addRound("k4", "s4", 1, R"([{"name":"Tea"}])");
  openTable("t4");
  EXPECT_EQ(labelText("table-sheet-items"), "1 item total");
}

// An order kept with its wallet payment never went to the kitchen: the sheet counts its stored
// lines and names the money kept with it.
TEST_F(TableDetailSheetTest, AnOrderKeepingMoneyShowsItsLinesAndThePayment) {
  addTable("t1", "T1", "occupied", "Main hall", "{}", "s1");
  addSale("s1", "t1", 45, 6825, 4);
  exec(
      "INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, "
      "unit_price, line_total) VALUES ('i1', 's1', 'p1', 'Club Sandwich', 2, 3412.5, 6825)");
  exec(
      "INSERT INTO transaction_payments (id, transaction_id, payment_method, amount) VALUES "
      "('p1', 's1', 'mmqr', 6825)");
  openTable("t1");
  EXPECT_EQ(labelText("table-sheet-items"), "2 items total");
  EXPECT_EQ(labelText("table-sheet-kept"), "Paid 6,825 K by MMQR");
  expectLaidOut("table-sheet-kept-payment");
}

TEST_F(TableDetailSheetTest, TheMoveDialogListsOnlyOtherFreeTablesAndMovesTheOrder) {
  addTable("a", "A", "occupied", "Main hall", R"({"order_started_at":"2026-03-01T09:00:00.000"})",
           "s1");
  addSale("s1", "a", 600);
  addTable("b", "B", "available", "Terrace");
  addTable("c", "C", "reserved");
  addTable("d", "D", "dirty");
  addTable("e", "E", "cleaning");
  addTable("f", "F", "occupied", "", "{}", "s-other");
  openTable("a");
  clickOn("table-move");
  ASSERT_TRUE(shows("move-tile-b"));
  EXPECT_EQ(labelText("move-from"), "From: A");
  for (const char* hidden :
       {"move-tile-a", "move-tile-c", "move-tile-d", "move-tile-e", "move-tile-f"}) {
    EXPECT_EQ(findByName(*app_, hidden), nullptr) << hidden;
  }
  EXPECT_FALSE(confirmEnabled());
  clickOn("move-tile-b");
  EXPECT_TRUE(confirmEnabled());
  expectLaidOut("move-dialog");
  clickOn("move-confirm");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  EXPECT_EQ(table("a"), "available -");
  EXPECT_EQ(table("b"), "occupied s1");
  EXPECT_EQ(text("SELECT table_id FROM transactions WHERE id = 's1'"), "b");
  EXPECT_EQ(text("SELECT json_extract(custom_data, '$.order_started_at') FROM assets "
                 "WHERE id = 'b'"),
            "2026-03-01T09:00:00.000");
  EXPECT_TRUE(waitFor([&] { return labelText("table-status-b") == "Occupied"; }));
  EXPECT_EQ(labelText("table-status-a"), "Available");
}

// The demo café's floor: T1 in the second row opens its sheet at the top, "Move Table" at its
// foot. The dialog is laid clear of that button, and its close and every tile take a press made
// as soon as it is there.
using MoveDialogPlaceTest = testing::DemoCafeFloorFixture;

TEST_F(MoveDialogPlaceTest, TheMoveDialogsCloseAndTilesTakeAPressRightAfterMoveTable) {
  addSale("s1", "table-1", 600);
  exec("UPDATE assets SET status = 'occupied', active_transaction_id = 's1' "
       "WHERE id = 'table-1'");
  open("/tables", "table-grid-screen");
  ASSERT_TRUE(shows("table-card-table-1"));
  testing::pointerTap(*findByName(*app_, "table-card-table-1"));  // a finger's, kept clear of
  ASSERT_TRUE(shows("table-move"));
  testing::waitNextFrame(*app_);
  Gtk::Widget& window = *app_->get_toplevel();
  const Gdk::Rectangle move = spotOf("table-move", window);
  ASSERT_LT(move.get_y(), window.get_allocated_height() / 2) << "the sheet opened at the foot";
  auto selected = [&](const std::string& name) {
    auto* tile = findByName(*app_, name);
    return tile != nullptr && tile->get_style_context()->has_class("selected");
  };
  using std::chrono::milliseconds;
  const std::vector<std::string> targets = {"move-close", "move-tile-table-2", "move-tile-table-4",
                                            "move-tile-table-5", "move-tile-table-10"};
  for (const std::string& target : targets) {
    for (const milliseconds gap : {milliseconds(300), milliseconds(500), milliseconds(800)}) {
      SCOPED_TRACE(target + " " + std::to_string(gap.count()) + " ms");
      moveOn();
      testing::pressAt(window, move, "Move Table");
      ASSERT_TRUE(shows("move-tile-table-10"));
      testing::waitNextFrame(*app_);
      const Gdk::Rectangle spot = spotOf(target, window);
      EXPECT_FALSE(spot.intersects(move)) << target << " lies on Move Table";
      if (target == "move-close" && gap == milliseconds(300)) expectLaidOut("move dialog at once");
      clock_->advance(gap);
      testing::pump();
      testing::pressAt(window, spot, target);
      testing::pump();
      if (target == "move-close") {
        EXPECT_TRUE(gone("move-dialog"));
        EXPECT_TRUE(shows("table-move"));  // the table's sheet stays
      } else {
        EXPECT_TRUE(waitFor([&] { return selected(target); }));
        EXPECT_TRUE(findByName(*app_, "move-confirm")->get_sensitive());
        clickOn("move-close");
        ASSERT_TRUE(gone("move-dialog"));
      }
    }
  }
  EXPECT_EQ(text("SELECT table_id FROM transactions WHERE id = 's1'"), "table-1");
}

TEST_F(TableDetailSheetTest, AMoveOntoATableTakenSinceItWasChosenIsRefusedAndTheDialogStays) {
  addTable("a", "A", "occupied", "", "{}", "s1");
  addSale("s1", "a", 600);
  addTable("b", "B");
  addTable("c", "C");
  openTable("a");
  clickOn("table-move");
  clickWhenShown("move-tile-b");
  // An order is seated at B before the dialog hears of it: written past this terminal's
  // announcements of changes, as a tap that beats the redraw would find it.
  writeUnannounced(
      "UPDATE assets SET status = 'occupied', active_transaction_id = 's2' "
      "WHERE id = 'b'");
  EXPECT_TRUE(shows("move-tile-b"));
  clickOn("move-confirm");
  ASSERT_TRUE(waitFor([&] { return toast() == "That table is no longer free."; })) << toast().raw();
  EXPECT_EQ(modals(), 2u);
  EXPECT_EQ(table("a"), "occupied s1");
  EXPECT_EQ(table("b"), "occupied s2");
  EXPECT_EQ(text("SELECT table_id FROM transactions WHERE id = 's1'"), "a");
  // The list read again has dropped B; nothing is chosen until another table is.
  EXPECT_TRUE(gone("move-tile-b"));
  EXPECT_TRUE(shows("move-tile-c"));
  EXPECT_FALSE(confirmEnabled());

  // A write that fails leaves the tables and the sale as they were.
  exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON transactions "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  clickOn("move-tile-c");
  clickOn("move-confirm");
  ASSERT_TRUE(waitFor([&] { return failed("Move failed: "); })) << toast().raw();
  EXPECT_EQ(modals(), 2u);
  EXPECT_TRUE(confirmEnabled());
  EXPECT_EQ(table("a"), "occupied s1");
  EXPECT_EQ(table("c"), "available -");

  // With no free table left there is nothing to choose.
  exec("UPDATE assets SET status = 'dirty' WHERE id = 'c'");
  ASSERT_TRUE(shows("move-empty"));
  EXPECT_EQ(labelText("move-empty"), "No available tables");
  EXPECT_FALSE(confirmEnabled());
  clickOn("move-close");
  EXPECT_TRUE(waitFor([&] { return modals() == 1; }));
}

}  // namespace
}  // namespace morvane
