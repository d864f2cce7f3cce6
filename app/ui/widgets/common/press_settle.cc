#include "app/ui/widgets/common/press_settle.h"

#include <gtkmm.h>

#include <utility>

namespace morvane {

Clock::Duration PressSettle::window() {
  int ms = 400;  // GTK's own default
  if (auto settings = Gtk::Settings::get_default()) {
    ms = settings->property_gtk_double_click_time().get_value();
  }
  return Clock::Duration(ms > 0 ? ms : 400);
}

void PressSettle::pressed() { pressedAt_ = clock_.now(); }

bool PressSettle::pending() const {
  return pressedAt_ && clock_.now() < *pressedAt_ + window();
}

void PressSettle::afterPress(std::function<void()> then) {
  if (!pending() && waiting_.empty()) {
    then();
    return;
  }
  waiting_.push_back(std::move(then));
  if (wait_.active()) return;
  const auto left = pending() ? std::chrono::duration_cast<Clock::Duration>(
                                    *pressedAt_ + window() - clock_.now())
                              : Clock::Duration(0);
  wait_ = Timer::once(clock_, left, [this] {
    // What runs may press again or wait again: it waits for a press of its own.
    std::vector<std::function<void()>> due = std::move(waiting_);
    waiting_.clear();
    for (auto& run : due) run();
  });
}

}  // namespace morvane
