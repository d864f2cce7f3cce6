// The small dialogs of the KTV session sheet: start (package, planned minutes, guests), extend
// (additional minutes) and add food and drink (name, quantity, price). Each completes with what
// was entered, or nothing when cancelled or dismissed. Planned and additional minutes must be
// whole numbers from 1 to 1,440, a guest count and a quantity whole numbers within
// isBoundedPieces, a price a number within isBoundedAmount: anything else typed, letters, "NaN"
// and "1e999" among it, is refused in the dialog with a message. A guest count or quantity left
// blank takes its default (1), a price 0; a blank item name keeps the dialog open.
//
// Names: "ktv-dialog" (the dialog), "ktv-dialog-title", "ktv-dialog-error", "ktv-dialog-cancel",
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

struct KtvStartChoice {
  std::int64_t plannedMinutes = 60;
  std::int64_t guestCount = 1;
  std::optional<std::string> packageId;
  std::optional<std::string> packageName;
};

// A text read as a whole number; none for anything else (letters, a fraction, an empty field).
std::optional<std::int64_t> ktvWholeNumberOf(const std::string& text);
// Typed pieces (guests, a quantity): `blank` for an empty field, else isBoundedPieces or none.
std::optional<std::int64_t> ktvPiecesOf(const std::string& text, std::int64_t blank);
// A typed price: `blank` for an empty field, else isBoundedAmount or none.
std::optional<double> ktvAmountOf(const std::string& text, double blank);
// Typed minutes: a whole number from 1 to kKtvMaxMinutes, else none.
std::optional<std::int64_t> ktvMinutesOf(const std::string& text);

// `packages` as the packages provider holds them now: no drop-down while the list is empty.
Task<std::optional<KtvStartChoice>> askKtvStart(Gtk::Widget& anchor,
                                                std::vector<nlohmann::json> packages);
Task<std::optional<std::int64_t>> askKtvExtension(Gtk::Widget& anchor);
Task<std::optional<KtvFbItem>> askKtvFbItem(Gtk::Widget& anchor);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_KTV_SESSION_DIALOGS_H_
