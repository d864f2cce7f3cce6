// One housekeeping task: its room and status, its type and priority, its notes, and the one step
// its status allows (start, complete, inspect), with a fault report once it is completed. Every
// step writes this terminal's database; the sync tells the server.
//
// Names (by task id): "hk-card-<id>", "hk-room-<id>", "hk-status-<id>", "hk-type-<id>",
// "hk-priority-<id>", "hk-notes-<id>", "hk-spinner-<id>", "hk-start-<id>", "hk-complete-<id>",
// "hk-inspect-<id>", "hk-fault-<id>", "hk-inspected-<id>".
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_HOUSEKEEPING_CARD_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_HOUSEKEEPING_CARD_H_

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/providers/hospitality/housekeeping_actions.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

class HousekeepingCard : public Gtk::Box {
 public:
  HousekeepingCard(HousekeepingTask task, ScreenContext context);

  bool busy() const { return busy_; }
  const HousekeepingTask& task() const { return task_; }
  // The task has left the list: the card keeps its place, without its buttons, and takes no press.
  void markLeft();
  bool left() const { return !get_sensitive(); }

 private:
  Gtk::Widget& header();
  Gtk::Widget& chips();
  Gtk::Widget& actions();
  Gtk::Button& actionButton(const std::string& name, const char* label, const char* icon,
                            const char* colour);
  void setBusy(bool busy);
  Task<void> step(HousekeepingStep step);
  Task<void> reportFault();

  HousekeepingTask task_;
  ScreenContext context_;
  bool busy_ = false;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
};

struct FaultReport {
  std::string title;
  std::string description;
  std::string category;
};

// "Report Fault": a title prefilled "Fault in <room>", a description, a category (General first
// chosen). The report as typed on "Submit", nothing on "Cancel" or a tap outside.
// Names: "fault-title", "fault-description", "fault-category", "dialog-action-cancel",
// "dialog-action-fault-submit".
Task<std::optional<FaultReport>> showReportFaultDialog(Gtk::Widget& anchor, std::string roomName);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_HOUSEKEEPING_CARD_H_
