// A press acts on what the person saw when they aimed: a list that moves by itself, a label that
// counts down, a double tap's tail, a sheet's backdrop and a text button's veil, pressed through the
// window on the fake clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/task.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/core/log.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"
#include "tests/ui/widgets/common/press_settle_fixture.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;
using testing::CapturedLog;

// A page with a list of rows beside the fixture's step and key: each row opens its own name.
class PressAimTest : public testing::PressSettleFixture {
 protected:
  void SetUp() override {
    PressSettleFixture::SetUp();
    list_.set_size_request(300, 300);
    page_.put(list_, 40, 120);
    list_.show();
  }
  void fill(const std::vector<std::string>& names) {
    for (Gtk::Widget* row : list_.get_children()) list_.remove(*row);
    rows_.clear();
    for (const std::string& name : names) {
      auto button = std::make_unique<Gtk::Button>(name);
      button->set_size_request(300, 50);
      button->signal_clicked().connect([this, name] { opened_.push_back(name); });
      list_.pack_start(*button, Gtk::PACK_SHRINK);
      button->show();
      rows_.push_back(std::move(button));
    }
  }
  Gtk::Button& row(std::size_t i) { return *rows_.at(i); }

  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  std::vector<std::unique_ptr<Gtk::Button>> rows_;
  std::vector<std::string> opened_;
};

// A reload nobody asked for drops the first row: the second rises into its place. A tap aimed at
// the first row 0.4 s later is held, logged and shown by a veil on the row beneath the finger; at
// 1.1 s the list has been seen as it is, and the tap opens the row drawn there.
TEST_F(PressAimTest, AListThatMovedByItselfTakesNoPressAtTheMovedSpotForASecond) {
  fill({"Aung Aung", "Daw Thandar", "John Carter"});
  wait(milliseconds(3000));
  const Gdk::Rectangle aimed = spotOf(row(0));
  const Color before = testing::pixelAt(*host_, row(1), 290, 25);
  fill({"Daw Thandar", "John Carter"});  // a timer's reload: Aung Aung left
  testing::waitNextFrame(*host_);
  wait(milliseconds(400));
  CapturedLog log;
  tapAt(aimed);
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(log.contains("changed by itself 400 ms before")) << log.text();
  testing::waitNextFrame(*host_);
  const Color veiled = testing::pixelAt(*host_, row(0), 290, 25);
  EXPECT_FALSE(testing::near(veiled, before, 8)) << "nothing shows why the press was held";
  testing::savePicture(*host_, "a press held on a row that moved by itself");
  wait(milliseconds(700));
  EXPECT_TRUE(testing::near(testing::pixelAt(*host_, row(0), 290, 25), before, 8))
      << "the veil stays once a press would be taken";
  tapAt(aimed);
  EXPECT_EQ(opened_, std::vector<std::string>{"Daw Thandar"});
}

// What the person's own press or typing brought takes a press at once: a row removed by the
// person's press, and rows drawn after a search's pause once the screen says they are the ones
// asked for. A row appearing where no control was, by itself, takes a press at once too.
TEST_F(PressAimTest, WhatThePersonAskedForTakesAPressAtOnce) {
  fill({"Aung Aung", "Daw Thandar", "John Carter"});
  key_.signal_clicked().connect([this] { fill({"Daw Thandar", "John Carter"}); });
  wait(milliseconds(3000));
  const Gdk::Rectangle top = spotOf(row(0));
  tapAt(spotOf(key_));
  wait(milliseconds(400));
  tapAt(top);
  EXPECT_EQ(opened_, std::vector<std::string>{"Daw Thandar"});
  // The search's rows, 0.6 s after the last key: drawn as asked.
  wait(milliseconds(3000));
  PressSettle::asked(list_);
  fill({"David", "Daw Thandar"});
  testing::waitNextFrame(*host_);
  wait(milliseconds(300));
  tapAt(top);
  EXPECT_EQ(opened_.back(), "David");
  // A fourth row below the last, where nothing was.
  wait(milliseconds(3000));
  fill({"David", "Daw Thandar", "Kyaw Zin"});
  testing::waitNextFrame(*host_);
  wait(milliseconds(300));
  tapAt(spotOf(row(2)));
  EXPECT_EQ(opened_.back(), "Kyaw Zin");
}

// A countdown or an amount redrawn every second on a button, and a list rebuilt every second with
// the same rows, never leave a control dead: figures and the same content are no change.
TEST_F(PressAimTest, AControlRedrawnEverySecondNeverGoesDead) {
  Gtk::Button end("End in 0:59");
  end.set_size_request(200, 60);
  PressSettle::kind(end, PressKind::Commits);
  int ended = 0;
  end.signal_clicked().connect([&] { ++ended; });
  page_.put(end, 380, 200);
  end.show();
  fill({"Room 1 · 10 min", "Room 2 · 25 min"});
  wait(milliseconds(3000));
  Timer tick = Timer::periodic(clock_, milliseconds(1000), [&, left = 59]() mutable {
    --left;
    end.set_label("End in 0:" + std::to_string(left));
    fill({"Room 1 · " + std::to_string(70 - left) + " min", "Room 2 · 25 min"});
  });
  for (int second = 0; second < 4; ++second) {
    SCOPED_TRACE(second);
    wait(milliseconds(1000));  // the tick comes
    testing::waitNextFrame(*host_);
    tapAt(spotOf(row(0)));
    EXPECT_EQ(opened_.size(), static_cast<std::size_t>(2 * second + 1));
    wait(milliseconds(100));
    tapAt(spotOf(row(0)));  // again, quickly: the same row drawn anew is no double tap's tail
    EXPECT_EQ(opened_.size(), static_cast<std::size_t>(2 * second + 2));
    wait(milliseconds(100));
    tapAt(spotOf(end));
    EXPECT_EQ(ended, second + 1);
    wait(milliseconds(800));
  }
}

// A double tap's tail: the first tap puts new rows where the finger is; the second, 150 ms later,
// reaches none of them, whatever it is, and says so. The same key tapped again so quickly is taken,
// and so is a row at that spot once a double tap is over (0.55 s after the press that brought it).
TEST_F(PressAimTest, ADoubleTapsTailReachesNothingNew) {
  fill({"Tables"});
  row(0).signal_clicked().connect([this] { fill({"Blueberry Muffin", "Croissant"}); });
  wait(milliseconds(3000));
  const Gdk::Rectangle spot = spotOf(row(0));
  CapturedLog log;
  tapAt(spot);
  wait(milliseconds(150));
  tapAt(Gdk::Rectangle(spot.get_x() + 45, spot.get_y(), spot.get_width(), spot.get_height()));
  EXPECT_EQ(opened_, std::vector<std::string>{"Tables"});
  EXPECT_TRUE(log.contains("a double tap's tail")) << log.text();
  wait(milliseconds(400));
  tapAt(spot);
  EXPECT_EQ(opened_.back(), "Blueberry Muffin");
  const Gdk::Rectangle key = spotOf(key_);
  tapAt(key);
  wait(milliseconds(120));
  tapAt(key);
  EXPECT_EQ(keyRuns_, 2);
}

// A sheet's outside tapped right after the press that opened the sheet is held; the backdrop shows
// why with a veil, which is gone once a tap there closes the sheet.
TEST_F(PressAimTest, AHeldPressOnASheetsBackdropShowsWhy) {
  auto* sheet = Gtk::make_managed<Gtk::Button>("Pick a table");
  sheet->set_size_request(200, 100);
  std::optional<Task<std::optional<std::string>>> shown;
  key_.signal_clicked().connect(
      [&] { shown.emplace(host_->present(*sheet, ModalPlacement::center, true)); });
  wait(milliseconds(3000));
  tapAt(spotOf(key_));
  ASSERT_EQ(host_->modalCount(), 1u);
  Gtk::Widget* backdrop = host_->topModal();
  ASSERT_NE(backdrop, nullptr);
  testing::waitNextFrame(*host_);
  const Color dimmed = testing::pixelAt(*host_, *backdrop, 1200, 600);
  wait(milliseconds(400));
  CapturedLog log;
  tapAt(Gdk::Rectangle(1150, 550, 100, 100));
  EXPECT_EQ(host_->modalCount(), 1u);
  EXPECT_TRUE(log.contains("on a sheet's outside")) << log.text();
  testing::waitNextFrame(*host_);
  // As plain as a button's veil, not a faint band: on a white page under the theme's barrier (54%
  // black), what the veil darkens is at least three quarters of what a button's veil (38% black)
  // darkens on a white face.
  const Color veiled = testing::pixelAt(*host_, *backdrop, 1200, 600);
  auto onBarrier = [](Color c) { return 255 * (1 - 0.54) * (1 - c.alpha() / 255.0); };
  EXPECT_GE(onBarrier(dimmed) - onBarrier(veiled), 0.75 * 255 * 0.38)
      << testing::hex(dimmed) << " " << testing::hex(veiled);
  testing::savePicture(*host_, "a press held on the backdrop");
  wait(milliseconds(700));
  tapAt(Gdk::Rectangle(1150, 550, 100, 100));
  EXPECT_EQ(host_->modalCount(), 0u);
}

// A committing control that stood in plain sight under a sheet's backdrop has stood still: once the
// person closes the sheet with its own button, it takes a press 0.5 s later. One the sheet's body
// hid stands its second from when it is seen.
TEST_F(PressAimTest, WhatStoodUnderABackdropTakesAPressOnceItsSheetIsClosed) {
  bool hidden = false;
  std::optional<Task<std::optional<std::string>>> shown;
  key_.signal_clicked().connect([&] {
    auto* tier = Gtk::make_managed<Gtk::Button>("Gold");
    tier->set_size_request(hidden ? 1280 : 200, hidden ? 720 : 100);
    tier->signal_clicked().connect([&] { host_->closeTop(std::string("gold")); });
    shown.emplace(host_->present(*tier, ModalPlacement::center, true));
  });
  for (const bool hides : {false, true}) {
    SCOPED_TRACE(hides ? "hidden by the sheet" : "dimmed by the backdrop");
    hidden = hides;
    firstRuns_ = 0;
    wait(milliseconds(3000));
    tapAt(spotOf(key_));
    wait(milliseconds(1200));
    tapAt(Gdk::Rectangle(600, 330, 80, 60));  // the sheet's middle: the tier
    ASSERT_EQ(host_->modalCount(), 0u);
    wait(milliseconds(500));
    tapAt(spotOf(first_));
    EXPECT_EQ(firstRuns_, hidden ? 0 : 1);
    stack_.set_visible_child(first_);
  }
}

// The veil on a text (flat) button is as plain as on a filled one: the part still to fill differs
// from the part filled by as much.
TEST_F(PressAimTest, AFlatButtonsVeilIsAsPlainAsAFilledOnes) {
  Gtk::Button recall("Recall"), pay("Pay");
  recall.set_relief(Gtk::RELIEF_NONE);
  for (Gtk::Button* b : {&recall, &pay}) {
    b->set_size_request(200, 60);
    PressSettle::kind(*b, PressKind::Commits);
  }
  page_.put(recall, 380, 200);
  page_.put(pay, 380, 300);
  wait(milliseconds(3000));
  recall.show();
  pay.show();
  testing::waitNextFrame(*host_);
  wait(milliseconds(500));
  auto contrast = [&](Gtk::Button& b) {
    // As drawn over a light page.
    auto onPage = [](Color c, std::uint8_t part) {
      return part * c.alpha() / 255 + 255 * (255 - c.alpha()) / 255;
    };
    const Color fresh = testing::pixelAt(*host_, b, 190, 8);
    const Color filled = testing::pixelAt(*host_, b, 10, 8);
    return std::abs(onPage(fresh, fresh.red()) - onPage(filled, filled.red())) +
           std::abs(onPage(fresh, fresh.green()) - onPage(filled, filled.green())) +
           std::abs(onPage(fresh, fresh.blue()) - onPage(filled, filled.blue()));
  };
  testing::savePicture(*host_, "a text button and a filled one veiled");
  EXPECT_GE(contrast(recall), contrast(pay) * 0.8)
      << testing::hex(testing::pixelAt(*host_, recall, 190, 8));
}

// A committing control half below the window is not dead in plain sight: it takes a press once the
// part that shows has stood its second.
TEST_F(PressAimTest, ACommittingControlSeenInPartGoesLive) {
  Gtk::Button availability("Available");
  availability.set_size_request(200, 60);
  PressSettle::kind(availability, PressKind::Commits);
  int pressed = 0;
  availability.signal_clicked().connect([&] { ++pressed; });
  int width = 0, height = 0;
  window_.window().get_size(width, height);
  page_.set_size_request(width, height);
  page_.put(availability, 400, height - 30);
  availability.show();
  wait(milliseconds(3000));
  tapAt(Gdk::Rectangle(400, height - 30, 200, 30));
  EXPECT_EQ(pressed, 1);
  page_.remove(availability);
}

}  // namespace
}  // namespace morvane
