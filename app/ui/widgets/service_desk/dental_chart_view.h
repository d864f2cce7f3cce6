// The dental panel of a customer's detail: the active treatment plan, the recorded conditions and
// the latest procedures, all read from the customer's summary on the server each time it loads
// (when it opens and on Refresh); nothing is kept on the terminal. No connection shows the three
// sections empty; an answer that is no summary shows "Unable to load dental chart".
//
// Names: "dental-chart", "dental-title", "dental-refresh", "dental-spinner", "dental-error",
// "dental-sections" with "dental-no-plan", "dental-no-conditions", "dental-no-procedures",
// "dental-treatment-<i>" (its dot "dental-treatment-dot-<i>", "dental-tooth-<i>",
// "dental-treatment-date-<i>"), "dental-condition-<i>", "dental-procedure-<i>" (with
// "dental-dentist-<i>", "dental-procedure-date-<i>").
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_DENTAL_CHART_VIEW_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_DENTAL_CHART_VIEW_H_

#include <gtkmm.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

class DentalChartView : public Gtk::Box {
 public:
  static constexpr int kHeight = 300;

  DentalChartView(ScreenContext context, std::string entityId, std::string customerName);

 private:
  void loadDentalData();
  void show();
  static Task<void> load(DentalChartView* self, AliveGuard alive, ScreenContext context,
                         std::string entityId);

  ScreenContext context_;
  std::string entityId_;
  bool loading_ = true;
  std::optional<nlohmann::json> summary_;
  std::optional<std::string> error_;
  Gtk::Stack body_;
  Gtk::Spinner spinner_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box sections_{Gtk::ORIENTATION_VERTICAL, 6};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_DENTAL_CHART_VIEW_H_
