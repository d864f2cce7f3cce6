// What the customer sheets read of the server's records: the search with its local fallback,
// allergies and flags from two sources, the no-show rate, the timeline, packages and the dental
// lists, including values of other types than expected, which count as absent.
#include "app/providers/service_desk/customer_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/providers/service_desk/service_desk_world.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using Texts = std::vector<std::string>;

// Seeds the store so that a search for "bo" has to match in more than one column: c1 is found by
// its name, c2 only by its email, and s1 matches by name but is a supplier, which a customer
// search must leave out.
class CustomerSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.exec(
        "INSERT INTO entities (id, business_id, entity_type, name, phone, email) VALUES "
        "('c1', 'b1', 'customer', 'Bo Bo', '09 1', NULL), "
        "('c2', 'b1', 'customer', 'Su Su', NULL, 'bobo@mail.test'), "
        "('s1', 'b1', 'supplier', 'Bo Supplies', NULL, NULL)");
  }
  // Runs the search to its end on the calling thread. An empty optional means that neither the
  // server nor the store could be read, which is different from a list with no matches.
  std::optional<JsonMaps> find(const std::string& text) {
    return runUntilDone(findCustomers(world.api, world.database, text));
  }
  testing::ServiceDeskWorld world;
};

TEST_F(CustomerSearchTest, TheServersListComesFirstAndAsItCame) {
  // The numeric id and the extra tier field differ from the shape the store gives, so equality
  // with this record shows that the server's entry is passed on whole. The text entry beside it is
  // dropped, and the matching local rows are not merged in.
  const json record = {{"id", 42}, {"name", "Server Bo"}, {"tier", "gold"}};
  world.server->answerAlways("GET", "/api/v1/entities",
                             DevReply::json({{"data", {record, "not an object"}}}));
  EXPECT_EQ(find("bo"), JsonMaps{record});
  const auto sent = world.server->received("GET", "/api/v1/entities");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query.at("entity_type"), "customer");
  EXPECT_EQ(sent[0].query.at("q"), "bo");
}

TEST_F(CustomerSearchTest, AnEmptyFailedOrUnreadableAnswerFallsBackToTheStore) {
  // Store rows carry exactly these four keys, with a NULL column given as a JSON null rather than
  // left out.
  const JsonMaps local = {
      {{"id", "c1"}, {"name", "Bo Bo"}, {"phone", "09 1"}, {"email", nullptr}},
      {{"id", "c2"}, {"name", "Su Su"}, {"phone", nullptr}, {"email", "bobo@mail.test"}}};
  for (const DevReply& answer : {DevReply::json({{"data", json::array()}}),
                                 DevReply::error(500, "down"), DevReply::json("text")}) {
    world.server->answerAlways("GET", "/api/v1/entities", answer);
    EXPECT_EQ(find("BO"), local) << answer.body;
  }
  // The server still gives the last answer of the loop, so losing the table leaves no source at
  // all.
  world.exec("DROP TABLE entities");
  EXPECT_EQ(find("bo"), std::nullopt);  // both failed: the list shown stays
}

TEST(CustomerDetailTest, AllergiesAndFlagsJoinTheSummaryAndTheRecord) {
  // The summary gives A, B (from its label) and A again; the empty object and the 5 add nothing. A
  // repeat inside the summary stays, while the record adds only what is not there yet: B is
  // skipped, C and D are added. Objects in the record are read by name, so the one with only a
  // label, E, is left out.
  const json summary = {{"allergies", {"A", {{"label", "B"}}, json::object(), 5, "A"}},
                        {"medical_flags", {"Asthma", "", 3}}};
  const json customer = {
      {"custom_data", R"({"allergies":["B","C",{"name":"D"},{"label":"E"}],)"
                      R"("medical_flags":["Asthma","Pacemaker"]})"}};
  EXPECT_EQ(extractAllergies(summary, customer), (Texts{"A", "B", "A", "C", "D"}));
  EXPECT_EQ(extractMedicalFlags(summary, customer), (Texts{"Asthma", "", "Pacemaker"}));
  // An item that is neither text nor object ends the record's part, keeping what came before.
  EXPECT_EQ(extractAllergies(std::nullopt, {{"custom_data", R"({"allergies":["X",1,"Y"]})"}}),
            Texts{"X"});
  // custom_data that is not a JSON object text adds nothing.
  for (const json& custom : {json("not json"), json("[1]"), json{{"allergies", {"Z"}}}}) {
    EXPECT_EQ(extractAllergies(summary, {{"custom_data", custom}}), (Texts{"A", "B", "A"}))
        << custom.dump();
  }
  // A bare text where a list belongs counts as no list, not as a list of one.
  EXPECT_TRUE(extractAllergies(json{{"allergies", "A"}}, json::object()).empty());
}

// Stored custom data holding JSON nested far past the bound reads as unreadable: the record adds
// no allergies or flags, and reading it does not exhaust the stack.
TEST(CustomerDetailTest, CustomDataNestedPastTheBoundAddsNothing) {
  const json summary = {{"allergies", {"A"}}, {"medical_flags", {"Asthma"}}};
  for (const std::size_t depth : {std::size_t{100'000}, std::size_t{1'000'000}}) {
    // The brackets balance, so the text is valid JSON and only its depth can get it refused.
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    // The first two texts put a well-formed list beside the deep one. Neither "Pacemaker" nor "B"
    // may show up: the text is refused as a whole, not read up to the deep part.
    for (const std::string& custom :
         {R"({"allergies":[{"name":)" + deep + R"(}],"medical_flags":["Pacemaker"]})",
          R"({"medical_flags":[)" + deep + R"(],"allergies":["B"]})", deep}) {
      // Only the start of the text goes into the trace, as the whole runs to two million
      // characters at the larger depth.
      SCOPED_TRACE(std::to_string(depth) + " levels, " + custom.substr(0, 24));
      const json customer = {{"custom_data", custom}};
      EXPECT_EQ(extractAllergies(summary, customer), Texts{"A"});
      EXPECT_EQ(extractMedicalFlags(summary, customer), Texts{"Asthma"});
    }
  }
}

TEST(CustomerDetailTest, VisitsNoShowsTimelineAndPackagesRead) {
  // The summary's number wins over the record's and loses its fraction, 7.9 giving 7. A number
  // held as text does not count, so the record's 2 is used, and with neither the count is 0.
  EXPECT_EQ(customerVisitCount(json{{"visit_count", 7.9}}, {{"visit_count", 2}}), 7);
  EXPECT_EQ(customerVisitCount(json{{"visit_count", "7"}}, {{"visit_count", 2}}), 2);
  EXPECT_EQ(customerVisitCount(std::nullopt, json::object()), 0);
  // A rate of zero reads the same as no rate, so there is nothing to show for a customer who has
  // missed no visit.
  EXPECT_EQ(noShowRate(json{{"no_show_rate", 0}}), std::nullopt);
  EXPECT_EQ(noShowRate(json{{"no_show_rate", "0.5"}}), std::nullopt);
  EXPECT_EQ(noShowRate(json{{"no_show_rate", 0.21}}), 0.21);
  EXPECT_EQ(noShowText(0.1234), "12% no-show rate");
  EXPECT_EQ(noShowText(0.2), "20% no-show rate");

  EXPECT_EQ(timelineLook("no_show").label, "no show");
  EXPECT_EQ(timelineLook("no_show").color, AppColors::warning);
  EXPECT_EQ(timelineLook("booking").color, AppColors::primary);
  EXPECT_EQ(timelineLook("completion").color, AppColors::success);
  EXPECT_EQ(timelineLook("cancellation").color, AppColors::error);
  EXPECT_EQ(timelineLook("visit").color, Color{0xFF3B82F6});
  // Fourteen usable entries remain after the first is spoiled, still more than the ten that are
  // shown.
  JsonMaps fifteen(15, json{{"type", "visit"}});
  fifteen[0] = "not an entry";
  EXPECT_EQ(recentTimeline(fifteen).size(), 10u);

  CustomerPackage package;
  package.sessionsPurchased = 4;
  package.sessionsUsed = 2;
  // Two of four sessions used leaves 2 and fills half the bar. At three used, one is left and the
  // colour turns to the warning.
  EXPECT_EQ(packageLook(package).left, 2);
  EXPECT_EQ(packageLook(package).color, AppColors::primary);
  EXPECT_DOUBLE_EQ(packageLook(package).fraction, 0.5);
  package.sessionsUsed = 3;
  EXPECT_EQ(packageLook(package).color, AppColors::warning);
  package.sessionsPurchased = 0;
  // With nothing purchased the fraction is set to 0, since 3 / 0 has no usable value for a bar.
  EXPECT_DOUBLE_EQ(packageLook(package).fraction, 0);
}

TEST(CustomerDetailTest, LoadingSetsSummaryAndTimelineTogetherAndPackagesAlways) {
  testing::ServiceDeskWorld world;
  // p1 has two of its ten sessions left; p2 is used up and must not be listed.
  world.exec(
      "INSERT INTO customer_packages (id, business_id, entity_id, package_id, package_name, "
      "sessions_purchased, sessions_used) VALUES ('p1', 'b1', 'c1', 'k', 'Ten', 10, 8), "
      "('p2', 'b1', 'c1', 'k', 'Used', 2, 2)");
  world.server->answerAlways("GET", "/api/v1/entities/c1/summary",
                             DevReply::json({{"visit_count", 4}}));
  world.server->answerAlways("GET", "/api/v1/entities/c1/timeline",
                             DevReply::json({{"data", {{{"type", "booking"}}}}}));
  CustomerDetailData data = runUntilDone(loadCustomerDetail(world.api, world.database, "c1"));
  EXPECT_TRUE(data.online);
  EXPECT_EQ(data.summary, json({{"visit_count", 4}}));
  EXPECT_EQ(data.timeline.size(), 1u);
  ASSERT_TRUE(data.packages);
  ASSERT_EQ(data.packages->size(), 1u);
  EXPECT_EQ((*data.packages)[0].id, "p1");

  // A timeline that is no list: neither is set; the packages still come.
  world.server->answerAlways("GET", "/api/v1/entities/c1/timeline", DevReply::json("oops"));
  // The summary route still answers well here, yet its result is dropped too, so a caller never
  // gets a summary without its timeline.
  data = runUntilDone(loadCustomerDetail(world.api, world.database, "c1"));
  EXPECT_FALSE(data.online);
  EXPECT_EQ(data.summary, std::nullopt);
  EXPECT_TRUE(data.packages && data.packages->size() == 1u);
  // An unreadable table gives no list at all, which a caller can tell from a customer who has no
  // packages.
  world.exec("DROP TABLE customer_packages");
  EXPECT_EQ(runUntilDone(loadCustomerDetail(world.api, world.database, "c1")).packages,
            std::nullopt);
}

TEST(DentalChartTest, ListsTakeTheirDefaultsAndAnythingElseIsAbsent) {
  EXPECT_TRUE(dentalChartOf(json::object()).treatments.empty());
  EXPECT_TRUE(dentalChartOf(std::nullopt).conditions.empty());
  // Each list mixes an empty object, to bring out the defaults, with filled entries. The plain
  // text in the plan is dropped, so the cancelled entry, fourth here, becomes treatments[2], and
  // its name 3, not being text, gives way to "Treatment".
  const json summary = {
      {"treatment_plan", {json::object(), {{"name", "Crown"}, {"status", "in_progress"},
                                           {"tooth_reference", "UR6"}, {"scheduled_date", "soon"}},
                          "not a treatment", {{"status", "cancelled"}, {"name", 3}}}},
      {"dental_conditions", {json::object(), {{"label", "Caries"}, {"severity", "critical"}},
                             {{"severity", "warning"}}}},
      {"recent_procedures", json::array()},
  };
  const DentalChart chart = dentalChartOf(summary);
  ASSERT_EQ(chart.treatments.size(), 3u);
  EXPECT_EQ(chart.treatments[0].name, "Treatment");
  EXPECT_EQ(chart.treatments[0].dot, AppColors::primary);
  EXPECT_EQ(chart.treatments[1].dot, Color{0xFF3B82F6});
  EXPECT_EQ(chart.treatments[1].tooth, "UR6");
  // The date is passed on as text without being parsed, so even "soon" comes through.
  EXPECT_EQ(chart.treatments[1].date, "soon");
  EXPECT_EQ(chart.treatments[2].name, "Treatment");
  EXPECT_EQ(chart.treatments[2].dot, AppColors::error);
  ASSERT_EQ(chart.conditions.size(), 3u);
  EXPECT_EQ(chart.conditions[0].label, "Condition");
  // A condition with no severity takes this blue, not one of the two alert colours below.
  EXPECT_EQ(chart.conditions[0].color, Color{0xFF3B82F6});
  EXPECT_EQ(chart.conditions[1].color, AppColors::error);
  EXPECT_EQ(chart.conditions[2].color, AppColors::warning);
  // Seven procedures are cut to the first five in the order given, P0 to P4, and a missing date
  // becomes an empty text.
  json seven = json::array();
  for (int i = 0; i < 7; ++i) seven.push_back({{"name", "P" + std::to_string(i)}});
  const DentalChart procedures = dentalChartOf(json{{"recent_procedures", seven}});
  ASSERT_EQ(procedures.procedures.size(), 5u);
  EXPECT_EQ(procedures.procedures[4].name, "P4");
  EXPECT_EQ(procedures.procedures[0].date, "");
  EXPECT_TRUE(dentalChartOf(json{{"recent_procedures", "x"}}).procedures.empty());
}

}  // namespace
}  // namespace morvane
