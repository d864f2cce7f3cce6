#include "app/ui/widgets/common/scroll_budget.h"

#include <algorithm>
#include <utility>

namespace morvane {

ScrollBudget::ScrollBudget(Gtk::ScrolledWindow& scroll, std::size_t batch,
                           std::function<bool()> hasMore, std::function<void()> grow)
    : scroll_(scroll),
      batch_(batch),
      rows_(batch),
      hasMore_(std::move(hasMore)),
      grow_(std::move(grow)) {
  const Glib::RefPtr<Gtk::Adjustment> shown = scroll_.get_vadjustment();
  changed_ = shown->signal_changed().connect([this] { growSoon(); });
  moved_ = shown->signal_value_changed().connect([this] { growSoon(); });
}

ScrollBudget::~ScrollBudget() {
  idle_.disconnect();
  changed_.disconnect();
  moved_.disconnect();
}

void ScrollBudget::cover(std::size_t built) { rows_ = std::max(rows_, built); }

void ScrollBudget::growSoon() {
  if (idle_.connected() || !hasMore_()) return;
  idle_ = Glib::signal_idle().connect([this] {
    growIfNear();
    return false;
  });
}

void ScrollBudget::growIfNear() {
  const Glib::RefPtr<Gtk::Adjustment> shown = scroll_.get_vadjustment();
  if (shown->get_page_size() <= 0) return;  // not laid out yet
  // Built rows reach a quarter screen below the one shown: enough for the next frames of a scroll,
  // and little enough that a list's first frame builds no more than it shows.
  if (shown->get_value() + 1.25 * shown->get_page_size() < shown->get_upper()) return;
  rows_ += batch_;
  grow_();
}

}  // namespace morvane
