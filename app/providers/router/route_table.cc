/*
 * Holds the list of routes and finds the one that fits a location. matchRoute compares a location
 * with each pattern segment by segment and fills a RouteMatch with the path and query parameters
 * and the caller's extra value. A route's argument function later turns that match, with the shift
 * status, into the named arguments of its screen. An extra value of the wrong type is raised as
 * RouteBuildError at that later step, not while matching.
 */
#include "app/providers/router/route_table.h"

#include <fmt/format.h>

#include "app/utils/location.h"

namespace morvane {
namespace {

// An absent key gives nothing, while a key stored with an empty text gives that text, so the
// value_or defaults in the table apply only to absent keys.
std::optional<std::string> query(const RouteMatch& m, const char* key) {
  if (auto it = m.queryParameters.find(key); it != m.queryParameters.end()) return it->second;
  return std::nullopt;
}

// The account step of onboarding takes a map of texts; absent counts as an empty map.
RouteArgs onboardingAccountArgs(const RouteMatch& m, const ShiftStatus&) {
  std::map<std::string, std::string> values;
  if (m.extra.has_value()) {
    // The pointer form of any_cast gives null on another type instead of throwing, which lets the
    // error name the route. The type must be exactly this map; a map with other key or value types
    // is refused.
    if (const auto* map = std::any_cast<std::map<std::string, std::string>>(&m.extra)) {
      values = *map;
    } else {
      throw RouteBuildError("The extra value of /onboarding/account must be a map of texts");
    }
  }
  auto value = [&](const char* key) -> std::optional<std::string> {
    if (auto it = values.find(key); it != values.end()) return it->second;
    return std::nullopt;
  };
  // The incoming keys use underscores and the screen's arguments do not. An extra holding only
  // business_name "Cafe" gives vertical "fnb", businessName "Cafe" and an empty yourName.
  return {{"vertical", value("vertical").value_or("fnb")},
          {"businessName", value("business_name").value_or("")},
          {"yourName", value("your_name").value_or("")}};
}

// matchRoute takes the first pattern that fits, so a fixed path added beside a pattern with a ":"
// segment of the same length must stand before it.
std::vector<RouteDef> buildTable() {
  auto none = RouteDef::Arguments{};
  std::vector<RouteDef> t = {
      {1, "/onboarding", "OnboardingWelcomeScreen", none},
      {2, "/onboarding/vertical", "OnboardingVerticalScreen", none},
      {3, "/onboarding/business", "OnboardingBusinessScreen",
       [](const RouteMatch& m, const ShiftStatus&) -> RouteArgs {
         return {{"vertical", extraText(m.extra, "/onboarding/business").value_or("fnb")}};
       }},
      {4, "/onboarding/account", "OnboardingAccountScreen", onboardingAccountArgs},
      {5, "/activate", "DeviceActivationScreen", none},
      {6, "/login", "PinLoginScreen", none},
      {7, "/dashboard", "DashboardScreen", none},
      {8, "/shift/open", "ShiftOpenScreen", none},
      {9, "/shift/close", "ShiftCloseScreen", none},
      {10, "/shift/report", "ShiftReportScreen",
       [](const RouteMatch& m, const ShiftStatus& shift) -> RouteArgs {
         auto id = query(m, "shift_id");
         // A shift_id in the query wins over the open shift, so an earlier shift's report can be
         // shown while another shift is open.
         if (!id) id = shift.openShiftId();
         return {{"shiftId", id}, {"kind", query(m, "kind").value_or("x")}};
       }},
      {11, "/shift/history", "ShiftHistoryScreen", none},
      {12, "/tables", "TableGridScreen", none},
      {13, "/pos", "PosScreen",
       [](const RouteMatch& m, const ShiftStatus&) -> RouteArgs {
         // These three stay optional: the screen can tell a missing table or transaction from an
         // empty text. The receipt route below passes an empty text instead.
         return {{"tableId", query(m, "table_id")},
                 {"tableName", query(m, "table_name")},
                 {"txnId", query(m, "txn_id")}};
       }},
      {14, "/pos/payment", "PaymentScreen",
       [](const RouteMatch& m, const ShiftStatus&) -> RouteArgs {
         return {{"splitMode", query(m, "split_mode")}, {"splitCount", query(m, "split_count")}};
       }},
      {15, "/pos/receipt", "ReceiptScreen",
       [](const RouteMatch& m, const ShiftStatus&) -> RouteArgs {
         return {{"txnId", query(m, "txn_id").value_or("")}};
       }},
      {16, "/pos/tabs", "TabsScreen", none},
      {17, "/pos/failed-sales", "FailedSalesScreen", none},
      {18, "/kitchen", "KitchenDisplayScreen", none},
      {19, "/qr-transfer/send", "QrSendScreen",
       [](const RouteMatch& m, const ShiftStatus&) -> RouteArgs {
         return {{"txnId", query(m, "txn_id").value_or("")}};
       }},
      {20, "/qr-transfer/receive", "QrReceiveScreen", none},
      {21, "/service-desk", "ServiceDeskScreen", none},
      {22, "/gym/reception", "GymReceptionScreen", none},
      {23, "/hotel", "HotelScreen", none},
      {24, "/hotel/walk-in", "WalkInBookingScreen", none},
      {25, "/hotel/room-service", "RoomServiceScreen", none},
      // KTV venues use the hotel screen, whose KTV section serves them.
      {26, "/ktv", "HotelScreen", none},
      {27, "/delivery", "DeliveryOrdersScreen", none},
      {28, "/customer-display", "CustomerDisplayScreen", none},
      {29, "/settings", "SettingsScreen", none},
      {30, "/settings/printers", "PrinterSettingsScreen", none},
      {31, "/inventory/waste", "WasteEntryScreen", none},
      {32, "/products", "ProductsScreen", none},
      {33, "/stock", "StockScreen", none},
      {34, "/stock/receiving", "ReceivingScreen", none},
      {35, "/stock/counting", "CountingScreen", none},
      {36, "/stock/transfers", "TransfersScreen", none},
      {37, "/stock/lookup", "StockLookupScreen", none},
      {38, "/chat", "ChatScreen", none},
      {39, "/chat/:channelId", "ChannelMessagesScreen",
       [](const RouteMatch& m, const ShiftStatus&) -> RouteArgs {
         // at() finds its key here, because matchRoute stores channelId whenever this pattern
         // fits; renaming the segment in the path means renaming it here too. The channel's name
         // travels only in the extra value, so a location opened without one gives an empty name.
         return {{"channelId", m.pathParameters.at("channelId")},
                 {"channelName", extraText(m.extra, "/chat/:channelId").value_or("")}};
       }},
  };
  return t;
}

// Splits at every slash and keeps empty pieces, so "/chat" gives "" and "chat", and an empty path
// gives one empty piece. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The test allows start to equal the size, so that a trailing slash yields a last empty piece.
  // "/tables/" therefore has three segments and does not match "/tables", which has two.
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    out.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace

// A string literal put into std::any is stored as const char* and not as std::string, so both
// types are tried. Nothing given returns nothing; any other type throws with the route's name in
// the message.
std::optional<std::string> extraText(const std::any& extra, std::string_view route) {
  if (!extra.has_value()) return std::nullopt;
  if (const auto* text = std::any_cast<std::string>(&extra)) return *text;
  if (const auto* text = std::any_cast<const char*>(&extra)) return std::string(*text);
  throw RouteBuildError(fmt::format("The extra value of {} must be a text", route));
}

// Built on the first call and not changed afterwards, so the route pointer kept in a RouteMatch
// stays valid after matchRoute returns.
const std::vector<RouteDef>& routeTable() {
  static const std::vector<RouteDef> table = buildTable();
  return table;
}

// For "/chat/a%2Fb?x=1" the query is cut off first, leaving the segments "", "chat" and "a%2Fb".
// They fit "/chat/:channelId", and channelId becomes "a/b". Nothing is returned when no pattern
// fits.
std::optional<RouteMatch> matchRoute(std::string_view location, std::any extra) {
  // The path is split before decoding so that an escaped "/" stays inside its segment.
  std::string_view raw = location.substr(0, location.find_first_of("?#"));
  const auto given = segments(raw);
  for (const auto& route : routeTable()) {
    const auto pattern = segments(route.path);
    if (pattern.size() != given.size()) continue;
    std::map<std::string, std::string> params;
    bool matches = true;
    for (std::size_t i = 0; i < pattern.size() && matches; ++i) {
      if (pattern[i].starts_with(':')) {
        // A parameter must not be empty, so "/chat/" fits no route although it has as many
        // segments as the channel pattern.
        matches = !given[i].empty();
        if (matches) params[std::string(pattern[i].substr(1))] = percentDecode(given[i], false);
      } else {
        // Fixed segments are compared in lower case after decoding, while a parameter's value
        // above keeps its letter case.
        matches = lowerAscii(pattern[i]) == lowerAscii(percentDecode(given[i], false));
      }
    }
    if (!matches) continue;
    RouteMatch match;
    match.route = &route;
    match.location = std::string(location);
    match.pathParameters = std::move(params);
    match.queryParameters = Location::parse(location).query;
    // Moving inside the loop is sound because the function returns right after, so no later round
    // sees the emptied value.
    match.extra = std::move(extra);
    return match;
  }
  return std::nullopt;
}

}  // namespace morvane
