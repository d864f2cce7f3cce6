// A finger's double tap drifts: on a wide button its second tap lands 25-60 px from the first and
// stays on the button, or lands beyond it on what its press brought. Wherever it lands, a
// committing control it reaches has not stood a second.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "tests/ui/widgets/common/press_settle_fixture.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

class PressSettleDriftTest : public testing::PressSettleFixture {
 protected:
  // `area` moved by (dx, dy): a tap at its centre lands that far from one at the centre of `area`.
  static Gdk::Rectangle moved(const Gdk::Rectangle& area, int dx, int dy) {
    return {area.get_x() + dx, area.get_y() + dy, area.get_width(), area.get_height()};
  }
  static constexpr int kDrifts[] = {30, 45, 60};
  static constexpr int kGaps[] = {120, 300, 450, 800};
};

// The step button is 200 px wide; its next step comes in its place at once.
TEST_F(PressSettleDriftTest, ADriftedSecondTapOnTheStepButtonActsOnce) {
  for (const int drift : kDrifts) {
    for (const int sign : {1, -1}) {
      for (const int gap : kGaps) {
        SCOPED_TRACE(std::to_string(sign * drift) + " px, " + std::to_string(gap) + " ms");
        stack_.set_visible_child(first_);
        firstRuns_ = secondRuns_ = 0;
        wait(milliseconds(5000));
        const Gdk::Rectangle spot = spotOf(first_);
        tapAt(spot);
        wait(milliseconds(gap));
        tapAt(moved(spot, sign * drift, 0));
        EXPECT_EQ(firstRuns_, 1);
        EXPECT_EQ(secondRuns_, 0);
      }
    }
  }
  // Once the double tap is over, the next step takes a tap anywhere on it.
  wait(milliseconds(1200));
  tapAt(moved(spotOf(second_), 60, 0));
  EXPECT_EQ(secondRuns_, 1);
}

// A tile is one box: what its sheet lays inside it is never pressed by the tile's second tap,
// however far on the tile it drifts; a finger's width beyond the tile it is the same.
TEST_F(PressSettleDriftTest, WhatATilesSheetLaysInsideTheTileIsLeftToADeliberateTap) {
  Gtk::Button tile("Chorus · 1:05");
  tile.set_size_request(400, 200);
  page_.put(tile, 40, 150);
  tile.show();
  testing::waitNextFrame(*host_);
  int ended = 0;
  std::optional<Task<std::optional<std::string>>> shown;
  tile.signal_clicked().connect([&] {
    // The sheet's action covers the page, under the finger wherever it drifts.
    auto* end = Gtk::make_managed<Gtk::Button>("End Session");
    PressSettle::kind(*end, PressKind::Commits);
    end->signal_clicked().connect([&] { ++ended; });
    shown.emplace(host_->present(*end, ModalPlacement::fill, false));
  });
  const Gdk::Rectangle spot = spotOf(tile);
  struct Drift {
    int dx, dy;
  };
  for (const Drift drift : {Drift{0, 26}, Drift{0, -60}, Drift{150, 80}, Drift{-210, 0}}) {
    for (const int gap : kGaps) {
      SCOPED_TRACE(std::to_string(drift.dx) + "," + std::to_string(drift.dy) + " px, " +
                   std::to_string(gap) + " ms");
      wait(milliseconds(5000));
      tapAt(spot);
      ASSERT_EQ(host_->modalCount(), 1u);
      wait(milliseconds(gap));
      tapAt(moved(spot, drift.dx, drift.dy));
      EXPECT_EQ(ended, 0);
      host_->closeTop(std::nullopt);
      testing::waitNextFrame(*host_);
    }
  }
  // Read, then pressed: the sheet's action is taken.
  wait(milliseconds(5000));
  tapAt(spot);
  ASSERT_EQ(host_->modalCount(), 1u);
  wait(milliseconds(1200));
  tapAt(moved(spot, 0, 26));
  EXPECT_EQ(ended, 1);
  host_->closeTop(std::nullopt);
  page_.remove(tile);
}

// Only what has not stood a second is held: a committing button that stood beside the one pressed,
// inside a finger's width of it, takes a quick tap.
TEST_F(PressSettleDriftTest, WhatStoodBesideThePressedButtonTakesAQuickTap) {
  Gtk::Button beside("Hold");
  beside.set_size_request(30, 60);
  PressSettle::kind(beside, PressKind::Commits);
  page_.put(beside, 242, 40);  // 2 px right of the step button
  int held = 0;
  beside.signal_clicked().connect([&] { ++held; });
  beside.show();
  wait(milliseconds(5000));
  tapAt(spotOf(first_));
  wait(milliseconds(300));
  tapAt(spotOf(beside));
  EXPECT_EQ(firstRuns_, 1);
  EXPECT_EQ(held, 1);
  page_.remove(beside);
}

// A sheet's outside presses no button. What it dimmed stood in plain sight the whole time: once the
// person closed the sheet there, it takes a press at once, but not the tail of the outside's own
// double tap, which nobody aimed at it.
TEST_F(PressSettleDriftTest, WhatASheetsBackdropDimmedTakesAPressOnceThePersonClosedIt) {
  for (const int gap : {150, 400}) {
    SCOPED_TRACE(gap);
    firstRuns_ = 0;
    auto* sheet = Gtk::make_managed<Gtk::Button>("Pick a table");
    sheet->set_size_request(200, 100);
    std::optional<Task<std::optional<std::string>>> shown;
    shown.emplace(host_->present(*sheet, ModalPlacement::center, true));
    testing::waitNextFrame(*host_);
    wait(milliseconds(2000));
    tapAt(spotOf(first_));  // on the step's dimmed place: the sheet closes
    ASSERT_EQ(host_->modalCount(), 0u);
    wait(milliseconds(gap));
    tapAt(spotOf(first_));
    EXPECT_EQ(firstRuns_, gap < 250 ? 0 : 1);
    stack_.set_visible_child(first_);
    wait(milliseconds(3000));
  }
}

}  // namespace
}  // namespace morvane
