#include "app/ui/widgets/hotel/hotel_style.h"

#include <fmt/format.h>

#include <map>

#include "app/providers/hospitality/room_map.h"
#include "app/ui/theme/app_theme.h"

namespace morvane {
namespace {

// The room tiles' edge and icon in their status's colour, by a class per status.
std::string roomTileCss() {
  std::string css;
  for (const char* status : kRoomTileStatuses) {
    const RoomStatusLook look = roomStatusLook(RoomMap{{"status", status}});
    css += fmt::format(
        "button.room-card.room-{0} {{ border-color: {1}; }}\n"
        "button.room-card.room-{0} .room-icon {{ color: {2}; }}\n",
        status, look.tileColor.withOpacity(0.5).css(), look.tileColor.css());
  }
  return css;
}

// One provider for each distinct rule, shared by every widget painted alike: a provider is read
// once, and a long list does not parse the same rule for each of its rows.
Glib::RefPtr<Gtk::CssProvider> sharedProvider(const std::string& css) {
  static std::map<std::string, Glib::RefPtr<Gtk::CssProvider>> providers;
  auto& provider = providers[css];
  if (!provider) {
    provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
  }
  return provider;
}

std::string hotelCss() {
  const Color blue{0xFF3B82F6};
  const Color teal{0xFF14B8A6};
  const Color slate{0xFF334155};
  // A chosen room or stay draws its stronger edge inside its usual border: one that grew would
  // move what lies below it from under the next tap.
  return fmt::format(
      "button.room-card {{ background-image: none; background-color: {0}; border-radius: 12px; "
      "border: 1.5px solid {5}; padding: 10px; }}\n"
      ".room-card-name {{ color: {1}; font-weight: 700; font-size: 16px; }}\n"
      ".hotel-muted {{ color: {2}; }}\n"
      ".hotel-heading {{ color: {1}; font-weight: 700; font-size: 15px; }}\n"
      "button.hotel-action {{ background-image: none; color: white; border: none; "
      "border-radius: 10px; padding: 12px; font-weight: 600; }}\n"
      "button.hotel-action:disabled {{ opacity: 0.5; }}\n"
      "button.hotel-action.blue {{ background-color: {3}; }}\n"
      "button.hotel-action.green {{ background-color: {6}; }}\n"
      "button.hotel-action.teal {{ background-color: {4}; }}\n"
      "button.hotel-action.amber {{ background-color: {7}; color: black; }}\n"
      "button.hotel-action.indigo {{ background-color: #6366F1; }}\n"
      "button.hotel-action.red {{ background-color: {8}; }}\n"
      ".housekeeping-card, .hotel-card {{ background-color: {0}; border-radius: 12px; "
      "border: 1px solid {5}; padding: 12px; }}\n"
      ".task-type-chip {{ color: {2}; background-color: {9}; border-radius: 6px; "
      "padding: 2px 8px; font-size: 12px; font-weight: 600; }}\n"
      ".inspected-badge {{ color: {4}; background-color: {10}; border-radius: 8px; "
      "padding: 8px; font-weight: 600; }}\n"
      "#dialog-action-fault-submit {{ background-image: none; background-color: {7}; "
      "color: black; }}\n"
      ".hotel-total {{ background-color: {11}; border-radius: 10px; padding: 10px 12px; }}\n"
      ".hotel-total-value {{ color: {12}; font-weight: 700; font-size: 18px; }}\n"
      ".status-text-red {{ color: {8}; }}\n"
      "button.room-card.walkin-selected {{ border-color: #0F766E; "
      "box-shadow: inset 0 0 0 1.5px #0F766E; background-color: {13}; }}\n"
      "button.room-card.walkin-maintenance {{ border-color: {14}; }}\n"
      "button.room-card.walkin-maintenance label {{ color: {2}; }}\n"
      ".hotel-count {{ font-family: monospace; font-weight: 700; font-size: 24px; }}\n"
      "button.hotel-event-card {{ background-image: none; background-color: {0}; "
      "border: 1px solid {5}; border-radius: 10px; padding: 8px 10px; }}\n"
      "button.hotel-stay {{ background-image: none; background-color: {0}; border-radius: 10px; "
      "border: 1px solid #475569; padding: 10px 12px; }}\n"
      "button.hotel-stay.selected {{ background-color: rgba(15, 118, 110, 0.08); "
      "border-color: #0F766E; box-shadow: inset 0 0 0 0.5px #0F766E; }}\n"
      ".hotel-stay-avatar {{ background-color: rgba(15, 118, 110, 0.15); color: #0F766E; "
      "border-radius: 20px; font-weight: 700; }}\n",
      AppColors::surface.css(), AppColors::textPrimary.css(), AppColors::textSecondary.css(),
      blue.css(), teal.css(), AppColors::border.css(), AppColors::success.css(),
      AppColors::warning.css(), AppColors::error.css(), slate.css(),
      teal.withOpacity(0.1).css(), AppColors::primary.withOpacity(0.12).css(),
      AppColors::primary.css(), Color{0xFF0F766E}.withOpacity(0.15).css(),
      AppColors::error.withOpacity(0.35).css()) +
         // A many-line field looks as the one-line fields beside it.
         fmt::format(".hotel-notes textview, .hotel-notes textview text {{ background-color: {0}; "
                     "color: {1}; }}\n"
                     ".hotel-notes frame > border {{ border: 1px solid {2}; border-radius: 10px; "
                     "}}\n",
                     AppColors::surfaceVariant.css(), AppColors::textPrimary.css(),
                     AppColors::border.css()) +
         roomTileCss();
}

}  // namespace

void installHotelStyle(Gtk::Widget& widget) { AppTheme::installSheet(widget, "hotel", hotelCss); }

std::string roomTileClass(const RoomMap& room) {
  const auto status = room.find("status");
  if (status != room.end() && status->is_string()) {
    for (const char* known : kRoomTileStatuses) {
      if (*status == known) return std::string("room-") + known;
    }
  }
  return "room-available";  // as its look
}

void paintText(Gtk::Widget& widget, Color color) {
  widget.get_style_context()->add_provider(sharedProvider(fmt::format("* {{ color: {}; }}", color.css())),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void paintBox(Gtk::Widget& widget, Color background, std::optional<Color> border,
              double borderWidth) {
  const auto provider = sharedProvider(fmt::format(
      "* {{ background-image: none; background-color: {}; border-radius: 10px; {} }}",
      background.css(),
      border ? fmt::format("border: {}px solid {};", borderWidth, border->css()) : "border: none;"));
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void showBusy(Gtk::Stack& area, Gtk::Spinner& spinner, bool busy) {
  if (busy) {
    // The spinner's page takes the room the buttons had: a card that shrank while its step ran
    // would move its page, and whatever the next tap was aimed at, from under the finger.
    area.set_vhomogeneous(true);
    spinner.start();
    area.set_visible_child("busy");
  } else {
    spinner.stop();
    area.set_visible_child("actions");
  }
}

Gtk::Label& hotelHeading(const char* text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("hotel-heading");
  label->set_xalign(0);
  return *label;
}

}  // namespace morvane
