/*
 * Builds the sheet of actions for one room and carries out the chosen one. The room's look decides
 * which buttons there are; a tap goes to act(), which either closes the sheet and routes to
 * another page or spawns a coroutine. checkOut() first asks about unconfirmed charges and then
 * hands over to run(), which does the work for all three operations. busy_ covers the waits on the
 * providers and makes act() ignore further taps. The sheet may be closed during a wait, so both
 * coroutines hold an AliveGuard and test it before touching the sheet again.
 */
#include "app/ui/widgets/hotel/room_action_sheet.h"

#include <optional>
#include <string>
#include <utility>

#include "app/core/error_text.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/hospitality/hotel_providers.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

struct ActionLook {
  const char* name;
  const char* icon;
  const char* colour;  // style class
};

// Mark Available breaks out of the switch to the last return, which also gives the function a
// value on every path.
ActionLook actionLook(RoomAction action) {
  switch (action) {
    case RoomAction::walkInBooking:
      return {"room-action-walk-in", "list-add-symbolic", "green"};
    case RoomAction::roomService:
      return {"room-action-room-service", "emblem-favorite-symbolic", "indigo"};
    case RoomAction::checkOut:
      return {"room-action-check-out", "system-log-out-symbolic", "red"};
    case RoomAction::markClean:
      return {"room-action-mark-clean", "edit-clear-all-symbolic", "amber"};
    case RoomAction::markAvailable:
      break;
  }
  return {"room-action-mark-available", "emblem-ok-symbolic", "green"};
}

// Drops the value the sheet closed with, so a caller learns only that it closed. The task is taken
// by value and so lives in this coroutine's frame while it is awaited.
Task<void> untilClosed(Task<std::optional<std::string>> shown) { co_await std::move(shown); }

}  // namespace

// Not a coroutine itself: the sheet is built and handed to showSheet() during the call, and the
// returned task only waits for the close.
Task<void> showRoomActionSheet(Gtk::Widget& anchor, ScreenContext context, RoomMap room) {
  auto* sheet = Gtk::make_managed<RoomActionSheet>(context, std::move(room));
  return untilClosed(showSheet(anchor, *Gtk::make_managed<Gtk::Box>(), *sheet,
                               RoomActionSheet::kMaxHeight, true, SheetHeight::share));
}

RoomActionSheet::RoomActionSheet(ScreenContext context, RoomMap room)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), context_(context), room_(std::move(room)) {
  set_name("room-sheet");
  // Reads the member, since the parameter `room` has already been moved from.
  PressSettle::subject(*this, "room " + roomIdOf(room_));
  installHotelStyle(*this);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  pack_start(header(), Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  spinner_.set_name("room-sheet-spinner");
  spinner_.set_size_request(32, 32);
  area_.add(actions(), "actions");
  area_.add(spinner_, "busy");
  pack_start(area_, Gtk::PACK_SHRINK);
  // Has to come before the page is chosen: a GtkStack does not switch to a child that is not
  // visible.
  show_all_children();
  area_.set_visible_child("actions");
}

Gtk::Widget& RoomActionSheet::header() {
  const RoomStatusLook look = roomStatusLook(room_);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* icon = Gtk::make_managed<Gtk::Image>("user-home-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->set_name("room-sheet-icon");
  paintText(*icon, look.sheetColor);
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* name = Gtk::make_managed<Gtk::Label>(roomDisplayName(room_, "Room"));
  name->set_name("room-sheet-name");
  name->get_style_context()->add_class("room-card-name");
  mayBeCut(*name);
  row->pack_start(*name, Gtk::PACK_SHRINK);
  auto* pill = Gtk::make_managed<StatusBadge>(look.label, look.sheetColor);
  pill->set_name("room-sheet-status");
  row->pack_start(*pill, Gtk::PACK_SHRINK);
  auto* close = Gtk::make_managed<Gtk::Button>();
  nameWidget(*close, "room-sheet-close", "Close");
  close->get_style_context()->add_class("icon");
  close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  // Closes with no value, as leaveFor() and a successful action do too.
  close->signal_clicked().connect([this] { closeModal(*this, std::nullopt); });
  row->pack_end(*close, Gtk::PACK_SHRINK);
  return *row;
}

Gtk::Widget& RoomActionSheet::actions() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  const RoomStatusLook look = roomStatusLook(room_);
  if (look.actions.empty()) {
    auto* none = Gtk::make_managed<Gtk::Label>("No actions available");
    none->set_name("room-sheet-no-actions");
    none->get_style_context()->add_class("hotel-muted");
    none->set_margin_top(8);
    none->set_margin_bottom(8);
    column->pack_start(*none, Gtk::PACK_SHRINK);
    return *column;
  }
  // The buttons stand in the order in which the look lists the actions.
  for (const RoomAction action : look.actions) {
    const ActionLook style = actionLook(action);
    auto* button = Gtk::make_managed<Gtk::Button>();
    nameWidget(*button, style.name, roomActionLabel(action));
    // Check Out, Mark Clean and Mark Available act on the stay or the room; the others open a page.
    if (action != RoomAction::walkInBooking && action != RoomAction::roomService) {
      PressSettle::kind(*button, PressKind::Commits);
    }
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    content->set_halign(Gtk::ALIGN_CENTER);
    content->pack_start(*Gtk::make_managed<Gtk::Image>(style.icon, Gtk::ICON_SIZE_BUTTON),
                        Gtk::PACK_SHRINK);
    content->pack_start(*Gtk::make_managed<Gtk::Label>(roomActionLabel(action)), Gtk::PACK_SHRINK);
    button->add(*content);
    button->get_style_context()->add_class("hotel-action");
    button->get_style_context()->add_class(style.colour);
    // `action` is captured by value, because the loop variable is gone when the click comes.
    button->signal_clicked().connect([this, action] { act(action); });
    column->pack_start(*button, Gtk::PACK_SHRINK);
  }
  return *column;
}

// The flag and the page shown change together: the page hides the buttons, and the flag also stops
// a direct call of act(), which is public.
void RoomActionSheet::setBusy(bool busy) {
  busy_ = busy;
  showBusy(area_, spinner_, busy);
}

void RoomActionSheet::leaveFor(const char* location) {
  // Taken before the close, which may destroy the sheet and context_ with it; afterwards only this
  // reference and `location`, a literal from act(), are used.
  AppRouter& router = context_.router;
  closeModal(*this, std::nullopt);
  router.go(location);
}

void RoomActionSheet::act(RoomAction action) {
  // A call during a wait is dropped, not queued.
  if (busy_) return;
  switch (action) {
    case RoomAction::walkInBooking:
      leaveFor("/hotel/walk-in");
      return;
    case RoomAction::roomService:
      leaveFor("/hotel/room-service");
      return;
    case RoomAction::checkOut:
      // Tested before anything starts; checkOut() and run() read the id again and rely on it being
      // there.
      if (!currentReservationIdOf(room_)) {
        showToast(*this, "No active reservation for this room", ToastKind::warning);
        return;
      }
      spawn(checkOut(), "check out");
      return;
    case RoomAction::markClean:
      spawn(run(action, "Room marked clean"), "mark clean");
      return;
    case RoomAction::markAvailable:
      spawn(run(action, "Room marked available"), "mark available");
      return;
  }
}

// successText is taken by value because the coroutine outlives the call in act() and reads the
// text only after the wait.
Task<void> RoomActionSheet::run(RoomAction action, std::string successText) {
  const AliveGuard alive(*this);
  setBusy(true);
  // The shared_ptr stays in the coroutine's frame, so the notifier lives through the wait even if
  // the sheet does not.
  const std::shared_ptr<HotelOperationsNotifier> operations =
      context_.container.read(hotelOperationsProvider);
  const std::string roomId = roomIdOf(room_);
  // Whatever is neither a check-out nor a cleaning is run as Mark Available, so only these three
  // actions may be passed in.
  auto running = action == RoomAction::checkOut
                     ? operations->checkOut(currentReservationIdOf(room_).value_or(""))
                 : action == RoomAction::markClean ? operations->markRoomClean(roomId)
                                                   : operations->markRoomAvailable(roomId);
  const RoomActionOutcome outcome = co_await std::move(running);
  // With the sheet gone, its members must not be touched, and the outcome is not reported from
  // here.
  if (!alive.alive()) co_return;
  const std::string message = roomActionMessage(outcome, successText);
  if (!outcome.changed()) {
    // Nothing changed, so the buttons come back for another try, with the reason in a toast over
    // the open sheet.
    setBusy(false);
    showToast(*this, message,
              outcome.kind == RoomActionOutcome::Kind::unconfirmed ? ToastKind::warning
                                                                   : ToastKind::error);
    co_return;
  }
  // Looked up while the sheet is still among the host's widgets. After the close the toast goes
  // through the host and no longer through `this`.
  OverlayHost* host = OverlayHost::of(*this);
  closeModal(*this, std::nullopt);
  if (host == nullptr) co_return;
  // A room that changed with an outcome other than done still closes the sheet, but the toast is a
  // warning.
  host->showToast(message, outcome.kind == RoomActionOutcome::Kind::done ? ToastKind::success
                                                                         : ToastKind::warning);
}

Task<void> RoomActionSheet::checkOut() {
  const AliveGuard alive(*this);
  const std::string stay = currentReservationIdOf(room_).value_or("");
  setBusy(true);
  std::vector<PendingRoomCharge> waiting;
  std::optional<std::string> failure;
  try {
    auto reading = readUnconfirmedChargesOfStay(context_.container, stay);
    waiting = co_await std::move(reading);
  } catch (...) {
    // Only the text is kept here; it is shown after the alive test below, since the sheet may have
    // closed before the reading failed.
    failure = errorText(std::current_exception());
  }
  if (!alive.alive()) co_return;
  // The reading is over whichever way it went; run() sets busy again if the check-out goes ahead.
  setBusy(false);
  // A failed reading ends the check-out. Going on as if the list were empty would skip the
  // question about charges nobody has seen.
  if (failure) {
    showToast(*this, "Could not read the guest's room charges: " + *failure, ToastKind::error);
    co_return;
  }
  if (!waiting.empty()) {
    // A charge posted and not answered may be on the folio: the guest must not settle the stay,
    // nor its order be paid again, without staff knowing of it. One queued while offline whose
    // request went out with no answer may be on the folio too: once the stay is over it is sent
    // again under its own id, and the server's answer, the folio or a manager settles it. One
    // queued that never left is not sent once the stay is over: it is collected another way.
    int posted = 0;
    int sentQueued = 0;
    int queued = 0;
    double postedTotal = 0;
    double sentQueuedTotal = 0;
    double queuedTotal = 0;
    for (const PendingRoomCharge& charge : waiting) {
      // The first test wins, so each charge lands in exactly one group. A charge of 20 whose
      // transactionId equals its id, a queued one of 5 that was sent and a queued one of 8 that
      // was not give counts of 1, 1 and 1 and totals of 20, 5 and 8.
      const bool online = charge.transactionId == charge.id;
      const bool sent = roomChargeWasSent(charge);
      (online ? posted : sent ? sentQueued : queued) += 1;
      (online ? postedTotal : sent ? sentQueuedTotal : queuedTotal) += charge.totalAmount;
    }
    const auto counted = [](int n) {
      return n == 1 ? std::string("1 room charge") : std::to_string(n) + " room charges";
    };
    std::string message;
    // The blank line goes between paragraphs only, so a message about a single group starts
    // without a gap.
    const auto paragraph = [&message](const std::string& text) {
      message += std::string(message.empty() ? "" : "\n\n") + text;
    };
    // The list is not empty and every charge was counted, so at least one of these three blocks
    // adds its paragraph and the dialog has a text.
    if (posted > 0) {
      const bool one = posted == 1;
      paragraph(counted(posted) + " of this guest (" + Formatters::currency(postedTotal) +
                ") the server has not confirmed yet. " + (one ? "It stays" : "They stay") +
                " waiting on this terminal until the server confirms or refuses " +
                (one ? "it, and its order takes" : "them, and their orders take") +
                " no other payment meanwhile. Check the guest's folio before the guest settles.");
    }
    if (sentQueued > 0) {
      const bool one = sentQueued == 1;
      paragraph(counted(sentQueued) + " (" + Formatters::currency(sentQueuedTotal) +
                ") made while offline " + (one ? "was" : "were") +
                " sent with no answer from the server: once the guest is checked out, " +
                (one ? "it is" : "they are") +
                " sent again for the server to answer, or a manager settles " +
                (one ? "it" : "them") +
                " from the folio. Check the guest's folio before the "
                "guest settles.");
    }
    if (queued > 0) {
      const bool one = queued == 1;
      paragraph(counted(queued) + " (" + Formatters::currency(queuedTotal) +
                ") made while offline never reached the server: once the guest is checked out " +
                (one ? "it is" : "they are") + " not sent. Collect " + (one ? "it" : "them") +
                " another way.");
    }
    const std::vector<DialogAction> actions = {
        {"keep", "Not Now", DialogActionStyle::text},
        {"check-out", "Check Out", DialogActionStyle::destructive, ActionCommits::yes}};
    auto asking = showDialog(*this, "Unconfirmed room charges", message, actions);
    const std::optional<std::string> answer = co_await std::move(asking);
    // An empty optional is unequal to "check-out" as well, so only that very answer goes on; any
    // other leaves the stay as it is and the sheet open.
    if (!alive.alive() || answer != "check-out") co_return;
  }
  // run() takes a guard of its own. Nothing may use the sheet after it, since a successful run has
  // closed it.
  auto running = run(RoomAction::checkOut, "Guest checked out");
  co_await std::move(running);
}

}  // namespace morvane
