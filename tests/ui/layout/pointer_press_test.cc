// The tests' finger: a press goes to what is drawn on top at the widget's centre, as the display
// delivers it, not to the widget the test names.
#include <gtest/gtest.h>

#include "tests/ui/support/ui_test_support.h"

namespace morvane::testing {
namespace {

class PointerPress : public ::testing::Test {
 protected:
  // A button that counts its clicks, beneath an overlay.
  void SetUp() override {
    button_.set_name("under");
    button_.signal_clicked().connect([this] { ++clicks_; });
    button_.set_halign(Gtk::ALIGN_CENTER);
    button_.set_valign(Gtk::ALIGN_CENTER);
    overlay_.add(button_);
  }

  // A strip over the button's whole area, as a row's hidden swipe strip lies over the row.
  void coverButton() {
    cover_.set_name("cover");
    cover_.signal_button_press_event().connect([this](GdkEventButton*) {
      ++coverPresses_;
      return true;
    });
    overlay_.add_overlay(cover_);
  }

  TestWindow window_{400, 300};
  Gtk::Overlay overlay_;
  Gtk::Button button_{"Pay"};
  Gtk::EventBox cover_;
  int clicks_ = 0;
  int coverPresses_ = 0;
};

TEST_F(PointerPress, ATapClicksAButtonDrawnOnTop) {
  window_.show(overlay_);
  pointerTap(button_);
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(pointerTarget(button_), &button_);
}

TEST_F(PointerPress, ACoveredButtonIsNotReachedTheCoverTakesThePress) {
  coverButton();
  window_.show(overlay_);
  pointerTap(button_);
  EXPECT_EQ(clicks_, 0);
  EXPECT_EQ(coverPresses_, 1);
  EXPECT_EQ(pointerTarget(button_), &cover_);
}

TEST_F(PointerPress, ACoverThatLetsInputThroughDoesNotStopTheTap) {
  // A drawing laid over the button (a toast, a badge) that lets input through; an event box with
  // a window of its own would take the press whatever the overlay lets through, as on a display.
  Gtk::Box badge;
  badge.pack_start(*Gtk::make_managed<Gtk::Label>("2 left"));
  overlay_.add_overlay(badge);
  overlay_.set_overlay_pass_through(badge, true);
  window_.show(overlay_);
  pointerTap(button_);
  EXPECT_EQ(clicks_, 1);
}

TEST_F(PointerPress, APressOnAWidgetWithoutItsOwnWindowBubblesFromTheWindowBeneath) {
  // A label has no window of its own: the press goes to the event box holding it.
  Gtk::EventBox box;
  Gtk::Label label("Espresso");
  box.add(label);
  int presses = 0;
  box.signal_button_press_event().connect([&presses](GdkEventButton*) {
    ++presses;
    return true;
  });
  window_.show(box);
  pointerTap(label);
  EXPECT_EQ(presses, 1);
}

TEST_F(PointerPress, AButtonScrolledOutOfViewIsScrolledToThenTapped) {
  Gtk::ScrolledWindow scroller;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  Gtk::Box spacer;
  spacer.set_size_request(-1, 1000);
  column.pack_start(spacer, Gtk::PACK_SHRINK);
  button_.set_valign(Gtk::ALIGN_START);
  overlay_.remove();
  column.pack_start(button_, Gtk::PACK_SHRINK);
  scroller.add(column);
  window_.show(scroller);
  pointerTap(button_);
  EXPECT_EQ(clicks_, 1);
}

TEST(PointerLongPress, HoldsLongEnoughForTheLongPressGestureAndATapDoesNot) {
  TestWindow window(400, 300);
  Gtk::EventBox row;
  row.set_name("row");
  Gtk::Label text("Cafe Latte");
  row.add(text);
  row.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  auto longPress = Gtk::GestureLongPress::create(row);
  auto tap = Gtk::GestureMultiPress::create(row);
  tap->set_propagation_phase(Gtk::PHASE_BUBBLE);
  int held = 0, released = 0;
  longPress->signal_pressed().connect([&held](double, double) { ++held; });
  tap->signal_released().connect([&released](int, double, double) { ++released; });
  window.show(row);

  pointerTap(text);
  EXPECT_EQ(held, 0) << "a tap is no long press";
  EXPECT_EQ(released, 1);

  pointerLongPress(text);
  EXPECT_EQ(held, 1);
}

}  // namespace
}  // namespace morvane::testing
