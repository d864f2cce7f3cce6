/*
 * Checks how a location is split into a path and decoded query values, and that percent-encoding
 * can be undone.
 */
#include "app/utils/location.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(LocationTest, SplitsPathAndDecodedQuery) {
  // In the query a plus is a space, a name without "=" has an empty value, and the last of two
  // equal names wins. The fragment is dropped.
  auto l = Location::parse("/pos?table_id=T%204&table_name=Patio+Left&flag&x=1&x=2#frag");
  EXPECT_EQ(l.path, "/pos");
  EXPECT_EQ(l.query.at("table_id"), "T 4");
  EXPECT_EQ(l.query.at("table_name"), "Patio Left");
  EXPECT_EQ(l.query.at("flag"), "");
  EXPECT_EQ(l.query.at("x"), "2");
  EXPECT_EQ(Location::parse("/Chat/a%2Fb").path, "/Chat/a/b");
  // "%zz" is no hex pair and "%4" is cut short, so both stay as written.
  EXPECT_EQ(Location::parse("/bad%zzescape%4").path, "/bad%zzescape%4");
  EXPECT_TRUE(Location::parse("/dashboard").query.empty());
}

TEST(LocationTest, EncodeRoundTrips) {
  const std::string text = "Tea & Coffee / 100%";
  EXPECT_EQ(percentDecode(percentEncode(text), true), text);
  EXPECT_EQ(percentEncode("a b"), "a%20b");
}

}  // namespace
}  // namespace morvane
