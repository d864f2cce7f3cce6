// The parts the front desk page is made of: its top bar and Walk-In button, count cards, section
// headings, a section's area with its error, empty and loading states, and the row of one of
// today's stays. Built by the page, named by it.
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_FRONT_DESK_PARTS_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_FRONT_DESK_PARTS_H_

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/models/status_counts.h"
#include "app/providers/hospitality/hotel_providers.h"
#include "app/utils/app_colors.h"

namespace morvane {

inline constexpr Color kDeskTeal{0xFF0F766E};
inline constexpr Color kCountGrey{0xFF64748B};
inline constexpr Color kCountCard{0xFF1E293B};

// One count: the icon and value in `colour` (large, bold, monospaced), the label small and grey
// beneath, on a dark card. Named `name`, its value `name`-value.
class HotelStatCard : public Gtk::Box {
 public:
  HotelStatCard(const char* icon, const std::string& label, Color colour, std::int64_t value,
                const std::string& name);
};

// The four hotel counts (Total, Occupied, Available, Dirty; "hotel-stats", cards
// "hotel-stat-<key>") and the four KTV counts (Total, In Use, Available, Cleaning; "ktv-stats",
// cards "ktv-stat-<key>"). A key the counts lack counts 0.
Gtk::Box& hotelCountsRow(const StatusCounts& counts);
Gtk::Box& ktvCountsRow(const StatusCounts& counts);

// The grey cards standing for the four counts while they load ("hotel-stats-skeleton").
Gtk::Box& deskCountsSkeleton();

// "Hotel Operations" with Back, and the Refresh ("hotel-refresh") and Room Service
// ("hotel-room-service") buttons.
Gtk::Widget& deskTopBar(std::function<void()> onBack, std::function<void()> onRefresh,
                        std::function<void()> onRoomService);
// The "hotel-walk-in" button, at the bottom right over the page.
Gtk::Button& deskWalkInButton(std::function<void()> onTap);

// A section: its icon and title above `area`.
Gtk::Box& deskSection(const char* icon, const char* title, Gtk::Box& area);
// "<section>-error" with "<section>-error-text" and the "<section>-retry" button.
Gtk::Widget& deskErrorBanner(const std::string& section, const std::string& message,
                             std::function<void()> onRetry);
Gtk::Widget& deskEmptyMessage(const std::string& name, const std::string& text);
Gtk::Widget& deskSpinner(const std::string& name, Color colour);

// The area of a section, holding what it shows now: its content, or one of the messages above.
class DeskArea : public Gtk::Box {
 public:
  explicit DeskArea(int spacing = 0) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, spacing) {}

  // Everything it holds goes (once the events now running are done with it).
  void clear();
  void showError(const std::string& section, const std::string& message,
                 std::function<void()> onRetry);
  void showSpinner(const std::string& name, Color colour);
  void showEmpty(const std::string& name, const std::string& text);
};

// One of today's stays ("hotel-stay-<id>"): avatar, guest, room, dates and status, a chevron when
// `selected`; a tap hands its id to `onTap`.
Gtk::Widget& deskStayRow(const HotelReservation& stay, bool selected,
                         std::function<void(const std::string&)> onTap);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_FRONT_DESK_PARTS_H_
