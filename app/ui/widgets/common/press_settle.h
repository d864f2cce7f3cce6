// A panel whose step buttons lead to the next step shows the next step's button where the finger
// just pressed. Staff often tap twice (a double tap, or a second tap when the first seemed not to
// take), and the second tap would run the next step. Such a panel replaces what it shows only once
// the press is over: the display's double-tap time after the click. Until then it keeps its
// buttons as they were, disabled, so the second tap of a double tap runs nothing.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_

#include <functional>
#include <optional>
#include <vector>

#include "app/core/clock.h"

namespace morvane {

class PressSettle {
 public:
  explicit PressSettle(Clock& clock) : clock_(clock) {}

  // The time after a click within which a second tap belongs to the same press.
  static Clock::Duration window();

  // One of the panel's buttons was clicked now.
  void pressed();
  // Whether the last press is not over yet.
  bool pending() const;
  // Runs `then` once the last press is over: at once when it is, else when it ends, after what
  // was already waiting.
  void afterPress(std::function<void()> then);

 private:
  Clock& clock_;
  std::optional<Clock::TimePoint> pressedAt_;
  std::vector<std::function<void()>> waiting_;
  Timer wait_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_PRESS_SETTLE_H_
