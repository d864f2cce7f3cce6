/*
 * Lists the bookings the server refused as cards, each of which can be moved to another time or
 * cancelled. The sheet listens to the watched conflict list, and show() matches its rows to the
 * cards by booking id. A card draws a fixed copy of its booking and never edits it: its buttons
 * spawn coroutines that write the change through the service desk's functions, and the list's next
 * state decides whether the card stays, is drawn again or goes. Since that can happen while a
 * coroutine waits, each one checks its AliveGuard before touching the card again, and results are
 * told on the screen's overlay.
 */
#include "app/ui/widgets/service_desk/conflict_review_sheet.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/core/error_text.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/service_desk/desk_outbox.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/date_picker.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"
#include "app/utils/bounded_json.h"
#include "app/utils/formatters.h"
#include "app/utils/json_fields.h"

namespace morvane {
namespace {

// Waits for the sheet and drops the text it closes with, which turns the result into a plain
// Task<void>.
Task<void> closed(Task<std::optional<std::string>> shown) { co_await std::move(shown); }

// Long texts wrap inside the card, breaking within a word if need be; a null styleClass adds no
// class.
Gtk::Label* cardText(const std::string& text, const std::string& name, const char* styleClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return label;
}

// The overlay of the screen a widget is on, for a message that must outlive the widget.
class Toaster {
 public:
  // The overlay is looked up now, while the widget is still on a screen; later the widget may be
  // gone. alive_ is filled only when an overlay was found, so show() must test host_ before it
  // asks alive_. Without an overlay, or once it is destroyed, the message is dropped.
  explicit Toaster(Gtk::Widget& widget) : host_(OverlayHost::of(widget)) {
    if (host_ != nullptr) alive_.emplace(*host_);
  }
  void show(const Glib::ustring& text, ToastKind kind) {
    if (host_ != nullptr && alive_->alive()) host_->showToast(text, kind);
  }

 private:
  OverlayHost* host_;
  std::optional<AliveGuard> alive_;
};

}  // namespace

// Missing conflict data is read as an empty object, and JSON that is not an object gives an empty
// reply. The card then falls back to its standard reason and to the date picker.
ConflictReply parseConflict(const std::optional<std::string>& conflictData) {
  const nlohmann::json reply = parseBoundedJson(conflictData.value_or("{}"));
  if (!reply.is_object()) return {};
  return {jsonText(reply, "reason"), jsonText(reply, "next_available")};
}

// The moment is made local once, and both the day and the time are taken from that. In a zone two
// hours ahead, 23:30 UTC on 4 May must read as 5 May, 01:30; a day taken from the unconverted
// moment would be one behind.
std::string conflictDateTime(const DateTime& moment) {
  const DateTime local = moment.toLocal();
  return CalendarDay::of(local).dayMonthYear() + " " + Formatters::time(local.toTm());
}

// ---- the sheet ----

Task<void> showConflictReviewSheet(Gtk::Widget& anchor, ScreenContext context) {
  auto* sheet = Gtk::make_managed<ConflictReviewSheet>(context);
  // The header handed to showSheet() stays empty, as the sheet draws its own title row.
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  return closed(
      showSheet(anchor, *header, *sheet, ConflictReviewSheet::kHeight, true, SheetHeight::share));
}

ConflictReviewSheet::ConflictReviewSheet(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      context_(context),
      conflicts_(watchConflictBookings(context.container)) {
  set_name("conflict-review-sheet");
  installServiceDeskStyle(*this);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class("desk-waiting");
  title->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* label = Gtk::make_managed<Gtk::Label>("Booking Conflicts");
  label->get_style_context()->add_class("desk-heading");
  title->pack_start(*label, Gtk::PACK_SHRINK);
  pack_start(*title, Gtk::PACK_SHRINK);

  spinner_.set_name("conflict-spinner");
  auto* none = Gtk::make_managed<EmptyStatePanel>("emblem-ok-symbolic", "No conflicts",
                                                  "All bookings have been accepted");
  none->set_name("conflict-none");
  none->get_style_context()->add_class("desk-checked_in");
  // The check of a settled review is green, as every accepted thing on the desk.
  for (Gtk::Widget* part : none->get_children()) {
    if (dynamic_cast<Gtk::Image*>(part) != nullptr) {
      AppTheme::paint(*part, "image { color: " + Color{0xFF22C55E}.css() + "; }");
    }
  }
  list_.set_name("conflict-list");
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->add(list_);
  tapsKeepScroll(*scroll);
  area_.add(spinner_, "loading");
  area_.add(*none, "none");
  area_.add(*scroll, "list");
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  // Later states arrive through the listener; the direct call after it draws the one already
  // there. Both come after the pages are added, because show() switches between them by name.
  changes_ = conflicts_->listen([this](const auto&) { show(); });
  show();
}

ConflictCard* ConflictReviewSheet::card(const std::string& id) {
  const auto it = cards_.find(id);
  return it == cards_.end() ? nullptr : it->second;
}

// Cards are kept by booking: one whose row is unchanged keeps its widget (and a step under way),
// one that changed is drawn again, one that left the list goes.
void ConflictReviewSheet::show() {
  const auto& state = conflicts_->state();
  // The spinner is for the first read: a state that still carries a value while it is read again
  // keeps the list, and with it the cards, on screen.
  if (!state.value && !state.error) {
    spinner_.start();
    area_.set_visible_child("loading");
    return;
  }
  spinner_.stop();
  if (state.error || state.value->empty()) {
    area_.set_visible_child("none");
    // The map is cleared together with the widgets, since its plain pointers must not outlast
    // them.
    for (auto& [id, card] : cards_) removeChildLater(list_, *card);
    cards_.clear();
    return;
  }
  // Cards move from cards_ to next as their rows are met, so what is left in cards_ at the end has
  // no row any more. With cards A, B, C and rows B, D: B is kept and moved to position 0, D is
  // made at position 1, and A and C are removed. An id must occur once in the rows, since a second
  // one would find its entry already gone.
  std::map<std::string, ConflictCard*> next;
  int position = 0;
  for (const PendingAppointment& booking : *state.value) {
    ConflictCard* card = this->card(booking.id);
    // The old card's entry stays in cards_ for the moment; the erase below drops it, so the last
    // loop does not remove the same widget twice.
    if (card != nullptr && !(card->booking() == booking)) {
      removeChildLater(list_, *card);
      card = nullptr;
    }
    if (card == nullptr) {
      card = Gtk::make_managed<ConflictCard>(context_, booking);
      list_.pack_start(*card, Gtk::PACK_SHRINK);
      card->show();
    }
    list_.reorder_child(*card, position);
    // The class is taken off each card and given to the one at position 0, because a kept card may
    // have been first before.
    card->get_style_context()->remove_class("desk-first");
    if (position == 0) card->get_style_context()->add_class("desk-first");
    ++position;
    cards_.erase(booking.id);
    next[booking.id] = card;
  }
  for (auto& [id, card] : cards_) removeChildLater(list_, *card);
  cards_ = std::move(next);
  area_.set_visible_child("list");
}

// ---- one booking ----

ConflictCard::ConflictCard(ScreenContext context, PendingAppointment booking)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6),
      context_(context),
      booking_(std::move(booking)),
      reply_(parseConflict(booking_.conflictData)) {
  // reply_ is parsed from booking_ because the parameter has been moved from by then, so booking_
  // must stay declared ahead of reply_.
  const std::string& id = booking_.id;
  set_name("conflict-card-" + id);
  get_style_context()->add_class("desk-conflict-card");
  buildHeader();
  buildDetails();
  buildActions();
  show_all_children();
}

// The customer and the service, with the reason of the conflict beside them.
void ConflictCard::buildHeader() {
  const std::string& id = booking_.id;
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  top->pack_start(*deskAvatar(booking_.customerName.value_or(""), "desk-avatar-amber"),
                  Gtk::PACK_SHRINK);
  auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  who->pack_start(
      *cardText(booking_.customerName.value_or("Walk-in"), "conflict-name-" + id, "desk-heading"),
      Gtk::PACK_SHRINK);
  who->pack_start(
      *cardText(booking_.serviceName.value_or("Service"), "conflict-service-" + id, "desk-muted"),
      Gtk::PACK_SHRINK);
  top->pack_start(*who, Gtk::PACK_EXPAND_WIDGET);
  // The server's own reason is shown when it gave one. Its wish for width is held to 24
  // characters, so a long reason wraps and leaves room for the names.
  auto* reason = Gtk::make_managed<Gtk::Label>(reply_.reason.value_or("Double-booked"));
  reason->set_name("conflict-reason-" + id);
  reason->set_valign(Gtk::ALIGN_START);
  reason->set_line_wrap(true);
  reason->set_max_width_chars(24);
  reason->get_style_context()->add_class("desk-chip-amber");
  top->pack_end(*reason, Gtk::PACK_SHRINK);
  pack_start(*top, Gtk::PACK_SHRINK);
}

// When, with whom, the next free time the server offered, and the last error.
void ConflictCard::buildDetails() {
  const std::string& id = booking_.id;
  // Packs an icon and its text as one row, and returns the row so that the suggestion can style
  // the whole of it.
  auto line = [this](const char* icon, Gtk::Label* text) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    image->get_style_context()->add_class("desk-muted");
    row->pack_start(*image, Gtk::PACK_SHRINK);
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    pack_start(*row, Gtk::PACK_SHRINK);
    return row;
  };
  line("preferences-system-time-symbolic",
       cardText(conflictDateTime(booking_.startTime) + " – " +
                    Formatters::time(booking_.endTime.toLocal().toTm()),
                "conflict-time-" + id, nullptr));
  if (booking_.staffName) {
    line("avatar-default-symbolic",
         cardText(*booking_.staffName, "conflict-staff-" + id, "desk-muted"));
  }
  // A suggestion that is absent or does not parse as ISO 8601 gives no line, so conflictDateTime()
  // gets a real moment.
  const auto suggested =
      reply_.nextAvailable ? DateTime::parseIso8601(*reply_.nextAvailable) : std::nullopt;
  if (suggested) {
    auto* box =
        line(AppIcons::kLightBulb, cardText("Next available: " + conflictDateTime(*suggested),
                                            "conflict-suggestion-" + id, "desk-blue"));
    box->get_style_context()->add_class("desk-suggestion");
  }
  if (booking_.lastSyncError) {
    auto* error = cardText(*booking_.lastSyncError, "conflict-error-" + id, "desk-muted");
    error->get_style_context()->add_class("desk-italic");
    pack_start(*error, Gtk::PACK_SHRINK);
  }
}

// Reschedule and Cancel, and the progress that takes their place while one runs.
void ConflictCard::buildActions() {
  const std::string& id = booking_.id;
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_homogeneous(true);
  auto* reschedule = Gtk::make_managed<Gtk::Button>("Reschedule");
  nameWidget(*reschedule, "conflict-reschedule-" + id, "Reschedule");
  PressSettle::kind(*reschedule, PressKind::Commits);
  reschedule->set_image_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
  reschedule->set_always_show_image(true);
  reschedule->get_style_context()->add_class("desk-action");
  reschedule->get_style_context()->add_class("filled-teal");
  reschedule->signal_clicked().connect([this] { this->reschedule(); });
  buttons->pack_start(*reschedule, Gtk::PACK_EXPAND_WIDGET);
  auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
  nameWidget(*cancel, "conflict-cancel-" + id, "Cancel booking");
  PressSettle::kind(*cancel, PressKind::Commits);
  cancel->set_image_from_icon_name("process-stop-symbolic", Gtk::ICON_SIZE_BUTTON);
  cancel->set_always_show_image(true);
  cancel->get_style_context()->add_class("desk-action");
  cancel->get_style_context()->add_class("outlined-red");
  cancel->signal_clicked().connect([this] { this->cancel(); });
  buttons->pack_start(*cancel, Gtk::PACK_EXPAND_WIDGET);
  progress_.set_name("conflict-progress-" + id);
  progress_.set_valign(Gtk::ALIGN_CENTER);
  // setBusy() picks these two pages by name, so a name changed here must change there.
  actions_.add(*buttons, "buttons");
  actions_.add(progress_, "busy");
  pack_start(actions_, Gtk::PACK_SHRINK);
}

// busy_ is what reschedule() and cancel() test; the page switch also takes both buttons out of
// reach, so one write runs at a time on a card.
void ConflictCard::setBusy(bool busy) {
  busy_ = busy;
  actions_.set_visible_child(busy ? "busy" : "buttons");
  if (busy) progress_.pulse();
}

// With a suggestion from the server the booking moves without a question; without one the date and
// the time are asked for first.
void ConflictCard::reschedule() {
  if (busy_) return;
  if (reply_.nextAvailable) {
    // The server's suggestion is taken as it stands; one that does not read as a time does nothing.
    const auto start = DateTime::parseIso8601(*reply_.nextAvailable);
    if (!start) return;
    // The length is kept and only the start moves. A minute is 60,000,000 microseconds, so 45
    // minutes make 2,700,000,000, more than a 32-bit int holds; the LL makes the product 64 bits
    // wide.
    const DateTime end = start->plusMicroseconds(booking_.durationMinutes * 60'000'000LL);
    spawn(doReschedule(this, AliveGuard(*this), *start, end), "reschedule booking");
    return;
  }
  spawn(pickAndReschedule(this, AliveGuard(*this)), "reschedule booking");
}

void ConflictCard::cancel() {
  if (busy_) return;
  spawn(doCancel(this, AliveGuard(*this)), "cancel booking");
}

// Asks for a day, then a time, then passes on to doReschedule(). Leaving either picker without a
// choice ends it with nothing written. The card can be drawn again or removed while a picker is
// open, so alive is tested after each wait, before self is used.
Task<void> ConflictCard::pickAndReschedule(ConflictCard* self, AliveGuard alive) {
  const CalendarDay today =
      CalendarDay::of(DateTime::fromTimePoint(self->context_.container.read(clockProvider)->now()));
  const CalendarDay last = today.plusDays(ConflictReviewSheet::kRescheduleDays);
  const DateTime current = self->booking_.startTime.toLocal();
  CalendarDay initial = CalendarDay::of(current);
  // The picker has to open on a day within its range: a booking dated yesterday, or beyond the
  // last day offered, starts at today instead.
  if (initial < today || last < initial) initial = today;
  auto day = pickDate(*self, "Reschedule to", today, last, initial);
  const std::optional<CalendarDay> picked = co_await std::move(day);
  if (!alive.alive() || !picked) co_return;
  const DateTime::Fields fields = current.fields();
  // The booking's own local hour and minute are proposed, so moving it to another day at the same
  // time needs no typing.
  auto time = pickTime(*self, "Start time", ClockTime{fields.hour, fields.minute});
  const std::optional<ClockTime> at = co_await std::move(time);
  if (!alive.alive() || !at) co_return;
  // The picked day and time are read as local time, the way the card shows them. The end follows
  // from the length: a start at 14:30 with 90 minutes gives 16:00.
  const DateTime start =
      DateTime::local(picked->year, picked->month, picked->day, at->hour, at->minute);
  const DateTime end = start.plusMicroseconds(self->booking_.durationMinutes * 60'000'000LL);
  auto rescheduling = doReschedule(self, alive, start, end);
  co_await std::move(rescheduling);
}

// Start and end are held by value in the coroutine, and the messages need just those and the
// toaster, so the outcome is told even if the card has gone. Busy is set before the write begins,
// which turns away a second press.
Task<void> ConflictCard::doReschedule(ConflictCard* self, AliveGuard alive, DateTime start,
                                      DateTime end) {
  self->setBusy(true);
  // A settled card leaves the list as soon as the table says so, maybe before this resumes: the
  // message goes to the screen's overlay, which outlives the card.
  Toaster toaster(*self);
  auto write = rescheduleConflictBooking(self->context_.container, self->booking_.id, start, end);
  std::exception_ptr failure;
  try {
    co_await std::move(write);
  } catch (...) {
    // The exception is kept and reported below, so success and failure both reach the last line,
    // which gives a surviving card its buttons back for another try.
    failure = std::current_exception();
  }
  if (failure) {
    toaster.show("Failed to reschedule: " + errorText(failure), ToastKind::error);
  } else {
    toaster.show("Rescheduled to " + conflictDateTime(start), ToastKind::success);
  }
  if (alive.alive()) self->setBusy(false);
}

// Takes the same path as doReschedule(): busy first, the toaster made before the wait, the card
// touched afterwards only if it still exists. It does not remove the card itself; that is left to
// show(), once the watched list no longer holds the booking.
Task<void> ConflictCard::doCancel(ConflictCard* self, AliveGuard alive) {
  self->setBusy(true);
  Toaster toaster(*self);
  auto write = cancelConflictBooking(self->context_.container, self->booking_.id);
  std::exception_ptr failure;
  try {
    co_await std::move(write);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    toaster.show("Failed to cancel: " + errorText(failure), ToastKind::error);
  } else {
    toaster.show("Booking cancelled", ToastKind::warning);
  }
  if (alive.alive()) self->setBusy(false);
}

}  // namespace morvane
