/*
 * Shows the hotel front desk as one scrolling column of sections, each drawn from a provider the
 * screen follows. A change runs that section's show function and then growPage, which deals a
 * budget of rows down the page: rooms, KTV rooms, events, today's stays, housekeeping. Sections
 * the budget does not reach stay unrevealed, and the lists among them are not built until it does.
 * staysBuilt_, tasksBuilt_ and ktvShown_ record what stands already, so that growing the page adds
 * to it without redrawing. The folio is outside the budget and depends on the chosen stay.
 */
#include "app/ui/screens/hotel/hotel_screen.h"

#include <algorithm>
#include <utility>

#include "app/providers/platform/clock_provider.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/hotel/desk_tile_grids.h"
#include "app/ui/widgets/hotel/events_section.h"
#include "app/ui/widgets/hotel/folio_summary_card.h"
#include "app/ui/widgets/hotel/front_desk_parts.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/ui/widgets/hotel/housekeeping_card.h"
#include "app/ui/widgets/hotel/ktv_end_breakdown.h"
#include "app/ui/widgets/hotel/ktv_session_sheet.h"

namespace morvane {
namespace {

constexpr int kPageMargin = 16;
constexpr Color kKtvPurple{0xFFA855F7};

// Both numbers are unsigned, so a plain subtraction would wrap: a budget of 10 with 12 taken gives
// 0 here, not a huge count that would build the whole page.
std::size_t deskRemaining(std::size_t budget, std::size_t taken) {
  return budget > taken ? budget - taken : 0;
}

}  // namespace

HotelScreen::HotelScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context), guard_(*this) {
  set_name("hotel-screen");
  get_style_context()->add_class("screen");
  installHotelStyle(*this);
  pack_start(deskTopBar([this] { context_.router.go("/dashboard"); }, [this] { refresh(); },
                        [this] { context_.router.go("/hotel/room-service"); }),
             Gtk::PACK_SHRINK);

  buildPage();
  scroll_.set_name("hotel-page");
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroll_.add(page_);
  tapsKeepScroll(scroll_);
  body_.add(scroll_);
  body_.add_overlay(deskWalkInButton([this] { context_.router.go("/hotel/walk-in"); }));
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();

  // Everything is followed before the first show call, because the show functions read each
  // other's values: allowance counts the rooms, KTV rooms and stays above a section, and showStays
  // also draws the folio. ktvServer_ is left out on purpose; it is followed when first needed.
  follow(stats_, &HotelScreen::showStats);
  follow(rooms_, &HotelScreen::showRooms);
  follow(ktvLocal_, &HotelScreen::showKtv);
  follow(ktvStats_, &HotelScreen::showKtv);
  follow(ktvSessions_, &HotelScreen::showKtv);
  follow(stays_, &HotelScreen::showStays);
  follow(selected_, &HotelScreen::showStays);
  follow(folio_, &HotelScreen::showFolio);
  follow(tasks_, &HotelScreen::showTasks);
  showStats();
  showRooms();
  showKtv();
  showStays();
  showTasks();
  growPage();
  // A folio kept from an earlier visit may be stale (charges posted since, or read offline).
  if (selected_.value->state()) folio_.value->reload();
  // A KTV bill nobody dealt with (its end waited for the server when the terminal stopped, say) is
  // shown on the first visit, once the screen is on the window that holds the sheets.
  auto once = std::make_shared<sigc::connection>();
  *once = signal_map().connect([this, once] {
    // A widget can be mapped many times, and the bills are to be opened on the first only. The
    // connection sits in a shared pointer because the callback has to be written before connect
    // returns it.
    once->disconnect();
    spawn(KtvEndBreakdown::openKept(this, &context_.container), "ktv kept bills");
  });
}

// The sections from the top; those below the rooms are revealed as the budget reaches them.
void HotelScreen::buildPage() {
  page_.set_margin_start(kPageMargin);
  page_.set_margin_end(kPageMargin);
  page_.set_margin_top(12);
  page_.pack_start(statsArea_, Gtk::PACK_SHRINK);
  page_.pack_start(deskSection("go-home-symbolic", "Rooms", roomsArea_), Gtk::PACK_SHRINK);
  // The tiles are packed into the same section box as the counts, so one revealer shows and hides
  // both under one heading.
  auto& ktv = deskSection("audio-x-generic-symbolic", "KTV Rooms", ktvStatsArea_);
  ktv.pack_start(ktvArea_, Gtk::PACK_SHRINK);
  holdOptionalPart(ktvSection_, ktv);
  page_.pack_start(ktvSection_, Gtk::PACK_SHRINK);
  events_ = Gtk::make_managed<EventsSection>(context_.container);
  holdOptionalPart(eventsSection_, *events_);
  page_.pack_start(eventsSection_, Gtk::PACK_SHRINK);
  holdOptionalPart(staysSection_,
             deskSection("x-office-calendar-symbolic", "Today's Activity", staysArea_));
  page_.pack_start(staysSection_, Gtk::PACK_SHRINK);
  // Unlike its neighbours the folio is not held as an optional part: showFolio shows and hides the
  // section itself. The first child of the section's box is taken as its heading and named.
  auto& folioHead = deskSection("document-properties-symbolic", "Folio", folioArea_);
  folioHead.get_children().front()->set_name("hotel-folio-heading");
  folioSection_.pack_start(folioHead, Gtk::PACK_SHRINK);
  page_.pack_start(folioSection_, Gtk::PACK_SHRINK);
  holdOptionalPart(tasksSection_, deskSection("edit-clear-all-symbolic", "Housekeeping", tasksArea_));
  page_.pack_start(tasksSection_, Gtk::PACK_SHRINK);
  auto* end = Gtk::make_managed<Gtk::Box>();
  // An empty strip of 80 pixels lets the last section be scrolled clear of the bottom edge.
  end->set_size_request(-1, 80);
  page_.pack_start(*end, Gtk::PACK_SHRINK);
}

// Reads the provider and subscribes to it, but draws nothing; the caller does the first show.
// growPage runs after each change because a list's length moves the budget of those below. With 24
// rows, a room list still loading counts as 1 and leaves 23 for the KTV rooms; once 20 rooms
// arrive, 4 are left.
template <typename N>
void HotelScreen::follow(Followed<N>& followed, void (HotelScreen::*show)()) {
  followed.value = context_.container.read(*followed.provider);
  followed.changes = followed.value->listen([this, show](const auto&) {
    (this->*show)();
    growPage();
  });
}

// Starts a provider over. The old subscription is cancelled first, so the value being dropped can
// no longer call the show function. follow then reads the provider again, and the explicit show
// draws its new state, usually a spinner, without waiting for a change.
template <typename N>
void HotelScreen::rebuild(Followed<N>& followed, void (HotelScreen::*show)()) {
  followed.changes.cancel();
  context_.container.invalidate(*followed.provider);
  follow(followed, show);
  (this->*show)();
  growPage();
}

// The counts stand above the budgeted sections and are drawn whatever the budget is. Retrying
// after an error refreshes the whole page, not the counts alone.
void HotelScreen::showStats() {
  statsArea_.clear();
  const auto& state = stats_.value->state();
  if (state.error) {
    statsArea_.showError("hotel-stats", "Failed to load stats: " + state.errorText(),
                         [this] { refresh(); });
  } else if (!state.value) {
    statsArea_.pack_start(deskCountsSkeleton(), Gtk::PACK_SHRINK);
  } else {
    statsArea_.pack_start(hotelCountsRow(*state.value), Gtk::PACK_SHRINK);
  }
  statsArea_.show_all();
}

void HotelScreen::showRooms() {
  const auto& state = rooms_.value->state();
  const bool list = !state.error && state.value && !state.value->empty();
  // The same rooms with new details keep their grid, so the page does not jump and tiles not yet
  // built stay unbuilt. Any other list, or an error, falls through and starts the area again.
  if (list && roomGrid_ != nullptr && roomGrid_->lists(*state.value)) {
    // Only the rooms whose tile would read differently are built again.
    roomTilesBuilt_ += roomGrid_->rebuildChanged(*state.value);
    return;
  }
  roomsArea_.clear();
  // The grid was a child of the area just cleared, so the pointer must go too; buildRoomTiles and
  // growPage take null to mean that no tiles are shown.
  roomGrid_ = nullptr;
  if (state.error) {
    roomsArea_.showError("hotel-rooms", "Failed to load rooms: " + state.errorText(),
                         [this] { rebuild(rooms_, &HotelScreen::showRooms); });
  } else if (!state.value) {
    roomsArea_.showSpinner("hotel-rooms-spinner", kDeskTeal);
  } else if (state.value->empty()) {
    roomsArea_.showEmpty("hotel-rooms-empty", "No rooms configured");
  } else {
    roomGrid_ = Gtk::make_managed<RoomTileGrid>(*state.value, context_);
    // Asks for no more tiles than the budget has rows: with 60 rooms and 24 rows, 24 are asked for
    // now and the rest come through growPage.
    buildRoomTiles(budget_.rows());
    roomsArea_.pack_start(*roomGrid_, Gtk::PACK_SHRINK);
  }
  roomsArea_.show_all();
}

void HotelScreen::buildRoomTiles(std::size_t upTo) {
  const auto& rooms = rooms_.value->state().value;
  if (roomGrid_ == nullptr || !rooms) return;
  roomTilesBuilt_ += roomGrid_->buildUpTo(*rooms, upTo);
  // The grid tells how many tiles really stand, which need not be upTo, and the budget works on
  // from that count.
  budget_.cover(roomGrid_->built());
}

// Runs for changes in the local list, the server's list, the counts and the sessions alike. The
// local list decides: while it loads or has failed, the server's is not looked at, and only a
// local list that was read and is empty hands over to the server's. ktvItems follows the same
// choice and has to be changed along with it.
void HotelScreen::showKtv() {
  ktvShown_ = allowance(Part::ktv) > 0;
  if (!ktvShown_) return;  // built once the page is scrolled down to it
  ktvStatsArea_.clear();
  const auto& counts = ktvStats_.value->state();
  // Counts that are missing or failed leave their strip empty, with no message; the tiles do not
  // wait for them.
  if (counts.value && !counts.error) {
    ktvStatsArea_.pack_start(ktvCountsRow(*counts.value), Gtk::PACK_SHRINK);
    ktvStatsArea_.show_all();
  }

  // A read under way keeps the tiles drawn until its list is ready: a spinner between two lists
  // would let the new tiles come where no control was, pressable under a finger aimed at the old.
  const auto loading = [this] {
    if (ktvGrid_ != nullptr) return;
    ktvArea_.showSpinner("hotel-ktv-spinner", kKtvPurple);
  };
  const auto& local = ktvLocal_.value->state();
  if (local.error) {
    // An empty list drops the old grid and clears the area, so that the error does not stand
    // beside tiles. It also sets ktvGrid_ to null, which lets a later load show its spinner.
    showKtvGrid({});
    ktvArea_.showError("hotel-ktv", "Failed to load KTV rooms: " + local.errorText(),
                       [this] { reloadLocalKtvRooms(); });
  } else if (!local.value) {
    loading();
  } else if (!local.value->empty()) {
    showKtvGrid(*local.value);
  } else {
    // Followed on the first need only; later passes use the same subscription.
    if (!ktvServer_.value) follow(ktvServer_, &HotelScreen::showKtv);
    const auto& server = ktvServer_.value->state();
    if (server.error) {
      showKtvGrid({});
      ktvArea_.showError("hotel-ktv", "Failed to load KTV rooms: " + server.errorText(),
                         [this] { ktvServer_.value->load(); });
    } else if (!server.value) {
      loading();
    } else if (server.value->empty()) {
      showKtvGrid({});
      ktvArea_.showEmpty("hotel-ktv-empty", "No KTV rooms configured");
    } else {
      showKtvGrid(*server.value);
    }
  }
  ktvArea_.show_all();
}

// The tiles of `rooms`, each with its running session's food and drink: kept and updated when the
// same rooms are shown again, built afresh otherwise. No rooms: the area is emptied for a message.
void HotelScreen::showKtvGrid(const std::vector<KtvRoomView>& rooms) {
  // Food and drink totals by room id. They are left out while the sessions are loading or failed,
  // so tiles drawn then get none. Should a room have two sessions, the later one in the list wins:
  // 30 and then 45 gives 45.
  std::map<std::string, double> fb;
  const auto& sessions = ktvSessions_.value->state();
  if (sessions.value && !sessions.error && !sessions.isLoading) {
    for (const KtvSession& session : *sessions.value) fb[session.roomId] = session.fbTotal;
  }
  if (!rooms.empty() && ktvGrid_ != nullptr && ktvGrid_->lists(rooms)) {
    ktvGrid_->update(rooms, fb);
    return;
  }
  ktvArea_.clear();
  ktvGrid_ = nullptr;
  if (rooms.empty()) return;
  ktvGrid_ = Gtk::make_managed<KtvTileGrid>(
      *context_.container.read(clockProvider), rooms, fb,
      [this](const KtvRoomView& room) { KtvSessionSheet::open(*this, context_.container, room); });
  ktvArea_.pack_start(*ktvGrid_, Gtk::PACK_SHRINK);
}

// Draws the section from nothing, for a new list and for a new choice alike, since the chosen row
// is drawn differently. The count goes back to 0 first, or buildStayRows would skip the first rows
// of the new list.
void HotelScreen::showStays() {
  staysArea_.clear();
  staysBuilt_ = 0;
  const std::size_t allowed = allowance(Part::stays);
  const auto& state = stays_.value->state();
  if (allowed == 0) {
    // Built once the page is scrolled down to it.
  } else if (state.error) {
    staysArea_.showError("hotel-stays", "Failed to load reservations: " + state.errorText(),
                         [this] { rebuild(stays_, &HotelScreen::showStays); });
  } else if (!state.value) {
    staysArea_.showSpinner("hotel-stays-spinner", kDeskTeal);
  } else if (state.value->empty()) {
    staysArea_.showEmpty("hotel-stays-empty", "No reservations for today");
  } else {
    buildStayRows(allowed);
  }
  // A message counts as one row, the same as in stayItems. Left at 0, growPage would take the
  // section for unbuilt and draw it again on each pass.
  if (allowed > 0 && staysBuilt_ == 0) staysBuilt_ = 1;  // the section's message
  staysArea_.show_all();
  // Last, because the folio depends on the same choice and may build the remaining rows of the
  // list above it.
  showFolio();
}

// Appends rows from staysBuilt_ up to upTo and never removes one. With 12 stays, 5 built and upTo
// 20, the limit becomes 12 and rows 5 to 11 are added; with upTo 3 nothing happens and the count
// stays 5.
void HotelScreen::buildStayRows(std::size_t upTo) {
  const auto& state = stays_.value->state();
  if (state.error || !state.value || state.value->empty()) return;
  upTo = std::min(upTo, state.value->size());
  const std::optional<std::string>& chosen = selected_.value->state();
  for (std::size_t i = staysBuilt_; i < upTo; ++i) {
    const HotelReservation& stay = (*state.value)[i];
    // With nothing chosen the optional is empty and equals no id, so no row is marked.
    Gtk::Widget& row = deskStayRow(stay, chosen == stay.id,
                                   [this](const std::string& id) { selected_.value->toggle(id); });
    staysArea_.pack_start(row, Gtk::PACK_SHRINK);
    row.show_all();
  }
  staysBuilt_ = std::max(staysBuilt_, upTo);
}

void HotelScreen::showFolio() {
  folioArea_.clear();
  if (!selected_.value->state() || allowance(Part::stays) == 0) {
    folioSection_.hide();
    return;
  }
  // The folio sits under the whole of today's list: a list cut short above it would look complete
  // (the section ends, the next begins), and the page's end below the folio would hold the rest
  // back until more scrolling.
  buildStayRows(stayItems());
  const auto& state = folio_.value->state();
  if (state.error) {
    folioArea_.showError("hotel-folio", "Failed to load folio: " + state.errorText(),
                         [this] { folio_.value->reload(); });
  } else if (state.isLoading) {
    // Tested before the value, so a folio being reloaded shows the spinner and not its old
    // figures.
    folioArea_.showSpinner("hotel-folio-spinner", kDeskTeal);
  } else if (!state.value || !*state.value) {
    // The value is an optional within an optional: the outer is empty when nothing was read, the
    // inner when the read brought no folio. Both give the same message.
    folioArea_.showEmpty("hotel-folio-offline", "Connect to network to view folio");
  } else {
    folioArea_.pack_start(*Gtk::make_managed<FolioSummaryCard>(**state.value), Gtk::PACK_SHRINK);
  }
  folioSection_.show();
  for (Gtk::Widget* child : folioSection_.get_children()) child->show_all();
}

void HotelScreen::showTasks() {
  if (showTasksInPlace()) return;
  // The list is drawn whole right now, so a whole redraw still put off is no longer needed.
  still_.cancel();
  showTasksWhole();
}

// Updates the cards where they stand, so they do not shift while someone works through them. The
// first two loops only check, and each false is returned before anything is changed, so the caller
// can still draw the list whole. After that changed cards are swapped, and then new ones added at
// the end.
bool HotelScreen::showTasksInPlace() {
  const auto& state = tasks_.value->state();
  if (taskCards_.empty() || state.error || !state.value) return false;
  const std::vector<HousekeepingTask>& tasks = *state.value;
  // The tasks with cards come first, in the cards' order; any new ones come after them.
  std::size_t next = 0;
  // With cards A, B, C and tasks A, C, D, A is found at 0 and C at 1, B is passed over, and built
  // ends at 2. With tasks C, A the first card is found at 1 where 0 is expected, so the list is
  // drawn whole.
  std::size_t built = 0;
  for (HousekeepingCard* card : taskCards_) {
    const auto found = std::find_if(tasks.begin(), tasks.end(), [card](const HousekeepingTask& t) {
      return t.id == card->task().id;
    });
    if (found == tasks.end()) continue;
    if (card->left() || static_cast<std::size_t>(found - tasks.begin()) != next) return false;
    ++next;
    ++built;
  }
  // After the loop above, a later task that matches a card can only be a repeated id, which cards
  // cannot follow one to one.
  for (std::size_t i = built; i < tasks.size(); ++i) {
    for (HousekeepingCard* card : taskCards_) {
      if (card->task().id == tasks[i].id) return false;
    }
  }
  bool anyLeft = false;
  for (std::size_t at = 0; at < taskCards_.size(); ++at) {
    // A reference to the slot in taskCards_, so that assigning the new card at the end replaces
    // the old pointer there.
    HousekeepingCard*& card = taskCards_[at];
    const auto found = std::find_if(tasks.begin(), tasks.end(), [card](const HousekeepingTask& t) {
      return t.id == card->task().id;
    });
    if (found != tasks.end() && *found == card->task()) continue;
    // Already marked as gone on an earlier pass: the card stays as it is, but the whole redraw
    // must still be asked for.
    if (found == tasks.end() && card->left()) {
      anyLeft = true;
      continue;
    }
    // Only completing a task takes it off the list.
    HousekeepingTask shown = found != tasks.end() ? *found : card->task();
    if (found == tasks.end()) shown.status = "completed";
    auto* redrawn = Gtk::make_managed<HousekeepingCard>(std::move(shown), context_);
    if (found == tasks.end()) {
      redrawn->markLeft();
      anyLeft = true;
    }
    // The area holds just the cards, in the order of taskCards_, so the index is also the child's
    // position. The new card goes in at that place and pushes the old one down before it is
    // removed, so the neighbours keep their order.
    tasksArea_.pack_start(*redrawn, Gtk::PACK_SHRINK);
    tasksArea_.reorder_child(*redrawn, static_cast<int>(at));
    tasksArea_.remove(*card);  // managed: destroyed with its steps' guard
    redrawn->show();
    card = redrawn;
  }
  // Counts tasks still listed, not cards: in the example above it is 2 though three cards stand,
  // so buildTaskCards goes on at index 2, which is D.
  tasksBuilt_ = built;
  buildTaskCards(allowance(Part::tasks));
  // Cards whose task is gone hold their place until this later redraw, which builds from the list
  // alone and so drops them.
  if (anyLeft) still_.run([this] { showTasksWhole(); });
  return true;
}

void HotelScreen::showTasksWhole() {
  tasksArea_.clear();
  // The cards went with the area's children, so the pointers to them must be dropped at the same
  // time.
  taskCards_.clear();
  tasksBuilt_ = 0;
  const std::size_t allowed = allowance(Part::tasks);
  const auto& state = tasks_.value->state();
  if (allowed == 0) {
    // Built once the page is scrolled down to it.
  } else if (state.error) {
    tasksArea_.showError("hotel-tasks", "Failed to load tasks: " + state.errorText(),
                         [this] { rebuild(tasks_, &HotelScreen::showTasks); });
  } else if (!state.value) {
    tasksArea_.showSpinner("hotel-tasks-spinner", kDeskTeal);
  } else if (state.value->empty()) {
    tasksArea_.showEmpty("hotel-tasks-empty", "No pending housekeeping tasks");
  } else {
    buildTaskCards(allowed);
  }
  if (allowed > 0 && tasksBuilt_ == 0) tasksBuilt_ = 1;  // the section's message
  tasksArea_.show_all();
}

// Appends like buildStayRows, and notes each card in list order, the order showTasksInPlace checks
// against.
void HotelScreen::buildTaskCards(std::size_t upTo) {
  const auto& state = tasks_.value->state();
  if (state.error || !state.value || state.value->empty()) return;
  upTo = std::min(upTo, state.value->size());
  for (std::size_t i = tasksBuilt_; i < upTo; ++i) {
    auto* card = Gtk::make_managed<HousekeepingCard>((*state.value)[i], context_);
    tasksArea_.pack_start(*card, Gtk::PACK_SHRINK);
    card->show();
    taskCards_.push_back(card);
  }
  tasksBuilt_ = std::max(tasksBuilt_, upTo);
}

// Rows the section takes from the budget. A spinner, an error or an empty message takes 1, so the
// sections below are charged for it too.
std::size_t HotelScreen::roomItems() const {
  const auto& state = rooms_.value->state();
  return !state.error && state.value && !state.value->empty() ? state.value->size() : 1;
}

std::size_t HotelScreen::ktvItems() const {
  const auto& local = ktvLocal_.value->state();
  if (local.error || !local.value) return 1;
  if (!local.value->empty()) return local.value->size();
  if (!ktvServer_.value) return 1;
  const auto& server = ktvServer_.value->state();
  return !server.error && server.value && !server.value->empty() ? server.value->size() : 1;
}

std::size_t HotelScreen::stayItems() const {
  const auto& state = stays_.value->state();
  return !state.error && state.value && !state.value->empty() ? state.value->size() : 1;
}

// Rows left for a section once those above it are paid for. A budget of 40 with 20 rooms, 8 KTV
// rooms and 6 stays leaves 20 for the KTV rooms, 12 for events, 11 for stays and 5 for
// housekeeping. The order here must match the order in buildPage.
std::size_t HotelScreen::allowance(Part part) const {
  std::size_t left = budget_.rows();
  if (part == Part::rooms) return left;
  left = deskRemaining(left, roomItems());
  if (part == Part::ktv) return left;
  left = deskRemaining(left, ktvItems());
  if (part == Part::events) return left;
  // Events count as one row, however many the section holds.
  left = deskRemaining(left, 1);
  if (part == Part::stays) return left;
  return deskRemaining(left, stayItems());
}

// Fits the page to the budget after each change. It goes from the top down, and the rooms must
// come first: buildRoomTiles reports to budget_, from which the allowances below are read.
void HotelScreen::growPage() {
  buildRoomTiles(budget_.rows());
  const bool ktv = allowance(Part::ktv) > 0;
  // The KTV rooms are built whole once reached, without raising the budget: raised, it would
  // follow each room added above and build the page to its end.
  if (ktv && !ktvShown_) showKtv();
  ktvSection_.set_reveal_child(ktv);
  eventsSection_.set_reveal_child(allowance(Part::events) > 0);
  const std::size_t stays = allowance(Part::stays);
  // A count of 0 means not even a message stands, so the section is drawn in full; otherwise only
  // the missing rows are added. Housekeeping below works the same way.
  if (stays > 0 && staysBuilt_ == 0) {
    showStays();
  } else {
    buildStayRows(stays);
  }
  staysSection_.set_reveal_child(stays > 0);
  // The folio goes and comes with today's list above it (a section above may take the budget
  // back as its rooms are read).
  if ((selected_.value->state() && stays > 0) != folioSection_.get_visible()) showFolio();
  const std::size_t tasks = allowance(Part::tasks);
  if (tasks > 0 && tasksBuilt_ == 0) {
    showTasks();
  } else {
    buildTaskCards(tasks);
  }
  tasksSection_.set_reveal_child(tasks > 0);
  const auto& taskList = tasks_.value->state();
  // The same rule as stayItems: the length of the list, or 1 for a message.
  const std::size_t taskItems =
      !taskList.error && taskList.value && !taskList.value->empty() ? taskList.value->size() : 1;
  const bool roomsUnbuilt = roomGrid_ != nullptr && roomGrid_->built() < roomGrid_->listed();
  // Tells whether a larger budget would still add something. Events are left out because their
  // section is made in buildPage. A section showing a message has 1 built of 1 and counts as
  // complete.
  unbuilt_ = roomsUnbuilt || !ktv || staysBuilt_ < stayItems() || tasksBuilt_ < taskItems;
}

void HotelScreen::reloadLocalKtvRooms() {
  spawn(syncKtvThenRebuild(this, guard_), "ktv rooms refresh");
}

// The copy has to finish before the rebuild, which would otherwise read the local rooms as they
// were. The screen may be gone by then, so self is not touched after the wait until the guard has
// been asked.
Task<void> HotelScreen::syncKtvThenRebuild(HotelScreen* self, AliveGuard guard) {
  auto copied = syncKtvRoomsToLocal(self->context_.container);
  co_await std::move(copied);
  if (!guard.alive()) co_return;
  self->rebuild(self->ktvLocal_, &HotelScreen::showKtv);
}

void HotelScreen::refresh() {
  rebuild(rooms_, &HotelScreen::showRooms);
  rebuild(stays_, &HotelScreen::showStays);
  // With no cards noted, showTasksInPlace gives up at once and the list is drawn whole, which also
  // removes cards still holding the place of a finished task.
  taskCards_.clear();  // taken afresh, the cards are built anew
  rebuild(tasks_, &HotelScreen::showTasks);
  rebuild(stats_, &HotelScreen::showStats);
  events_->refresh();
  // Not rebuilt at once like the lists above: the local KTV rooms are read again only after the
  // copy, so the tiles drawn now stay until then.
  reloadLocalKtvRooms();
  if (ktvServer_.value) {
    ktvServer_.value->load();
  } else {
    follow(ktvServer_, &HotelScreen::showKtv);  // made now, it loads at once
  }
}

}  // namespace morvane
