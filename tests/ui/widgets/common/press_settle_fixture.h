// A window keeping the press rule, with a page of two committing steps drawn at one place (a panel
// whose step button becomes the next step's) and a keypad key beside them, tapped as the display delivers
// presses and timed on a fake clock.
#ifndef MORVANE_TESTS_UI_WIDGETS_COMMON_PRESS_SETTLE_FIXTURE_H_
#define MORVANE_TESTS_UI_WIDGETS_COMMON_PRESS_SETTLE_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "tests/support/fake_clock.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane::testing {

// The lines logged while it lives.
class CapturedLog {
 public:
  CapturedLog() : before_(setLogSink([this](const std::string& line) { text_ += line + "\n"; })) {}
  ~CapturedLog() { setLogSink(before_); }
  bool contains(const std::string& words) const { return text_.find(words) != std::string::npos; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  LogSink before_;
};

class PressSettleFixture : public ::testing::Test {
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
    PressSettle::kind(first_, PressKind::Commits);
    PressSettle::kind(second_, PressKind::Commits);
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
  void TearDown() override { window_.close(); }

  // A tap at the centre of where `widget` is drawn now, as a finger gives it.
  Gdk::Rectangle spotOf(Gtk::Widget& widget) {
    int x = 0, y = 0;
    widget.translate_coordinates(*host_, 0, 0, x, y);
    return {x, y, widget.get_allocated_width(), widget.get_allocated_height()};
  }
  void tapAt(const Gdk::Rectangle& spot) {
    pressAt(*host_, spot, "the spot");
    waitNextFrame(*host_);
  }
  // Time passes on the screen as drawn now.
  void wait(std::chrono::milliseconds gap) {
    waitNextFrame(*host_);
    clock_.advance(gap);
    pump();
  }

  FakeClock clock_;
  TestWindow window_;
  std::unique_ptr<OverlayHost> host_;
  Gtk::Fixed page_;
  Gtk::Stack stack_;
  Gtk::Button first_{"Check In"}, second_{"Start"}, key_{"7"};
  std::optional<std::chrono::milliseconds> later_;
  Timer next_;
  int firstRuns_ = 0, secondRuns_ = 0, keyRuns_ = 0;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_WIDGETS_COMMON_PRESS_SETTLE_FIXTURE_H_
