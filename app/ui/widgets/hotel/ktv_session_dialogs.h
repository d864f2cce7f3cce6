// The small dialogs of the KTV session sheet: start (package, planned minutes, guests), extend
// (additional minutes) and add food and drink (name, quantity, price). Each completes with what
// was entered, or nothing when cancelled or dismissed. Every number field follows the one rule of
// typed numbers (readTypedField): it keeps every key as typed, a field left blank reads as its
// default (60 planned minutes, 30 additional minutes, 1 guest, a quantity of 1, a price of 0), and
// text that is no number ("1 2", "2,5", "15O0", "1e9") is refused whole with a word, never read as
// the default or as the digits around a letter.
// A number is taken only within its bounds: planned and additional
// minutes whole numbers from 1 to 1,440 (planned 0 books no length), a guest count and a quantity
// whole numbers within isBoundedPieces, a price within isBoundedAmount; any other number typed,
// "1.5" minutes, "NaN" and "1e999" among them, is refused in the dialog with a message rather
// than read as something else. A blank item name keeps the dialog open.
//
// Names: "ktv-dialog" (the dialog), "ktv-dialog-title", "ktv-dialog-room" (start only),
// "ktv-dialog-error", "ktv-dialog-cancel",
// "ktv-dialog-confirm"; the fields "ktv-package", "ktv-planned", "ktv-guests", "ktv-minutes",
// "ktv-item-name", "ktv-item-qty", "ktv-item-price".
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_KTV_SESSION_DIALOGS_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_KTV_SESSION_DIALOGS_H_

#include <gtkmm.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/services/hospitality/ktv_session_service.h"

namespace morvane {

inline constexpr std::int64_t kKtvDefaultPlannedMinutes = 60;
inline constexpr std::int64_t kKtvDefaultExtraMinutes = 30;
// The refusal of a price typed as no number at all (a number out of bounds has its own).
inline constexpr char kKtvPriceNotANumber[] = "The price must be a number, such as 1,500";

struct KtvStartChoice {
  std::int64_t plannedMinutes = 60;
  std::int64_t guestCount = 1;
  std::optional<std::string> packageId;
  std::optional<std::string> packageName;
};

// Typed pieces (guests, a quantity): `fallback` for a blank field, else a whole number within
// isBoundedPieces, or none.
std::optional<std::int64_t> ktvPiecesOf(const std::string& text, std::int64_t fallback);
// A typed price: `fallback` for a blank field, else an amount within isBoundedAmount, or none.
std::optional<double> ktvAmountOf(const std::string& text, double fallback);
// Typed minutes: `fallback` for a blank field, else a whole number from `least` to
// kKtvMaxMinutes, or none.
std::optional<std::int64_t> ktvMinutesOf(const std::string& text, std::int64_t fallback,
                                         std::int64_t least);

// Names the room (`roomName`) under its title. `packages` as the packages provider holds them now:
// no drop-down while the list is empty.
Task<std::optional<KtvStartChoice>> askKtvStart(Gtk::Widget& anchor, std::string roomName,
                                                std::vector<nlohmann::json> packages);
Task<std::optional<std::int64_t>> askKtvExtension(Gtk::Widget& anchor);
Task<std::optional<KtvFbItem>> askKtvFbItem(Gtk::Widget& anchor);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_KTV_SESSION_DIALOGS_H_
