// What the dashboard's card grid holds and how it is laid out. Plain data and arithmetic, so the
// rules can be checked without building the screen.
#ifndef MORVANE_APP_UI_SCREENS_DASHBOARD_DASHBOARD_CARDS_H_
#define MORVANE_APP_UI_SCREENS_DASHBOARD_DASHBOARD_CARDS_H_

#include <optional>
#include <string>
#include <vector>

#include "app/utils/app_colors.h"

namespace morvane {

struct ActionCardData {
  static constexpr const char* kQrTransfer = "_qr_transfer";
  static constexpr const char* kNfc = "_nfc";

  std::string icon;  // a symbolic icon of the icon theme
  std::string title;
  Color color;         // of the icon
  std::string target;  // a route, or kQrTransfer / kNfc
  bool push = false;   // open over the dashboard (true) or navigate to it (false)

  // "action-card-close-shift": the card's widget name.
  std::string widgetName() const;
};

// The cards in order for a vertical (absent reads as "fnb"), the shift and the two permissions.
std::vector<ActionCardData> getActionCards(const std::optional<std::string>& vertical,
                                           bool shiftOpen, bool canManageCatalog,
                                           bool canSeeInventory);

struct ActionGridLayout {
  static constexpr int kGap = 16;
  static constexpr double kMinCellHeight = 120;
  static constexpr double kMaxCellHeight = 300;

  int columns = 1;
  int rows = 0;
  double cellWidth = 0;
  double cellHeight = 0;  // limited to 120..300
  bool scrolls = false;   // the unlimited height was below 120

  // For `entries` cells in a grid area of `width` x `height` in a window `windowWidth` wide.
  static ActionGridLayout compute(int entries, double width, double height, double windowWidth);
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_DASHBOARD_DASHBOARD_CARDS_H_
