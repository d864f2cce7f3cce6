// "Assign Staff": the staff of the desk's staff list, one row each; a tap closes the sheet and
// hands that staff member back. Closing it any other way hands back nothing.
//
// Names: "staff-picker-sheet", "staff-picker-spinner", "staff-picker-status" (the error or the
// empty list), rows "staff-row-<index>" with "staff-name-<index>" and "staff-role-<index>".
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_STAFF_PICKER_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_STAFF_PICKER_SHEET_H_

#include <gtkmm.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/sheet_list_area.h"

namespace morvane {

class StaffPickerSheet : public Gtk::Box {
 public:
  static constexpr double kHeight = 0.5;

  // A tap sets `picked` to that staff map and closes the sheet with "picked".
  StaffPickerSheet(ScreenContext context, std::shared_ptr<std::optional<nlohmann::json>> picked);

 private:
  void show(const AsyncValue<JsonMaps>& state);

  std::shared_ptr<AsyncNotifier<JsonMaps>> staff_;
  Subscription changes_;
  std::shared_ptr<std::optional<nlohmann::json>> picked_;
  SheetListArea area_{"staff-picker"};
};

// Shows the sheet over the screen holding `anchor`; the staff map tapped, or nothing.
Task<std::optional<nlohmann::json>> pickStaff(Gtk::Widget& anchor, ScreenContext context);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_STAFF_PICKER_SHEET_H_
