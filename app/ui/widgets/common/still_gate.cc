/*
 * A request replaces the waiting change and its timer, and tryNow() then either runs the change or
 * sets one timer for the moment the still time ends, where it asks again.
 */
#include "app/ui/widgets/common/still_gate.h"

#include <utility>

#include "app/ui/widgets/common/press_settle.h"

namespace morvane {

StillGate::StillGate(Gtk::Widget& anchor) : anchor_(anchor) {}

void StillGate::run(std::function<void()> change) {
  pending_ = std::move(change);
  timer_.stop();
  tryNow();
}

void StillGate::cancel() {
  pending_ = nullptr;
  timer_.stop();
}

void StillGate::tryNow() {
  if (!pending_) return;
  PressSettle* guard = PressSettle::of(anchor_);
  const auto last = guard != nullptr ? guard->lastPressAt() : std::nullopt;
  if (guard != nullptr && last) {
    const Clock::TimePoint due = *last + PressSettle::kStill;
    const Clock::TimePoint now = guard->clock().now();
    if (now < due) {
      // Checked again then: a press in between puts the change off once more.
      timer_ = Timer::once(guard->clock(), std::chrono::duration_cast<Clock::Duration>(due - now),
                           [this] { tryNow(); });
      return;
    }
  }
  // Emptied before the call, so a change that calls run() itself leaves its new request waiting
  // instead of having it wiped afterwards.
  auto change = std::move(pending_);
  pending_ = nullptr;
  change();
}

}  // namespace morvane
