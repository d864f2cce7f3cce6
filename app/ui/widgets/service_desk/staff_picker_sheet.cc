/*
 * Shows the staff list in a sheet and turns the tap into the result of an awaited task. The sheet
 * and the waiting coroutine share one holder: a tap writes the staff map into it and closes the
 * sheet with "picked", and the coroutine reads the holder only after that close. The list itself
 * follows the staff provider while the sheet is open.
 */
#include "app/ui/widgets/service_desk/staff_picker_sheet.h"

#include <string>
#include <utility>

#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"

namespace morvane {
namespace {

Task<std::optional<nlohmann::json>> pickedWhenClosed(
    Task<std::optional<std::string>> shown, std::shared_ptr<std::optional<nlohmann::json>> picked) {
  const std::optional<std::string> result = co_await std::move(shown);
  // An absent result also compares unequal to "picked", so a sheet closed without a tap ends here.
  if (result != "picked") co_return std::nullopt;
  co_return *picked;
}

}  // namespace

// Not a coroutine itself: the sheet is opened during the call, and only the wait for its close is
// left to the returned task. The anchor is not kept for that wait.
Task<std::optional<nlohmann::json>> pickStaff(Gtk::Widget& anchor, ScreenContext context) {
  auto picked = std::make_shared<std::optional<nlohmann::json>>();
  auto* sheet = Gtk::make_managed<StaffPickerSheet>(context, picked);
  return pickedWhenClosed(showSheet(anchor, *Gtk::make_managed<Gtk::Box>(), *sheet,
                                    StaffPickerSheet::kHeight, true, SheetHeight::share),
                          picked);
}

StaffPickerSheet::StaffPickerSheet(ScreenContext context,
                                   std::shared_ptr<std::optional<nlohmann::json>> picked)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      staff_(context.container.read(staffListProvider)),
      picked_(std::move(picked)) {
  set_name("staff-picker-sheet");
  installServiceDeskStyle(*this);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  auto* title = Gtk::make_managed<Gtk::Label>("Assign Staff");
  title->set_name("staff-picker-title");
  title->get_style_context()->add_class("desk-heading");
  pack_start(*title, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  changes_ = staff_->listen([this](const AsyncValue<JsonMaps>& state) { show(state); });
  show(staff_->state());
}

// The order of the checks decides what is seen: an error wins even over a list already held, and a
// missing list counts as loading, unlike an empty one.
void StaffPickerSheet::show(const AsyncValue<JsonMaps>& state) {
  auto style = area_.get_style_context();
  // Cleared on each pass, so the failure style does not stay on after a later load succeeds.
  style->remove_class("desk-failed");
  if (state.error) {
    style->add_class("desk-failed");
    area_.showStatus("Failed to load staff");
    return;
  }
  if (!state.value) {
    area_.showLoading();
    return;
  }
  if (state.value->empty()) {
    area_.showStatus("No staff available");
    return;
  }
  area_.clearRows();
  int index = 0;
  for (const nlohmann::json& member : *state.value) {
    const std::string suffix = std::to_string(index++);
    const std::string name = mapText(member, "name").value_or("Staff");
    auto* row =
        deskPersonRow("staff-row-" + suffix, mapText(member, "name").value_or(""), name,
                      "staff-name-" + suffix, mapText(member, "role"), "staff-role-" + suffix);
    // The row keeps its own copy of the map, since a reload can replace the list. The holder is
    // filled before the close, because the close is what lets the waiting coroutine read it.
    row->signal_clicked().connect([this, member] {
      *picked_ = member;
      closeModal(*this, "picked");
    });
    area_.addRow(*row);
  }
  area_.showRows();
}

}  // namespace morvane
