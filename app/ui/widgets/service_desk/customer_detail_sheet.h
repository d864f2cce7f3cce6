// A customer's profile in a sheet: contact lines and visits, allergies and medical flags, the
// no-show rate, the packages with sessions left (from this terminal's store), the dental chart for
// a dental practice, and the latest activity from the server. It loads once when it opens; a
// record without an id loads nothing.
//
// Names: "customer-detail-sheet", "detail-avatar", "detail-name", "detail-phone", "detail-email",
// "detail-visits", "detail-spinner", "detail-body" with "detail-allergies" (chips
// "detail-allergy-<i>"), "detail-flags" ("detail-flag-<i>"), "detail-no-show" (its text
// "detail-no-show-text"), "detail-package-<i>" ("detail-package-left-<i>"), "detail-no-packages",
// "dental-chart", "detail-timeline-<i>" ("detail-timeline-label-<i>"), "detail-no-activity".
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CUSTOMER_DETAIL_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CUSTOMER_DETAIL_SHEET_H_

#include <gtkmm.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/providers/service_desk/customer_records.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

class CustomerDetailSheet : public Gtk::Box {
 public:
  static constexpr double kHeight = 0.85;

  CustomerDetailSheet(ScreenContext context, nlohmann::json customer);

 private:
  void header();
  void show(const CustomerDetailData& data);
  Gtk::Widget* timelineEntry(const nlohmann::json& entry, std::size_t index);
  static Task<void> load(CustomerDetailSheet* self, AliveGuard alive, ScreenContext context,
                         std::string id);

  ScreenContext context_;
  nlohmann::json customer_;
  std::optional<std::string> vertical_;
  Gtk::Stack body_;
  Gtk::Spinner spinner_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label visits_;
};

// Shows the sheet over the screen holding `anchor`.
void openCustomerDetailSheet(Gtk::Widget& anchor, ScreenContext context, nlohmann::json customer);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CUSTOMER_DETAIL_SHEET_H_
