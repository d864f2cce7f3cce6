#include "app/ui/widgets/common/press_settle.h"

#include <gtest/gtest.h>

#include "app/core/task.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/support/fake_clock.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

// A page of two steps drawn at one place, as a panel whose step button becomes the next step's,
// and a keypad key beside them; the host's window keeps the press rule.
class PressSettleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<OverlayHost>(clock_);
    page_.set_size_request(600, 400);
    page_.put(stack_, 40, 40);
    page_.put(key_, 300, 40);
    stack_.set_size_request(200, 60);
    key_.set_size_request(120, 60);
    first_.set_name("first-step");
    second_.set_name("second-step");
    key_.set_name("digit-key");
    stack_.add(first_, "first");
    stack_.add(second_, "second");
    PressSettle::repeats(key_);
    first_.signal_clicked().connect([this] {
      ++firstRuns_;
      if (later_) {
        // The answer comes a while after the press, and brings the next step then.
        next_ = Timer::once(clock_, *later_, [this] { stack_.set_visible_child(second_); });
      } else {
        stack_.set_visible_child(second_);
      }
    });
    second_.signal_clicked().connect([this] { ++secondRuns_; });
    key_.signal_clicked().connect([this] { ++keyRuns_; });
    host_->add(page_);
    window_.show(*host_);
  }

  // A tap at the centre of where `widget` is drawn now, as a finger gives it.
  Gdk::Rectangle spotOf(Gtk::Widget& widget) {
    int x = 0, y = 0;
    widget.translate_coordinates(*host_, 0, 0, x, y);
    return {x, y, widget.get_allocated_width(), widget.get_allocated_height()};
  }
  void tapAt(const Gdk::Rectangle& spot) {
    testing::pressAt(*host_, spot, "the spot");
    testing::waitNextFrame(*host_);
  }
  void wait(milliseconds gap) {
    clock_.advance(gap);
    testing::pump();
  }

  testing::FakeClock clock_;
  testing::TestWindow window_;
  std::unique_ptr<OverlayHost> host_;
  Gtk::Fixed page_;
  Gtk::Stack stack_;
  Gtk::Button first_{"Check In"}, second_{"Start"}, key_{"7"};
  std::optional<milliseconds> later_;
  Timer next_;
  int firstRuns_ = 0, secondRuns_ = 0, keyRuns_ = 0;
};

TEST_F(PressSettleTest, ASecondTapOnTheNextStepIsTakenOnlyOnceItHasSettled) {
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

TEST_F(PressSettleTest, WhatASlowAnswerBringsSettlesFromWhenItIsDrawn) {
  later_ = milliseconds(600);
  const Gdk::Rectangle spot = spotOf(first_);
  tapAt(spot);
  wait(milliseconds(600));
  ASSERT_EQ(stack_.get_visible_child(), &second_);
  testing::waitNextFrame(*host_);  // the next step is drawn now
  wait(milliseconds(600));  // 1.2 s after the first tap, 0.6 s after the next step came
  tapAt(spot);
  EXPECT_EQ(secondRuns_, 0);
  wait(milliseconds(500));
  tapAt(spot);
  EXPECT_EQ(secondRuns_, 1);
}

TEST_F(PressSettleTest, AKeyTakesEveryTapWhileItStaysTheKeyAndOtherSpotsAreNotHeld) {
  const Gdk::Rectangle key = spotOf(key_);
  tapAt(key);
  wait(milliseconds(120));
  tapAt(key);
  EXPECT_EQ(keyRuns_, 2);
  // A tap elsewhere right after the first step's press is its own press.
  tapAt(spotOf(first_));
  wait(milliseconds(100));
  tapAt(key);
  EXPECT_EQ(firstRuns_, 1);
  EXPECT_EQ(keyRuns_, 3);
}

// A sheet opened by a tap: the second tap of the double tap reaches neither the sheet's button
// under the finger nor the barrier that would close the sheet.
TEST_F(PressSettleTest, ATapThatOpensASheetKeepsTheSecondTapOffIt) {
  auto* sheet = Gtk::make_managed<Gtk::Button>("End Session");
  sheet->set_name("sheet-action");
  sheet->set_size_request(1280, 720);
  int sheetRuns = 0;
  sheet->signal_clicked().connect([&] { ++sheetRuns; });
  std::optional<Task<std::optional<std::string>>> shown;
  key_.signal_clicked().connect(
      [&] { shown.emplace(host_->present(*sheet, ModalPlacement::fill, true)); });
  const Gdk::Rectangle spot = spotOf(key_);
  tapAt(spot);
  ASSERT_EQ(host_->modalCount(), 1u);
  wait(milliseconds(450));
  tapAt(spot);
  EXPECT_EQ(sheetRuns, 0);
  EXPECT_EQ(host_->modalCount(), 1u);
  wait(milliseconds(1000));
  tapAt(spot);
  EXPECT_EQ(sheetRuns, 1);
  host_->closeTop(std::nullopt);
}

}  // namespace
}  // namespace morvane
