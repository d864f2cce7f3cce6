/*
 * Checks the cash-counting widgets of a shift through what they draw and report. Each widget gets
 * plain data through update() and reports presses through callbacks given at construction, so the
 * tests feed inputs, press children found by widget name, and compare labels, sensitivity and the
 * values collected. Size rules are tested as static functions on bare numbers, then the table and
 * workspace also run in a real window. Measurements there need the window shown and a frame passed
 * after update(), because GTK allocates sizes later.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/ui/widgets/shifts/shift_cash_keypad.h"
#include "app/ui/widgets/shifts/shift_cash_workspace.h"
#include "app/ui/widgets/shifts/shift_denomination_table.h"
#include "app/ui/widgets/shifts/shift_mode_selector.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using testing::click;
using testing::findAs;
using testing::findByName;

// Suffixes of the "shift-key-" widget names. The bottom-left "clear" key is not listed, so a loop
// over these has to check it separately.
std::vector<std::string> keyNames() {
  return {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", "backspace"};
}

// The first update() sets nothing but the currency, so this part rests on the defaults of Inputs:
// notes mode, enabled, no note selected.
TEST(ShiftCashKeypadTest, NotesModeWithoutANoteOnlyOffersNextNote) {
  std::vector<std::string> keys;
  int nextNotes = 0;
  ShiftCashKeypad keypad([&](const std::string& k) { keys.push_back(k); }, [&] { ++nextNotes; });
  testing::TestWindow window;
  window.show(keypad);
  ShiftCashKeypad::Inputs inputs;
  // Lower case on purpose: the caption below has to read "MMK", so the keypad upper-cases the code
  // for display.
  inputs.currency = "mmk";
  keypad.update(inputs);
  for (const auto& key : keyNames()) {
    EXPECT_FALSE(findByName(keypad, "shift-key-" + key)->get_sensitive()) << key;
  }
  EXPECT_FALSE(findByName(keypad, "shift-key-clear")->get_sensitive());
  EXPECT_EQ(findAs<Gtk::Label>(keypad, "shift-entry-caption")->get_text(), "Select a note");
  click(keypad, "shift-next-note");
  EXPECT_EQ(nextNotes, 1);

  // With a note selected every key goes to the screen, the bottom-left one as "clear".
  inputs.selected = 10000;
  // The count is grouped for display, 1200 becoming "1,200 notes", unlike the typed amount in
  // total mode, which is shown as it stands.
  inputs.selectedCount = 1200;
  keypad.update(inputs);
  EXPECT_EQ(findAs<Gtk::Label>(keypad, "shift-entry-caption")->get_text(), "10,000 MMK");
  EXPECT_EQ(findAs<Gtk::Label>(keypad, "shift-entry-value")->get_text(), "1,200 notes");
  for (const char* key : {"7", "0", "clear", "backspace"}) {
    click(keypad, std::string("shift-key-") + key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"7", "0", "clear", "backspace"}));
  // The face shows only "C", so the accessible name has to carry the meaning. The callback still
  // gets "clear", neither of these two texts.
  auto* clear = findAs<Gtk::Button>(keypad, "shift-key-clear");
  EXPECT_EQ(clear->get_label(), "C");
  EXPECT_EQ(clear->get_accessible()->get_name(), "Clear count");

  // Disabled (the screen is busy): nothing reacts.
  inputs.enabled = false;
  // The note is still selected here, so the keys can only have gone insensitive because of the
  // enabled flag.
  keypad.update(inputs);
  EXPECT_FALSE(findByName(keypad, "shift-next-note")->get_sensitive());
  EXPECT_FALSE(findByName(keypad, "shift-key-7")->get_sensitive());
}

TEST(ShiftCashKeypadTest, TotalModeShowsTheTypedAmountAndItsBottomLeftKey) {
  std::vector<std::string> keys;
  ShiftCashKeypad keypad([&](const std::string& k) { keys.push_back(k); }, [] {});
  testing::TestWindow window;
  window.show(keypad);
  ShiftCashKeypad::Inputs inputs;
  inputs.notesMode = false;
  inputs.currency = "MMK";
  inputs.amountText = "3005";
  inputs.hint = "Amount limit reached";
  keypad.update(inputs);
  EXPECT_EQ(findAs<Gtk::Label>(keypad, "shift-entry-caption")->get_text(), "TOTAL · MMK");
  EXPECT_EQ(findAs<Gtk::Label>(keypad, "shift-entry-value")->get_text(), "3005");
  EXPECT_EQ(findAs<Gtk::Label>(keypad, "shift-entry-hint")->get_text(), "Amount limit reached");
  EXPECT_TRUE(findByName(keypad, "shift-entry-hint")->get_visible());
  EXPECT_NE(findByName(keypad, "shift-key-00"), nullptr);
  // The "." key exists only for a currency with decimals; the update with hasDecimals below brings
  // it in.
  EXPECT_EQ(findByName(keypad, "shift-key-."), nullptr);
  click(keypad, "shift-key-00");
  click(keypad, "shift-key-clear");  // the side button clears the amount
  EXPECT_EQ(keys, (std::vector<std::string>{"00", "clear"}));

  inputs.hasDecimals = true;
  inputs.hint.reset();
  keypad.update(inputs);
  EXPECT_NE(findByName(keypad, "shift-key-."), nullptr);
  EXPECT_EQ(findAs<Gtk::Label>(keypad, "shift-entry-hint")->get_text(), "");  // its line kept
  // The first argument asks for the compact form, the second is the text scale. Only the order of
  // the heights is checked, so key sizes can change without touching this test.
  EXPECT_LT(ShiftCashKeypad::heightFor(true, 1.0), ShiftCashKeypad::heightFor(false, 1.0));
  EXPECT_LT(ShiftCashKeypad::heightFor(false, 1.0), ShiftCashKeypad::heightFor(false, 1.5));
}

TEST(ShiftDenominationTableTest, RowsShowCountsSubtotalsAndReportTaps) {
  std::vector<int> taps;
  ShiftDenominationTable table([&](int d) { taps.push_back(d); });
  testing::TestWindow window(600, 400);
  window.show(table);
  // The arguments are the notes to list, the counts by note, the selected note, the currency and
  // whether taps are allowed. 3 × 10,000 gives the 30,000 below; 5000 has no count, so its row
  // shows 0 and a dash as subtotal.
  table.update({{10000, 5000, 1000}, {{10000, 3}}, 10000, "mmk", true});
  testing::waitNextFrame(table);

  auto* row = findByName(table, "denom-row-10000");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->get_accessible()->get_name(), "10,000 MMK, 3 notes, 30,000 MMK");
  EXPECT_EQ(findAs<Gtk::Label>(*row, "denom-subtotal")->get_text(), "30,000");
  EXPECT_TRUE(row->get_style_context()->has_class("selected"));
  auto* empty = findByName(table, "denom-row-5000");
  EXPECT_EQ(findAs<Gtk::Label>(*empty, "denom-count")->get_text(), "0");
  EXPECT_EQ(findAs<Gtk::Label>(*empty, "denom-subtotal")->get_text(), "—");
  EXPECT_FALSE(empty->get_style_context()->has_class("selected"));

  click(table, "denom-row-1000");
  EXPECT_EQ(taps, std::vector<int>{1000});
  table.update({{10000, 5000, 1000}, {{10000, 3}}, 10000, "MMK", false});
  EXPECT_FALSE(findByName(table, "denom-row-1000")->get_sensitive());

  // A new currency brings its own rows.
  table.update({{1000, 500}, {}, std::nullopt, "THB", true});
  EXPECT_EQ(findByName(table, "denom-row-10000"), nullptr);
  EXPECT_NE(findByName(table, "denom-row-500"), nullptr);
}

TEST(ShiftDenominationTableTest, ASelectedRowScrollsIntoViewByTheLeastDistance) {
  struct Case {
    // Row edges are measured in the content, not in the view: with an offset of 100, a row at 60
    // to 120 has its top 40 above the visible area.
    double value, rowTop, rowBottom, expected;
  };
  // A view of 200 over 600 of content: offsets from 0 to 400.
  const std::vector<Case> cases{
      {0, 50, 110, 0},     // fully shown
      {0, 180, 240, 40},   // below: down by the hidden part
      {100, 60, 120, 60},  // above: up to its top
      {0, 560, 620, 400},  // past the end: no further than the last offset
      {300, -10, 50, 0},   // before the start
  };
  for (const auto& c : cases) {
    // A row below the view needs its bottom minus the view height: 240 − 200 = 40. For the bottom
    // at 620 that gives 420, which is held to the last offset, 600 − 200 = 400.
    EXPECT_EQ(ShiftDenominationTable::revealOffset(c.value, 200, 600, c.rowTop, c.rowBottom),
              c.expected)
        << c.rowTop;
  }

  // The same rule in a live table: eight rows in a low window, first without a selection so that
  // the list stays at the top, then with the last note selected.
  ShiftDenominationTable table([](int) {});
  testing::TestWindow window(400, 260);
  window.show(table);
  const std::vector<int> notes{1000, 500, 100, 50, 20, 10, 5, 1};
  table.update({notes, {}, std::nullopt, "USD", true});
  testing::waitNextFrame(table);
  auto adjustment = table.scroller().get_vadjustment();
  // A precondition of the rest: if all rows fitted, the offset could never leave 0 and the wait
  // below would fail for the wrong reason.
  ASSERT_GT(adjustment->get_upper(), adjustment->get_page_size());  // the rows do not all fit
  table.update({notes, {}, 1, "USD", true});
  testing::waitNextFrame(table);
  ASSERT_TRUE(pumpUntil([&] { return adjustment->get_value() > 0; }));
  testing::waitNextFrame(table);
  // The last row now ends exactly at the bottom of the visible area.
  auto* last = findByName(table, "denom-row-1");
  auto* view = table.scroller().get_child();
  int x = 0, y = 0;
  // The row's position relative to the scrolled view, so the offset is already taken into account.
  last->translate_coordinates(*view, 0, 0, x, y);
  EXPECT_EQ(y + last->get_allocated_height(), view->get_allocated_height());
}

TEST(ShiftModeSelectorTest, ReportsPressesAndNamesNotesForTheSpace) {
  std::vector<CashCountMode> chosen;
  ShiftModeSelector selector([&](CashCountMode m) { chosen.push_back(m); });
  testing::TestWindow window;
  window.show(selector);
  // The arguments are the current mode, whether presses are allowed, the available width and the
  // text scale.
  selector.update(CashCountMode::notes, true, 1280, 1.0);
  auto* notes = findAs<Gtk::ToggleButton>(selector, "shift-mode-notes");
  auto* total = findAs<Gtk::ToggleButton>(selector, "shift-mode-total");
  EXPECT_TRUE(notes->get_active());
  EXPECT_EQ(notes->get_label(), "Count denominations");
  click(selector, "shift-mode-total");
  click(selector, "shift-mode-notes");  // the current mode is reported too
  EXPECT_EQ(chosen, (std::vector<CashCountMode>{CashCountMode::total, CashCountMode::notes}));
  // The screen did not change the mode: the checked button stays.
  EXPECT_TRUE(notes->get_active());
  // A GTK toggle button flips itself when clicked, so the selector has to put both buttons back to
  // the mode last given to update().
  EXPECT_FALSE(total->get_active());

  selector.update(CashCountMode::total, false, 499, 1.0);
  EXPECT_EQ(notes->get_label(), "Count notes");
  click(selector, "shift-mode-notes");
  EXPECT_EQ(chosen.size(), 2u);  // disabled
  // 500 is the narrowest width with the long label at normal scale, as 499 gave the short one
  // above. Larger text shortens it even at 1280. The function returns a C string, hence STREQ:
  // EXPECT_EQ would compare pointers.
  EXPECT_STREQ(ShiftModeSelector::notesLabel(500, 1.0), "Count denominations");
  EXPECT_STREQ(ShiftModeSelector::notesLabel(1280, 1.5), "Count notes");
}

TEST(ShiftCashWorkspaceTest, LayoutFollowsTheSpace) {
  // The low cases are built from this height, so they stay on the edge they test when the keypad's
  // size changes.
  const int compactKeypad = ShiftCashKeypad::heightFor(true, 1.0);
  const int normalKeypad = ShiftCashKeypad::heightFor(false, 1.0);
  struct Case {
    const char* name;
    double width, height, scale;
    bool notes;
    bool wide, compact, scrolls;
  };
  // Side by side needs notes mode, a width of 720 and room for at least the compact keypad. In a
  // column the table needs height too: 104 beyond the compact keypad is enough, 103 makes the
  // whole scroll.
  const std::vector<Case> cases{
      {"wide and roomy", 720, 600, 1.0, true, true, false, false},
      {"one short of wide", 719, 600, 1.0, true, false, true, false},
      {"wide but low", 1280, compactKeypad + 10.0, 1.0, true, true, true, false},
      {"too low for the keypad", 1280, compactKeypad - 1.0, 1.0, true, false, true, true},
      {"large text", 1280, 900, 1.5, true, false, true, false},
      {"total mode in a wide space", 1280, 600, 1.0, false, false, false, false},
      {"narrow with room for table and keypad", 600, compactKeypad + 104.0, 1.0, true, false, true,
       false},
      {"narrow without", 600, compactKeypad + 103.0, 1.0, true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto layout = ShiftCashWorkspace::layoutFor(c.width, c.height, c.scale, c.notes);
    EXPECT_EQ(layout.wide, c.wide);
    EXPECT_EQ(layout.compact, c.compact);
    EXPECT_EQ(layout.scrolls, c.scrolls);
    if (c.scrolls) EXPECT_EQ(layout.tableHeight, 220);
  }
  // The table's height when scrolling does not grow in proportion to the text: 220 at scale 1.0,
  // but 240 at 2.0.
  EXPECT_EQ(ShiftCashWorkspace::layoutFor(600, 100, 2.0, true).tableHeight, 240);
  EXPECT_GT(normalKeypad, compactKeypad);
}

TEST(ShiftCashWorkspaceTest, PlacesTableAndKeypadSideBySideOrInAColumn) {
  struct Case {
    int width;
    bool sideBySide;
  };
  for (const auto& c : std::vector<Case>{{1000, true}, {600, false}}) {
    SCOPED_TRACE(c.width);
    std::vector<int> selected;
    ShiftCashWorkspace workspace(
        "t", "k", [&](int d) { selected.push_back(d); }, [](auto&) {}, [] {});
    testing::TestWindow window(c.width, 700);
    window.show(workspace);
    ShiftCashWorkspace::Inputs inputs;
    // 5 is not one of the notes: the keypad has no selection.
    inputs.table = {{100, 50}, {{5, 2}}, 5, "USD", true};
    inputs.hasDecimals = true;
    workspace.update(inputs);
    // The layout is chosen from the size the workspace is given, so it settles only after some
    // turns of the loop; one more frame lets the children take their places.
    ASSERT_TRUE(pumpUntil([&] { return workspace.layout().wide == c.sideBySide; }));
    testing::waitNextFrame(workspace);
    auto* table = findByName(workspace, "t");
    auto* keypad = findByName(workspace, "k");
    ASSERT_TRUE(table && keypad);
    int x = 0, y = 0;
    // The keypad's top-left corner in the table's coordinates: x at or past the table's width
    // means beside it, y at or past its height means below.
    keypad->translate_coordinates(*table, 0, 0, x, y);
    if (c.sideBySide) {
      EXPECT_GE(x, table->get_allocated_width());
      EXPECT_EQ(y, 0);
    } else {
      EXPECT_GE(y, table->get_allocated_height());
      EXPECT_LE(keypad->get_allocated_width(), ShiftCashWorkspace::kColumnKeypadWidth);
    }
    EXPECT_EQ(findAs<Gtk::Label>(workspace, "shift-entry-caption")->get_text(), "Select a note");
    click(workspace, "denom-row-50");
    // The list is created anew for each width, so this also proves that one press reports once.
    EXPECT_EQ(selected, std::vector<int>{50});
  }
}

}  // namespace
}  // namespace morvane
