#include "app/ui/screens/hotel/hotel_screen.h"

#include <utility>

#include "app/database/app_database.h"
#include "app/providers/platform/clock_provider.h"
#include "app/services/api/api_client.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/hotel/events_section.h"
#include "app/ui/widgets/hotel/folio_summary_card.h"
#include "app/ui/widgets/hotel/hotel_style.h"
#include "app/ui/widgets/hotel/housekeeping_card.h"
#include "app/ui/widgets/hotel/ktv_room_card.h"
#include "app/ui/widgets/hotel/ktv_session_sheet.h"
#include "app/ui/widgets/hotel/room_card.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

constexpr int kPageMargin = 16;
constexpr int kTileColumns = 3;
constexpr int kTileGap = 10;
constexpr int kRoomTileHeight = 120;
constexpr int kKtvTileHeight = 190;
constexpr Color kDeskTeal{0xFF0F766E};
constexpr Color kKtvPurple{0xFFA855F7};
constexpr Color kCountGrey{0xFF64748B};
constexpr Color kCountCard{0xFF1E293B};

struct DeskCountLook {
  const char* label;
  const char* key;
  Color colour;
  const char* icon;
};

constexpr DeskCountLook kHotelCounts[] = {
    {"Total", "total", Color{0xFF94A3B8}, "go-home-symbolic"},
    {"Occupied", "occupied", Color{0xFFC2703E}, "avatar-default-symbolic"},
    {"Available", "available", Color{0xFF22C55E}, "emblem-ok-symbolic"},
    {"Dirty", "dirty", Color{0xFFF59E0B}, "edit-clear-all-symbolic"},
};

constexpr DeskCountLook kKtvCounts[] = {
    {"Total", "total", Color{0xFF94A3B8}, "go-home-symbolic"},
    {"In Use", "occupied", Color{0xFF3B82F6}, "audio-x-generic-symbolic"},
    {"Available", "available", Color{0xFF2DD4BF}, "emblem-ok-symbolic"},
    {"Cleaning", "cleaning", Color{0xFFF59E0B}, "edit-clear-all-symbolic"},
};

struct DeskStayLook {
  std::string label;
  Color colour;
};

DeskStayLook deskStayLook(const std::string& status) {
  if (status == "checked_in") return {"Checked In", kDeskTeal};
  if (status == "confirmed") return {"Confirmed", Color{0xFF22C55E}};
  if (status == "pending") return {"Pending", Color{0xFFF59E0B}};
  if (status == "checked_out") return {"Checked Out", kCountGrey};
  if (status == "cancelled") return {"Cancelled", Color{0xFFEF4444}};
  return {status, kCountGrey};
}

// Four equal cards; a key the counts lack counts 0.
Gtk::Box& deskCountsRow(const DeskCountLook (&looks)[4], const StatusCounts& counts,
                    const std::string& prefix) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_name(prefix == "hotel-stat" ? "hotel-stats" : "ktv-stats");
  row->set_homogeneous(true);
  for (const DeskCountLook& look : looks) {
    const std::int64_t value = counts.contains(look.key) ? counts.at(look.key) : 0;
    row->pack_start(*Gtk::make_managed<HotelStatCard>(look.icon, look.label, look.colour, value,
                                                      prefix + "-" + look.key),
                    Gtk::PACK_EXPAND_WIDGET);
  }
  return *row;
}

Gtk::Grid& deskTileGrid(const char* name) {
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_name(name);
  grid->set_column_homogeneous(true);
  grid->set_row_spacing(kTileGap);
  grid->set_column_spacing(kTileGap);
  return *grid;
}

void clearArea(Gtk::Box& area) { removeChildrenLater(area); }

}  // namespace

HotelStatCard::HotelStatCard(const char* icon, const std::string& label, Color colour,
                             std::int64_t value, const std::string& name)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2) {
  set_name(name);
  set_border_width(12);
  paintBox(*this, kCountCard);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  paintText(*image, colour);
  top->pack_start(*image, Gtk::PACK_SHRINK);
  auto* number = Gtk::make_managed<Gtk::Label>(std::to_string(value));
  number->set_name(name + "-value");
  number->set_xalign(0);
  number->get_style_context()->add_class("hotel-count");
  paintText(*number, colour);
  top->pack_start(*number, Gtk::PACK_SHRINK);
  pack_start(*top, Gtk::PACK_SHRINK);
  auto* caption = Gtk::make_managed<Gtk::Label>(label);
  caption->set_xalign(0);
  caption->get_style_context()->add_class("label-small");
  paintText(*caption, kCountGrey);
  pack_start(*caption, Gtk::PACK_SHRINK);
}

HotelScreen::HotelScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context) {
  set_name("hotel-screen");
  get_style_context()->add_class("screen");
  installHotelStyle(*this);
  pack_start(topBar(), Gtk::PACK_SHRINK);

  page_.set_margin_start(kPageMargin);
  page_.set_margin_end(kPageMargin);
  page_.set_margin_top(12);
  page_.pack_start(statsArea_, Gtk::PACK_SHRINK);
  page_.pack_start(section("go-home-symbolic", "Rooms", roomsArea_), Gtk::PACK_SHRINK);
  auto& ktv = section("audio-x-generic-symbolic", "KTV Rooms", ktvStatsArea_);
  ktv.pack_start(ktvArea_, Gtk::PACK_SHRINK);
  page_.pack_start(ktv, Gtk::PACK_SHRINK);
  events_ = Gtk::make_managed<EventsSection>(context_.container);
  page_.pack_start(*events_, Gtk::PACK_SHRINK);
  page_.pack_start(section("x-office-calendar-symbolic", "Today's Activity", staysArea_),
                   Gtk::PACK_SHRINK);
  auto& folioHead = section("document-properties-symbolic", "Folio", folioArea_);
  folioHead.get_children().front()->set_name("hotel-folio-heading");
  folioSection_.pack_start(folioHead, Gtk::PACK_SHRINK);
  page_.pack_start(folioSection_, Gtk::PACK_SHRINK);
  page_.pack_start(section("edit-clear-all-symbolic", "Housekeeping", tasksArea_),
                   Gtk::PACK_SHRINK);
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
}

HotelScreen::~HotelScreen() { *alive_ = false; }

template <typename N>
void HotelScreen::follow(Followed<N>& followed, void (HotelScreen::*show)()) {
  followed.value = context_.container.read(*followed.provider);
  followed.changes = followed.value->listen([this, show](const auto&) { (this->*show)(); });
}

template <typename N>
void HotelScreen::rebuild(Followed<N>& followed, void (HotelScreen::*show)()) {
  followed.changes.cancel();
  context_.container.invalidate(*followed.provider);
  follow(followed, show);
  (this->*show)();
}

Gtk::Widget& HotelScreen::topBar() {
  auto* bar = Gtk::make_managed<TopBar>("Hotel Operations", [this] { context_.router.go("/dashboard"); });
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

Gtk::Box& HotelScreen::section(const char* icon, const char* title, Gtk::Box& area) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  heading->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
  heading->pack_start(hotelHeading(title), Gtk::PACK_SHRINK);
  box->pack_start(*heading, Gtk::PACK_SHRINK);
  box->pack_start(area, Gtk::PACK_SHRINK);
  return *box;
}

Gtk::Widget& HotelScreen::errorBanner(const std::string& section, const std::string& message,
                                      std::function<void()> onRetry) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  box->set_name(section + "-error");
  box->set_border_width(10);
  paintBox(*box, AppColors::error.withOpacity(0.1), AppColors::error.withOpacity(0.4));
  auto* icon = Gtk::make_managed<Gtk::Image>("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON);
  paintText(*icon, AppColors::error);
  box->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Label>(message);
  text->set_name(section + "-error-text");
  text->set_xalign(0);
  text->set_line_wrap(true);
  paintText(*text, AppColors::error);
  box->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  auto* retry = Gtk::make_managed<Gtk::Button>("Retry");
  nameWidget(*retry, section + "-retry", "Retry");
  retry->get_style_context()->add_class("text");
  retry->set_valign(Gtk::ALIGN_CENTER);
  retry->signal_clicked().connect(std::move(onRetry));
  box->pack_end(*retry, Gtk::PACK_SHRINK);
  return *box;
}

Gtk::Widget& HotelScreen::emptyMessage(const std::string& name, const std::string& text) {
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->get_style_context()->add_class("hotel-card");
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->get_style_context()->add_class("hotel-muted");
  box->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  return *box;
}

Gtk::Widget& HotelScreen::spinner(const std::string& name, Color colour) {
  auto* s = Gtk::make_managed<Gtk::Spinner>();
  s->set_name(name);
  s->set_size_request(24, 24);
  s->set_halign(Gtk::ALIGN_CENTER);
  paintText(*s, colour);
  s->start();
  return *s;
}

void HotelScreen::showStats() {
  clearArea(statsArea_);
  const auto& state = stats_.value->state();
  if (state.error) {
    statsArea_.pack_start(errorBanner("hotel-stats", "Failed to load stats: " + state.errorText(),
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
    statsArea_.pack_start(deskCountsRow(kHotelCounts, *state.value, "hotel-stat"), Gtk::PACK_SHRINK);
  }
  statsArea_.show_all();
}

void HotelScreen::showRooms() {
  const auto& state = rooms_.value->state();
  const bool list = !state.error && state.value && !state.value->empty();
  if (list) {
    const std::vector<Room>& rooms = *state.value;
    bool sameRooms = roomGrid_ != nullptr && rooms.size() == roomTiles_.size();
    for (std::size_t i = 0; sameRooms && i < rooms.size(); ++i) {
      sameRooms = rooms[i].id == roomIdOf(roomTiles_[i].first);
    }
    if (sameRooms) {
      // Only the rooms whose tile would read differently are built again.
      for (std::size_t i = 0; i < rooms.size(); ++i) {
        RoomMap map = roomMapOf(rooms[i]);
        if (map == roomTiles_[i].first) continue;
        removeChildLater(*roomGrid_, *roomTiles_[i].second);
        auto* tile = Gtk::make_managed<RoomCard>(map, context_);
        ++roomTilesBuilt_;
        tile->set_size_request(-1, kRoomTileHeight);
        roomGrid_->attach(*tile, static_cast<int>(i) % kTileColumns, static_cast<int>(i) / kTileColumns);
        tile->show_all();
        roomTiles_[i] = {std::move(map), tile};
      }
      return;
    }
  }
  clearArea(roomsArea_);
  roomGrid_ = nullptr;
  roomTiles_.clear();
  if (state.error) {
    roomsArea_.pack_start(errorBanner("hotel-rooms", "Failed to load rooms: " + state.errorText(),
                                      [this] { rebuild(rooms_, &HotelScreen::showRooms); }),
                          Gtk::PACK_SHRINK);
  } else if (!state.value) {
    roomsArea_.pack_start(spinner("hotel-rooms-spinner", kDeskTeal), Gtk::PACK_SHRINK);
  } else if (state.value->empty()) {
    roomsArea_.pack_start(emptyMessage("hotel-rooms-empty", "No rooms configured"),
                          Gtk::PACK_SHRINK);
  } else {
    roomGrid_ = &deskTileGrid("hotel-rooms-grid");
    int i = 0;
    for (const Room& room : *state.value) {
      RoomMap map = roomMapOf(room);
      auto* tile = Gtk::make_managed<RoomCard>(map, context_);
      ++roomTilesBuilt_;
      tile->set_size_request(-1, kRoomTileHeight);
      roomGrid_->attach(*tile, i % kTileColumns, i / kTileColumns);
      roomTiles_.emplace_back(std::move(map), tile);
      ++i;
    }
    roomsArea_.pack_start(*roomGrid_, Gtk::PACK_SHRINK);
  }
  roomsArea_.show_all();
}

void HotelScreen::showKtv() {
  clearArea(ktvStatsArea_);
  const auto& counts = ktvStats_.value->state();
  if (counts.value && !counts.error) {
    ktvStatsArea_.pack_start(deskCountsRow(kKtvCounts, *counts.value, "ktv-stat"), Gtk::PACK_SHRINK);
    ktvStatsArea_.show_all();
  }

  const auto& local = ktvLocal_.value->state();
  if (local.error) {
    showKtvGrid({});
    ktvArea_.pack_start(errorBanner("hotel-ktv", "Failed to load KTV rooms: " + local.errorText(),
                                    [this] { reloadLocalKtvRooms(); }),
                        Gtk::PACK_SHRINK);
  } else if (!local.value) {
    showKtvGrid({});
    ktvArea_.pack_start(spinner("hotel-ktv-spinner", kKtvPurple), Gtk::PACK_SHRINK);
  } else if (!local.value->empty()) {
    showKtvGrid(*local.value);
  } else {
    if (!ktvServer_.value) follow(ktvServer_, &HotelScreen::showKtv);
    const auto& server = ktvServer_.value->state();
    if (server.error) {
      showKtvGrid({});
      ktvArea_.pack_start(
          errorBanner("hotel-ktv", "Failed to load KTV rooms: " + server.errorText(),
                      [this] { ktvServer_.value->load(); }),
          Gtk::PACK_SHRINK);
    } else if (!server.value) {
      showKtvGrid({});
      ktvArea_.pack_start(spinner("hotel-ktv-spinner", kKtvPurple), Gtk::PACK_SHRINK);
    } else if (server.value->empty()) {
      showKtvGrid({});
      ktvArea_.pack_start(emptyMessage("hotel-ktv-empty", "No KTV rooms configured"),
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

Gtk::Widget& HotelScreen::reservationRow(const HotelReservation& stay, bool selected) {
  auto* row = Gtk::make_managed<Gtk::Button>();
  const std::string id = stay.id;
  const std::string guest = stay.guestName.empty() ? "Guest" : stay.guestName;
  nameWidget(*row, "hotel-stay-" + id, guest);
  // Classes of the hotel style sheet rather than a provider per row: a long list stays cheap.
  row->get_style_context()->add_class("hotel-stay");
  if (selected) row->get_style_context()->add_class("selected");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);

  auto* avatar = Gtk::make_managed<Gtk::Label>(Glib::ustring(1, Glib::ustring(guest)[0]).uppercase());
  avatar->set_name("hotel-stay-avatar-" + id);
  avatar->set_size_request(40, 40);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  avatar->get_style_context()->add_class("hotel-stay-avatar");
  content->pack_start(*avatar, Gtk::PACK_SHRINK);

  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* name = Gtk::make_managed<Gtk::Label>(guest);
  name->set_name("hotel-stay-name-" + id);
  name->set_xalign(0);
  name->get_style_context()->add_class("hotel-heading");
  lines->pack_start(*name, Gtk::PACK_SHRINK);
  auto* facts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto fact = [&](const char* icon, const std::string& name, const std::string& text) {
    facts->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_MENU), Gtk::PACK_SHRINK);
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_name(name);
    label->get_style_context()->add_class("hotel-muted");
    facts->pack_start(*label, Gtk::PACK_SHRINK);
  };
  fact("go-home-symbolic", "hotel-stay-room-" + id, stay.roomName.value_or("---"));
  fact("x-office-calendar-symbolic", "hotel-stay-dates-" + id,
       Formatters::monthDay(stay.checkInDate.toLocal().toTm()) + " - " +
           Formatters::monthDay(stay.checkOutDate.toLocal().toTm()));
  lines->pack_start(*facts, Gtk::PACK_SHRINK);
  content->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);

  if (selected) {
    auto* chevron = Gtk::make_managed<Gtk::Image>("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
    chevron->set_name("hotel-stay-chevron-" + id);
    content->pack_end(*chevron, Gtk::PACK_SHRINK);
  }
  const DeskStayLook look = deskStayLook(stay.status);
  auto* pill = Gtk::make_managed<StatusBadge>(look.label, look.colour);
  pill->set_name("hotel-stay-status-" + id);
  pill->set_valign(Gtk::ALIGN_CENTER);
  content->pack_end(*pill, Gtk::PACK_SHRINK);
  row->add(*content);
  row->signal_clicked().connect([this, id] { selected_.value->toggle(id); });
  return *row;
}

void HotelScreen::showStays() {
  clearArea(staysArea_);
  const auto& state = stays_.value->state();
  if (state.error) {
    staysArea_.pack_start(
        errorBanner("hotel-stays", "Failed to load reservations: " + state.errorText(),
                    [this] { rebuild(stays_, &HotelScreen::showStays); }),
        Gtk::PACK_SHRINK);
  } else if (!state.value) {
    staysArea_.pack_start(spinner("hotel-stays-spinner", kDeskTeal), Gtk::PACK_SHRINK);
  } else if (state.value->empty()) {
    staysArea_.pack_start(emptyMessage("hotel-stays-empty", "No reservations for today"),
                          Gtk::PACK_SHRINK);
  } else {
    const std::optional<std::string>& chosen = selected_.value->state();
    for (const HotelReservation& stay : *state.value) {
      staysArea_.pack_start(reservationRow(stay, chosen == stay.id), Gtk::PACK_SHRINK);
    }
  }
  staysArea_.show_all();
  showFolio();
}

void HotelScreen::showFolio() {
  clearArea(folioArea_);
  if (!selected_.value->state()) {
    folioSection_.hide();
    return;
  }
  const auto& state = folio_.value->state();
  if (state.error) {
    folioArea_.pack_start(errorBanner("hotel-folio", "Failed to load folio: " + state.errorText(),
                                      [this] { folio_.value->reload(); }),
                          Gtk::PACK_SHRINK);
  } else if (state.isLoading) {
    folioArea_.pack_start(spinner("hotel-folio-spinner", kDeskTeal), Gtk::PACK_SHRINK);
  } else if (!state.value || !*state.value) {
    folioArea_.pack_start(emptyMessage("hotel-folio-offline", "Connect to network to view folio"),
                          Gtk::PACK_SHRINK);
  } else {
    folioArea_.pack_start(*Gtk::make_managed<FolioSummaryCard>(**state.value), Gtk::PACK_SHRINK);
  }
  folioSection_.show();
  for (Gtk::Widget* child : folioSection_.get_children()) child->show_all();
}

void HotelScreen::showTasks() {
  clearArea(tasksArea_);
  const auto& state = tasks_.value->state();
  if (state.error) {
    tasksArea_.pack_start(errorBanner("hotel-tasks", "Failed to load tasks: " + state.errorText(),
                                      [this] { rebuild(tasks_, &HotelScreen::showTasks); }),
                          Gtk::PACK_SHRINK);
  } else if (!state.value) {
    tasksArea_.pack_start(spinner("hotel-tasks-spinner", kDeskTeal), Gtk::PACK_SHRINK);
  } else if (state.value->empty()) {
    tasksArea_.pack_start(emptyMessage("hotel-tasks-empty", "No pending housekeeping tasks"),
                          Gtk::PACK_SHRINK);
  } else {
    for (const HousekeepingTask& task : *state.value) {
      tasksArea_.pack_start(*Gtk::make_managed<HousekeepingCard>(task, context_), Gtk::PACK_SHRINK);
    }
  }
  tasksArea_.show_all();
}

void HotelScreen::reloadLocalKtvRooms() {
  spawn(syncKtvThenRebuild(context_.container.read(databaseProvider), alive_, this),
        "ktv rooms refresh");
}

Task<void> HotelScreen::syncKtvThenRebuild(std::shared_ptr<AppDatabase> db,
                                           std::shared_ptr<bool> alive, HotelScreen* self) {
  auto copied = syncKtvRoomsToLocal(std::move(db), ApiClient());
  co_await std::move(copied);
  if (*alive) self->rebuild(self->ktvLocal_, &HotelScreen::showKtv);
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
