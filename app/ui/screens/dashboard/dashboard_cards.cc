/*
 * Chooses the dashboard's action cards and works out the measures of the grid that holds them.
 * getActionCards pushes cards in display order, putting those picked by verticalCards between the
 * catalog cards and the general ones. ActionGridLayout::compute turns a cell count and pixel sizes
 * into columns, rows and a cell size. Neither keeps state, so the caller runs them again when an
 * input changes.
 */
#include "app/ui/screens/dashboard/dashboard_cards.h"

#include <algorithm>
#include <cctype>

#include "app/utils/breakpoints.h"

namespace morvane {

namespace {

ActionCardData card(const char* icon, const char* title, std::uint32_t argb, const char* target,
                    bool push) {
  return ActionCardData{icon, title, Color{argb}, target, push};
}

ActionCardData tables() {
  return card("view-grid-symbolic", "Tables", 0xFF2DD4BF, "/tables", false);
}
ActionCardData delivery() {
  return card("mail-send-symbolic", "Delivery", 0xFFF59E0B, "/delivery", false);
}

// A vertical without a branch of its own ends at the last return and gets Tables and Delivery, so
// an unknown name still yields a usable grid.
std::vector<ActionCardData> verticalCards(const std::string& vertical) {
  if (vertical == "spa" || vertical == "salon") {
    return {ActionCardData{"emoji-nature-symbolic", "Service Desk",
                           AppColors::getVerticalAccent(vertical), "/service-desk", false}};
  }
  if (vertical == "gym") {
    return {ActionCardData{"emoji-activities-symbolic", "Gym Reception",
                           AppColors::getVerticalAccent(vertical), "/gym/reception", false}};
  }
  if (vertical == "hotel") {
    return {ActionCardData{"go-home-symbolic", "Hotel", AppColors::getVerticalAccent(vertical),
                           "/hotel", false}};
  }
  if (vertical == "fnb") {
    return {tables(), card("open-menu-symbolic", "Kitchen", 0xFFF59E0B, "/kitchen", false),
            card("view-list-symbolic", "Tabs", 0xFF3B82F6, "/pos/tabs", false), delivery()};
  }
  if (vertical == "quick_sale") return {delivery()};
  return {tables(), delivery()};
}

}  // namespace

std::string ActionCardData::widgetName() const {
  std::string name = "action-card-";
  for (char c : title) {
    // std::tolower is undefined for negative values, hence the cast to unsigned char. "X Report"
    // gives "action-card-x-report".
    name += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

std::vector<ActionCardData> getActionCards(const std::optional<std::string>& vertical,
                                           bool shiftOpen, bool canManageCatalog,
                                           bool canSeeInventory) {
  std::vector<ActionCardData> cards;
  cards.push_back(card("view-app-grid-symbolic", "POS", 0xFF14B8A6, "/pos", false));
  if (canSeeInventory) {
    cards.push_back(card("view-list-bullet-symbolic", "Stock", 0xFF2DD4BF, "/stock", true));
  }
  if (canManageCatalog) {
    cards.push_back(card("document-edit-symbolic", "Products", 0xFF2DD4BF, "/products", true));
  }
  for (auto& c : verticalCards(vertical.value_or("fnb"))) cards.push_back(std::move(c));
  cards.push_back(
      card("view-grid-symbolic", "QR Transfer", 0xFF3B82F6, ActionCardData::kQrTransfer, false));
  cards.push_back(
      card("video-display-symbolic", "Customer Display", 0xFF0D9488, "/customer-display", false));
  cards.push_back(card("chat-message-new-symbolic", "Chat", 0xFF7C3AED, "/chat", false));
  if (shiftOpen) {
    cards.push_back(card("alarm-symbolic", "Close Shift", 0xFFEF4444, "/shift/close", false));
    cards.push_back(card("document-print-symbolic", "X Report", 0xFF3B82F6, "/shift/report", true));
  }
  cards.push_back(
      card("document-open-recent-symbolic", "Shift History", 0xFF3B82F6, "/shift/history", true));
  cards.push_back(
      card("network-wireless-symbolic", "NFC", 0xFF2DD4BF, ActionCardData::kNfc, false));
  cards.push_back(card("emblem-system-symbolic", "Settings", 0xFF94A3B8, "/settings", false));
  return cards;
}

ActionGridLayout ActionGridLayout::compute(int entries, double width, double height,
                                           double windowWidth) {
  ActionGridLayout layout;
  if (width >= 1000) {
    layout.columns = 4;
  } else if (width >= 600) {
    layout.columns = 3;
  } else {
    // Below 600 the window's width decides, not the grid's. The count must be at least 1, because
    // it divides below.
    layout.columns = Breakpoints::productGridCrossAxisCount(windowWidth);
  }
  // Rounds up: 13 entries in 4 columns give (13 + 3) / 4 = 4 rows.
  layout.rows = entries <= 0 ? 0 : (entries + layout.columns - 1) / layout.columns;
  // An empty grid still counts as one row here, which avoids dividing by zero.
  const int rows = std::max(layout.rows, 1);
  // The gaps lie between rows, one fewer than the rows. With 3 rows, a height of 500 gives (500 -
  // 32) / 3 = 156, which is kept; a height of 300 gives about 89, which is raised to 120 and sets
  // scrolls.
  const double unlimited = (height - kGap * (rows - 1)) / rows;
  layout.cellHeight = std::clamp(unlimited, kMinCellHeight, kMaxCellHeight);
  // Not clamped: a width of 0 with several columns gives a negative value, which the caller has to
  // handle.
  layout.cellWidth = (width - kGap * (layout.columns - 1)) / layout.columns;
  layout.scrolls = unlimited < kMinCellHeight;
  return layout;
}

}  // namespace morvane
