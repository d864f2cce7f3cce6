// The appointment panel of the service desk: the appointment picked on the schedule, and the steps
// its status offers (check in, cancel, start, complete, add a note, send to the sale screen).
//
// One step at a time per panel: while one waits for the server every step button is disabled,
// whichever appointment the panel shows by then. A step that took effect (on the server, or on
// this terminal when the server could not be reached) reads the schedule again, which redraws its
// card where it stands, and shows the new status and its buttons. What came of the step is written in the panel under its buttons, wrapped
// to the panel's width, for as long as the panel shows that appointment; a step's outcome for an
// appointment the panel no longer shows goes to the transient message.
//
// Names: "appointment-panel", "appointment-empty", "appointment-close", "appointment-badge",
// "appointment-customer", "appointment-service", "appointment-therapist", "appointment-time",
// "appointment-duration", "appointment-price" (the values), "appointment-progress",
// "appointment-check-in", "appointment-cancel", "appointment-start", "appointment-complete",
// "appointment-add-note", "appointment-send-to-pos", "appointment-message".
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CHECK_IN_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CHECK_IN_PANEL_H_

#include <gtkmm.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/service_desk/appointment_actions.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"

namespace morvane {

struct Appointment;

class CheckInPanel : public Gtk::Box {
 public:
  explicit CheckInPanel(ScreenContext context);
  ~CheckInPanel() override { pulse_.disconnect(); }

  // Shows `appointment`, or the empty state without one. The busy flag stays as it is.
  void showAppointment(std::optional<nlohmann::json> appointment);
  bool busy() const { return busy_; }
  // Runs a step for the appointment shown; does nothing while another step runs.
  void perform(AppointmentAction action);

 private:
  void rebuild();
  void setBusy(bool busy);
  // Writes `text` under the buttons while the panel shows `appointmentId`; empty clears it.
  void showMessage(const std::string& appointmentId, const std::string& text, ActionTone tone);
  Gtk::Button* actionButton(const char* name, const char* label, const std::string& style,
                            bool followsBusy);
  void addInfoRow(int row, const char* icon, const char* label, const std::string& value,
                  const char* name);
  void addNote();
  static Task<void> showNote(CheckInPanel* self, ScreenContext context, std::string appointmentId,
                             std::optional<std::string> entityId,
                             std::optional<std::string> staffName);
  static Task<void> run(CheckInPanel* self, AliveGuard alive, ScreenContext context,
                        AppointmentAction action, std::string appointmentId);
  // A step kept here for the sync (it led the appointment to `status`): its line follows what
  // the server decides of it, once the sync settles it.
  static Task<void> followKeptStep(CheckInPanel* self, AliveGuard alive, std::string appointmentId,
                                   std::string status);
  void keptStepSettled(const AsyncValue<std::optional<Appointment>>& row);

  ScreenContext context_;
  std::optional<nlohmann::json> appointment_;
  bool busy_ = false;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 12};
  OptionalSlot progressArea_;  // shown only while busy, whatever shows the panel
  Gtk::ProgressBar progress_;
  sigc::connection pulse_;  // moves the bar while a step waits
  std::vector<Gtk::Button*> busyButtons_;
  Gtk::ScrolledWindow messageArea_;
  Gtk::Label message_;
  std::string messageFor_;  // the appointment the message is about
  std::string messageText_;
  // The kept step's appointment as stored, watched while its line waits for the sync.
  std::shared_ptr<AsyncNotifier<std::optional<Appointment>>> keptRow_;
  Subscription keptWatch_;
  std::string keptFor_;
  std::string keptStatus_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CHECK_IN_PANEL_H_
