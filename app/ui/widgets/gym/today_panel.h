// The Today tab: the occupancy against the capacity, today's classes and the recent check-ins, from
// the today summary. While it is shown the summary is read again every 30 seconds (on the clock
// port), and pulling the list down past its top reads it at once; the previous summary stays on
// show meanwhile.
//
// Names: "today-panel", "today-spinner", "today-status" (an error), "today-scroll", "today-occupancy" ("<n> / <capacity>"),
// "today-occupancy-bar", "today-check-ins", "today-classes" with "today-class-<i>" and
// "today-class-enrolled-<i>", "today-no-check-ins", and "recent-check-in-<i>" with
// "recent-check-in-name-<i>" and "recent-check-in-time-<i>".
#ifndef MORVANE_APP_UI_WIDGETS_GYM_TODAY_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_GYM_TODAY_PANEL_H_

#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/core/async_value.h"
#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

class TodayPanel : public Gtk::Stack {
 public:
  static constexpr std::chrono::seconds kRefreshEvery{30};

  explicit TodayPanel(ScreenContext context);

  // As pulling the list down does.
  void pull();

 private:
  void follow();
  void build(const nlohmann::json& summary);

  std::shared_ptr<AsyncNotifier<nlohmann::json>> today_;
  Subscription changes_;
  Timer refresh_;
  Gtk::Spinner spinner_;
  Gtk::Label error_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 14};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_TODAY_PANEL_H_
