// The gym's records as the screens read them, the week's timetable, and the three providers
// against the answers the server can give.
#include "app/providers/gym/gym_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "tests/providers/gym/gym_world.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;

TEST(GymRecordsTest, ReadersFallBackOnAnythingUnexpected) {
  EXPECT_EQ(gymCount({{"visit_count", 3.9}}, "visit_count", 0), 3);
  EXPECT_EQ(gymCount({{"visit_count", -2.5}}, "visit_count", 0), -2);
  EXPECT_EQ(gymCount({{"visit_count", "7"}}, "visit_count", 0), 0);
  EXPECT_EQ(gymCount(json::array({1}), "visit_count", 20), 20);  // not an object
  EXPECT_EQ(gymText({{"name", 42}}, "name", "Member"), "Member");
  EXPECT_EQ(gymText("a text", "name", "Member"), "Member");
  EXPECT_EQ(gymTextOr({{"tier_name", nullptr}, {"membership_tier", "Silver"}}, "tier_name",
                      "membership_tier"),
            "Silver");
  EXPECT_EQ(gymTextOr({{"expiry_date", "2027-01-01"}, {"membership_expires_at", "x"}},
                      "expiry_date", "membership_expires_at"),
            "2027-01-01");
  EXPECT_EQ(scheduleName({{"gym_class_name", "Boxing"}}), "Boxing");
  EXPECT_EQ(scheduleName({{"class_name", 5}}), "Class");
  EXPECT_EQ(scheduleFee({{"price", 3000}}), 3000);
  EXPECT_EQ(scheduleFee({{"fee", 0}, {"price", 3000}}), 0);
  EXPECT_EQ(tierDuration({{"duration", "3 months"}, {"duration_months", 12}}), "3 months");
  EXPECT_EQ(tierDuration({{"duration_months", 12}}), "12 months");
  EXPECT_EQ(tierDuration(json::object()), "1 months");
  EXPECT_EQ(tierDescription({{"benefits", {{"description", "Sauna"}}}}), "Sauna");
  EXPECT_EQ(tierDescription({{"benefits", "Sauna"}}), "");
}

TEST(GymRecordsTest, StatusesAreShownAndFilteredExactly) {
  const json none = {{"id", 1}};
  EXPECT_EQ(memberShownStatus(none), "active");
  EXPECT_EQ(memberFilterStatus(none), "");
  EXPECT_EQ(memberStatusColor("active"), AppColors::success);
  EXPECT_EQ(memberStatusColor("expiring"), AppColors::warning);
  EXPECT_EQ(memberStatusColor("expired"), AppColors::error);
  EXPECT_EQ(memberStatusColor("frozen"), Color{0xFF3B82F6});
  EXPECT_EQ(memberStatusColor("Active"), Color{0xFF64748B});
}

std::vector<std::string> ids(const GymRecords& records) {
  std::vector<std::string> out;
  for (const json& r : records) out.push_back(r.value("id", "?"));
  return out;
}

TEST(GymRecordsTest, TheTimetableGroupsByDayInAnyCaseAndSortsTimesAsText) {
  const GymRecords schedules = {
      {{"id", "a"}, {"day_of_week", "Monday"}, {"start_time", "9:00"}},
      {{"id", "b"}, {"day_of_week", "monday"}, {"start_time", "10:00"}},
      {{"id", "c"}, {"day_of_week", "MONDAY"}, {"start_time", "09:00"}},
      {{"id", "d"}, {"day_of_week", "Monday"}},  // no time: first
      {{"id", "e"}, {"day_of_week", "Sunday"}, {"start_time", "07:00"}},
      {{"id", "f"}, {"day_of_week", "Mon"}, {"start_time", "07:00"}},
      {{"id", "g"}, {"start_time", "07:00"}},
      {{"id", "h"}, {"day_of_week", 1}},
      json("not a class"),
  };
  const auto days = buildTimetable(schedules);
  EXPECT_EQ(ids(days[0]), (std::vector<std::string>{"d", "c", "b", "a"}));
  EXPECT_EQ(ids(days[6]), (std::vector<std::string>{"e"}));
  for (int d = 1; d < 6; ++d) EXPECT_TRUE(days[d].empty()) << d;
}

class GymProvidersTest : public ::testing::Test {
 protected:
  template <typename T>
  AsyncValue<T> settled(const Provider<AsyncNotifier<T>>& provider) {
    auto notifier = world.container.read(provider);
    EXPECT_TRUE(pumpUntil([&] { return !notifier->state().isLoading; }));
    return notifier->state();
  }
  testing::GymWorld world;
};

TEST_F(GymProvidersTest, AnUnreachableServerGivesTheEmptySummaryAndEmptyLists) {
  world.server->stop();
  const auto today = settled(gymTodayProvider);
  ASSERT_TRUE(today.value) << today.errorText();
  EXPECT_EQ(*today.value, json::object());
  EXPECT_EQ(settled(gymSchedulesProvider).value, GymRecords{});
  EXPECT_EQ(settled(gymTiersProvider).value, GymRecords{});
}

TEST_F(GymProvidersTest, ListsComeBareOrUnderDataAndAWrongShapeIsAnError) {
  const json tiers = json::array({{{"id", "t1"}}, {{"id", "t2"}}});
  struct Case {
    json reply;
    std::optional<GymRecords> value;  // none: an error
  };
  const std::vector<Case> cases = {
      {tiers, GymRecords(tiers.begin(), tiers.end())},
      {{{"data", tiers}}, GymRecords(tiers.begin(), tiers.end())},
      // An element that is not a record costs only itself.
      {json::array({tiers[0], 5, "t", tiers[1]}), GymRecords(tiers.begin(), tiers.end())},
      {{{"tiers", tiers}}, GymRecords{}},
      {{{"data", "nope"}}, std::nullopt},
      {"a text", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    world.serve("membership_tiers", DevReply::json(c.reply));
    world.container.read(gymTiersProvider)->reload();
    const auto state = settled(gymTiersProvider);
    if (c.value) {
      EXPECT_FALSE(state.error) << state.errorText();
      EXPECT_EQ(state.value, c.value);
    } else {
      EXPECT_TRUE(state.error);
    }
  }
}

TEST_F(GymProvidersTest, ASummaryThatIsNoObjectIsAnError) {
  world.serve("gym_reception/today_summary", DevReply::json(json::array()));
  EXPECT_TRUE(settled(gymTodayProvider).error);
  world.serve("gym_reception/today_summary", DevReply::json({{"capacity", 50}}));
  world.container.read(gymTodayProvider)->reload();
  const auto today = settled(gymTodayProvider);
  EXPECT_FALSE(today.error);
  EXPECT_EQ(*today.value, json({{"capacity", 50}}));
}

}  // namespace
}  // namespace morvane
