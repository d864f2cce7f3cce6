// The customer search, the customer detail and its dental chart, opened from the desk's CRM tab
// as staff open them, against the answers the server can give.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/ui/widgets/service_desk/customer_detail_sheet.h"
#include "app/ui/widgets/service_desk/customer_search_sheet.h"
#include "app/ui/widgets/service_desk/dental_chart_view.h"
#include "tests/ui/screens/service_desk/service_desk_fixture.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::findAs;
using testing::findByName;
using namespace std::chrono_literals;

bool hasClass(Gtk::Widget* widget, const std::string& styleClass) {
  return widget != nullptr && widget->get_style_context()->has_class(styleClass);
}

const std::string kTeal = "colour-ff14b8a6";
const std::string kAmber = "colour-fff59e0b";
const std::string kRed = "colour-ffef4444";
const std::string kBlue = "colour-ff3b82f6";

class CustomerSheetsTest : public testing::ServiceDeskFixture {
 protected:
  void SetUp() override {
    ServiceDeskFixture::SetUp();
    serveAppointments(json::array());
    openDesk();
  }
  void openSearch() {
    clickOn("tab-2");
    clickOn("crm-search");
    ASSERT_TRUE(shows("customer-search-field"));
  }
  void type(const std::string& text) { testing::enterText(*app_, "customer-search-field", text); }
  std::size_t searches() { return requests("GET", "entities"); }
  void openDetail(const json& customer) {
    moveOn();
    desk().viewCrm(customer);
    clickOn("tab-2");
    clickOn("crm-view-profile");
    ASSERT_TRUE(shows("customer-detail-sheet"));
  }
  void serveCustomer(const std::string& id, const json& summary, const json& timeline) {
    serve("entities/" + id + "/summary", DevReply::json(summary));
    serve("entities/" + id + "/timeline", DevReply::json({{"data", timeline}}));
  }
};

TEST_F(CustomerSheetsTest, TheSearchWaitsForAPauseAndShowsOnlyTheLatestTextsAnswer) {
  openSearch();
  EXPECT_EQ(labelText("customer-search-status"), "Type to search");
  // Typing straight away goes into the field: it has the focus when the sheet opens.
  auto* field = findAs<Gtk::Entry>(*app_, "customer-search-field");
  ASSERT_TRUE(waitFor([&] { return field->is_focus(); }));
  testing::typeKeys(dynamic_cast<Gtk::Window&>(*app_->get_toplevel()), "k");
  EXPECT_EQ(field->get_text(), "k");
  type("");
  EXPECT_NEAR(testing::sheetHeightShare(*app_), 0.7, 0.01);
  expectLaidOut("search opened");
  const json bo = {{"id", "c1"}, {"name", "bo Bo"}, {"phone", "09 1"}, {"tier", "gold"}};
  const json su = {{"id", "c2"}, {"name", "Su"}, {"email", "su@mail.test"}};
  serve("entities", DevReply::json({{"data", {bo, su}}}));
  type("b");
  clock_->advance(100ms);
  type("bo");
  clock_->advance(100ms);
  type("bo ");
  clock_->advance(299ms);
  testing::pump();
  EXPECT_EQ(searches(), 0u);
  clock_->advance(1ms);
  ASSERT_TRUE(shows("customer-result-1"));
  ASSERT_EQ(searches(), 1u);
  EXPECT_EQ(server_.received("GET", "/api/v1/entities")[0].query.at("q"), "bo");
  EXPECT_EQ(labelText("customer-result-detail-0"), "09 1");
  EXPECT_EQ(labelText("customer-result-detail-1"), "su@mail.test");
  expectLaidOut("two customers found");

  // Emptied: no request, the prompt again. Blanks: no request, nobody found.
  type("");
  clock_->advance(300ms);
  ASSERT_TRUE(shows("customer-search-status"));
  EXPECT_EQ(labelText("customer-search-status"), "Type to search");
  type("   ");
  clock_->advance(300ms);
  testing::pump();
  EXPECT_EQ(labelText("customer-search-status"), "No customers found");
  EXPECT_EQ(searches(), 1u);

  // "bo" is slow; "al" typed after it answers first, and bo's late answer is not shown.
  const json al = {{"id", "c3"}, {"name", "Al"}};
  server_.clearScripts();
  server_.script("GET", "/api/v1/entities",
                 {DevReply::json({{"data", {bo}}}).held(), DevReply::json({{"data", {al}}})});
  type("bo");
  clock_->advance(300ms);
  ASSERT_TRUE(waitFor([&] { return searches() == 2; }));
  type("al");
  clock_->advance(300ms);
  ASSERT_TRUE(waitFor([&] { return labelText("customer-result-name-0") == "Al"; }));
  ASSERT_TRUE(server_.answerDelayedNow());
  const auto late = std::chrono::steady_clock::now() + 400ms;
  waitFor([&] { return std::chrono::steady_clock::now() > late; });
  EXPECT_EQ(labelText("customer-result-name-0"), "Al");
  EXPECT_EQ(findByName(*app_, "customer-result-1"), nullptr);

  // A tap closes the sheet and hands the server's record on as it came.
  serve("entities", DevReply::json({{"data", {bo, su}}}));
  type("b");
  clock_->advance(300ms);
  ASSERT_TRUE(waitFor([&] { return labelText("customer-result-name-0") == "bo Bo"; }));
  clickOn("customer-result-0");
  ASSERT_TRUE(gone("customer-search-sheet"));
  EXPECT_EQ(desk().state().selectedCustomer, bo);
  EXPECT_TRUE(shows("crm-view-panel"));
}

// Escape closes the search as its close button would, wherever the keyboard is in it: nobody is
// chosen.
TEST_F(CustomerSheetsTest, EscapeClosesTheSearch) {
  const json bo = {{"id", "c1"}, {"name", "bo Bo"}};
  serve("entities", DevReply::json({{"data", {bo}}}));
  openSearch();
  auto* field = findAs<Gtk::Entry>(*app_, "customer-search-field");
  ASSERT_TRUE(waitFor([&] { return field->is_focus(); }));
  type("bo");
  clock_->advance(300ms);
  ASSERT_TRUE(shows("customer-result-0"));
  testing::pressKey(dynamic_cast<Gtk::Window&>(*app_->get_toplevel()), GDK_KEY_Escape);
  ASSERT_TRUE(gone("customer-search-sheet"));
  EXPECT_FALSE(desk().state().selectedCustomer);
  // Opened again, it is there to search once more.
  openSearch();
  EXPECT_TRUE(shows("customer-search-field"));
}

TEST_F(CustomerSheetsTest, AnEmptyOrFailedServerAnswerFallsBackToTheStore) {
  exec(
      "INSERT INTO entities (id, business_id, entity_type, name, phone, email) VALUES "
      "('c7', 'b1', 'customer', 'Thu Zar', NULL, 'thu@mail.test')");
  openSearch();
  for (const DevReply& answer :
       {DevReply::json({{"data", json::array()}}), DevReply::error(404, "gone")}) {
    serve("entities", answer);
    type("");
    clock_->advance(300ms);
    type("THU");
    clock_->advance(300ms);
    ASSERT_TRUE(shows("customer-result-0"));
    EXPECT_EQ(labelText("customer-result-name-0"), "Thu Zar");
    EXPECT_EQ(labelText("customer-result-detail-0"), "thu@mail.test");
  }
}

// A customer whose stored custom data nests a million levels deep: the profile opens and shows
// what the server's summary says, nothing from the unreadable text.
TEST_F(CustomerSheetsTest, AProfileWithCustomDataNestedPastTheBoundOpens) {
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  serveCustomer("c1", {{"allergies", {"Peanuts"}}}, json::array());
  openDetail({{"id", "c1"},
              {"name", "Deep Allergy"},
              {"custom_data", R"({"allergies":[{"name":)" + deep + R"(}]})"}});
  ASSERT_TRUE(shows("detail-body"));
  EXPECT_EQ(labelText("detail-allergy-0"), "Peanuts");
  EXPECT_EQ(findByName(*app_, "detail-allergy-1"), nullptr);
  expectLaidOut("customer with unreadable custom data");
  tapOutside();
  ASSERT_TRUE(gone("customer-detail-sheet"));
}

TEST_F(CustomerSheetsTest, TheDetailShowsAllergiesNoShowsPackagesAndTheLatestTen) {
  exec(
      "INSERT INTO customer_packages (id, business_id, entity_id, package_id, package_name, "
      "sessions_purchased, sessions_used, expires_at) VALUES "
      "('p1', 'b1', 'c1', 'k', 'Ten Massages', 10, 8, 100), "
      "('p2', 'b1', 'c1', 'k', 'Facial Trio', 3, 2, 200), "
      "('p3', 'b1', 'c1', 'k', 'Used Up', 2, 2, 50)");
  json timeline = json::array();
  for (int i = 0; i < 15; ++i) {
    timeline.push_back({{"type", i == 1 ? "no_show" : "booking"}, {"date", "2026-03-01"}});
  }
  serveCustomer("c1",
                {{"allergies", {"A", {{"label", "B"}}, json::object()}},
                 {"no_show_rate", 0.2},
                 {"visit_count", 12.7}},
                timeline);
  openDetail({{"id", "c1"},
              {"name", "hnin Wai"},
              {"phone", "09 2"},
              {"visit_count", 3},
              {"custom_data", R"({"allergies":["B","C"]})"}});
  ASSERT_TRUE(shows("detail-body"));
  EXPECT_EQ(labelText("detail-avatar"), "H");
  EXPECT_EQ(labelText("detail-visits"), "12 visits");
  EXPECT_EQ(labelText("detail-allergy-0"), "A");
  EXPECT_EQ(labelText("detail-allergy-1"), "B");
  EXPECT_EQ(labelText("detail-allergy-2"), "C");
  EXPECT_EQ(findByName(*app_, "detail-allergy-3"), nullptr);
  EXPECT_EQ(labelText("detail-no-show-text"), "20% no-show rate");
  EXPECT_TRUE(hasClass(findByName(*app_, "detail-no-show-text"), "desk-muted"));
  EXPECT_EQ(labelText("detail-package-left-0"), "2 left");
  EXPECT_TRUE(hasClass(findByName(*app_, "detail-package-left-0"), kTeal));
  EXPECT_EQ(labelText("detail-package-left-1"), "1 left");
  EXPECT_TRUE(hasClass(findByName(*app_, "detail-package-left-1"), kAmber));
  EXPECT_EQ(findByName(*app_, "detail-package-2"), nullptr);
  EXPECT_TRUE(findByName(*app_, "detail-timeline-9") != nullptr);
  EXPECT_EQ(findByName(*app_, "detail-timeline-10"), nullptr);
  EXPECT_EQ(labelText("detail-timeline-label-1"), "no show");
  EXPECT_TRUE(hasClass(findByName(*app_, "detail-timeline-label-1"), kAmber));
  EXPECT_EQ(findByName(*app_, "dental-chart"), nullptr);  // a spa has no dental chart
  EXPECT_NEAR(testing::sheetHeightShare(*app_), 0.85, 0.01);
  expectLaidOut("customer detail");
  tapOutside();
  ASSERT_TRUE(gone("customer-detail-sheet"));

  // Above a fifth the no-show rate warns; none, and nothing from the server, shows no row.
  serveCustomer("c2", {{"no_show_rate", 0.21}}, json::array());
  openDetail({{"id", "c2"}, {"name", "Su"}});
  ASSERT_TRUE(shows("detail-no-show"));
  EXPECT_EQ(labelText("detail-no-show-text"), "21% no-show rate");
  EXPECT_TRUE(hasClass(findByName(*app_, "detail-no-show-text"), "desk-amber"));
  EXPECT_TRUE(shows("detail-no-activity"));
  EXPECT_TRUE(shows("detail-no-packages"));
  expectLaidOut("customer with no history");
  tapOutside();
  ASSERT_TRUE(gone("customer-detail-sheet"));
  serveCustomer("c3", {{"no_show_rate", 0}}, json::array());
  openDetail({{"id", "c3"}, {"name", "Ko"}});
  ASSERT_TRUE(shows("detail-no-activity"));
  EXPECT_EQ(findByName(*app_, "detail-no-show"), nullptr);
  tapOutside();
  ASSERT_TRUE(gone("customer-detail-sheet"));

  // A record without an id loads nothing.
  const std::size_t before = server_.received().size();
  openDetail({{"name", "Nobody"}});
  testing::pump();
  EXPECT_TRUE(shows("detail-spinner"));
  EXPECT_EQ(server_.received().size(), before);
}

class DentalChartTest : public CustomerSheetsTest {
 protected:
  std::string vertical() const override { return "dental"; }
};

TEST_F(DentalChartTest, TheChartShowsItsThreeSectionsOrWhyItCannot) {
  // Nothing known: three empty sections; the same when the server cannot be reached.
  serveCustomer("d1", json::object(), json::array());
  openDetail({{"id", "d1"}, {"name", "Min Thant"}});
  ASSERT_TRUE(shows("dental-no-plan"));
  EXPECT_TRUE(shows("dental-no-conditions"));
  EXPECT_TRUE(shows("dental-no-procedures"));
  EXPECT_EQ(labelText("dental-title"), "Dental Chart — Min Thant");
  expectLaidOut("empty dental chart");
  serve("entities/d1/summary", DevReply::error(404, "gone"));
  clickOn("dental-refresh");
  ASSERT_TRUE(waitFor([&] { return requests("GET", "entities/d1/summary") >= 3; }));
  testing::pump();
  EXPECT_TRUE(shows("dental-no-plan"));
  EXPECT_TRUE(gone("dental-error"));

  // An answer that is no summary: the error view, until a Refresh brings one.
  serve("entities/d1/summary", DevReply::json(json::array()));
  clickOn("dental-refresh");
  ASSERT_TRUE(shows("dental-error"));
  expectLaidOut("dental chart failed");
  json seven = json::array();
  for (int i = 0; i < 7; ++i) {
    seven.push_back(
        {{"name", "Filling " + std::to_string(i)}, {"date", "2026-02-0" + std::to_string(i + 1)}});
  }
  seven[0]["dentist"] = "Dr. Thiri";
  serve("entities/d1/summary",
        DevReply::json({{"treatment_plan",
                         {{{"name", "Crown"}, {"tooth_reference", "UR6"}},
                          {{"status", "in_progress"}, {"scheduled_date", "2026-04-02"}}}},
                        {"dental_conditions",
                         {{{"label", "Caries"}, {"severity", "critical"}}, json::object()}},
                        {"recent_procedures", seven}}));
  clickOn("dental-refresh");
  ASSERT_TRUE(shows("dental-treatment-1"));
  EXPECT_TRUE(gone("dental-error"));
  EXPECT_TRUE(hasClass(findByName(*app_, "dental-treatment-dot-0"), kTeal));
  EXPECT_TRUE(hasClass(findByName(*app_, "dental-treatment-dot-1"), kBlue));
  EXPECT_EQ(labelText("dental-treatment-name-1"), "Treatment");
  EXPECT_EQ(labelText("dental-tooth-0"), "UR6");
  EXPECT_EQ(labelText("dental-treatment-date-1"), "2026-04-02");
  EXPECT_TRUE(hasClass(findByName(*app_, "dental-condition-0"), kRed));
  EXPECT_EQ(labelText("dental-condition-1"), "Condition");
  EXPECT_TRUE(hasClass(findByName(*app_, "dental-condition-1"), kBlue));
  EXPECT_TRUE(findByName(*app_, "dental-procedure-4") != nullptr);
  EXPECT_EQ(findByName(*app_, "dental-procedure-5"), nullptr);
  EXPECT_EQ(labelText("dental-dentist-0"), "Dr. Thiri");
  expectLaidOut("dental chart");
}

}  // namespace
}  // namespace morvane
