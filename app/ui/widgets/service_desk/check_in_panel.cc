/*
 * Shows one appointment as rows of information with the buttons its status offers, and carries a
 * pressed step through to its written outcome. rebuild() draws the body afresh from appointment_,
 * while the progress bar and the message label are members that outlast each drawing. A step goes
 * from perform() to run(), which waits for the action, reloads the schedule, writes the outcome
 * and hands the new status to the desk's notifier. The panel may show another appointment or be
 * gone when a wait ends, so the step's coroutines carry the appointment's id and an AliveGuard. A
 * step kept for the sync is followed further by followKeptStep() and keptStepSettled().
 */
#include "app/ui/widgets/service_desk/check_in_panel.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/router/app_router.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/providers/service_desk/service_desk_ui.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/toast_lane.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"
#include "app/ui/widgets/service_desk/service_note_sheet.h"
#include "app/utils/formatters.h"
#include "database/tables/appointments.h"

namespace morvane {
namespace {

// The rows' room in the 720-high window, with the header and three buttons below them.
constexpr int kInfoMaxHeight = 320;
// Between the last button and the step's outcome written under it.
constexpr int kMessageGap = 8;

// Error leaves the switch for the last return, so a value outside the listed tones also reads as
// an error. A tone given a class of its own here must join the list in showMessage(), or that
// class is never taken off the label.
const char* messageClassOf(ActionTone tone) {
  switch (tone) {
    case ActionTone::success:
      return "success-text";
    case ActionTone::warning:
      return "warning-text";
    case ActionTone::error:
      break;
  }
  return "error-text";
}

ToastKind toastKindOf(ActionTone tone) {
  switch (tone) {
    case ActionTone::success:
      return ToastKind::success;
    case ActionTone::warning:
      return ToastKind::warning;
    case ActionTone::error:
      break;
  }
  return ToastKind::error;
}

// The order matters: contains() comes before map[key], since reading a missing key of a const json
// is undefined behaviour. A null value counts as absent.
bool present(const nlohmann::json& map, const char* key) {
  return map.is_object() && map.contains(key) && !map[key].is_null();
}

}  // namespace

// Sets up the parts that last as long as the panel. The progress bar is put in its slot but not
// yet placed in body_; rebuild() comes last because it works on the parts made here, and without
// an appointment it draws the empty state.
CheckInPanel::CheckInPanel(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context) {
  set_name("appointment-panel");
  installServiceDeskStyle(*this);
  body_.set_margin_start(16);
  body_.set_margin_end(16);
  body_.set_margin_top(16);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  progress_.set_name("appointment-progress");
  progressArea_.hold(progress_);
  // The bar's line is kept while hidden: the step buttons below it must not move as a step starts.
  progressArea_.set_vhomogeneous(true);
  // What came of a step is written in the lane at the panel's foot, under its buttons, which a
  // transient message would take: wrapped to the panel's width, it never widens the panel nor
  // moves a button, and a text longer than the lane scrolls within it.
  message_.set_name("appointment-message");
  message_.set_xalign(0);
  message_.set_yalign(0);
  message_.set_line_wrap(true);
  message_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  message_.set_max_width_chars(1);
  messageArea_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  messageArea_.set_size_request(-1, kToastLane - kMessageGap);
  messageArea_.set_margin_start(16);
  messageArea_.set_margin_end(16);
  messageArea_.set_margin_top(kMessageGap);
  messageArea_.add(message_);
  pack_start(messageArea_, Gtk::PACK_SHRINK);
  show_all_children();
  rebuild();
}

void CheckInPanel::showAppointment(std::optional<nlohmann::json> appointment) {
  appointment_ = std::move(appointment);
  rebuild();
}

// The old timer is dropped first in either case, so a call while already busy, as rebuild() can
// make, leaves one timer and not two. Buttons outside busyButtons_, such as Add Note, stay usable
// during a step.
void CheckInPanel::setBusy(bool busy) {
  busy_ = busy;
  progressArea_.reveal(busy);
  pulse_.disconnect();
  if (busy) {
    progress_.pulse();
    pulse_ = Glib::signal_timeout().connect(
        [this] {
          progress_.pulse();
          // true keeps the timer going every 120 ms until pulse_ is disconnected.
          return true;
        },
        120);
  }
  for (Gtk::Button* button : busyButtons_) button->set_sensitive(!busy);
}

// The text goes to the label at once and is also kept with its id, so rebuild() can write it again
// when that appointment comes back. appointment_ is not checked here: a caller writing for one not
// on show blanks the label afterwards, as keptStepSettled() does.
void CheckInPanel::showMessage(const std::string& appointmentId, const std::string& text,
                               ActionTone tone) {
  messageFor_ = text.empty() ? std::string() : appointmentId;
  messageText_ = text;
  message_.set_text(text);
  auto style = message_.get_style_context();
  // All three classes go before one is added; otherwise an error followed by a success would leave
  // both on the label. The class stays there between drawings, so rebuild() restores the text
  // alone.
  for (const ActionTone each : {ActionTone::success, ActionTone::warning, ActionTone::error}) {
    style->remove_class(messageClassOf(each));
  }
  style->add_class(messageClassOf(tone));
}

void CheckInPanel::rebuild() {
  // The list holds plain pointers to buttons about to be removed, so it is emptied first:
  // setBusy() must not reach them.
  busyButtons_.clear();
  // The slot is a member packed again in later drawings, so it is taken out of body_ before the
  // other children are removed.
  if (progressArea_.get_parent() != nullptr) progressArea_.get_parent()->remove(progressArea_);
  removeChildrenLater(body_);
  if (!appointment_) {
    auto* empty = Gtk::make_managed<EmptyStatePanel>("dialog-error-symbolic", "No Appointment",
                                                     "Select an appointment from the schedule");
    empty->set_name("appointment-empty");
    body_.pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
    body_.show_all();
    // Just the label is blanked; messageFor_ and messageText_ stay for the next time their
    // appointment is shown.
    message_.set_text("");
    return;
  }
  const nlohmann::json& a = *appointment_;
  const std::string status = appointmentStatus(a);
  auto* notifier = context_.container.read(serviceDeskUiProvider).get();
  auto* header = deskPanelHeader("document-edit-symbolic", "desk-teal", "Appointment",
                                 "appointment-close", [notifier] { notifier->reset(); });
  const AppointmentStatusLook look = appointmentStatusLook(status);
  auto* badge = Gtk::make_managed<StatusBadge>(look.label, look.color);
  badge->set_name("appointment-badge");
  badge->set_valign(Gtk::ALIGN_CENTER);
  header->pack_start(*badge, Gtk::PACK_SHRINK);
  body_.pack_start(*header, Gtk::PACK_SHRINK);

  auto* info = Gtk::make_managed<Gtk::Grid>();
  info->set_name("appointment-info");
  info->set_row_spacing(10);
  info->set_column_spacing(10);
  body_.pack_start(*deskScrollPart(*info, "appointment-info-scroll", kInfoMaxHeight),
                   Gtk::PACK_SHRINK);
  int row = 0;
  // Rows are numbered as they are added, so a missing field leaves no gap: without a service, the
  // therapist takes row 1, straight after the customer in row 0.
  auto add = [&](const char* icon, const char* label, const std::string& value, const char* name) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    image->get_style_context()->add_class("desk-muted");
    info->attach(*image, 0, row);
    auto* caption = Gtk::make_managed<Gtk::Label>(label);
    caption->set_xalign(0);
    caption->set_size_request(84, -1);
    caption->get_style_context()->add_class("desk-info-label");
    info->attach(*caption, 1, row);
    auto* shown = Gtk::make_managed<Gtk::Label>(value);
    shown->set_name(name);
    shown->set_xalign(0);
    shown->set_hexpand(true);
    shown->set_line_wrap(true);
    shown->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    shown->get_style_context()->add_class("desk-info-value");
    info->attach(*shown, 2, row);
    ++row;
  };
  add("avatar-default-symbolic", "Customer", appointmentCustomer(a), "appointment-customer");
  const std::string service = appointmentServiceText(a);
  if (!service.empty()) add("emoji-nature-symbolic", "Service", service, "appointment-service");
  if (const auto staff = mapText(a, "staff_name")) {
    add("user-info-symbolic", "Therapist", *staff, "appointment-therapist");
  }
  if (present(a, "scheduled_at")) {
    add("preferences-system-time-symbolic", "Time", appointmentTimeText(a), "appointment-time");
  }
  if (const auto duration = mapInteger(a, "duration")) {
    add("alarm-symbolic", "Duration", std::to_string(*duration) + " min", "appointment-duration");
  }
  if (const auto price = mapNumber(a, "price")) {
    add(AppIcons::kBanknotes, "Price", Formatters::currency(*price), "appointment-price");
  }

  body_.pack_start(progressArea_, Gtk::PACK_SHRINK);
  const auto vertical = context_.container.read(authProvider)->state().vertical;
  const std::string accent = AppTheme::accentBackgroundClass(vertical);
  const std::string accentText = AppTheme::accentClass(vertical);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  actions->set_name("appointment-actions");
  PressSettle::subject(*actions, "appointment " + appointmentIdText(a));
  body_.pack_start(*actions, Gtk::PACK_SHRINK);
  auto button = [&](const char* name, const char* label, const std::string& style,
                    bool followsBusy) {
    auto* b = actionButton(name, label, style, followsBusy);
    actions->pack_start(*b, Gtk::PACK_SHRINK);
    return b;
  };
  // The desk is left for the sale, and the step's outcome with it: the desk's last step.
  auto sendToPos = [this](Gtk::Button& b) {
    PressSettle::kind(b, PressKind::Commits);
    b.signal_clicked().connect([this] { context_.router.go("/pos"); });
  };
  // A step is sent for the appointment at once.
  auto step = [&](const char* name, const char* label, const std::string& style,
                  AppointmentAction action) {
    Gtk::Button* b = button(name, label, style, true);
    PressSettle::kind(*b, PressKind::Commits);
    // The action is captured by value because the handler outlives this drawing's locals. The
    // appointment is not captured: perform() takes the one shown at the click.
    b->signal_clicked().connect([this, action] { perform(action); });
  };
  // The status alone chooses the buttons; one not named in this chain leaves the actions box
  // empty.
  if (status == "upcoming" || status == "waiting") {
    step("appointment-check-in", "Check In", "filled-green", AppointmentAction::checkIn);
    step("appointment-cancel", "Cancel", "outlined-red", AppointmentAction::cancel);
  } else if (status == "checked_in") {
    step("appointment-start", "Start Service", "filled-accent " + accent, AppointmentAction::start);
  } else if (status == "in_progress") {
    step("appointment-complete", "Complete", "filled-green", AppointmentAction::complete);
    button("appointment-add-note", "Add Note", "outlined-accent " + accentText, false)
        ->signal_clicked()
        .connect([this] { addNote(); });
    // It follows busy here, so this button cannot leave the desk while Complete waits for its
    // answer. A completed appointment offers no step, and there the button stays enabled.
    sendToPos(*button("appointment-send-to-pos", "Send to POS", "outlined-plain", true));
  } else if (status == "completed") {
    sendToPos(*button("appointment-send-to-pos", "Send to POS", "filled-teal", false));
  }
  body_.show_all();
  message_.set_text(messageFor_ == appointmentIdText(a) ? messageText_ : std::string());
  // The buttons were just made and are enabled; a step still waiting, even another appointment's,
  // has to disable them too.
  setBusy(busy_);
}

// The style may hold several classes parted by spaces, while add_class() takes one at a time.
// "filled-accent x" is cut at 13 into "filled-accent", then from 14 to the end into "x"; the empty
// piece between two spaces is skipped.
Gtk::Button* CheckInPanel::actionButton(const char* name, const char* label,
                                        const std::string& style, bool followsBusy) {
  auto* b = Gtk::make_managed<Gtk::Button>(label);
  nameWidget(*b, name, label);
  b->get_style_context()->add_class("desk-action");
  std::size_t start = 0;
  while (start < style.size()) {
    const std::size_t end = style.find(' ', start);
    const std::string one = style.substr(start, end == std::string::npos ? end : end - start);
    if (!one.empty()) b->get_style_context()->add_class(one);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (followsBusy) busyButtons_.push_back(b);
  return b;
}

void CheckInPanel::addNote() {
  if (!appointment_) return;
  const nlohmann::json& a = *appointment_;
  std::optional<std::string> entityId;
  if (present(a, "entity_id")) {
    // A string is taken without the quotes dump() would add; another type becomes its JSON text,
    // so the number 42 gives "42".
    entityId =
        a["entity_id"].is_string() ? a["entity_id"].get<std::string>() : a["entity_id"].dump();
  }
  // The ids and the staff name go along as values, so an open sheet keeps to this appointment when
  // another is picked.
  spawn(
      showNote(this, context_, appointmentIdText(a), std::move(entityId), mapText(a, "staff_name")),
      "service note sheet");
}

Task<void> CheckInPanel::showNote(CheckInPanel* self, ScreenContext context,
                                  std::string appointmentId, std::optional<std::string> entityId,
                                  std::optional<std::string> staffName) {
  auto shown = showServiceNoteSheet(*self, context, std::move(appointmentId), std::move(entityId),
                                    std::move(staffName));
  co_await std::move(shown);
}

// busy_ is set before the task is spawned, so a second click finds it and returns. The id is taken
// now because another appointment may be on show when the answer comes.
void CheckInPanel::perform(AppointmentAction action) {
  if (busy_ || !appointment_) return;
  showMessage("", "", ActionTone::success);
  setBusy(true);
  spawn(run(this, AliveGuard(*this), context_, action, appointmentIdText(*appointment_)),
        "appointment step");
}

// Static, since the panel may be destroyed during the wait: nothing between the wait and the alive
// check uses self. Busy ends before the new status is handed on, so buttons redrawn for that
// status find busy_ already false.
Task<void> CheckInPanel::run(CheckInPanel* self, AliveGuard alive, ScreenContext context,
                             AppointmentAction action, std::string appointmentId) {
  // Both notifiers are fetched before the wait, so the schedule can be reloaded even when the
  // panel has gone meanwhile.
  auto schedule = context.container.read(serviceDeskDataProvider);
  auto desk = context.container.read(serviceDeskUiProvider);
  auto step = performAppointmentAction(context.container, action, appointmentId);
  const AppointmentActionOutcome outcome = co_await std::move(step);
  // The schedule shows the server's state after a step, and after one it may or may not have taken:
  // the step's card changes where it stands, and no card moves (SchedulePanel regroups only on its
  // own reads), so the next card tapped is the one drawn there, however soon or late.
  if (outcome.newStatus || outcome.tone == ActionTone::warning) schedule->reload();
  if (!alive.alive()) co_return;
  if (self->appointment_ && appointmentIdText(*self->appointment_) == appointmentId) {
    self->showMessage(appointmentId, outcome.message, outcome.tone);
  } else {
    showToast(*self, outcome.message, toastKindOf(outcome.tone));
  }
  self->setBusy(false);
  if (outcome.tone == ActionTone::warning && outcome.newStatus) {
    spawn(followKeptStep(self, alive, appointmentId, *outcome.newStatus), "kept step");
  }
  // The next step's button may come where the finger still is: the window's press rule keeps a
  // hurried second tap off it.
  const ServiceDeskUiState& state = desk->state();
  // The state is read after the wait, so the desk is judged as it is now: someone who has gone on
  // to another appointment or context is not pulled back to this one.
  if (outcome.newStatus && state.activeContext == ServiceDeskContext::checkIn &&
      state.sessionSource && appointmentIdText(*state.sessionSource) == appointmentId) {
    nlohmann::json updated = *state.sessionSource;
    updated["status"] = *outcome.newStatus;
    desk->startCheckIn(std::move(updated));
  }
}

// Decides whether the step's line needs watching, and starts the watch. A failed read is logged
// and leaves waits false, so the line stays as run() wrote it.
Task<void> CheckInPanel::followKeptStep(CheckInPanel* self, AliveGuard alive,
                                        std::string appointmentId, std::string status) {
  bool waits = false;
  try {
    auto reading = stepWaitsToSync(self->context_.container, appointmentId, status);
    waits = co_await std::move(reading);
  } catch (const std::exception& e) {
    logLine("DESK", "kept step of " + appointmentId + " not read: " + e.what());
  }
  // Only a step that waits on the row, with the status it led to, is the sync's to settle.
  if (!alive.alive() || !waits) co_return;
  // One kept step is watched at a time, a later one replacing the earlier. The id and status are
  // set before listen(), because keptStepSettled() judges each row by them, the first one
  // included.
  self->keptFor_ = appointmentId;
  self->keptStatus_ = status;
  self->keptWatch_.cancel();
  self->keptRow_ = watchStoredAppointment(self->context_.container, appointmentId);
  self->keptWatch_ = self->keptRow_->listen(
      [self](const AsyncValue<std::optional<Appointment>>& row) { self->keptStepSettled(row); },
      true);
}

void CheckInPanel::keptStepSettled(const AsyncValue<std::optional<Appointment>>& row) {
  // There are two levels of empty: no value has been read, or the value says that no such row is
  // stored. Neither settles the step, and the watch goes on.
  if (!row.value || !*row.value || keptFor_.empty()) return;
  const std::optional<AppointmentActionOutcome> outcome = keptStepOutcome(**row.value, keptStatus_);
  if (!outcome) return;
  // Taking the id out of keptFor_ marks the step as settled, so a further call returns at the
  // first check.
  const std::string id = std::exchange(keptFor_, std::string());
  keptWatch_.cancel();
  // Only the line follows: the panel keeps the appointment it was given, and a line written
  // since (another step's) stays.
  if (messageFor_ != id || messageText_.empty()) return;
  const bool shown = appointment_ && appointmentIdText(*appointment_) == id;
  showMessage(id, outcome->message, outcome->tone);
  // showMessage() wrote to the label whatever the panel shows, so it is blanked under another
  // appointment; the kept text waits for rebuild().
  if (!shown) message_.set_text("");
}

}  // namespace morvane
