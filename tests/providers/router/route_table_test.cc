/*
 * Checks how a location becomes a route and how that route turns the match into named screen
 * arguments. Matching comes first and may find nothing; the arguments are then built from path
 * segments, query parameters, the extra value and, for the shift report, the current shift. A bad
 * extra therefore does not stop the match and shows up only when the arguments are built.
 */
#include "app/providers/router/route_table.h"

#include <gtest/gtest.h>

#include <set>

namespace morvane {
namespace {

ShiftStatus shift(bool open, std::optional<std::string> id = std::nullopt) {
  // The captures are copies, because the callback outlives this call and runs when a route asks
  // for the shift.
  return ShiftStatus([=] { return ShiftStatus::Snapshot{open, id}; });
}

RouteArgs argsOf(const std::string& location, std::any extra = {},
                 const ShiftStatus& s = shift(false)) {
  auto match = matchRoute(location, std::move(extra));
  // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded here
  // and the next line returns before the empty match is dereferenced.
  EXPECT_TRUE(match.has_value()) << location;
  if (!match) return {};
  return match->route->argumentsFor(*match, s);
}

TEST(RouteTableTest, ThirtyNineDistinctTopLevelRoutes) {
  const auto& table = routeTable();
  ASSERT_EQ(table.size(), 39u);
  std::set<std::string> paths;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Numbers follow table order from 1: index 0 has number 1 and index 38 has number 39.
    // Inserting a route in the middle means renumbering those after it.
    EXPECT_EQ(table[i].number, static_cast<int>(i) + 1);
    EXPECT_TRUE(paths.insert(table[i].path).second) << table[i].path;
    // Each route's own path leads to it.
    if (table[i].path.find(':') == std::string::npos) {
      auto match = matchRoute(table[i].path);
      ASSERT_TRUE(match) << table[i].path;
      // Comparing addresses shows that the match points into the table itself and that no earlier
      // route captures this path.
      EXPECT_EQ(match->route, &table[i]);
    }
  }
}

TEST(RouteTableTest, MatchingIgnoresLetterCaseAndTakesOneSegmentPerParameter) {
  const struct {
    const char* location;
    const char* screen;  // nullptr: no route
  } cases[] = {
      {"/Shift/Report", "ShiftReportScreen"},
      {"/POS", "PosScreen"},
      {"/pos/FAILED-SALES?x=1", "FailedSalesScreen"},
      {"/hotel", "HotelScreen"},
      {"/ktv", "HotelScreen"},
      {"/chat", "ChatScreen"},
      {"/chat/c-42", "ChannelMessagesScreen"},
      {"/chat/", nullptr},
      {"/chat/a/b", nullptr},
      {"/", nullptr},
      {"/pos/", nullptr},
      {"/unknown", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto match = matchRoute(c.location);
    if (c.screen == nullptr) {
      EXPECT_FALSE(match) << c.location;
    } else {
      ASSERT_TRUE(match) << c.location;
      EXPECT_EQ(match->route->screen, c.screen) << c.location;
    }
  }
  EXPECT_EQ(argsOf("/CHAT/AbC%20d").at("channelId"), "AbC d");  // the segment's own case
}

TEST(RouteTableTest, QueryParametersAndDefaults) {
  auto pos = argsOf("/pos?table_id=T4&table_name=Patio%20Left");
  EXPECT_EQ(pos.at("tableId"), "T4");
  EXPECT_EQ(pos.at("tableName"), "Patio Left");
  // An absent optional parameter is still listed, with no value. The receipt and QR transfer
  // screens below differ: there a missing txn_id becomes an empty string.
  EXPECT_EQ(pos.at("txnId"), std::nullopt);
  EXPECT_EQ(argsOf("/pos?txn_id=t9").at("txnId"), "t9");

  auto split = argsOf("/pos/payment?split_mode=equal&split_count=3");
  EXPECT_EQ(split.at("splitMode"), "equal");
  EXPECT_EQ(split.at("splitCount"), "3");
  EXPECT_EQ(argsOf("/pos/payment").at("splitMode"), std::nullopt);

  EXPECT_EQ(argsOf("/pos/receipt?txn_id=t9").at("txnId"), "t9");
  EXPECT_EQ(argsOf("/pos/receipt").at("txnId"), "");
  EXPECT_EQ(argsOf("/qr-transfer/send").at("txnId"), "");
  EXPECT_TRUE(argsOf("/dashboard").empty());
}

TEST(RouteTableTest, ShiftReportReadsTheShiftWhenBuilt) {
  auto open = argsOf("/shift/report", {}, shift(true, "s-7"));
  EXPECT_EQ(open.at("shiftId"), "s-7");
  EXPECT_EQ(open.at("kind"), "x");
  // The id of a closed shift is not used, even when the snapshot carries one. A shift_id in the
  // query wins over the open shift, as the next case shows with s-1 against s-7.
  EXPECT_EQ(argsOf("/shift/report", {}, shift(false, "s-7")).at("shiftId"), std::nullopt);
  auto given = argsOf("/shift/report?shift_id=s-1&kind=z", {}, shift(true, "s-7"));
  EXPECT_EQ(given.at("shiftId"), "s-1");
  EXPECT_EQ(given.at("kind"), "z");
}

TEST(RouteTableTest, ExtraValues) {
  EXPECT_EQ(argsOf("/onboarding/business").at("vertical"), "fnb");
  EXPECT_EQ(argsOf("/onboarding/business", std::string("hotel")).at("vertical"), "hotel");
  // The literal is stored in std::any as const char*, a different type from std::string, so the
  // route has to accept both.
  EXPECT_EQ(argsOf("/onboarding/business", "gym").at("vertical"), "gym");

  auto account =
      argsOf("/onboarding/account",
             std::map<std::string, std::string>{{"vertical", "spa"}, {"business_name", "Lotus"}});
  EXPECT_EQ(account.at("vertical"), "spa");
  EXPECT_EQ(account.at("businessName"), "Lotus");
  // A key missing from the map gives an empty text here, whereas a missing vertical falls back to
  // "fnb".
  EXPECT_EQ(account.at("yourName"), "");
  auto empty = argsOf("/onboarding/account");
  EXPECT_EQ(empty.at("vertical"), "fnb");
  EXPECT_EQ(empty.at("businessName"), "");

  auto channel = argsOf("/chat/c1", std::string("Kitchen"));
  EXPECT_EQ(channel.at("channelId"), "c1");
  EXPECT_EQ(channel.at("channelName"), "Kitchen");
  EXPECT_EQ(argsOf("/chat/c1").at("channelName"), "");
}

TEST(RouteTableTest, AnExtraOfTheWrongKindFailsTheBuild) {
  for (const char* location : {"/onboarding/business", "/onboarding/account", "/chat/c1"}) {
    auto match = matchRoute(location, 42);
    ASSERT_TRUE(match);
    EXPECT_THROW(match->route->argumentsFor(*match, shift(false)), RouteBuildError) << location;
  }
  // Text is a valid extra for the business page but not for the account page, which wants a map,
  // so the accepted type depends on the route.
  auto textForMap = matchRoute("/onboarding/account", std::string("spa"));
  EXPECT_THROW(textForMap->route->argumentsFor(*textForMap, shift(false)), RouteBuildError);
}

}  // namespace
}  // namespace morvane
