// The demo world behaves as the screens that use it expect: the spa's walk-ins join the schedule
// at the prices its catalog holds now and its double bookings are refused with the next free time,
// the gym freezes only a running membership, delivery steps reach every subscribed terminal, and
// the customer display's scene grows an order line by line and then pays it.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/services/api/action_cable_client.h"
#include "app/services/api/api_client.h"
#include "tests/tools/dev_server/demo_owner_client.h"
#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/demo_chat.h"
#include "tools/dev_server/demo_display.h"
#include "tools/dev_server/demo_gym.h"
#include "tools/dev_server/demo_service_desk.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DevServer;
using nlohmann::json;

class DemoWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = setLogSink([](const std::string&) {});
    server.start();
    world = dev::installDemoBusiness(server);
  }
  void TearDown() override { setLogSink(previousSink); }

  // A client signed in as the owner of the business with this slug.
  ApiClient signedIn(std::string_view slug) { return testing::demoOwnerClient(server, slug); }
  // "YYYY-MM-DDTHH:MM:SS" of `hour`:00 local time, `days` after today: a booking's start as the
  // desk sends it.
  static std::string localTextAt(int days, int hour) {
    const DateTime::Fields today = DateTime::now().fields();
    const std::tm at = DateTime::local(today.year, today.month, today.day + days, hour).toTm();
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &at);
    return text;
  }
  // A 45-minute facial with the second spa therapist at `start`.
  static ApiResponse bookFacial(ApiClient& api, const std::string& clientUuid,
                                const std::string& start) {
    return runUntilDone(api.postResult("/appointments", JsonBody{{"client_uuid", clientUuid},
                                                                 {"staff_id", "spa-staff-2"},
                                                                 {"service_id", "svc-facial"},
                                                                 {"start_time", start},
                                                                 {"duration_minutes", 45}}));
  }
  json find(const json& list, const std::string& id) {
    for (const json& item : list) {
      if (item.value("id", "") == id) return item;
    }
    return json();
  }

  DevServer server;
  dev::DemoWorld world;
  LogSink previousSink;
};

TEST_F(DemoWorldTest, AWalkInJoinsTheScheduleAndThePullAsWaiting) {
  ApiClient api = signedIn(dev::DemoSpa::kSlug);
  const auto queued = runUntilDone(api.post(
      "/walk_in_queue",
      JsonBody{{"services", json::array({{{"id", "svc-facial"}, {"name", "Signature Facial"}}})},
               {"staff_id", "spa-staff-3"},
               {"entity_id", "cust-1"}}));
  ASSERT_TRUE(queued);
  const std::string id = (*queued)["id"];

  const auto schedule = runUntilDone(api.getRaw("/appointments"));
  ASSERT_TRUE(schedule);
  const json listed = find((*schedule)["data"], id);
  ASSERT_FALSE(listed.is_null()) << schedule->dump();
  EXPECT_EQ(listed["status"], "waiting");
  EXPECT_EQ(listed["staff_name"], "Phyu");
  EXPECT_EQ(listed["service_name"], "Signature Facial");
  EXPECT_EQ(listed["entity"]["name"], "Aung Aung");

  // The pull carries every appointment with the customer where the table's reader looks.
  const auto pull = runUntilDone(api.get("/sync/pull"));
  ASSERT_TRUE(pull);
  const json& rows = (*pull)["updates"]["appointments"]["records"];
  const json row = find(rows, id);
  ASSERT_FALSE(row.is_null());
  EXPECT_EQ(row["status"], "waiting");
  EXPECT_EQ(row["entity_name"], "Aung Aung");
  EXPECT_EQ(find(rows, "appt-1")["entity_name"], "Hnin Wai");
  EXPECT_EQ(find(rows, "appt-1")["entity_phone"], "09 222 333 444");
  EXPECT_FALSE(find(rows, "appt-1").contains("customer_name"));
}

// The spa sells its services from its catalog: a price changed there is the one the desk offers
// and charges a walk-in, and a new sign-in's first load lists it.
TEST_F(DemoWorldTest, AServicePriceEditedInTheCatalogPricesTheDeskAndItsWalkIns) {
  ApiClient api = signedIn(dev::DemoSpa::kSlug);
  ASSERT_TRUE(
      runUntilDone(api.put("/products/svc-facial", JsonBody{{"product", {{"price", 41000}}}})));
  const auto offered = runUntilDone(api.getRaw("/products", {{"vertical", "service"}}));
  ASSERT_TRUE(offered);
  EXPECT_EQ(find((*offered)["data"], "svc-facial")["price"], 41000);
  const auto firstLoad = runUntilDone(api.getRaw("/products"));
  ASSERT_TRUE(firstLoad);
  EXPECT_EQ(find((*firstLoad)["data"], "svc-facial")["price"], 41000);
  EXPECT_TRUE(find((*firstLoad)["data"], "prod-espresso").is_null());  // the café's, not the spa's

  const auto queued = runUntilDone(api.post(
      "/walk_in_queue",
      JsonBody{{"services", json::array({{{"id", "svc-facial"}, {"name", "Signature Facial"}},
                                         {{"id", "svc-foot"}, {"name", "Foot Soak"}}})},
               {"staff_id", "spa-staff-1"}}));
  ASSERT_TRUE(queued);
  const json listed = find(world.serviceDesk->appointments, (*queued)["id"]);
  EXPECT_EQ(listed["price"], 61000.0);  // 41,000 + 20,000
  EXPECT_EQ(listed["duration"], 75);
  EXPECT_EQ(listed["service_name"], "Signature Facial, Foot Soak");
}

TEST_F(DemoWorldTest, ADoubleBookingIsRefusedWithTheNextFreeTime) {
  ApiClient api = signedIn(dev::DemoSpa::kSlug);
  // Thiri has Hot Stone Therapy from 10:00 for 90 minutes today.
  const json stone = find(world.serviceDesk->appointments, "appt-3");
  ASSERT_FALSE(stone.is_null());
  const std::string start = stone["scheduled_at"];
  const JsonBody booking{{"client_uuid", "b-1"},
                         {"staff_id", "spa-staff-1"},
                         {"service_id", "svc-facial"},
                         {"start_time", start},
                         {"duration_minutes", 45}};
  const ApiResponse refused = runUntilDone(api.postResult("/appointments", booking));
  ASSERT_EQ(refused.statusCode, 409);
  EXPECT_TRUE(refused.data["reason"].is_string());
  EXPECT_EQ(refused.data["conflicting_appointment_id"], "appt-3");
  ASSERT_TRUE(refused.data["next_available"].is_string());

  // The offered time is free: booked there, it is taken, and then it is no longer free.
  JsonBody moved = booking;
  moved["client_uuid"] = "b-2";
  moved["start_time"] = refused.data["next_available"];
  EXPECT_EQ(runUntilDone(api.postResult("/appointments", moved)).statusCode, 201);
  moved["client_uuid"] = "b-3";
  EXPECT_EQ(runUntilDone(api.postResult("/appointments", moved)).statusCode, 409);

  // Another staff member at the same time is no conflict.
  JsonBody other = booking;
  other["client_uuid"] = "b-4";
  other["staff_id"] = "spa-staff-2";
  other["start_time"] = refused.data["next_available"];
  EXPECT_EQ(runUntilDone(api.postResult("/appointments", other)).statusCode, 201);
}

// A booking made now for earlier today is listed before the day's later appointments.
TEST_F(DemoWorldTest, TodaysScheduleIsListedByTime) {
  ApiClient api = signedIn(dev::DemoSpa::kSlug);
  const ApiResponse booked = bookFacial(api, "b-early", localTextAt(0, 6));
  ASSERT_EQ(booked.statusCode, 201);
  const auto schedule = runUntilDone(api.getRaw("/appointments"));
  ASSERT_TRUE(schedule);
  const json& listed = (*schedule)["data"];
  ASSERT_GT(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], booked.data["id"]);
  GTimeZone* local = g_time_zone_new_local();
  for (std::size_t i = 1; i < listed.size(); ++i) {
    GDateTime* before = g_date_time_new_from_iso8601(
        listed[i - 1]["scheduled_at"].get<std::string>().c_str(), local);
    GDateTime* after =
        g_date_time_new_from_iso8601(listed[i]["scheduled_at"].get<std::string>().c_str(), local);
    ASSERT_TRUE(before != nullptr && after != nullptr);
    EXPECT_LE(g_date_time_compare(before, after), 0) << listed.dump();
    g_date_time_unref(before);
    g_date_time_unref(after);
  }
  g_time_zone_unref(local);
}

TEST_F(DemoWorldTest, TodaysScheduleListsOnlyTodaysAppointments) {
  ApiClient api = signedIn(dev::DemoSpa::kSlug);
  const ApiResponse booked = bookFacial(api, "b-tomorrow", localTextAt(1, 10));
  ASSERT_EQ(booked.statusCode, 201);
  const std::string id = booked.data["id"];
  const auto schedule = runUntilDone(api.getRaw("/appointments"));
  ASSERT_TRUE(schedule);
  EXPECT_TRUE(find((*schedule)["data"], id).is_null());
  EXPECT_FALSE(find((*schedule)["data"], "appt-3").is_null());
  // Its own day still has it: the pull carries every appointment.
  const auto pull = runUntilDone(api.get("/sync/pull"));
  ASSERT_TRUE(pull);
  EXPECT_FALSE(find((*pull)["updates"]["appointments"]["records"], id).is_null());
}

// A till where only the cashier signed in still knows its managers: the pull serves the staff of
// the signed-in user's business, each PIN as its SHA-256 digest.
TEST_F(DemoWorldTest, ThePullServesTheStaffOfTheBusiness) {
  const auto staff = [&](std::string_view slug) {
    ApiClient api = signedIn(slug);
    const auto pull = runUntilDone(api.get("/sync/pull"));
    EXPECT_TRUE(pull);
    return pull ? (*pull)["updates"]["users"]["records"] : json::array();
  };
  const json cafe = staff(dev::DemoBusiness::kSlug);
  ASSERT_EQ(cafe.size(), 3u);
  const json owner = find(cafe, "user-owner");
  EXPECT_EQ(owner["business_id"], "biz-demo");
  EXPECT_EQ(owner["role"], "owner");
  EXPECT_EQ(owner["pin"], "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4");
  const json spa = staff(dev::DemoSpa::kSlug);
  ASSERT_EQ(spa.size(), 3u);
  EXPECT_EQ(find(spa, "spa-user-owner")["business_id"], std::string(dev::DemoSpa::kBusinessId));
}

TEST(DemoChatSeedTest, ARestartOnTheSameDayDatesTheSeedTheSame) {
  const auto times = [](std::chrono::system_clock::time_point now) {
    DevServer server;
    auto chat = dev::installDemoChat(server, {}, now);
    std::vector<std::string> created;
    for (const auto& [channel, messages] : chat->messages) {
      for (const json& message : messages) created.push_back(message["created_at"]);
    }
    return created;
  };
  // 10:05 and 18:40 of one day (local time), and 09:00 of the next.
  std::tm day{};
  day.tm_year = 2026 - 1900;
  day.tm_mon = 11;
  day.tm_mday = 16;
  day.tm_hour = 10;
  day.tm_min = 5;
  day.tm_isdst = -1;
  const auto morning = std::chrono::system_clock::from_time_t(std::mktime(&day));
  const std::vector<std::string> first = times(morning);
  EXPECT_EQ(times(morning + std::chrono::minutes(515)), first);
  EXPECT_EQ(times(morning + std::chrono::minutes(1375)), first);
  EXPECT_NE(times(morning + std::chrono::hours(24)), first);
}

TEST_F(DemoWorldTest, TheGymFreezesOnlyARunningMembership) {
  ApiClient api = signedIn(dev::DemoGym::kSlug);
  struct Case {
    const char* member;
    int status;
  };
  const Case cases[] = {{"gym-m3", 422} /* expired */,
                        {"gym-m4", 422} /* frozen */,
                        {"gym-m1", 200} /* active */,
                        {"gym-m1", 422} /* now frozen */};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const ApiResponse answer = runUntilDone(
        api.postResult("/gym_reception/freeze_membership", JsonBody{{"entity_id", c.member}}));
    EXPECT_EQ(answer.statusCode, c.status);
    if (c.status != 200) EXPECT_TRUE(answer.data["error"].is_string());
  }
  EXPECT_EQ(world.gym->freezes.size(), 1u);
}

TEST_F(DemoWorldTest, ADeliveryStepReachesEveryTerminalOfTheChannel) {
  ApiClient api = signedIn(dev::DemoBusiness::kSlug);
  const std::string token = server.issueTokens("user-owner").access;
  ActionCableClient first;
  ActionCableClient second;
  std::vector<json> heard;
  auto a = first.messages().listen([&](const json& m) { heard.push_back(m); }, {}, {});
  auto b = second.messages().listen([&](const json& m) { heard.push_back(m); }, {}, {});
  for (ActionCableClient* client : {&first, &second}) {
    client->connect(server.cableUrl(), token);
    client->subscribe("DeliveryOrderChannel", {{"business_id", "biz-demo"}});
  }
  // Both subscriptions are on the server once it has read both "subscribe" commands.
  ASSERT_TRUE(pumpUntil([&] {
    int subscribed = 0;
    for (const json& frame : server.cableFrames())
      subscribed += frame.value("command", "") == "subscribe";
    return subscribed == 2;
  }));

  ASSERT_TRUE(runUntilDone(api.post("/delivery_orders/dlv-101/confirm", JsonBody::object())));
  ASSERT_TRUE(pumpUntil([&] { return heard.size() == 2; }));
  for (const json& message : heard) {
    EXPECT_EQ(message["type"], "delivery_status_changed");
    EXPECT_EQ(message["id"], "dlv-101");
    EXPECT_EQ(message["status"], "confirmed");
  }
  first.dispose();
  second.dispose();
}

TEST(DemoDisplaySceneTest, AnOrderGrowsLineByLineThenIsPaidThenRests) {
  std::vector<json> messages;
  for (int step = 0; step < dev::DemoDisplayScene::steps(); ++step) {
    if (auto message = dev::DemoDisplayScene::message(step)) messages.push_back(*message);
  }
  ASSERT_GE(messages.size(), 3u);
  ASSERT_LT(static_cast<int>(messages.size()), dev::DemoDisplayScene::steps());  // a rest
  const json& paid = messages.back();
  EXPECT_EQ(paid["type"], "payment_complete");
  for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(messages[i]["type"], "cart_update");
    const json& order = messages[i]["transaction"];
    EXPECT_EQ(order["items"].size(), i + 1);
    double lines = 0;
    for (const json& item : order["items"]) lines += item["total"].get<double>();
    EXPECT_DOUBLE_EQ(order["subtotal"].get<double>(), lines);
    EXPECT_DOUBLE_EQ(order["total"].get<double>(), lines + order["tax_total"].get<double>() -
                                                       order["discount_total"].get<double>());
  }
  EXPECT_EQ(paid["transaction"]["total"], messages[messages.size() - 2]["transaction"]["total"]);
  // And over again.
  EXPECT_EQ(dev::DemoDisplayScene::message(dev::DemoDisplayScene::steps()), messages.front());
}

}  // namespace
}  // namespace morvane
