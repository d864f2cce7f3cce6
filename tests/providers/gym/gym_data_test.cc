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

// The readers take a whole record rather than a value, so each can answer for a missing key, a
// value of the wrong JSON type and a record that is no object at all. None of these may throw: a
// single odd entry must not stop a screen from being drawn.
TEST(GymRecordsTest, ReadersFallBackOnAnythingUnexpected) {
  // Fractions are cut toward zero, not floored: 3.9 reads as 3 and -2.5 as -2, where flooring
  // would give -3. A number in quotes is not parsed, so "7" reads as the fallback 0.
  EXPECT_EQ(gymCount({{"visit_count", 3.9}}, "visit_count", 0), 3);
  EXPECT_EQ(gymCount({{"visit_count", -2.5}}, "visit_count", 0), -2);
  EXPECT_EQ(gymCount({{"visit_count", "7"}}, "visit_count", 0), 0);
  EXPECT_EQ(gymCount(json::array({1}), "visit_count", 20), 20);  // not an object
  EXPECT_EQ(gymText({{"name", 42}}, "name", "Member"), "Member");
  EXPECT_EQ(gymText("a text", "name", "Member"), "Member");
  // A null under the first key counts as absent and lets the second key answer. When both are
  // filled, the first wins.
  EXPECT_EQ(gymTextOr({{"tier_name", nullptr}, {"membership_tier", "Silver"}}, "tier_name",
                      "membership_tier"),
            "Silver");
  EXPECT_EQ(gymTextOr({{"expiry_date", "2027-01-01"}, {"membership_expires_at", "x"}},
                      "expiry_date", "membership_expires_at"),
            "2027-01-01");
  EXPECT_EQ(scheduleName({{"gym_class_name", "Boxing"}}), "Boxing");
  EXPECT_EQ(scheduleName({{"class_name", 5}}), "Class");
  EXPECT_EQ(scheduleFee({{"price", 3000}}), 3000);
  // A fee of 0 is an answer of its own, so the choice between the two keys must not rest on the
  // fee being nonzero; otherwise this free class would cost 3000.
  EXPECT_EQ(scheduleFee({{"fee", 0}, {"price", 3000}}), 0);
  // A duration given as text is shown as written and wins over the month count. Without it the
  // count gets " months" appended, and an empty tier reads as one month, with the plural kept.
  EXPECT_EQ(tierDuration({{"duration", "3 months"}, {"duration_months", 12}}), "3 months");
  EXPECT_EQ(tierDuration({{"duration_months", 12}}), "12 months");
  EXPECT_EQ(tierDuration(json::object()), "1 months");
  // Only an object under "benefits" is searched for its description; plain text there gives an
  // empty description, not the text itself.
  EXPECT_EQ(tierDescription({{"benefits", {{"description", "Sauna"}}}}), "Sauna");
  EXPECT_EQ(tierDescription({{"benefits", "Sauna"}}), "");
}

TEST(GymRecordsTest, StatusesAreShownAndFilteredExactly) {
  const json none = {{"id", 1}};
  // One missing status has two readings: the member is shown as "active", but the filter sees
  // empty text, which does not equal "active". Using one reader in place of the other would change
  // which members a filter finds.
  EXPECT_EQ(memberShownStatus(none), "active");
  EXPECT_EQ(memberFilterStatus(none), "");
  EXPECT_EQ(memberStatusColor("active"), AppColors::success);
  EXPECT_EQ(memberStatusColor("expiring"), AppColors::warning);
  EXPECT_EQ(memberStatusColor("expired"), AppColors::error);
  EXPECT_EQ(memberStatusColor("frozen"), Color{0xFF3B82F6});
  // The match is on the exact text, so a capital letter is enough to lose the colour that "active"
  // gets.
  EXPECT_EQ(memberStatusColor("Active"), Color{0xFF64748B});
}

// Comparing ids in list order checks both which records survived and how they are sorted. A
// missing id shows as "?", but an id that is not text makes value() throw, so records passed here
// need text ids.
std::vector<std::string> ids(const GymRecords& records) {
  std::vector<std::string> out;
  for (const json& r : records) out.push_back(r.value("id", "?"));
  return out;
}

TEST(GymRecordsTest, TheTimetableGroupsByDayInAnyCaseAndSortsTimesAsText) {
  // Times compare character by character, not as hours: an absent time sorts before "09:00", then
  // comes "10:00", and "9:00" is last because '9' is greater than '1'. Monday therefore comes out
  // as d, c, b, a.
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
  // Index 0 is Monday and 6 is Sunday. With the days between them empty, the abbreviation "Mon",
  // the missing day, the numeric day and the entry that is no object are shown to be dropped, not
  // filed under some default day.
  for (int d = 1; d < 6; ++d) EXPECT_TRUE(days[d].empty()) << d;
}

// GoogleTest builds a new fixture for each test, so served replies and the states held in the
// container do not carry over from one test to the next.
class GymProvidersTest : public ::testing::Test {
 protected:
  // Reading the provider gives its notifier, and the event loop is then pumped until loading ends.
  // After a reload this relies on the state already being marked as loading; otherwise the wait
  // could end on the previous answer.
  template <typename T>
  AsyncValue<T> settled(const Provider<AsyncNotifier<T>>& provider) {
    auto notifier = world.container.read(provider);
    // EXPECT is used because ASSERT returns without a value and would not compile in a function
    // that returns one. If the wait fails, the unfinished state is still returned.
    EXPECT_TRUE(pumpUntil([&] { return !notifier->state().isLoading; }));
    return notifier->state();
  }
  testing::GymWorld world;
};

TEST_F(GymProvidersTest, AnUnreachableServerGivesTheEmptySummaryAndEmptyLists) {
  // The server must be down before the first read, which is what settled() does for each provider
  // below.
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
  // An object without "data" is taken as an empty list, while "data" holding something other than
  // a list is an error, as is a reply that is plain text.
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
    // The reply is set before the provider is read, so even the first case, where that read
    // creates the provider, cannot see another answer.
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

// A record that cannot be acted on, or whose price cannot be read, costs only itself: it is left
// out with a line in the log, and the records around it are kept as they came. A tier is never
// offered at "0 K" for a price that is not one, a member never sent back without an id, and no
// class or check-in is made up from an entry that could not be read.
TEST_F(GymProvidersTest, ARecordWithABadNumberOrWithoutItsIdIsLeftOutAndTheRestKept) {
  // The kind selects the path that serves the bad entry and the reader that takes it back. The
  // last two kinds share one path, the day's summary.
  enum class Kind { tier, schedule, member, todayClass, checkIn };
  struct Case {
    Kind kind;
    json bad;
  };
  // A price has to be a JSON number: "110000.00" in quotes is dropped just like "abc". Being a
  // number is not enough, as -5 and 1e15 show, yet 0 is kept in the good tier t2. A missing fee is
  // no fault either, since s2 has none and stays, while an unreadable fee costs the class its
  // place.
  const std::vector<Case> cases = {
      {Kind::tier, {{"id", "bad"}, {"name", "Tier"}, {"price", "abc"}}},
      {Kind::tier, {{"id", "bad"}, {"name", "Tier"}, {"price", "110000.00"}}},
      {Kind::tier, {{"id", "bad"}, {"name", "Tier"}, {"price", -5}}},
      {Kind::tier, {{"id", "bad"}, {"name", "Tier"}, {"price", 1e15}}},
      {Kind::tier, {{"name", "Tier"}, {"price", 1000}}},
      // The review's tier: neither its name nor its price can be read.
      {Kind::tier, {{"id", "bad"}, {"name", {{"x", 1}}}, {"price", "abc"}}},
      {Kind::schedule, {{"id", "bad"}, {"class_name", "Spin"}, {"fee", "abc"}}},
      {Kind::schedule, {{"class_name", "Spin"}, {"day_of_week", "monday"}}},
      {Kind::member, {{"name", "No Id Person"}, {"membership_status", "active"}}},
      {Kind::member, {{"id", ""}, {"name", "Empty Id"}}},
      // An id that names nothing a check-in could send back.
      {Kind::member, {{"id", true}, {"name", "True Id"}}},
      {Kind::member, {{"id", json::object()}, {"name", "Object Id"}}},
      {Kind::member, {{"id", json::array()}, {"name", "List Id"}}},
      {Kind::member, {{"id", 1.5}, {"name", "Fraction Id"}}},
      {Kind::tier, {{"id", 1e308}, {"name", "Tier"}, {"price", 1000}}},
      {Kind::schedule, {{"id", false}, {"class_name", "Spin"}}},
      {Kind::todayClass, {{"start_time", "09:00"}, {"capacity", 20}}},
      {Kind::todayClass, {{"name", 5}, {"start_time", 7}}},
      {Kind::todayClass, "junk"},
      {Kind::checkIn, 17},
      {Kind::checkIn, {{"member_name", json::array({"a"})}}},
  };
  // Each provider made once before the cases, so that each case's reload reads once.
  settled(gymTiersProvider);
  settled(gymSchedulesProvider);
  settled(gymTodayProvider);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad.dump());
    std::vector<std::string> logged;
    // The sink is set for each case, after the first loads, so only lines from this case's read
    // are counted.
    setLogSink([&logged](const std::string& line) { logged.push_back(line); });
    std::vector<std::string> kept;
    switch (c.kind) {
      case Kind::tier: {
        // The bad entry sits between two good ones, so a reader that stopped at it would lose t2
        // and fail.
        world.serve("membership_tiers",
                    DevReply::json(json::array({{{"id", "t1"}, {"name", "Gold"}, {"price", 50000}},
                                                c.bad,
                                                {{"id", "t2"}, {"name", "Free"}, {"price", 0}}})));
        world.container.read(gymTiersProvider)->reload();
        kept = ids(*settled(gymTiersProvider).value);
        break;
      }
      case Kind::schedule: {
        world.serve("class_schedules", DevReply::json(json::array(
                                           {{{"id", "s1"}, {"class_name", "Yoga"}, {"fee", 3000}},
                                            c.bad, {{"id", "s2"}, {"class_name", "Box"}}})));
        world.container.read(gymSchedulesProvider)->reload();
        kept = ids(*settled(gymSchedulesProvider).value);
        break;
      }
      case Kind::member: {
        world.serve("entities", DevReply::json(json::array(
                                    {{{"id", "m1"}, {"name", "Aye"}}, c.bad, {{"id", "m2"}, {"name", "Bo"}}})));
        kept = ids(runUntilDone(loadGymMembers(world.api, std::nullopt)));
        break;
      }
      case Kind::todayClass:
      case Kind::checkIn: {
        const bool classes = c.kind == Kind::todayClass;
        const json good1 = classes ? json{{"id", "c1"}, {"name", "Yoga"}}
                                   : json{{"id", "c1"}, {"member_name", "Aye"}};
        // A check-in without a member name is kept here, while one whose name is a list is
        // dropped.
        const json good2 = classes ? json{{"id", "c2"}, {"name", "Spin"}, {"start_time", "18:00"}}
                                   : json{{"id", "c2"}, {"checked_in_at", "09:12"}};
        world.serve("gym_reception/today_summary",
                    DevReply::json({{"capacity", 50},
                                    {classes ? "today_classes" : "recent_check_ins",
                                     json::array({good1, c.bad, good2})}}));
        world.container.read(gymTodayProvider)->reload();
        const json today = *settled(gymTodayProvider).value;
        // Filtering a list inside the summary must leave its other fields as they were.
        EXPECT_EQ(today["capacity"], 50);
        const json& list = today[classes ? "today_classes" : "recent_check_ins"];
        kept = ids(GymRecords(list.begin(), list.end()));
        break;
      }
    }
    // The sink holds a reference to `logged`, so it is replaced before that vector goes out of
    // scope, and ahead of the ASSERT below, which may leave the function early.
    setLogSink([](const std::string&) {});
    const std::string first = c.kind == Kind::tier       ? "t"
                              : c.kind == Kind::schedule ? "s"
                              : c.kind == Kind::member   ? "m"
                                                         : "c";
    EXPECT_EQ(kept, (std::vector<std::string>{first + "1", first + "2"}));
    // One line is expected per bad record, even for the tier with two unreadable fields. ASSERT
    // guards the indexing that follows.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("skipped"), std::string::npos) << logged[0];
  }
}

TEST_F(GymProvidersTest, ASummaryThatIsNoObjectIsAnError) {
  world.serve("gym_reception/today_summary", DevReply::json(json::array()));
  EXPECT_TRUE(settled(gymTodayProvider).error);
  world.serve("gym_reception/today_summary", DevReply::json({{"capacity", 50}}));
  // The provider keeps its error until it is reloaded; the new reply must then clear the error as
  // well as set the value.
  world.container.read(gymTodayProvider)->reload();
  const auto today = settled(gymTodayProvider);
  EXPECT_FALSE(today.error);
  EXPECT_EQ(*today.value, json({{"capacity", 50}}));
}

}  // namespace
}  // namespace morvane
