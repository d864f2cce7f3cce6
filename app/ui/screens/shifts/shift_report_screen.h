// Route "/shift/report": the server's X report of the open shift or Z report of a closed one, shown
// as the server computed it and printed as received. Nothing is computed on the terminal.
#ifndef MORVANE_APP_UI_SCREENS_SHIFTS_SHIFT_REPORT_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_SHIFTS_SHIFT_REPORT_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/models/shift_report.h"
#include "app/services/shifts/shift_service.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/top_bar.h"

namespace morvane {

class ShiftReportScreen : public Gtk::Box {
 public:
  static constexpr const char* kPrinted = "Report sent to printer.";

  // `shiftId` absent or empty: there is nothing to report on and nothing is asked.
  ShiftReportScreen(ScreenContext context, std::optional<std::string> shiftId, std::string kind);

  // The state the screen shows (tests).
  bool loading() const { return loading_; }
  bool printing() const { return printing_; }
  const std::optional<std::string>& printError() const { return printError_; }

 private:
  bool hasShiftId() const { return shiftId_ && !shiftId_->empty(); }
  void buildPrintBar();
  Task<void> load();
  Task<void> print();
  void render();
  void renderState(const char* icon, const Glib::ustring& title, const Glib::ustring& message,
                   const std::optional<std::string>& code, bool retry);
  void renderReport(const ShiftReport& report);
  void renderPrintBar();

  ScreenContext context_;
  std::optional<std::string> shiftId_;
  std::string kind_;
  std::shared_ptr<ShiftService> service_;
  bool loading_ = true;
  std::optional<ShiftReport> report_;
  std::optional<nlohmann::ordered_json> rawReport_;
  std::optional<std::string> errorCode_;
  std::optional<std::string> message_;
  bool offline_ = false;
  bool printing_ = false;
  std::optional<std::string> printError_;

  TopBar topBar_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box printBar_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box printBanner_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label printErrorText_;
  Gtk::Button printRetry_{"Retry"};
  Gtk::Button print_;
  Gtk::Stack printContent_;
  Gtk::Spinner printSpinner_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_SHIFTS_SHIFT_REPORT_SCREEN_H_
