// Bookings the server refused as conflicting with another, one card each, to settle here: moved to
// the server's suggested start or to a day and time staff pick (queued again for the sync), or
// cancelled (never sent). The list follows the table, so a settled card leaves at once and a
// conflict the sync finds meanwhile appears.
//
// Times are shown on the wall clock: a suggestion the server names in UTC or with an offset reads
// as the local time of that instant, which is also the start booked.
//
// Names: "conflict-review-sheet", "conflict-spinner", "conflict-none", "conflict-list" with
// "conflict-card-<id>": "conflict-name-<id>", "conflict-service-<id>", "conflict-reason-<id>",
// "conflict-time-<id>", "conflict-staff-<id>", "conflict-suggestion-<id>",
// "conflict-error-<id>", "conflict-reschedule-<id>", "conflict-cancel-<id>",
// "conflict-progress-<id>".
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CONFLICT_REVIEW_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CONFLICT_REVIEW_SHEET_H_

#include <gtkmm.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/date_time.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "database/tables/pending_appointments.h"

namespace morvane {

// The server's conflict answer as the card reads it: texts only, anything else counts as absent.
struct ConflictReply {
  std::optional<std::string> reason;
  std::optional<std::string> nextAvailable;
};
ConflictReply parseConflict(const std::optional<std::string>& conflictData);

// "5/3/2026 14:00" of a moment, on the wall clock.
std::string conflictDateTime(const DateTime& moment);

class ConflictCard : public Gtk::Box {
 public:
  ConflictCard(ScreenContext context, PendingAppointment booking);

  const PendingAppointment& booking() const { return booking_; }
  bool busy() const { return busy_; }
  void reschedule();
  void cancel();

 private:
  void buildHeader();
  void buildDetails();
  void buildActions();
  void setBusy(bool busy);
  static Task<void> pickAndReschedule(ConflictCard* self, AliveGuard alive);
  static Task<void> doReschedule(ConflictCard* self, AliveGuard alive, DateTime start,
                                 DateTime end);
  static Task<void> doCancel(ConflictCard* self, AliveGuard alive);

  ScreenContext context_;
  PendingAppointment booking_;
  ConflictReply reply_;
  bool busy_ = false;
  Gtk::Stack actions_;
  Gtk::ProgressBar progress_;
};

class ConflictReviewSheet : public Gtk::Box {
 public:
  static constexpr double kHeight = 0.7;
  static constexpr int kRescheduleDays = 90;

  explicit ConflictReviewSheet(ScreenContext context);

  ConflictCard* card(const std::string& id);

 private:
  void show();

  ScreenContext context_;
  std::shared_ptr<AsyncNotifier<std::vector<PendingAppointment>>> conflicts_;
  Subscription changes_;
  std::map<std::string, ConflictCard*> cards_;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 0};
};

Task<void> showConflictReviewSheet(Gtk::Widget& anchor, ScreenContext context);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_CONFLICT_REVIEW_SHEET_H_
