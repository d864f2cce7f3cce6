// Routes "/hotel" and "/ktv": the front desk on one scrolling page. The hotel's room counts and
// room tiles, the KTV counts and rooms, today's and upcoming events, today's stays (a tap shows
// that stay's folio below them, another tap hides it), and the open housekeeping tasks. Everything
// comes from providers and follows them; each section shows its own error with its own Retry.
// Refresh takes the lists afresh and starts the KTV rooms' reload without waiting for it.
//
// A housekeeping task that changes is redrawn where its card stands, and one that leaves the list
// (completed) keeps its card's place, marked so, inert and without buttons, until the page has
// been left alone (still_gate.h); only then do the cards below close up. A housekeeper who
// completes one room and starts the next a second later starts the room meant.
//
// A room's change redraws that room's tile alone, and a KTV room's change updates its tile in
// place, so a busy desk does not rebuild the page at every step. The page is built from the top
// as far as it is scrolled and a screenful beyond (ScrollBudget, counted in tiles, rows and
// cards): a property of hundreds of rooms opens as quickly as a small one, and the sections below
// the last one built appear as the page is scrolled down to them.
//
// Names: "hotel-screen", "back-button", "hotel-room-service", "hotel-refresh", "hotel-walk-in";
// "hotel-stats" (cards "hotel-stat-<key>" with "hotel-stat-<key>-value"), "hotel-stats-skeleton";
// "hotel-rooms-grid" (tiles "room-card-<id>"), "hotel-rooms-empty", "hotel-rooms-spinner";
// "ktv-stats" (cards "ktv-stat-<key>"), "hotel-ktv-grid" (tiles "ktv-card-<id>"),
// "hotel-ktv-empty", "hotel-ktv-spinner"; the events section (events_section.h);
// "hotel-stays-empty", "hotel-stays-spinner", rows "hotel-stay-<id>" with "hotel-stay-avatar-<id>",
// "hotel-stay-name-<id>", "hotel-stay-room-<id>", "hotel-stay-dates-<id>",
// "hotel-stay-status-<id>", "hotel-stay-chevron-<id>"; "hotel-folio-heading",
// "hotel-folio-offline", "hotel-folio-spinner" and the folio card (folio_summary_card.h);
// "hotel-tasks-empty", "hotel-tasks-spinner" and the housekeeping cards. Each error banner is
// "<section>-error" with "<section>-error-text" and "<section>-retry", the sections being
// "hotel-stats", "hotel-rooms", "hotel-ktv", "hotel-stays", "hotel-folio", "hotel-tasks".
#ifndef MORVANE_APP_UI_SCREENS_HOTEL_HOTEL_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_HOTEL_HOTEL_SCREEN_H_

#include <gtkmm.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/models/status_counts.h"
#include "app/providers/hospitality/folio_providers.h"
#include "app/providers/hospitality/hotel_providers.h"
#include "app/providers/hospitality/ktv_providers.h"
#include "app/providers/hospitality/room_map.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/scroll_budget.h"
#include "app/ui/widgets/common/still_gate.h"
#include "app/ui/widgets/hotel/front_desk_parts.h"
#include "app/utils/app_colors.h"

namespace morvane {

class EventsSection;
class HousekeepingCard;
class KtvTileGrid;
class RoomTileGrid;

class HotelScreen : public Gtk::Box {
 public:
  explicit HotelScreen(ScreenContext context);

  // The Refresh button's work.
  void refresh();
  // Room tiles built since the screen was made (one per room at first, one per changed room).
  int roomTilesBuilt() const { return roomTilesBuilt_; }

 private:
  // The first build: the first screen and a little more (the rooms of a small hotel and its KTV
  // block); the rest is built as the page is scrolled. Every tile built is one more to draw in the
  // first frame, which is what staff wait for.
  static constexpr std::size_t kItemsAtOnce = 15;

  // A provider the screen follows and may take afresh.
  template <typename N>
  struct Followed {
    const Provider<N>* provider;
    std::shared_ptr<N> value;
    Subscription changes;
  };
  void buildPage();
  template <typename N>
  void follow(Followed<N>& followed, void (HotelScreen::*show)());
  template <typename N>
  void rebuild(Followed<N>& followed, void (HotelScreen::*show)());

  // Each shows its section as far as the budget reaches, building it afresh.
  void showStats();
  void showRooms();
  void showKtv();
  void showKtvGrid(const std::vector<KtvRoomView>& rooms);
  void showStays();
  void showFolio();
  void showTasks();
  // The tasks' change redrawn on the cards shown, where they stand; false when it cannot be (the
  // cards are not shown, or the tasks come in another order).
  bool showTasksInPlace();
  void showTasksWhole();
  // Builds what the budget now reaches (more tiles, rows or cards, a section further down) and
  // shows only the sections it reaches.
  void growPage();
  // What the budget leaves for each section after those above it, and how much it takes.
  std::size_t roomItems() const;
  std::size_t ktvItems() const;
  std::size_t stayItems() const;
  enum class Part { rooms, ktv, events, stays, tasks };
  std::size_t allowance(Part part) const;
  void buildRoomTiles(std::size_t upTo);
  void buildStayRows(std::size_t upTo);
  void buildTaskCards(std::size_t upTo);
  // Copies the server's KTV rooms into the local table, then takes the local list afresh.
  void reloadLocalKtvRooms();
  static Task<void> syncKtvThenRebuild(HotelScreen* self, AliveGuard guard);

  ScreenContext context_;
  AliveGuard guard_;
  Followed<AsyncNotifier<StatusCounts>> stats_{&hotelStatsProvider, {}, {}};
  Followed<AsyncNotifier<std::vector<Room>>> rooms_{&hotelRoomsProvider, {}, {}};
  Followed<AsyncNotifier<std::vector<HotelReservation>>> stays_{&hotelReservationsProvider, {}, {}};
  Followed<AsyncNotifier<std::vector<HousekeepingTask>>> tasks_{&hotelHousekeepingProvider, {}, {}};
  Followed<AsyncNotifier<std::vector<KtvRoomView>>> ktvLocal_{&ktvRoomsLocalProvider, {}, {}};
  Followed<AsyncNotifier<StatusCounts>> ktvStats_{&ktvLocalStatsProvider, {}, {}};
  Followed<AsyncNotifier<std::vector<KtvSession>>> ktvSessions_{&ktvActiveSessionsProvider, {}, {}};
  Followed<KtvRoomsNotifier> ktvServer_{
      &ktvRoomsProvider, {}, {}};  // read once the local list is empty
  Followed<SelectedFolioReservation> selected_{&selectedReservationForFolioProvider, {}, {}};
  Followed<FolioNotifier> folio_{&folioProvider, {}, {}};

  Gtk::Overlay body_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL, 14};
  DeskArea statsArea_;
  DeskArea roomsArea_;
  DeskArea ktvStatsArea_;
  DeskArea ktvArea_;
  EventsSection* events_ = nullptr;
  DeskArea staysArea_{8};
  Gtk::Box folioSection_{Gtk::ORIENTATION_VERTICAL, 8};
  DeskArea folioArea_;
  DeskArea tasksArea_{8};
  // The sections below the rooms, each shown once the budget reaches it.
  Gtk::Revealer ktvSection_;
  Gtk::Revealer eventsSection_;
  Gtk::Revealer staysSection_;
  Gtk::Revealer tasksSection_;
  // Items the budget allows from the top of the page: a tile, a row or card, or a section's
  // message.
  ScrollBudget budget_{scroll_, kItemsAtOnce, [this] { return unbuilt_; }, [this] { growPage(); }};
  bool unbuilt_ = false;
  bool ktvShown_ = false;  // the KTV section is built (it is built whole)
  std::size_t staysBuilt_ = 0;
  std::size_t tasksBuilt_ = 0;
  // The housekeeping cards in the order shown, those whose task left among them.
  std::vector<HousekeepingCard*> taskCards_;

  RoomTileGrid* roomGrid_ = nullptr;  // the rooms listed, the tiles of the first built
  int roomTilesBuilt_ = 0;
  KtvTileGrid* ktvGrid_ = nullptr;
  // Last: it goes first, with the closing up of the housekeeping cards it holds back.
  StillGate still_{*this};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_HOTEL_HOTEL_SCREEN_H_
