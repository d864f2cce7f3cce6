/*
 * Builds a card for one housekeeping task and runs the work its buttons start. The constructor
 * lays out the widgets once from task_, and the status text picks the buttons, so a new status
 * needs a new card. A press spawns step() or reportFault(), coroutines that outlive the click and
 * may outlive the card; both copy what they need before waiting and check an AliveGuard
 * afterwards. The outcome, a failed write included, is shown as a toast on the screen's
 * OverlayHost. busy_ keeps a second step from starting while one runs.
 */
#include "app/ui/widgets/hotel/housekeeping_card.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/core/error_text.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/hinted_text_view.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/hotel_style.h"

namespace morvane {
namespace {

ToastKind stepToast(HousekeepingStep step) {
  switch (step) {
    case HousekeepingStep::start:
      return ToastKind::progress;
    case HousekeepingStep::complete:
      return ToastKind::success;
    case HousekeepingStep::inspect:
      break;
  }
  return ToastKind::checked;
}

// The dialog's fields as typed: they outlive the dialog, whose widgets go when it closes.
struct FaultDraft {
  FaultReport report;
};

// The id "fault-submit" is what reportWhenSubmitted() compares with: the two must change together,
// or a submitted report would be dropped as cancelled.
std::vector<DialogAction> faultActions() {
  return {{"cancel", "Cancel", DialogActionStyle::text},
          {"fault-submit", "Submit", DialogActionStyle::filled, ActionCommits::yes}};
}

// Both parameters are taken by value, so the coroutine keeps the draft alive until the dialog has
// answered. The draft is read only then, when it holds the last edits.
Task<std::optional<FaultReport>> reportWhenSubmitted(Task<std::optional<std::string>> shown,
                                                      std::shared_ptr<FaultDraft> draft) {
  const std::optional<std::string> chosen = co_await std::move(shown);
  // An empty answer compares unequal to the text just as "cancel" does, so both end without a
  // report.
  if (chosen != "fault-submit") co_return std::nullopt;
  co_return draft->report;
}

}  // namespace

// Not a coroutine itself: it builds the form at once and returns the task that waits for the
// answer. The change handlers copy edits into the shared draft, so nothing is read from the
// widgets once the dialog has closed.
Task<std::optional<FaultReport>> showReportFaultDialog(Gtk::Widget& anchor, std::string roomName) {
  auto draft = std::make_shared<FaultDraft>();
  // The first values go into the draft as well as into the widgets, because the handlers below are
  // connected after the widgets are filled and do not report those values.
  draft->report.title = "Fault in " + roomName;
  draft->report.category = kDefaultFaultCategory;
  auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  installHotelStyle(*form);  // its captions are the hotel's muted ones wherever it opens
  auto* titleLabel = Gtk::make_managed<Gtk::Label>("Title");
  titleLabel->set_xalign(0);
  titleLabel->get_style_context()->add_class("hotel-muted");
  form->pack_start(*titleLabel, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Entry>();
  nameWidget(*title, "fault-title", "Title");
  title->set_text(draft->report.title);
  title->signal_changed().connect([title, draft] { draft->report.title = title->get_text(); });
  form->pack_start(*title, Gtk::PACK_SHRINK);
  auto* description = Gtk::make_managed<HintedTextView>("fault-description",
                                                        "Describe the issue...", 3);
  description->signalChanged().connect(
      [description, draft] { draft->report.description = description->text(); });
  form->pack_start(*description, Gtk::PACK_SHRINK);
  auto* categoryLabel = Gtk::make_managed<Gtk::Label>("Category");
  categoryLabel->set_xalign(0);
  categoryLabel->get_style_context()->add_class("hotel-muted");
  form->pack_start(*categoryLabel, Gtk::PACK_SHRINK);
  auto* category = Gtk::make_managed<Gtk::ComboBoxText>();
  nameWidget(*category, "fault-category", "Category");
  for (const FaultCategory& entry : faultCategories()) category->append(entry.value, entry.label);
  category->set_active_id(kDefaultFaultCategory);
  category->signal_changed().connect([category, draft] {
    // The id is empty when no row is active; the draft then keeps the category it had.
    const Glib::ustring chosen = category->get_active_id();
    if (!chosen.empty()) draft->report.category = chosen;
  });
  form->pack_start(*category, Gtk::PACK_SHRINK);
  form->show_all();
  return reportWhenSubmitted(showDialog(anchor, "Report Fault", "", faultActions(), form), draft);
}

HousekeepingCard::HousekeepingCard(HousekeepingTask task, ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), task_(std::move(task)), context_(context) {
  set_name("hk-card-" + task_.id);
  PressSettle::subject(*this, "housekeeping task " + task_.id);
  installHotelStyle(*this);
  get_style_context()->add_class("housekeeping-card");
  pack_start(header(), Gtk::PACK_SHRINK);
  pack_start(chips(), Gtk::PACK_SHRINK);
  // Absent notes and empty ones are treated alike: no label, so no blank gap in the column.
  if (task_.notes && !task_.notes->empty()) {
    auto* notes = Gtk::make_managed<Gtk::Label>(*task_.notes);
    notes->set_name("hk-notes-" + task_.id);
    notes->get_style_context()->add_class("hotel-muted");
    notes->set_xalign(0);
    notes->set_line_wrap(true);
    notes->set_lines(2);
    // A natural width of one character keeps a long text from widening the card; the label wraps
    // within the width it is given.
    notes->set_max_width_chars(1);
    mayBeCut(*notes);
    pack_start(*notes, Gtk::PACK_SHRINK);
  }
  spinner_.set_name("hk-spinner-" + task_.id);
  paintText(spinner_, Color{0xFF6366F1});
  area_.add(actions(), "actions");
  area_.add(spinner_, "busy");
  area_.set_vhomogeneous(false);
  pack_start(area_, Gtk::PACK_SHRINK);
  show_all_children();
  // Comes after show_all_children(), since a Gtk::Stack switches only to a child that is itself
  // visible.
  area_.set_visible_child("actions");
}

// Insensitivity is the only record of having left: left() reads it back, so making the card
// insensitive for another reason would also make it count as left.
void HousekeepingCard::markLeft() {
  set_sensitive(false);
  // Laid out but not drawn: the card keeps its height, so the cards below stay where they are.
  area_.set_child_visible(false);
}

Gtk::Widget& HousekeepingCard::header() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* room = Gtk::make_managed<Gtk::Label>(taskRoomName(task_));
  room->set_name("hk-room-" + task_.id);
  room->get_style_context()->add_class("room-card-name");
  room->set_xalign(0);
  room->set_max_width_chars(1);
  mayBeCut(*room);
  row->pack_start(*room, Gtk::PACK_EXPAND_WIDGET);
  const ChipLook status = taskStatusLook(task_.status);
  auto* pill = Gtk::make_managed<StatusBadge>(status.label, status.color);
  pill->set_name("hk-status-" + task_.id);
  row->pack_end(*pill, Gtk::PACK_SHRINK);
  return *row;
}

Gtk::Widget& HousekeepingCard::chips() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* type = Gtk::make_managed<Gtk::Label>(upperSpaced(task_.taskType));
  type->set_name("hk-type-" + task_.id);
  type->get_style_context()->add_class("task-type-chip");
  row->pack_start(*type, Gtk::PACK_SHRINK);
  const ChipLook priority = taskPriorityLook(task_.priority);
  auto* chip = Gtk::make_managed<StatusBadge>(priority.label, priority.color);
  chip->set_name("hk-priority-" + task_.id);
  row->pack_start(*chip, Gtk::PACK_SHRINK);
  return *row;
}

// The caller must pack the returned button, as a managed widget is owned by its container.
// `colour` is a style class, such as "blue" for Start, added beside the shared "hotel-action".
Gtk::Button& HousekeepingCard::actionButton(const std::string& name, const char* label,
                                            const char* icon, const char* colour) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  nameWidget(*button, name, label);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  content->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON),
                      Gtk::PACK_SHRINK);
  content->pack_start(*Gtk::make_managed<Gtk::Label>(label), Gtk::PACK_SHRINK);
  button->add(*content);
  button->get_style_context()->add_class("hotel-action");
  button->get_style_context()->add_class(colour);
  return *button;
}

// Compares the status as text. A status outside the four named here gives an empty row, so the
// card still shows its task but offers no step.
Gtk::Widget& HousekeepingCard::actions() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_homogeneous(true);
  const std::string& id = task_.id;
  if (task_.status == "pending") {
    Gtk::Button& start = actionButton("hk-start-" + id, "Start", "media-playback-start-symbolic",
                                      "blue");
    PressSettle::kind(start, PressKind::Commits);
    start.signal_clicked().connect([this] { spawn(step(HousekeepingStep::start), "task start"); });
    row->pack_start(start);
  } else if (task_.status == "in_progress") {
    Gtk::Button& complete = actionButton("hk-complete-" + id, "Complete", "object-select-symbolic",
                                         "green");
    PressSettle::kind(complete, PressKind::Commits);
    complete.signal_clicked().connect(
        [this] { spawn(step(HousekeepingStep::complete), "task complete"); });
    row->pack_start(complete);
  } else if (task_.status == "completed") {
    Gtk::Button& inspect = actionButton("hk-inspect-" + id, "Inspect", "emblem-ok-symbolic",
                                        "teal");
    PressSettle::kind(inspect, PressKind::Commits);
    inspect.signal_clicked().connect(
        [this] { spawn(step(HousekeepingStep::inspect), "task inspect"); });
    row->pack_start(inspect);
    Gtk::Button& fault = actionButton("hk-fault-" + id, "Report Fault",
                                      "applications-engineering-symbolic", "amber");
    // Not marked as committing, unlike the step buttons: this press only opens the dialog, whose
    // Submit is the action that commits.
    fault.signal_clicked().connect([this] { spawn(reportFault(), "fault report"); });
    row->pack_start(fault);
  } else if (task_.status == "inspected") {
    auto* badge = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    badge->set_name("hk-inspected-" + id);
    badge->get_style_context()->add_class("inspected-badge");
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    inner->set_halign(Gtk::ALIGN_CENTER);
    inner->set_hexpand(true);
    inner->pack_start(*Gtk::make_managed<Gtk::Image>("emblem-ok-symbolic", Gtk::ICON_SIZE_BUTTON),
                      Gtk::PACK_SHRINK);
    inner->pack_start(*Gtk::make_managed<Gtk::Label>("Inspected \u2713"), Gtk::PACK_SHRINK);
    badge->pack_start(*inner, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(*badge);
  }
  return *row;
}

void HousekeepingCard::setBusy(bool busy) {
  busy_ = busy;
  showBusy(area_, spinner_, busy);
}

Task<void> HousekeepingCard::step(HousekeepingStep step) {
  // Tested and set with no wait in between, so two quick presses cannot both start the step.
  if (busy_) co_return;
  const AliveGuard alive(*this);
  setBusy(true);
  // The list shows the task's new state as soon as it is written, which may replace this card
  // before the step returns here: the message goes to the screen's host, which stays.
  OverlayHost* host = OverlayHost::of(*this);
  // Stays empty when the card has no overlay host; the step still runs, but its outcome is then
  // not shown.
  std::optional<AliveGuard> hostAlive;
  if (host != nullptr) hostAlive.emplace(*host);
  // Copied now, because task_ goes with the card and the message is made after the wait.
  const std::string room = taskRoomName(task_);
  std::optional<std::string> failure;
  try {
    auto running = runHousekeepingStep(context_.container, task_.id, step);
    co_await std::move(running);
  } catch (...) {
    // Keeping the text instead of returning here lets success and failure share the steps below,
    // so the buttons come back after either.
    failure = errorText(std::current_exception());
  }
  if (alive.alive()) setBusy(false);
  if (!hostAlive || !hostAlive->alive()) co_return;
  if (failure) {
    host->showToast("Failed: " + *failure, ToastKind::error);
  } else {
    host->showToast(stepMessage(step, room), stepToast(step));
  }
}

Task<void> HousekeepingCard::reportFault() {
  const AliveGuard alive(*this);
  const std::string room = taskRoomName(task_);
  // The whole task is copied, so the write does not depend on a card that may be replaced while it
  // is under way.
  const HousekeepingTask task = task_;
  auto asking = showReportFaultDialog(*this, room);
  const std::optional<FaultReport> report = co_await std::move(asking);
  if (!report || !alive.alive()) co_return;
  OverlayHost* host = OverlayHost::of(*this);
  std::optional<AliveGuard> hostAlive;
  if (host != nullptr) hostAlive.emplace(*host);
  std::optional<std::string> failure;
  try {
    // The qualification is needed: inside the class the plain name finds the member reportFault(),
    // which takes no arguments.
    auto storing =
        morvane::reportFault(context_.container, task, report->title, report->description,
                             report->category);
    co_await std::move(storing);
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  // Only the host is checked: from here on the code uses locals, not the card.
  if (!hostAlive || !hostAlive->alive()) co_return;
  if (failure) {
    host->showToast("Failed: " + *failure, ToastKind::error);
  } else {
    host->showToast("Fault reported for " + room, ToastKind::warning);
  }
}

}  // namespace morvane
