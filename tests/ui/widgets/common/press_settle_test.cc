#include "app/ui/widgets/common/press_settle.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/core/event_loop.h"
#include "app/core/task.h"
#include "app/ui/widgets/common/date_picker.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/support/fake_clock.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"
#include "tests/ui/widgets/common/press_settle_fixture.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

using PressSettleTest = testing::PressSettleFixture;

// The step button commits; what the first step's press brings in its place is held until it has
// stood a second, whenever the second tap comes within it.
TEST_F(PressSettleTest, TheNextStepTakesAPressOnlyOnceItHasStoodASecond) {
  struct Case {
    milliseconds gap;
    int second;
  };
  for (const Case c : {Case{milliseconds(120), 0}, Case{milliseconds(450), 0},
                       Case{milliseconds(800), 0}, Case{milliseconds(1200), 1}}) {
    SCOPED_TRACE(c.gap.count());
    stack_.set_visible_child(first_);
    firstRuns_ = secondRuns_ = 0;
    wait(milliseconds(5000));  // earlier presses are long over
    const Gdk::Rectangle spot = spotOf(first_);
    tapAt(spot);
    wait(c.gap);
    tapAt(spot);
    EXPECT_EQ(firstRuns_, 1);
    EXPECT_EQ(secondRuns_, c.second);
  }
}

// The clock starts when the step is drawn, not at the press that asked for it: a slow answer's
// step stands its own second.
TEST_F(PressSettleTest, WhatASlowAnswerBringsStandsItsOwnSecond) {
  later_ = milliseconds(600);
  wait(milliseconds(2000));
  const Gdk::Rectangle spot = spotOf(first_);
  tapAt(spot);
  wait(milliseconds(600));
  ASSERT_EQ(stack_.get_visible_child(), &second_);
  testing::waitNextFrame(*host_);  // the next step is drawn now
  wait(milliseconds(500));         // 1.1 s after the first tap, 0.5 s after the step came
  tapAt(spot);
  EXPECT_EQ(secondRuns_, 0);
  wait(milliseconds(600));  // the step has stood 1.1 s
  tapAt(spot);
  EXPECT_EQ(secondRuns_, 1);
}

// What does not commit takes every press at once: a key again and again, a key right after a
// step, and a step that has stood a while right after a key.
TEST_F(PressSettleTest, WhatDoesNotCommitTakesEveryPress) {
  wait(milliseconds(2000));
  const Gdk::Rectangle key = spotOf(key_);
  tapAt(key);
  wait(milliseconds(120));
  tapAt(key);
  EXPECT_EQ(keyRuns_, 2);
  tapAt(spotOf(first_));
  wait(milliseconds(100));
  tapAt(key);
  EXPECT_EQ(firstRuns_, 1);
  EXPECT_EQ(keyRuns_, 3);
}

// A committing button that stays where it is after its press (a Save whose screen stays) is held
// for the second tap of its double tap, and taken again once that is over.
TEST_F(PressSettleTest, ACommittingButtonPressedAgainWithinASecondOfItsPressIsHeld) {
  Gtk::Button save("Save");
  save.set_size_request(120, 60);
  PressSettle::kind(save, PressKind::Commits);
  int saved = 0;
  save.signal_clicked().connect([&] { ++saved; });
  page_.put(save, 40, 200);
  save.show();
  wait(milliseconds(2000));
  const Gdk::Rectangle spot = spotOf(save);
  for (const int gap : {120, 450, 800}) {
    SCOPED_TRACE(gap);
    saved = 0;
    tapAt(spot);
    wait(milliseconds(gap));
    tapAt(Gdk::Rectangle(spot.get_x() + 40, spot.get_y(), spot.get_width(), spot.get_height()));
    EXPECT_EQ(saved, 1);
    wait(milliseconds(2000));
  }
  tapAt(spot);
  wait(milliseconds(1100));
  tapAt(spot);
  EXPECT_EQ(saved, 3);
  page_.remove(save);
}

// A button drawn anew, moved or relabelled starts its second again, wherever the press comes
// from; enabled by typing, or given a new figure, it does not.
TEST_F(PressSettleTest, MovedOrRelabelledStartsTheSecondAgainEnabledDoesNot) {
  struct Case {
    const char* what;
    std::function<void(Gtk::Button&)> change;
    bool takenAtOnce;
  };
  const Case cases[] = {
      {"enabled", [](Gtk::Button& b) { b.set_sensitive(true); }, true},
      {"new figure", [](Gtk::Button& b) { b.set_label("Pay 12,500 K"); }, true},
      {"relabelled", [](Gtk::Button& b) { b.set_label("Refund 4,500 K"); }, false},
      {"moved", [this](Gtk::Button& b) { page_.move(b, 40, 300); }, false},
      {"shown anew",
       [this](Gtk::Button& b) {
         b.hide();
         testing::waitNextFrame(
             *host_);  // a frame without it: hidden and shown at once is no change
         b.show();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gtk::Button pay("Pay 4,500 K");
    pay.set_size_request(200, 60);
    PressSettle::kind(pay, PressKind::Commits);
    int paid = 0;
    pay.signal_clicked().connect([&] { ++paid; });
    pay.set_sensitive(std::string(c.what) != "enabled");
    page_.put(pay, 40, 200);
    pay.show();
    wait(milliseconds(2000));
    c.change(pay);
    testing::waitNextFrame(*host_);
    wait(milliseconds(300));
    tapAt(spotOf(pay));
    EXPECT_EQ(paid, c.takenAtOnce ? 1 : 0);
    wait(milliseconds(1000));
    tapAt(spotOf(pay));
    EXPECT_EQ(paid, c.takenAtOnce ? 2 : 1);
    page_.remove(pay);
    wait(milliseconds(2000));
  }
}

// A tile opens a sheet that slides up over the tiles beside it. A tap aimed at the neighbouring
// tile lands on the sheet's "End Session": held, whatever the distance from the first press. The
// second tap of the tile's own double tap does not close the sheet by its outside either.
TEST_F(PressSettleTest, WhatASheetLaysUnderAnyPressIsHeldUntilItHasStood) {
  Gtk::Button tile("Chorus"), neighbour("Encore");
  tile.set_size_request(180, 120);
  neighbour.set_size_request(180, 120);
  page_.put(tile, 40, 150);
  page_.put(neighbour, 380, 150);
  tile.show();
  neighbour.show();
  int ended = 0, opened = 0;
  std::optional<Task<std::optional<std::string>>> shown;
  Gtk::Button* end = nullptr;
  tile.signal_clicked().connect([&] {
    auto* sheet = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    sheet->set_size_request(600, 200);
    end = Gtk::make_managed<Gtk::Button>("End Session");
    end->set_size_request(600, 200);
    PressSettle::kind(*end, PressKind::Commits);
    end->signal_clicked().connect([&] { ++ended; });
    sheet->pack_start(*end);
    end->show();
    shown.emplace(host_->present(*sheet, ModalPlacement::bottom, true));
  });
  neighbour.signal_clicked().connect([&] { ++opened; });
  for (const int gap : {300, 500, 800}) {
    SCOPED_TRACE(gap);
    wait(milliseconds(3000));
    const Gdk::Rectangle aimed = spotOf(neighbour);
    tapAt(spotOf(tile));
    ASSERT_EQ(host_->modalCount(), 1u);
    wait(milliseconds(gap));
    tapAt(Gdk::Rectangle(aimed.get_x(), 400, aimed.get_width(), 300));  // where the sheet lies
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(host_->modalCount(), 1u);
    wait(milliseconds(gap));
    tapAt(Gdk::Rectangle(spotOf(tile).get_x(), 40, 20, 20));  // the outside, above the sheet
    EXPECT_EQ(host_->modalCount(), gap < 500 ? 1u : 0u);
    host_->closeTop(std::nullopt);
    testing::waitNextFrame(*host_);
  }
  // Read, then pressed: the sheet's action is taken.
  wait(milliseconds(3000));
  tapAt(spotOf(tile));
  wait(milliseconds(1200));
  ASSERT_NE(end, nullptr);
  tapAt(spotOf(*end));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(opened, 0);
  host_->closeTop(std::nullopt);
  page_.remove(tile);
  page_.remove(neighbour);
}

// A sheet that goes uncovers what lay beneath: a committing button there is drawn anew for the
// person, and stands its second; a row there takes a tap at once.
TEST_F(PressSettleTest, WhatASheetUncoversStandsItsSecondIfItCommits) {
  auto* sheet = Gtk::make_managed<Gtk::Button>("Close");
  sheet->set_size_request(1280, 720);
  std::optional<Task<std::optional<std::string>>> shown;
  shown.emplace(host_->present(*sheet, ModalPlacement::fill, false));
  sheet->signal_clicked().connect([&] { host_->closeTop(std::nullopt); });
  wait(milliseconds(2000));
  tapAt(spotOf(*sheet));
  ASSERT_EQ(host_->modalCount(), 0u);
  testing::waitNextFrame(*host_);
  wait(milliseconds(1100));  // past the close's own double tap
  tapAt(spotOf(key_));
  EXPECT_EQ(keyRuns_, 1);
  // The step lay beneath the sheet the whole time: it stands from when it was uncovered.
  shown.emplace(
      host_->present(*Gtk::make_managed<Gtk::Label>("Wait"), ModalPlacement::fill, false));
  wait(milliseconds(2000));
  host_->closeTop(std::nullopt);
  testing::waitNextFrame(*host_);
  wait(milliseconds(400));
  tapAt(spotOf(first_));
  EXPECT_EQ(firstRuns_, 0);
  wait(milliseconds(700));
  tapAt(spotOf(first_));
  EXPECT_EQ(firstRuns_, 1);
}

// A sheet's outside is a way out: a tap there closes it, also soon after it opened, unless it
// comes within a second of the press that opened it.
TEST_F(PressSettleTest, ASheetsOutsideClosesItButNotForTheSecondTapThatOpenedIt) {
  auto* sheet = Gtk::make_managed<Gtk::Button>("Pick a table");
  sheet->set_size_request(200, 100);
  std::optional<Task<std::optional<std::string>>> shown;
  key_.signal_clicked().connect(
      [&] { shown.emplace(host_->present(*sheet, ModalPlacement::center, true)); });
  wait(milliseconds(2000));
  const Gdk::Rectangle spot = spotOf(key_);
  tapAt(spot);
  ASSERT_EQ(host_->modalCount(), 1u);
  wait(milliseconds(300));
  tapAt(spot);
  EXPECT_EQ(host_->modalCount(), 1u);
  wait(milliseconds(1100));
  tapAt(spotOf(first_));  // beside the sheet, where the page's step lies beneath
  EXPECT_EQ(host_->modalCount(), 0u);
  EXPECT_EQ(firstRuns_, 0);
}

// A committing control not live yet is drawn veiled on the part still to fill; once live, it is
// drawn as it is.
TEST_F(PressSettleTest, AControlNotLiveYetIsDrawnVeiled) {
  Gtk::Button pay("Pay");
  pay.set_size_request(200, 60);
  PressSettle::kind(pay, PressKind::Commits);
  page_.put(pay, 40, 200);
  wait(milliseconds(2000));
  pay.show();
  testing::waitNextFrame(*host_);
  wait(milliseconds(500));
  const Color fresh = testing::pixelAt(*host_, pay, 190, 30);
  const Color filled = testing::pixelAt(*host_, pay, 10, 30);
  EXPECT_FALSE(testing::near(fresh, filled, 8))
      << testing::hex(fresh) << " " << testing::hex(filled);
  EXPECT_FALSE(PressSettle::of(pay)->live(pay));
  wait(milliseconds(600));
  EXPECT_TRUE(PressSettle::of(pay)->live(pay));
  EXPECT_TRUE(testing::near(testing::pixelAt(*host_, pay, 190, 30), filled, 8));
  page_.remove(pay);
}

// Pickers are paged and stepped by tapping the same arrow or "+" again and again, about 0.3 s
// apart: every tap counts, and the arrows stay where the finger is whatever the month's weeks.
TEST_F(PressSettleTest, PickerArrowsAndStepsTakeEveryTapOfARun) {
  auto month = [&] { return testing::findAs<Gtk::Label>(*host_, "date-month")->get_text(); };
  {
    auto picking = pickDate(page_, "Follow-up date", CalendarDay{2026, 1, 1},
                            CalendarDay{2027, 12, 31}, CalendarDay{2026, 12, 16});
    wait(milliseconds(2000));  // read before it is paged
    testing::expectLaidOut(window_.window(), "the date picker");
    ASSERT_EQ(month(), "December 2026");
    Gtk::Widget& next = *testing::findByName(*host_, "date-next");
    const Gdk::Rectangle spot = spotOf(next);
    for (int tap = 0; tap < 3; ++tap) {
      tapAt(spot);
      EXPECT_EQ(spotOf(next), spot);  // February has five rows, March six: the arrow stays
      wait(milliseconds(300));
    }
    EXPECT_EQ(month(), "March 2027");
    Gtk::Widget& prev = *testing::findByName(*host_, "date-prev");
    const Gdk::Rectangle back = spotOf(prev);
    wait(milliseconds(2000));
    for (int tap = 0; tap < 4; ++tap) {
      tapAt(back);
      wait(milliseconds(300));
    }
    EXPECT_EQ(month(), "November 2026");
    host_->closeTop(std::nullopt);
  }
  {
    // From a month whose chosen day is bold, into months without it.
    wait(milliseconds(2000));
    auto picking = pickDate(page_, "Follow-up date", CalendarDay{2026, 1, 1},
                            CalendarDay{2027, 12, 31}, CalendarDay{2026, 9, 10});
    wait(milliseconds(2000));
    ASSERT_EQ(month(), "September 2026");
    const Gdk::Rectangle spot = spotOf(*testing::findByName(*host_, "date-next"));
    for (int tap = 0; tap < 3; ++tap) {
      tapAt(spot);
      wait(milliseconds(300));
    }
    EXPECT_EQ(month(), "December 2026");
    host_->closeTop(std::nullopt);
  }
  struct Step {
    const char* box;
    int taps;
    ClockTime after;
  };
  for (const Step step : {Step{"time-hour", 4, {15, 30}}, Step{"time-minute", 3, {11, 33}}}) {
    SCOPED_TRACE(step.box);
    wait(milliseconds(2000));
    auto picking = pickTime(page_, "Start time", ClockTime{11, 30});
    testing::waitNextFrame(*host_);
    Gtk::Widget& spin = *testing::findByName(*host_, step.box);
    const Gdk::Rectangle box = spotOf(spin);
    testing::expectLaidOut(window_.window(), std::string("the time picker, stepping ") + step.box);
    // "+" is the last of the box's two buttons, at its right end.
    const Gdk::Rectangle plus(box.get_x() + box.get_width() - 12,
                              box.get_y() + box.get_height() / 2, 2, 2);
    wait(milliseconds(2000));
    for (int tap = 0; tap < step.taps; ++tap) {
      tapAt(plus);
      wait(milliseconds(300));
    }
    testing::click(*host_, "dialog-action-ok");
    std::optional<ClockTime> chosen = runUntilDone(std::move(picking));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, step.after);
  }
}

// Where the part of a time box that takes typing ends and its "−" and "+" begin, in the box's
// own coordinates: the left edge of the first of its buttons.
int typedPartEnd(Gtk::SpinButton& spin) {
  GdkRectangle text{};
  gtk_entry_get_text_area(GTK_ENTRY(spin.gobj()), &text);
  const Gtk::Allocation at = spin.get_allocation();
  int end = at.get_width();
  GdkWindow* parent = gtk_widget_get_window(GTK_WIDGET(spin.gobj()));
  for (GList* child = gdk_window_peek_children(parent); child != nullptr; child = child->next) {
    auto* window = static_cast<GdkWindow*>(child->data);
    gpointer owner = nullptr;
    gdk_window_get_user_data(window, &owner);
    if (owner != spin.gobj() || !gdk_window_is_visible(window)) continue;
    int x = 0, y = 0;
    gdk_window_get_position(window, &x, &y);
    x -= at.get_x();
    if (x > text.x + 1) end = std::min(end, x);
  }
  return end;
}

// A tap anywhere on the hour box, also just left of its "−", takes the focus there: the digits
// typed next change the hour, and OK stores the time the boxes show. Also when the box's figures
// lost their selection before the digits came (the window lost the display's focus, which writes
// the figures again): a digit typed into a full box starts it over wherever the cursor stands.
TEST_F(PressSettleTest, AnyTapOnTheHourBoxLetsTheDigitsTypedNextSetTheHour) {
  struct Case {
    double across;
    std::optional<int> cursorLeftAt;  // the selection dropped, the cursor left here
  };
  for (const Case c :
       {Case{0.0, {}}, Case{0.5, {}}, Case{1.0, {}}, Case{0.5, 0}, Case{0.5, 1}, Case{0.5, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.across << " " << c.cursorLeftAt.value_or(-1));
    wait(milliseconds(2000));
    auto picking = pickTime(page_, "Start time", ClockTime{11, 30});
    wait(milliseconds(2000));
    auto& hour = *testing::findAs<Gtk::SpinButton>(*host_, "time-hour");
    auto& minute = *testing::findAs<Gtk::SpinButton>(*host_, "time-minute");
    // The minute box has the focus, as after typing the minutes first.
    tapAt(Gdk::Rectangle(spotOf(minute).get_x() + 4, spotOf(minute).get_y(), 2,
                         minute.get_allocated_height()));
    // The window's focus, not the display's: another test's window may hold that.
    ASSERT_TRUE(minute.is_focus());
    const int end = typedPartEnd(hour);
    const int x = 4 + static_cast<int>((end - 12) * c.across);  // 4 px inside either edge
    wait(milliseconds(1500));
    tapAt(Gdk::Rectangle(spotOf(hour).get_x() + x - 1, spotOf(hour).get_y(), 2,
                         hour.get_allocated_height()));
    EXPECT_TRUE(hour.is_focus()) << "a tap " << x << " px into a box whose typed part ends at "
                                 << end;
    if (c.cursorLeftAt) hour.select_region(*c.cursorLeftAt, *c.cursorLeftAt);
    // As on the till, the window keeps the keyboard while the digits come: another test program's
    // window taking it would make the box leave, and take, the first digit alone.
    testing::giveWindowFocus(GTK_WIDGET(window_.window().gobj()));
    testing::typeKeys(window_.window(), "15");
    EXPECT_EQ(hour.get_text(), "15");
    EXPECT_EQ(minute.get_text(), "30");
    testing::click(*host_, "dialog-action-ok");
    std::optional<ClockTime> chosen = runUntilDone(std::move(picking));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (ClockTime{15, 30}));
  }
}

}  // namespace
}  // namespace morvane
