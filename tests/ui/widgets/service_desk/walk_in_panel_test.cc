// The walk-in side of the desk as staff use it: services picked in the Services tab, the walk-in
// panel with its total, the staff picker, the answers the server can give a walk-in, and the
// customer profile panel that starts a booking.
#include "app/ui/widgets/service_desk/walk_in_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/providers/service_desk/service_desk_data.h"
#include "app/providers/service_desk/walk_in.h"
#include "app/utils/formatters.h"
#include "tests/ui/screens/service_desk/service_desk_fixture.h"
#include "tests/ui/support/layout_check.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::findByName;

const json kServices = json::array(
    {{{"id", "s1"},
      {"name", "Swedish Massage"},
      {"price", 150},
      {"duration", 60},
      {"category_name", "Massage"}},
     {{"id", "s2"}, {"name", "Signature Facial"}, {"price", 200}, {"category_name", ""}},
     {{"id", "s3"}, {"name", "Consultation"}},
     {{"id", "s4"}, {"name", "Foot Soak"}, {"price", 90}}});

class WalkInPanelTest : public testing::ServiceDeskFixture {
 protected:
  void SetUp() override {
    ServiceDeskFixture::SetUp();
    serveAppointments(json::array());
    serve("products", DevReply::json({{"data", kServices}}));
    serve("users", DevReply::json({{"data",
                                    {{{"id", "u1"}, {"name", "Thiri"}, {"role", "staff"}},
                                     {{"id", "u2"}, {"role", ""}}}}}));
    openDesk();
  }
  void pickServices(const std::vector<int>& cards) {
    clickOn("tab-1");
    ASSERT_TRUE(shows("service-card-2"));
    for (int card : cards) clickOn("service-card-" + std::to_string(card));
  }
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    for (std::size_t i = 0; findByName(*app_, "walk-in-service-name-" + std::to_string(i)); ++i) {
      names.push_back(labelText("walk-in-service-name-" + std::to_string(i)));
    }
    return names;
  }
  const std::string path_ = "/api/v1/walk_in_queue";
};

TEST_F(WalkInPanelTest, ServicesAreListedCountedAndTotalledInTheOrderTapped) {
  clickOn("walk-in-button");
  ASSERT_TRUE(shows("walk-in-no-services"));
  EXPECT_FALSE(sensitive("walk-in-start"));
  EXPECT_TRUE(gone("walk-in-total"));
  EXPECT_EQ(labelText("walk-in-service-count"), "0");
  expectLaidOut("empty walk-in");

  pickServices({0, 1, 2, 0});
  ASSERT_TRUE(shows("walk-in-service-3"));
  EXPECT_EQ(listed(), (std::vector<std::string>{"Swedish Massage", "Signature Facial",
                                                "Consultation", "Swedish Massage"}));
  EXPECT_EQ(labelText("walk-in-service-count"), "4");
  EXPECT_EQ(labelText("walk-in-service-price-2"), Formatters::currency(0));
  EXPECT_TRUE(shows("walk-in-total"));
  EXPECT_EQ(labelText("walk-in-total"), Formatters::currency(500));
  EXPECT_TRUE(sensitive("walk-in-start"));
  // The cards: a category only when there is one, a duration only when given.
  EXPECT_EQ(labelText("service-card-category-0"), "Massage");
  EXPECT_EQ(labelText("service-card-duration-0"), "60min");
  EXPECT_EQ(findByName(*app_, "service-card-category-1"), nullptr);
  EXPECT_EQ(findByName(*app_, "service-card-duration-2"), nullptr);
  // Every card 1.6 times as wide as high, to the pixel the division leaves, once the grid has
  // measured its width.
  auto ratio = [&](const char* name) {
    const Gtk::Widget* card = findByName(*app_, name);
    return card == nullptr || card->get_allocated_height() <= 1
               ? 0.0
               : static_cast<double>(card->get_allocated_width()) / card->get_allocated_height();
  };
  EXPECT_TRUE(waitFor([&] { return std::abs(ratio("service-card-0") - 1.6) < 0.02; }))
      << ratio("service-card-0");
  for (const char* name : {"service-card-0", "service-card-1", "service-card-2"}) {
    const Gtk::Widget* card = findByName(*app_, name);
    ASSERT_NE(card, nullptr) << name;
    const double height = card->get_allocated_height();
    EXPECT_NEAR(card->get_allocated_width() / height, 1.6, 0.02)
        << name << " " << card->get_allocated_width() << "x" << height;
  }
  expectLaidOut("four services picked");
  // Scrolled to its end, the grid shows its last row clear of the floating Walk-In button.
  auto* scroll = testing::findAs<Gtk::ScrolledWindow>(*app_, "service-grid-scroll");
  ASSERT_NE(scroll, nullptr);
  const auto shown = scroll->get_vadjustment();
  shown->set_value(shown->get_upper() - shown->get_page_size());
  testing::waitNextFrame(*scroll);
  EXPECT_EQ(testing::buttonsUnder(*findByName(*app_, "walk-in-button"), *scroll),
            std::vector<std::string>{});
  expectLaidOut("the grid scrolled to its end");

  clickOn("walk-in-service-remove-3");
  ASSERT_TRUE(gone("walk-in-service-3"));
  EXPECT_EQ(labelText("walk-in-total"), Formatters::currency(350));
  clickOn("walk-in-service-remove-1");
  ASSERT_TRUE(waitFor([&] { return listed().size() == 2; }));
  EXPECT_EQ(listed(), (std::vector<std::string>{"Swedish Massage", "Consultation"}));
}

// Staff take services off one after another by pressing the first row's icon again and again, as
// fast as a finger goes (0.3 s apart): every press removes one service, and the icon under the
// finger is the one pressed before, now on the next service.
TEST_F(WalkInPanelTest, EachPressOfARemoveIconRemovesOneService) {
  clickOn("walk-in-button");
  pickServices({0, 1, 2, 3});
  ASSERT_TRUE(shows("walk-in-service-3"));
  pressOver();
  Gtk::Widget& window = *app_->get_toplevel();
  const Gdk::Rectangle spot = spotOf("walk-in-service-remove-0", window);
  Gtk::Widget* const icon = findByName(*app_, "walk-in-service-remove-0");
  const std::vector<std::vector<std::string>> left = {
      {"Signature Facial", "Consultation", "Foot Soak"},
      {"Consultation", "Foot Soak"},
      {"Foot Soak"}};
  for (std::size_t press = 0; press < left.size(); ++press) {
    SCOPED_TRACE(press);
    if (press > 0) {
      clock_->advance(std::chrono::milliseconds(300));
      testing::pump();
    }
    testing::pressAt(window, spot, "the first service's remove icon");
    ASSERT_TRUE(waitFor([&] { return listed() == left[press]; }));
    EXPECT_EQ(findByName(*app_, "walk-in-service-remove-0"), icon) << "rebuilt under the finger";
  }
  EXPECT_EQ(labelText("walk-in-service-count"), "1");
  EXPECT_EQ(labelText("walk-in-total"), Formatters::currency(90));
  expectLaidOut("three services removed, one left");
}

TEST_F(WalkInPanelTest, AWalkInIsSentOnlyWithAStaffMemberAndKeptUntilTheServerTakesIt) {
  clickOn("walk-in-button");
  pickServices({0, 0});
  desk().selectCustomer({{"id", "cust-1"}, {"name", "hnin"}});
  ASSERT_TRUE(shows("walk-in-customer-chip"));
  EXPECT_EQ(labelText("walk-in-customer-avatar"), "H");

  // The picker dismissed: nothing goes, nothing changes.
  clickOn("walk-in-start");
  ASSERT_TRUE(shows("staff-row-1"));
  EXPECT_EQ(labelText("staff-name-1"), "Staff");
  EXPECT_EQ(findByName(*app_, "staff-role-1"), nullptr);
  EXPECT_EQ(labelText("staff-role-0"), "staff");
  EXPECT_NEAR(testing::sheetHeightShare(*app_), 0.5, 0.01);
  expectLaidOut("staff picker");
  tapOutside();
  ASSERT_TRUE(gone("staff-picker-sheet"));
  EXPECT_TRUE(sensitive("walk-in-start"));
  EXPECT_EQ(requests("POST", "walk_in_queue"), 0u);

  // Refused: everything stays for another try.
  server_.script("POST", path_, {DevReply::error(422, "Thiri is fully booked")});
  clickOn("walk-in-start");
  clickOn("staff-row-0");
  ASSERT_TRUE(waitFor([&] { return toast() == "Thiri is fully booked"; })) << toast();
  EXPECT_TRUE(shows("walk-in-service-1"));
  EXPECT_TRUE(shows("walk-in-customer-chip"));
  EXPECT_EQ(desk().state().selectedServices.size(), 2u);
  expectLaidOut("walk-in refused");

  // The answer lost: the schedule read again does not show the walk-in, so staff are told, in
  // amber, that it may be tried again, with everything kept.
  server_.script("POST", path_, {DevReply::drop()});
  clickOn("walk-in-start");
  clickOn("staff-row-0");
  ASSERT_TRUE(waitFor([&] { return toast() == kWalkInNotShown; })) << toast();
  EXPECT_TRUE(findByName(*app_, "toast")->get_style_context()->has_class("warning"));
  EXPECT_TRUE(shows("walk-in-service-1"));
  EXPECT_TRUE(shows("walk-in-customer-chip"));
  expectLaidOut("walk-in answer lost");

  // An answer that confirms nothing is not a lost one: staff read that the server answered.
  server_.script("POST", path_, {DevReply::json(200, {{"ok", false}})});
  clickOn("walk-in-start");
  clickOn("staff-row-0");
  ASSERT_TRUE(waitFor([&] { return toast() == kWalkInAnsweredNotShown; })) << toast();
  EXPECT_TRUE(findByName(*app_, "toast")->get_style_context()->has_class("warning"));
  EXPECT_TRUE(shows("walk-in-service-1"));
  expectLaidOut("walk-in answered without confirming it");

  // Taken on the retry: told in green, the schedule is read again and the desk empties.
  server_.script("POST", path_, {DevReply::json(201, {{"id", "w1"}})});
  const std::size_t schedule = requests("GET", "appointments");
  clickOn("walk-in-start");
  clickOn("staff-row-0");
  ASSERT_TRUE(waitFor([&] { return toast() == "Walk-in session created"; })) << toast();
  ASSERT_TRUE(shows("session-empty"));
  EXPECT_TRUE(desk().state().selectedServices.empty());
  EXPECT_FALSE(desk().state().selectedCustomer);
  EXPECT_TRUE(waitFor([&] { return requests("GET", "appointments") > schedule; }));
  expectLaidOut("walk-in created");

  const auto sent = server_.received("POST", path_);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3].header("idempotency-key"), std::nullopt);  // no key the server would not know
  EXPECT_EQ(json::parse(sent[3].body),
            json::parse(R"({"services":[{"id":"s1","name":"Swedish Massage"},)"
                        R"({"id":"s1","name":"Swedish Massage"}],"staff_id":"u1",)"
                        R"("entity_id":"cust-1"})"));
}

// A walk-in made while the schedule is shown has its card in the frame after "created", in the
// section its status puts it, from the server's answer; the schedule read behind it keeps it.
TEST_F(WalkInPanelTest, AWalkInCreatedWithTheScheduleShownHasItsCardAtOnce) {
  const json upcoming = {{"id", "a1"}, {"status", "upcoming"}, {"entity", {{"name", "U Tin"}}}};
  const json walkIn = {{"id", "w1"},
                       {"status", "waiting"},
                       {"entity", {{"name", "Hnin Wai"}}},
                       {"service_name", "Foot Soak"},
                       {"staff_name", "Thiri"}};
  serveAppointments(json::array({upcoming}));
  clickOn("service-desk-refresh");
  ASSERT_TRUE(shows("appointment-card-a1"));
  clickOn("walk-in-button");
  pickServices({3});
  clickOn("tab-0");
  ASSERT_TRUE(shows("appointment-card-a1"));
  // The server lists the walk-in once it has queued it, not in the read made before sending.
  server_.clearScripts();
  serve("users", DevReply::json({{"data", {{{"id", "u1"}, {"name", "Thiri"}, {"role", "staff"}}}}}));
  const DevReply before = DevReply::json({{"data", json::array({upcoming})}});
  const DevReply after = DevReply::json({{"data", json::array({upcoming, walkIn})}});
  // The read behind the walk-in is held: the card comes from the answer alone.
  server_.script("GET", "/api/v1/appointments", {before, DevReply(after).held(), after});
  server_.script("POST", path_, {DevReply::json(201, walkIn)});
  clickOn("walk-in-start");
  clickOn("staff-row-0");
  ASSERT_TRUE(waitFor([&] { return toast() == "Walk-in session created"; })) << toast();
  ASSERT_NE(findByName(*app_, "appointment-card-w1"), nullptr) << "no card with the word";
  testing::waitNextFrame(*app_);
  Gtk::Widget& card = *findByName(*app_, "appointment-card-w1");
  EXPECT_TRUE(card.get_mapped());
  EXPECT_GE(card.get_allocated_height(), 32);
  EXPECT_TRUE(card.is_ancestor(*findByName(*app_, "status-section-waiting")));
  EXPECT_EQ(labelText("appointment-customer-w1"), "Hnin Wai");
  expectLaidOut("a walk-in's card with its word");
  // The read behind it lists the same walk-in: the card stays, live.
  ASSERT_TRUE(server_.answerDelayedNow());
  auto schedule = container_.read(serviceDeskDataProvider);
  ASSERT_TRUE(waitFor([&] { return !schedule->state().isLoading; }));
  testing::pump();
  EXPECT_TRUE(shows("appointment-card-w1"));
  EXPECT_TRUE(sensitive("appointment-card-w1"));
  EXPECT_EQ(labelText("status-count-waiting"), "1");
}

TEST_F(WalkInPanelTest, TheServicesAndStaffListsShowTheirFailuresAndEmptiness) {
  serve("products", DevReply::error(404, "gone"));
  exec("ALTER TABLE products RENAME TO products_away");
  clickOn("tab-1");
  ASSERT_TRUE(shows("service-grid-error"));
  EXPECT_NE(labelText("service-grid-error-text"), "");
  expectLaidOut("services failed");
  exec("ALTER TABLE products_away RENAME TO products");
  clickOn("service-grid-retry");
  ASSERT_TRUE(shows("service-grid-empty"));  // no services here nor on the server
  expectLaidOut("no services");

  serve("users", DevReply::json({{"data", json::array()}}));
  exec("DELETE FROM users");
  desk().startWalkIn();
  desk().addService({{"id", "s"}, {"price", 1}});
  ASSERT_TRUE(shows("walk-in-start"));
  clickOn("walk-in-start");
  ASSERT_TRUE(shows("staff-picker-status"));
  EXPECT_EQ(labelText("staff-picker-status"), "No staff available");
}

TEST_F(WalkInPanelTest, TheProfilePanelShowsWhatIsKnownAndBooksForItsCustomer) {
  desk().addService({{"id", "stale"}});
  desk().viewCrm({{"id", "cust-9"},
                  {"name", "ei Mon"},
                  {"email", "ei@mail.test"},
                  {"created_at", "last spring"},
                  {"notes", "Prefers mornings"}});
  ASSERT_TRUE(shows("crm-view-panel"));
  EXPECT_EQ(labelText("crm-view-avatar"), "E");
  EXPECT_EQ(labelText("crm-view-visits"), "0 visits");
  EXPECT_EQ(findByName(*app_, "crm-view-phone"), nullptr);
  EXPECT_EQ(findByName(*app_, "crm-view-since"), nullptr);
  EXPECT_EQ(labelText("crm-view-notes"), "Prefers mornings");
  expectLaidOut("customer profile");

  desk().viewCrm({{"name", "Ko"},
                  {"phone", "09 5"},
                  {"created_at", "2025-03-04T10:00:00Z"},
                  {"visit_count", 3}});
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "crm-view-since") != nullptr; }));
  EXPECT_EQ(labelText("crm-view-since"), "04 Mar 2025");
  EXPECT_EQ(labelText("crm-view-phone"), "09 5");

  clickOn("crm-view-book");
  ASSERT_TRUE(shows("walk-in-panel"));
  EXPECT_EQ(desk().state().activeContext, ServiceDeskContext::booking);
  const auto labels = testing::shownLabels(*findByName(*app_, "walk-in-panel"));
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Walk-In"), labels.end());
  EXPECT_TRUE(desk().state().selectedServices.empty());
  EXPECT_EQ(labelText("walk-in-customer-name"), "Ko");
  EXPECT_TRUE(shows("walk-in-no-services"));
  expectLaidOut("booking for a customer");
}

}  // namespace
}  // namespace morvane
