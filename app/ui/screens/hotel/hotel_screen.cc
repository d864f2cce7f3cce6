#include "app/ui/screens/hotel/hotel_screen.h"

#include <algorithm>
#include <utility>

#include "app/providers/platform/clock_provider.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/events_section.h"
#include "app/ui/widgets/hotel/folio_summary_card.h"
#include "app/ui/widgets/hotel/front_desk_parts.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/ui/widgets/hotel/housekeeping_card.h"
#include "app/ui/widgets/hotel/ktv_room_card.h"
#include "app/ui/widgets/hotel/ktv_session_sheet.h"
#include "app/ui/widgets/hotel/room_card.h"

namespace morvane {
namespace {

constexpr int kPageMargin = 16;
constexpr int kTileColumns = 3;
constexpr int kTileGap = 10;
constexpr int kRoomTileHeight = 120;
constexpr int kKtvTileHeight = 190;
constexpr Color kKtvPurple{0xFFA855F7};

Gtk::Grid& deskTileGrid(const char* name) {
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_name(name);
  grid->set_column_homogeneous(true);
  grid->set_row_spacing(kTileGap);
  grid->set_column_spacing(kTileGap);
  return *grid;
}

void clearArea(Gtk::Box& area) { removeChildrenLater(area); }

// `section` in `revealer`, shown or hidden at once.
void deskReveal(Gtk::Revealer& revealer, Gtk::Widget& section) {
  revealer.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_NONE);
  revealer.set_reveal_child(false);
  revealer.add(section);
}

std::size_t deskRemaining(std::size_t budget, std::size_t taken) {
  return budget > taken ? budget - taken : 0;
}

}  // namespace

HotelScreen::HotelScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context), guard_(*this) {
  set_name("hotel-screen");
  get_style_context()->add_class("screen");
  installHotelStyle(*this);
  pack_start(topBar(), Gtk::PACK_SHRINK);

  page_.set_margin_start(kPageMargin);
  page_.set_margin_end(kPageMargin);
  page_.set_margin_top(12);
  page_.pack_start(statsArea_, Gtk::PACK_SHRINK);
  page_.pack_start(deskSection("go-home-symbolic", "Rooms", roomsArea_), Gtk::PACK_SHRINK);
  auto& ktv = deskSection("audio-x-generic-symbolic", "KTV Rooms", ktvStatsArea_);
  ktv.pack_start(ktvArea_, Gtk::PACK_SHRINK);
  deskReveal(ktvSection_, ktv);
  page_.pack_start(ktvSection_, Gtk::PACK_SHRINK);
  events_ = Gtk::make_managed<EventsSection>(context_.container);
  deskReveal(eventsSection_, *events_);
  page_.pack_start(eventsSection_, Gtk::PACK_SHRINK);
  deskReveal(staysSection_,
             deskSection("x-office-calendar-symbolic", "Today's Activity", staysArea_));
  page_.pack_start(staysSection_, Gtk::PACK_SHRINK);
  auto& folioHead = deskSection("document-properties-symbolic", "Folio", folioArea_);
  folioHead.get_children().front()->set_name("hotel-folio-heading");
  folioSection_.pack_start(folioHead, Gtk::PACK_SHRINK);
  page_.pack_start(folioSection_, Gtk::PACK_SHRINK);
  deskReveal(tasksSection_, deskSection("edit-clear-all-symbolic", "Housekeeping", tasksArea_));
  page_.pack_start(tasksSection_, Gtk::PACK_SHRINK);
  auto* end = Gtk::make_managed<Gtk::Box>();
  end->set_size_request(-1, 80);
  page_.pack_start(*end, Gtk::PACK_SHRINK);

  scroll_.set_name("hotel-page");
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroll_.add(page_);
  body_.add(scroll_);
  auto* walkIn = Gtk::make_managed<Gtk::Button>();
  nameWidget(*walkIn, "hotel-walk-in", "Walk-In");
  walkIn->get_style_context()->add_class("hotel-action");
  walkIn->get_style_context()->add_class("teal");
  auto* walkInContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  walkInContent->pack_start(
      *Gtk::make_managed<Gtk::Image>("contact-new-symbolic", Gtk::ICON_SIZE_BUTTON),
      Gtk::PACK_SHRINK);
  walkInContent->pack_start(*Gtk::make_managed<Gtk::Label>("Walk-In"), Gtk::PACK_SHRINK);
  walkIn->add(*walkInContent);
  walkIn->set_halign(Gtk::ALIGN_END);
  walkIn->set_valign(Gtk::ALIGN_END);
  walkIn->set_margin_end(24);
  walkIn->set_margin_bottom(24);
  walkIn->signal_clicked().connect([this] { context_.router.go("/hotel/walk-in"); });
  body_.add_overlay(*walkIn);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();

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
}

template <typename N>
void HotelScreen::follow(Followed<N>& followed, void (HotelScreen::*show)()) {
  followed.value = context_.container.read(*followed.provider);
  followed.changes = followed.value->listen([this, show](const auto&) {
    (this->*show)();
    growPage();
  });
}

template <typename N>
void HotelScreen::rebuild(Followed<N>& followed, void (HotelScreen::*show)()) {
  followed.changes.cancel();
  context_.container.invalidate(*followed.provider);
  follow(followed, show);
  (this->*show)();
  growPage();
}

Gtk::Widget& HotelScreen::topBar() {
  auto* bar =
      Gtk::make_managed<TopBar>("Hotel Operations", [this] { context_.router.go("/dashboard"); });
  auto button = [bar](const char* name, const char* tip, const char* icon) -> Gtk::Button& {
    auto* b = Gtk::make_managed<Gtk::Button>();
    nameWidget(*b, name, tip);
    b->set_tooltip_text(tip);
    b->get_style_context()->add_class("icon");
    b->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    b->set_valign(Gtk::ALIGN_CENTER);
    bar->pack_end(*b, Gtk::PACK_SHRINK);
    return *b;
  };
  button("hotel-refresh", "Refresh", "view-refresh-symbolic").signal_clicked().connect([this] {
    refresh();
  });
  button("hotel-room-service", "Room Service", "emoji-food-symbolic")
      .signal_clicked()
      .connect([this] { context_.router.go("/hotel/room-service"); });
  return *bar;
}

void HotelScreen::showStats() {
  clearArea(statsArea_);
  const auto& state = stats_.value->state();
  if (state.error) {
    statsArea_.pack_start(
        deskErrorBanner("hotel-stats", "Failed to load stats: " + state.errorText(),
                        [this] { refresh(); }),
        Gtk::PACK_SHRINK);
  } else if (!state.value) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_name("hotel-stats-skeleton");
    row->set_homogeneous(true);
    for (int i = 0; i < 4; ++i) {
      auto* blank = Gtk::make_managed<Gtk::Box>();
      blank->set_size_request(-1, 80);
      paintBox(*blank, kCountCard);
      row->pack_start(*blank, Gtk::PACK_EXPAND_WIDGET);
    }
    statsArea_.pack_start(*row, Gtk::PACK_SHRINK);
  } else {
    statsArea_.pack_start(hotelCountsRow(*state.value), Gtk::PACK_SHRINK);
  }
  statsArea_.show_all();
}

void HotelScreen::showRooms() {
  const auto& state = rooms_.value->state();
  const bool list = !state.error && state.value && !state.value->empty();
  if (list) {
    const std::vector<Room>& rooms = *state.value;
    bool sameRooms = roomGrid_ != nullptr && rooms.size() == roomIds_.size();
    for (std::size_t i = 0; sameRooms && i < rooms.size(); ++i) {
      sameRooms = rooms[i].id == roomIds_[i];
    }
    if (sameRooms) {
      // Only the rooms whose tile would read differently are built again.
      for (std::size_t i = 0; i < roomTiles_.size(); ++i) {
        RoomMap map = roomMapOf(rooms[i]);
        if (map == roomTiles_[i].first) continue;
        removeChildLater(*roomGrid_, *roomTiles_[i].second);
        auto* tile = Gtk::make_managed<RoomCard>(map, context_);
        ++roomTilesBuilt_;
        tile->set_size_request(-1, kRoomTileHeight);
        roomGrid_->attach(*tile, static_cast<int>(i) % kTileColumns,
                          static_cast<int>(i) / kTileColumns);
        tile->show_all();
        roomTiles_[i] = {std::move(map), tile};
      }
      return;
    }
  }
  clearArea(roomsArea_);
  roomGrid_ = nullptr;
  roomIds_.clear();
  roomTiles_.clear();
  if (state.error) {
    roomsArea_.pack_start(
        deskErrorBanner("hotel-rooms", "Failed to load rooms: " + state.errorText(),
                        [this] { rebuild(rooms_, &HotelScreen::showRooms); }),
        Gtk::PACK_SHRINK);
  } else if (!state.value) {
    roomsArea_.pack_start(deskSpinner("hotel-rooms-spinner", kDeskTeal), Gtk::PACK_SHRINK);
  } else if (state.value->empty()) {
    roomsArea_.pack_start(deskEmptyMessage("hotel-rooms-empty", "No rooms configured"),
                          Gtk::PACK_SHRINK);
  } else {
    roomGrid_ = &deskTileGrid("hotel-rooms-grid");
    for (const Room& room : *state.value) roomIds_.push_back(room.id);
    buildRoomTiles(budget_.rows());
    roomsArea_.pack_start(*roomGrid_, Gtk::PACK_SHRINK);
  }
  roomsArea_.show_all();
}

// Tiles up to the `upTo`th room, in whole rows.
void HotelScreen::buildRoomTiles(std::size_t upTo) {
  const auto& rooms = rooms_.value->state().value;
  if (roomGrid_ == nullptr || !rooms) return;
  upTo = std::min((upTo + kTileColumns - 1) / kTileColumns * kTileColumns, rooms->size());
  for (std::size_t i = roomTiles_.size(); i < upTo; ++i) {
    RoomMap map = roomMapOf((*rooms)[i]);
    auto* tile = Gtk::make_managed<RoomCard>(map, context_);
    ++roomTilesBuilt_;
    tile->set_size_request(-1, kRoomTileHeight);
    roomGrid_->attach(*tile, static_cast<int>(i) % kTileColumns,
                      static_cast<int>(i) / kTileColumns);
    tile->show();
    roomTiles_.emplace_back(std::move(map), tile);
  }
  budget_.cover(roomTiles_.size());
}

void HotelScreen::showKtv() {
  ktvShown_ = allowance(Part::ktv) > 0;
  if (!ktvShown_) return;  // built once the page is scrolled down to it
  clearArea(ktvStatsArea_);
  const auto& counts = ktvStats_.value->state();
  if (counts.value && !counts.error) {
    ktvStatsArea_.pack_start(ktvCountsRow(*counts.value), Gtk::PACK_SHRINK);
    ktvStatsArea_.show_all();
  }

  const auto& local = ktvLocal_.value->state();
  if (local.error) {
    showKtvGrid({});
    ktvArea_.pack_start(
        deskErrorBanner("hotel-ktv", "Failed to load KTV rooms: " + local.errorText(),
                        [this] { reloadLocalKtvRooms(); }),
        Gtk::PACK_SHRINK);
  } else if (!local.value) {
    showKtvGrid({});
    ktvArea_.pack_start(deskSpinner("hotel-ktv-spinner", kKtvPurple), Gtk::PACK_SHRINK);
  } else if (!local.value->empty()) {
    showKtvGrid(*local.value);
  } else {
    if (!ktvServer_.value) follow(ktvServer_, &HotelScreen::showKtv);
    const auto& server = ktvServer_.value->state();
    if (server.error) {
      showKtvGrid({});
      ktvArea_.pack_start(
          deskErrorBanner("hotel-ktv", "Failed to load KTV rooms: " + server.errorText(),
                          [this] { ktvServer_.value->load(); }),
          Gtk::PACK_SHRINK);
    } else if (!server.value) {
      showKtvGrid({});
      ktvArea_.pack_start(deskSpinner("hotel-ktv-spinner", kKtvPurple), Gtk::PACK_SHRINK);
    } else if (server.value->empty()) {
      showKtvGrid({});
      ktvArea_.pack_start(deskEmptyMessage("hotel-ktv-empty", "No KTV rooms configured"),
                          Gtk::PACK_SHRINK);
    } else {
      showKtvGrid(*server.value);
    }
  }
  ktvArea_.show_all();
}

// The tiles of `rooms`, each with its running session's food and drink: kept and updated when the
// same rooms are shown again, built afresh otherwise. No rooms: the area is emptied for a message.
void HotelScreen::showKtvGrid(const std::vector<KtvRoomView>& rooms) {
  std::map<std::string, double> fb;
  const auto& sessions = ktvSessions_.value->state();
  if (sessions.value && !sessions.error && !sessions.isLoading) {
    for (const KtvSession& session : *sessions.value) fb[session.roomId] = session.fbTotal;
  }
  std::vector<std::string> ids;
  for (const KtvRoomView& room : rooms) ids.push_back(room.id);
  if (!rooms.empty() && ktvGrid_ != nullptr && ids == ktvIds_) {
    for (const KtvRoomView& room : rooms) {
      const auto total = fb.find(room.id);
      ktvTiles_.at(room.id)->update(room, total == fb.end() ? 0.0 : total->second);
    }
    return;
  }
  clearArea(ktvArea_);
  ktvGrid_ = nullptr;
  ktvTiles_.clear();
  ktvIds_ = ids;
  if (rooms.empty()) return;
  ktvGrid_ = &deskTileGrid("hotel-ktv-grid");
  Clock& clock = *context_.container.read(clockProvider);
  int i = 0;
  for (const KtvRoomView& room : rooms) {
    const auto total = fb.find(room.id);
    auto* tile = Gtk::make_managed<KtvRoomCard>(
        clock, room, total == fb.end() ? 0.0 : total->second, [this, id = room.id] {
          KtvSessionSheet::open(*this, context_.container, ktvTiles_.at(id)->room());
        });
    tile->set_size_request(-1, kKtvTileHeight);
    ktvGrid_->attach(*tile, i % kTileColumns, i / kTileColumns);
    ktvTiles_[room.id] = tile;
    ++i;
  }
  ktvArea_.pack_start(*ktvGrid_, Gtk::PACK_SHRINK);
}

void HotelScreen::showStays() {
  clearArea(staysArea_);
  staysBuilt_ = 0;
  const std::size_t allowed = allowance(Part::stays);
  const auto& state = stays_.value->state();
  if (allowed == 0) {
    // Built once the page is scrolled down to it.
  } else if (state.error) {
    staysArea_.pack_start(
        deskErrorBanner("hotel-stays", "Failed to load reservations: " + state.errorText(),
                        [this] { rebuild(stays_, &HotelScreen::showStays); }),
        Gtk::PACK_SHRINK);
  } else if (!state.value) {
    staysArea_.pack_start(deskSpinner("hotel-stays-spinner", kDeskTeal), Gtk::PACK_SHRINK);
  } else if (state.value->empty()) {
    staysArea_.pack_start(deskEmptyMessage("hotel-stays-empty", "No reservations for today"),
                          Gtk::PACK_SHRINK);
  } else {
    buildStayRows(allowed);
  }
  if (allowed > 0 && staysBuilt_ == 0) staysBuilt_ = 1;  // the section's message
  staysArea_.show_all();
  showFolio();
}

void HotelScreen::buildStayRows(std::size_t upTo) {
  const auto& state = stays_.value->state();
  if (state.error || !state.value || state.value->empty()) return;
  upTo = std::min(upTo, state.value->size());
  const std::optional<std::string>& chosen = selected_.value->state();
  for (std::size_t i = staysBuilt_; i < upTo; ++i) {
    const HotelReservation& stay = (*state.value)[i];
    Gtk::Widget& row = deskStayRow(stay, chosen == stay.id,
                                   [this](const std::string& id) { selected_.value->toggle(id); });
    staysArea_.pack_start(row, Gtk::PACK_SHRINK);
    row.show_all();
  }
  staysBuilt_ = std::max(staysBuilt_, upTo);
}

void HotelScreen::showFolio() {
  clearArea(folioArea_);
  if (!selected_.value->state() || allowance(Part::stays) == 0) {
    folioSection_.hide();
    return;
  }
  const auto& state = folio_.value->state();
  if (state.error) {
    folioArea_.pack_start(
        deskErrorBanner("hotel-folio", "Failed to load folio: " + state.errorText(),
                        [this] { folio_.value->reload(); }),
        Gtk::PACK_SHRINK);
  } else if (state.isLoading) {
    folioArea_.pack_start(deskSpinner("hotel-folio-spinner", kDeskTeal), Gtk::PACK_SHRINK);
  } else if (!state.value || !*state.value) {
    folioArea_.pack_start(
        deskEmptyMessage("hotel-folio-offline", "Connect to network to view folio"),
        Gtk::PACK_SHRINK);
  } else {
    folioArea_.pack_start(*Gtk::make_managed<FolioSummaryCard>(**state.value), Gtk::PACK_SHRINK);
  }
  folioSection_.show();
  for (Gtk::Widget* child : folioSection_.get_children()) child->show_all();
}

void HotelScreen::showTasks() {
  clearArea(tasksArea_);
  tasksBuilt_ = 0;
  const std::size_t allowed = allowance(Part::tasks);
  const auto& state = tasks_.value->state();
  if (allowed == 0) {
    // Built once the page is scrolled down to it.
  } else if (state.error) {
    tasksArea_.pack_start(
        deskErrorBanner("hotel-tasks", "Failed to load tasks: " + state.errorText(),
                        [this] { rebuild(tasks_, &HotelScreen::showTasks); }),
        Gtk::PACK_SHRINK);
  } else if (!state.value) {
    tasksArea_.pack_start(deskSpinner("hotel-tasks-spinner", kDeskTeal), Gtk::PACK_SHRINK);
  } else if (state.value->empty()) {
    tasksArea_.pack_start(deskEmptyMessage("hotel-tasks-empty", "No pending housekeeping tasks"),
                          Gtk::PACK_SHRINK);
  } else {
    buildTaskCards(allowed);
  }
  if (allowed > 0 && tasksBuilt_ == 0) tasksBuilt_ = 1;  // the section's message
  tasksArea_.show_all();
}

void HotelScreen::buildTaskCards(std::size_t upTo) {
  const auto& state = tasks_.value->state();
  if (state.error || !state.value || state.value->empty()) return;
  upTo = std::min(upTo, state.value->size());
  for (std::size_t i = tasksBuilt_; i < upTo; ++i) {
    auto* card = Gtk::make_managed<HousekeepingCard>((*state.value)[i], context_);
    tasksArea_.pack_start(*card, Gtk::PACK_SHRINK);
    card->show();
  }
  tasksBuilt_ = std::max(tasksBuilt_, upTo);
}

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

std::size_t HotelScreen::allowance(Part part) const {
  std::size_t left = budget_.rows();
  if (part == Part::rooms) return left;
  left = deskRemaining(left, roomItems());
  if (part == Part::ktv) return left;
  left = deskRemaining(left, ktvItems());
  if (part == Part::events) return left;
  left = deskRemaining(left, 1);
  if (part == Part::stays) return left;
  return deskRemaining(left, stayItems());
}

void HotelScreen::growPage() {
  buildRoomTiles(budget_.rows());
  const bool ktv = allowance(Part::ktv) > 0;
  // The KTV rooms are built whole once reached, without raising the budget: raised, it would
  // follow each room added above and build the page to its end.
  if (ktv && !ktvShown_) showKtv();
  ktvSection_.set_reveal_child(ktv);
  eventsSection_.set_reveal_child(allowance(Part::events) > 0);
  const std::size_t stays = allowance(Part::stays);
  if (stays > 0 && staysBuilt_ == 0) {
    showStays();
  } else {
    buildStayRows(stays);
  }
  staysSection_.set_reveal_child(stays > 0);
  const std::size_t tasks = allowance(Part::tasks);
  if (tasks > 0 && tasksBuilt_ == 0) {
    showTasks();
  } else {
    buildTaskCards(tasks);
  }
  tasksSection_.set_reveal_child(tasks > 0);
  const auto& taskList = tasks_.value->state();
  const std::size_t taskItems =
      !taskList.error && taskList.value && !taskList.value->empty() ? taskList.value->size() : 1;
  unbuilt_ = roomTiles_.size() < roomIds_.size() || !ktv || staysBuilt_ < stayItems() ||
             tasksBuilt_ < taskItems;
}

void HotelScreen::reloadLocalKtvRooms() {
  spawn(syncKtvThenRebuild(this, guard_), "ktv rooms refresh");
}

Task<void> HotelScreen::syncKtvThenRebuild(HotelScreen* self, AliveGuard guard) {
  auto copied = syncKtvRoomsToLocal(self->context_.container);
  co_await std::move(copied);
  if (!guard.alive()) co_return;
  self->rebuild(self->ktvLocal_, &HotelScreen::showKtv);
}

void HotelScreen::refresh() {
  rebuild(rooms_, &HotelScreen::showRooms);
  rebuild(stays_, &HotelScreen::showStays);
  rebuild(tasks_, &HotelScreen::showTasks);
  rebuild(stats_, &HotelScreen::showStats);
  events_->refresh();
  reloadLocalKtvRooms();
  if (ktvServer_.value) {
    ktvServer_.value->load();
  } else {
    follow(ktvServer_, &HotelScreen::showKtv);  // made now, it loads at once
  }
}

}  // namespace morvane
