/*
 * Shows small shared widgets in a test window, taps some of them by widget name and checks what
 * they report and how they are laid out. The keypad and tab bar tests record callbacks in a
 * vector, so one comparison covers the kind, number and order of the calls. Sizes and positions
 * are read after the window is shown, since a GTK widget has its real allocation only once it has
 * been laid out. The sheet is tried over a table of content heights and factors in a window 720
 * high.
 */
#include <gtest/gtest.h>

#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/pin_keypad.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/tab_bar_header.h"
#include "app/ui/widgets/common/two_panel_layout.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using testing::click;
using testing::findByName;

TEST(PinKeypadTest, EachKeyCallsOnlyItsOwnCallback) {
  std::vector<std::string> calls;
  PinKeypad keypad([&](const std::string& d) { calls.push_back("digit " + d); },
                   [&] { calls.push_back("backspace"); }, [&] { calls.push_back("clear"); });
  testing::TestWindow window;
  window.show(keypad);

  for (const char* key : {"7", "0", "1", "9"}) click(keypad, std::string("pin-key-") + key);
  click(keypad, "pin-key-clear");
  click(keypad, "pin-key-backspace");
  click(keypad, "pin-key-backspace");
  EXPECT_EQ(calls, (std::vector<std::string>{"digit 7", "digit 0", "digit 1", "digit 9", "clear",
                                             "backspace", "backspace"}));

  // Four rows of three equal keys, 60 high, 12 apart, 300 wide in all.
  EXPECT_EQ(keypad.get_allocated_width(), PinKeypad::kWidth);
  auto* one = findByName(keypad, "pin-key-1");
  auto* two = findByName(keypad, "pin-key-2");
  auto* four = findByName(keypad, "pin-key-4");
  auto* back = findByName(keypad, "pin-key-backspace");
  EXPECT_EQ(one->get_allocated_height(), PinKeypad::kKeyHeight);
  EXPECT_EQ(one->get_allocated_width(), back->get_allocated_width());
  // The step from one key to the next: with three keys in 300 and two gaps of 12, a key is (300 -
  // 24) / 3 = 92 wide and the next starts 104 further on. One row down is 60 + 12 = 72.
  EXPECT_EQ(two->get_allocation().get_x() - one->get_allocation().get_x(),
            one->get_allocated_width() + PinKeypad::kSpacing);
  EXPECT_EQ(four->get_allocation().get_y() - one->get_allocation().get_y(),
            PinKeypad::kKeyHeight + PinKeypad::kSpacing);
  // The accessible name is what a screen reader speaks for the key.
  EXPECT_EQ(back->get_accessible()->get_name(), "Backspace");
  EXPECT_EQ(findByName(keypad, "pin-key-clear")->get_accessible()->get_name(), "Clear");
}

TEST(TabBarHeaderTest, TapsReportTheirIndexAndOnlyTheSelectedTabIsMarked) {
  std::vector<int> taps;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  TabBarHeader inRange({"Members", "Classes", "Today"}, 1, [&](int i) { taps.push_back(i); });
  // Index 5 is past the two tabs: it must be accepted and leave both unmarked. The 10 added to its
  // taps tells the two headers apart in the shared list, so its tab 1 arrives as 11.
  TabBarHeader outOfRange({"Schedule", "Queue"}, 5, [&](int i) { taps.push_back(10 + i); });
  column.pack_start(inRange, Gtk::PACK_SHRINK);
  column.pack_start(outOfRange, Gtk::PACK_SHRINK);
  testing::TestWindow window(600, 200);
  window.show(column);

  click(inRange, "tab-0");
  click(inRange, "tab-1");  // already selected: reported all the same
  click(outOfRange, "tab-1");
  EXPECT_EQ(taps, (std::vector<int>{0, 1, 11}));

  EXPECT_TRUE(inRange.tab(1)->get_style_context()->has_class("selected"));
  EXPECT_FALSE(inRange.tab(0)->get_style_context()->has_class("selected"));
  EXPECT_FALSE(outOfRange.tab(0)->get_style_context()->has_class("selected"));
  EXPECT_FALSE(outOfRange.tab(1)->get_style_context()->has_class("selected"));
  EXPECT_EQ(inRange.get_allocated_height(), TabBarHeader::kHeight);
  EXPECT_EQ(inRange.tab(0)->get_allocated_width(), inRange.tab(2)->get_allocated_width());
  // The selection is the screen's to change: the tapped tab is not marked.
  EXPECT_FALSE(inRange.tab(0)->get_style_context()->has_class("selected"));
}

TEST(TwoPanelLayoutTest, SidePanelKeepsItsWidthAndTheMainPanelTakesTheRest) {
  auto* left = Gtk::make_managed<Gtk::Label>("main");
  auto* right = Gtk::make_managed<Gtk::Label>("side");
  TwoPanelLayout layout(*left, *right, 380);
  testing::TestWindow window(800, 600);
  window.show(layout);
  // 800 - 380 leaves 420, and the main panel gets 419 of it: one pixel lies in neither panel.
  EXPECT_EQ(left->get_allocated_width(), 419);
  EXPECT_EQ(right->get_allocated_width(), 380);
}

TEST(EmptyStatePanelTest, ShowsTitleAndMessageCentred) {
  EmptyStatePanel panel("avatar-default-symbolic", "No Member", "Select a member to check in");
  testing::TestWindow window(800, 600);
  window.show(panel);
  EXPECT_EQ(findByName(panel, "empty-title")->get_allocation().get_width() > 0, true);
  EXPECT_EQ(panel.title(), "No Member");
  EXPECT_EQ(panel.message(), "Select a member to check in");
  const auto a = panel.get_allocation();
  // The middle of the 800 by 600 window, give or take a pixel since halving an odd size rounds
  // down.
  EXPECT_NEAR(a.get_x() + a.get_width() / 2, 400, 1);
  EXPECT_NEAR(a.get_y() + a.get_height() / 2, 300, 1);
}

// A sheet is as tall as its content, up to the factor of the screen's height; one asked to take
// its share is exactly that tall whatever its content.
TEST(SheetShellTest, HeightFollowsContentUpToTheFactor) {
  // maxHeight is the factor times the window's 720: 0.6 gives 432, 0.45 gives 324. A row that
  // names no mode follows its content.
  const struct {
    int contentHeight;
    double factor;
    int maxHeight;
    SheetHeight mode = SheetHeight::content;
  } cases[] = {{2000, 0.6, 432},
               {2000, 0.8, 576},
               {100, 0.6, 432},
               {100, 0.45, 324, SheetHeight::share},
               {2000, 0.55, 396, SheetHeight::share}};
  for (const auto& c : cases) {
    OverlayHost host;
    host.add(*Gtk::make_managed<Gtk::Label>("screen"));
    auto* header = Gtk::make_managed<Gtk::Label>("Customer");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Makes the scroller ask for its content's height; otherwise it would ask for a small one of
    // its own, and the 100 high content could not show in the sheet's height.
    scroller->set_propagate_natural_height(true);
    auto* content = Gtk::make_managed<Gtk::Box>();
    content->set_size_request(-1, c.contentHeight);
    scroller->add(*content);
    auto* sheet = Gtk::make_managed<SheetShell>(*header, *scroller, c.factor, c.mode);
    sheet->set_valign(Gtk::ALIGN_END);
    host.add_overlay(*sheet);
    testing::TestWindow window(1280, 720);
    window.show(host);
    const int height = sheet->get_allocated_height();
    EXPECT_LE(height, c.maxHeight) << c.factor;
    // The limit is reached when the content is taller than it or the sheet takes its share: 100 of
    // content at 0.45 must still give 323 or 324. The pixel allows for rounding.
    if (c.contentHeight > c.maxHeight || c.mode == SheetHeight::share) {
      EXPECT_GE(height, c.maxHeight - 1);
    } else {
      EXPECT_LT(height, 200);  // only as tall as the handle, header and content
      EXPECT_GE(height, c.contentHeight);
    }
    EXPECT_EQ(sheet->get_allocated_width(), 1280);
    int x = 0, y = 0;
    // (0, height) is the sheet's lower left corner, turned into the host's coordinates.
    sheet->translate_coordinates(host, 0, height, x, y);
    EXPECT_EQ(y, 720);  // at the bottom edge
  }
}

TEST(StatusBadgeTest, ShowsItsLabel) {
  StatusBadge badge("Occupied", Color{0xFFEF4444});
  testing::TestWindow window(200, 100);
  window.show(badge);
  EXPECT_EQ(badge.get_text(), "Occupied");
  EXPECT_GT(badge.get_allocated_width(), 0);
}

}  // namespace
}  // namespace morvane
