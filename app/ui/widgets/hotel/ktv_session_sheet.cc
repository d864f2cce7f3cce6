#include "app/ui/widgets/hotel/ktv_session_sheet.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/hospitality/ktv_providers.h"
#include "app/providers/platform/clock_provider.h"
#include "app/services/hospitality/ktv_session_service.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/ktv_end_breakdown.h"
#include "app/ui/widgets/hotel/ktv_session_dialogs.h"
#include "app/ui/widgets/hotel/ktv_style.h"

namespace morvane {
namespace {

constexpr char kKtvNoSession[] = "No active session found";

// What became of an action's work.
struct KtvActionOutcome {
  bool found = true;  // the room's running session, for the actions that need one
  std::exception_ptr failure;
};

// A room being looked up before its sheet opens, over the screen of `anchor`, for as long as the
// lookup lives; one whose screen is gone holds nothing back.
class KtvLookup {
 public:
  KtvLookup(Gtk::Widget* anchor, AliveGuard alive) : anchor_(anchor) {
    running().push_back({anchor, alive});
  }
  ~KtvLookup() {
    auto& all = running();
    for (auto it = all.begin(); it != all.end(); ++it) {
      if (it->first == anchor_) {
        all.erase(it);
        break;
      }
    }
  }
  KtvLookup(const KtvLookup&) = delete;
  KtvLookup& operator=(const KtvLookup&) = delete;

  static bool running(Gtk::Widget* anchor) {
    for (const auto& [widget, alive] : running()) {
      if (widget == anchor && alive.alive()) return true;
    }
    return false;
  }

 private:
  static std::vector<std::pair<Gtk::Widget*, AliveGuard>>& running() {
    static std::vector<std::pair<Gtk::Widget*, AliveGuard>> lookups;
    return lookups;
  }
  Gtk::Widget* anchor_;
};

// Ends the session and keeps the bill, or what stopped it (rethrown for the sheet's own frame).
Task<void> billKtvSession(std::shared_ptr<KtvSessionService> service, KtvSession session,
                          std::shared_ptr<std::optional<KtvBillingBreakdown>> bill,
                          std::shared_ptr<std::string> sessionId,
                          std::shared_ptr<std::exception_ptr> failure) {
  *sessionId = session.id;
  try {
    auto ending = service->endSessionOf(std::move(session));
    *bill = co_await std::move(ending);
  } catch (...) {
    *failure = std::current_exception();
    throw;
  }
}

}  // namespace

void KtvSessionSheet::open(Gtk::Widget& anchor, ProviderContainer& container, KtvRoomView room) {
  spawn(openLooked(&anchor, AliveGuard(anchor), &container, std::move(room), PickerRoom()),
        "ktv sheet");
}

Task<void> KtvSessionSheet::openLooked(Gtk::Widget* anchor, AliveGuard anchorAlive,
                                       ProviderContainer* container, KtvRoomView room,
                                       PickerRoom opened) {
  // One sheet per tap: a second tap while the first looks the room up opens nothing more.
  if (KtvLookup::running(anchor)) co_return;
  const KtvLookup lookup(anchor, anchorAlive);
  KtvRoomHere here;
  try {
    auto reading = container->read(ktvSessionServiceProvider)->roomHere(room.id);
    here = co_await std::move(reading);
  } catch (const std::exception& e) {
    logLine("KTV", "room " + room.id + " not looked up: " + std::string(e.what()));
  }
  if (!anchorAlive.alive()) co_return;
  if (here.session && room.status != "occupied") {
    const KtvSession& session = *here.session;
    room.status = "occupied";
    room.currentSessionId = session.id;
    room.sessionStartedAt = session.startedAt;
    room.sessionEndsAt = session.endsAt;
    room.guestCount = session.guestCount;
    room.packageName = session.packageName;
  }
  // "Mark Available" asks nothing and frees the room: it must not lie where the tiles beside the
  // tapped one were, for a finger still going from room to room. The other sheets' first buttons
  // either ask first or only open a form.
  const bool cleaning = room.status == "cleaning";
  auto* sheet = Gtk::make_managed<KtvSessionSheet>(*container, std::move(room), here.stored);
  if (cleaning) {
    openKtvSheet(*anchor, *sheet, kMaxHeight, true, std::move(opened));
  } else {
    openKtvSheet(*anchor, *sheet, kMaxHeight);
  }
}

KtvSessionSheet::KtvSessionSheet(ProviderContainer& container, KtvRoomView room, bool stored)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14),
      container_(container),
      room_(std::move(room)),
      stored_(stored) {
  set_name("ktv-sheet");
  PressSettle::subject(*this, "ktv room " + room_.id);
  installKtvStyle(*this);
  set_margin_start(20);
  set_margin_end(20);
  set_margin_bottom(20);
  pack_start(header(), Gtk::PACK_SHRINK);

  const std::string& status = room_.status;
  if (status == "available") {
    addAction("ktv-start", "Start Session", "media-playback-start-symbolic", "start", startSession);
  } else if (status == "occupied") {
    Gtk::Button& end =
        addAction("ktv-end", "End Session", "media-playback-stop-symbolic", "end", endSession);
    PressSettle::kind(end, PressKind::Commits);
    addAction("ktv-add-fb", "Add F&B", "emoji-food-symbolic", "food", addFood);
    addAction("ktv-extend", "Extend Session", "document-open-recent-symbolic", "extend",
              extendSession);
  } else if (status == "cleaning") {
    Gtk::Button& available = addAction("ktv-mark-available", "Mark Available", "emblem-ok-symbolic",
                                       "available", markAvailable);
    PressSettle::kind(available, PressKind::Commits);
  } else {
    auto* none = Gtk::make_managed<Gtk::Label>("No actions available");
    none->set_name("ktv-no-actions");
    none->get_style_context()->add_class("ktv-muted");
    buttons_.pack_start(*none, Gtk::PACK_SHRINK);
  }
  note_.set_name("ktv-sheet-note");
  note_.get_style_context()->add_class("ktv-note");
  note_.set_xalign(0);
  note_.set_line_wrap(true);
  note_.set_margin_top(10);
  holdOptionalPart(noteArea_, note_);
  auto* lower = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  spinner_.set_name("ktv-sheet-spinner");
  spinner_.set_size_request(32, 32);
  actionArea_.add(buttons_, "buttons");
  actionArea_.add(spinner_, "busy");
  actionArea_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  lower->pack_start(actionArea_, Gtk::PACK_SHRINK);
  // Under the buttons, in the sheet's free room: a refusal appearing moves none of them from under
  // the finger that pressed one.
  lower->pack_start(noteArea_, Gtk::PACK_SHRINK);
  pack_start(*lower, Gtk::PACK_SHRINK);
  show_all_children();
  actionArea_.set_visible_child("buttons");
}

Gtk::Widget& KtvSessionSheet::header() {
  const KtvRoomLook look = ktvRoomLook(room_.status);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* icon = Gtk::make_managed<Gtk::Image>("audio-x-generic-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class("ktv-icon");
  setKtvStatusClass(*icon, room_.status);
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* name = Gtk::make_managed<Gtk::Label>(room_.name);
  name->set_name("ktv-sheet-name");
  name->get_style_context()->add_class("ktv-sheet-title");
  name->set_xalign(0);
  mayBeCut(*name);
  row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  auto* chip = Gtk::make_managed<Gtk::Label>(look.label);
  chip->set_name("ktv-sheet-status");
  chip->get_style_context()->add_class("ktv-chip");
  setKtvStatusClass(*chip, room_.status);
  chip->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*chip, Gtk::PACK_SHRINK);
  auto* close = Gtk::make_managed<Gtk::Button>();
  nameWidget(*close, "ktv-sheet-close", "Close");
  close->get_style_context()->add_class("icon");
  close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close->signal_clicked().connect([this] { closeModal(*this, std::nullopt); });
  row->pack_end(*close, Gtk::PACK_SHRINK);
  return *row;
}

Gtk::Button& KtvSessionSheet::addAction(const char* name, const char* label, const char* icon,
                                        const char* cssClass,
                                        std::function<Task<void>(KtvSessionSheet*)> action) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  nameWidget(*button, name, label);
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->set_always_show_image(true);
  button->get_style_context()->add_class("ktv-action");
  button->get_style_context()->add_class(cssClass);
  button->signal_clicked().connect([this, action = std::move(action)] {
    if (!busy_) spawn(action(this), "ktv action");
  });
  buttons_.pack_start(*button, Gtk::PACK_SHRINK);
  return *button;
}

void KtvSessionSheet::showNote(const std::string& text, bool warning) {
  auto style = note_.get_style_context();
  style->remove_class(warning ? "error" : "warning");
  style->add_class(warning ? "warning" : "error");
  note_.set_text(text);
  noteArea_.set_reveal_child(true);
}

void KtvSessionSheet::setBusy(bool busy) {
  busy_ = busy;
  if (busy) noteArea_.set_reveal_child(false);
  actionArea_.set_visible_child(busy ? "busy" : "buttons");
  if (busy) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
}

// The one frame of every action: busy while it runs; on success the sheet closes and the notice
// says so; a failure or a missing session leaves the sheet open to try again.
namespace {

void settleKtvAction(KtvSessionSheet& sheet, const KtvActionOutcome& outcome, const std::string& success,
            const std::function<void(OverlayHost&)>& then = {}) {
  OverlayHost* host = OverlayHost::of(sheet);
  if (outcome.failure) {
    std::string text = errorText(outcome.failure);
    ToastKind kind = ToastKind::error;
    try {
      std::rethrow_exception(outcome.failure);
    } catch (const KtvRefusal&) {
      kind = ToastKind::warning;
    } catch (...) {
      text = "Failed: " + text;
    }
    sheet.showNote(text, kind == ToastKind::warning);
    return;
  }
  if (!outcome.found) {
    sheet.showNote(kKtvNoSession, true);
    return;
  }
  closeModal(sheet, std::string("done"));  // the sheet is gone from here on
  if (host == nullptr) return;
  if (!success.empty()) host->showToast(success, ToastKind::success);
  if (then) then(*host);
}

}  // namespace

Task<void> KtvSessionSheet::startSession(KtvSessionSheet* self) {
  const AliveGuard alive(*self);
  auto packages = self->container_.read(ktvPackagesProvider);
  std::vector<nlohmann::json> known = packages->state().value.value_or(std::vector<nlohmann::json>{});
  auto asking = askKtvStart(*self, self->room_.name, std::move(known));
  const std::optional<KtvStartChoice> choice = co_await std::move(asking);
  if (!alive.alive() || !choice) co_return;
  self->setBusy(true);
  KtvActionOutcome outcome;
  try {
    KtvSessionStart start{.roomId = self->room_.id,
                          .roomName = self->room_.name,
                          .roomTier = self->room_.tier,
                          .ratePerHour = self->room_.ratePerHour.value_or(0),
                          .plannedMinutes = choice->plannedMinutes,
                          .guestCount = choice->guestCount,
                          .packageId = choice->packageId,
                          .packageName = choice->packageName};
    auto starting = self->container_.read(ktvSessionServiceProvider)->startSession(std::move(start));
    co_await std::move(starting);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  if (!alive.alive()) co_return;
  if (outcome.failure) self->setBusy(false);
  // A room not stored here was shown from the server's list, which is not read again by itself:
  // the copy stores every room, this one in session.
  ProviderContainer* container = &self->container_;
  const bool stored = self->stored_;
  settleKtvAction(*self, outcome, "Session started", [container, stored](OverlayHost&) {
    if (!stored) spawn(syncKtvRoomsToLocal(*container), "ktv rooms copy");
  });
}

Task<void> KtvSessionSheet::onRunningSession(KtvSessionSheet* self,
                                             std::function<Task<void>(KtvSession)> act,
                                             std::string success,
                                             std::function<void(OverlayHost&)> then,
                                             std::shared_ptr<bool> heldHere) {
  const AliveGuard alive(*self);
  self->setBusy(true);
  KtvActionOutcome outcome;
  try {
    auto finding =
        self->container_.read(ktvSessionServiceProvider)->activeSessionForRoom(self->room_.id);
    const std::optional<KtvSession> session = co_await std::move(finding);
    outcome.found = session.has_value();
    if (session) {
      auto acting = act(*session);
      co_await std::move(acting);
    }
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  if (!alive.alive()) co_return;
  if (outcome.failure || !outcome.found) self->setBusy(false);
  if (heldHere && !outcome.failure && !outcome.found) {
    *heldHere = false;
    co_return;
  }
  settleKtvAction(*self, outcome, success, then);
}

Task<void> KtvSessionSheet::extendSession(KtvSessionSheet* self) {
  const AliveGuard alive(*self);
  auto asking = askKtvExtension(*self);
  const std::optional<std::int64_t> minutes = co_await std::move(asking);
  if (!alive.alive() || !minutes) co_return;
  auto service = self->container_.read(ktvSessionServiceProvider);
  const DateTime now = DateTime::fromTimePoint(self->container_.read(clockProvider)->now());
  auto extending = onRunningSession(
      self,
      [service, now, added = *minutes](KtvSession session) {
        return service->extendSession(session.id, session.endsAt.value_or(now), added);
      },
      "Session extended");
  co_await std::move(extending);
}

Task<void> KtvSessionSheet::addFood(KtvSessionSheet* self) {
  const AliveGuard alive(*self);
  auto asking = askKtvFbItem(*self);
  const std::optional<KtvFbItem> item = co_await std::move(asking);
  if (!alive.alive() || !item) co_return;
  auto service = self->container_.read(ktvSessionServiceProvider);
  auto adding = onRunningSession(
      self, [service, line = *item](KtvSession session) { return service->addFbItem(session.id, line); },
      "Added: " + item->name);
  co_await std::move(adding);
}

// The bill is made from the end's result, on the screen's host, whether or not the sheet is still
// shown when the end returns: the end is already stored by then, and staff closing the sheet (or
// leaving the screen) while it waits must still be told what to collect.
Task<void> KtvSessionSheet::endSession(KtvSessionSheet* self) {
  const AliveGuard alive(*self);
  // The sheet lies over the tiles beside the one tapped, its "End Session" first and full width: a
  // tap aimed at the next room a moment after it opened lands there. An end bills the room at that
  // minute and sends it to cleaning, with no way back, so it is asked first, as the server's end
  // is (endOnServer asks its own question).
  bool runsHere = false;
  try {
    auto finding =
        self->container_.read(ktvSessionServiceProvider)->activeSessionForRoom(self->room_.id);
    const std::optional<KtvSession> running = co_await std::move(finding);
    runsHere = running.has_value();
  } catch (const std::exception& e) {
    logLine("KTV", "session of room " + self->room_.id + " not looked up: " + e.what());
  }
  if (!alive.alive()) co_return;
  if (runsHere) {
    auto asking = showConfirmDialog(*self, "End the session?",
                                    "End the session of " + self->room_.name +
                                        " and bill it now? The room then goes to cleaning.",
                                    "End Session", true);
    const bool confirmed = co_await std::move(asking);
    if (!alive.alive() || !confirmed) co_return;
  }
  OverlayHost* host = OverlayHost::of(*self);
  std::optional<AliveGuard> hostAlive;
  if (host != nullptr) hostAlive.emplace(*host);
  auto service = self->container_.read(ktvSessionServiceProvider);
  auto bill = std::make_shared<std::optional<KtvBillingBreakdown>>();
  auto sessionId = std::make_shared<std::string>();
  auto heldHere = std::make_shared<bool>(true);
  auto failure = std::make_shared<std::exception_ptr>();
  ProviderContainer* container = &self->container_;
  const std::string roomName = self->room_.name;
  auto ending = onRunningSession(
      self,
      [service, bill, sessionId, failure](KtvSession session) {
        return billKtvSession(service, session, bill, sessionId, failure);
      },
      "", {}, heldHere);
  co_await std::move(ending);
  const bool hostShown = host != nullptr && hostAlive->alive();
  if (*bill) {
    if (hostShown) KtvEndBreakdown::open(*host, *container, **bill, roomName, *sessionId);
    co_return;
  }
  if (!alive.alive()) {
    if (hostShown && *failure) {
      host->showToast("Session of " + roomName + " not ended: " + errorText(*failure),
                      ToastKind::error);
    }
    co_return;
  }
  if (*heldHere) co_return;
  auto onServer = endOnServer(self);
  co_await std::move(onServer);
}

// A session the server shows and this terminal does not hold: its bill is the server's, so the
// server ends it first and the room here follows only on its word.
Task<void> KtvSessionSheet::endOnServer(KtvSessionSheet* self) {
  const AliveGuard alive(*self);
  auto asking = showConfirmDialog(
      *self, "End the server's session?",
      "This terminal did not start the session in " + self->room_.name +
          ": the server ends it and keeps its bill. The room then goes to cleaning.",
      "End on Server");
  const bool confirmed = co_await std::move(asking);
  if (!alive.alive() || !confirmed) co_return;
  self->setBusy(true);
  KtvActionOutcome outcome;
  using ServerEnd = KtvSessionService::ServerEnd;
  ServerEnd ended = ServerEnd::notEnded;
  try {
    auto service = self->container_.read(ktvSessionServiceProvider);
    auto ending = service->endServerSession(self->room_.id);
    ended = co_await std::move(ending);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  if (!alive.alive()) co_return;
  if (!outcome.failure && ended != ServerEnd::ended) {
    self->setBusy(false);
    const bool unknown = ended == ServerEnd::unknown;
    self->showNote(unknown ? kMaybeEndedOnServer : kNotEndedOnServer, unknown);
    co_return;
  }
  if (outcome.failure) self->setBusy(false);
  ProviderContainer* container = &self->container_;
  const bool stored = self->stored_;
  settleKtvAction(*self, outcome, kEndedOnServer, [container, stored](OverlayHost&) {
    if (!stored) spawn(syncKtvRoomsToLocal(*container), "ktv rooms copy");
  });
}

Task<void> KtvSessionSheet::markAvailable(KtvSessionSheet* self) {
  const AliveGuard alive(*self);
  self->setBusy(true);
  KtvActionOutcome outcome;
  try {
    auto service = self->container_.read(ktvSessionServiceProvider);
    auto marking = service->markRoomAvailable(self->room_.id);
    co_await std::move(marking);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  if (!alive.alive()) co_return;
  if (outcome.failure) self->setBusy(false);
  settleKtvAction(*self, outcome, "Room marked as available");
}

}  // namespace morvane
