// Where the service desk's lists come from: the server's answer when it has one, else today's
// local rows; and how an appointment's time reads on the desk.
#include "app/providers/service_desk/service_desk_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/database/sales_test_support.h"
#include "tests/providers/service_desk/service_desk_world.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;

// The ids in each of the five groups, as "status: id id; ...", empty groups left out.
std::string shape(const ScheduleData& data) {
  std::string out;
  for (std::size_t i = 0; i < kScheduleStatuses.size(); ++i) {
    if (data.groups[i].empty()) continue;
    if (!out.empty()) out += "; ";
    out += std::string(kScheduleStatuses[i]) + ":";
    for (const json& a : data.groups[i]) out += " " + appointmentIdText(a);
  }
  return out;
}

class ServiceDeskDataTest : public ::testing::Test {
 protected:
  ScheduleData schedule() { return runUntilDone(loadScheduleData(world.api, world.database)); }
  void answer(const char* path, DevReply reply) {
    world.server->answerAlways("GET", std::string("/api/v1/") + path, std::move(reply));
  }

  testing::LocalZone zone{"Asia/Yangon"};  // +06:30, no summer time
  testing::ServiceDeskWorld world;
};

TEST_F(ServiceDeskDataTest, TheServersListIsGroupedAsItCameAndTheLocalTableIsThenNotRead) {
  world.addAppointment("local-1", "upcoming");
  struct Case {
    const char* name;
    json items;
    std::string groups;
  };
  const std::vector<Case> cases = {
      {"all cancelled", json::array({{{"id", "s1"}, {"status", "cancelled"}}}), ""},
      {"order kept, no status is upcoming, other statuses dropped",
       json::array({{{"id", "s1"}, {"status", "waiting"}},
                    {{"id", "s2"}},
                    {{"id", "s3"}, {"status", "no_show"}},
                    {{"id", "s4"}, {"status", "checked_in"}},
                    {{"id", "s5"}, {"status", "waiting"}},
                    {{"id", "s6"}, {"status", "upcoming"}},
                    {{"id", 7}, {"status", nullptr}}}),
       "checked_in: s4; upcoming: s2 s6 7; waiting: s1 s5"},
      {"a record that cannot be read costs only itself",
       json::array({{{"id", "s1"}, {"status", "waiting"}},
                    5,
                    {{"id", "s2"}, {"status", 3}},
                    {{"id", "s3"}, {"status", "waiting"}}}),
       "waiting: s1 s3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer("appointments", DevReply::json({{"data", c.items}}));
    const ScheduleData data = schedule();
    EXPECT_EQ(shape(data), c.groups);
  }
  // A bare list is read the same way, and the items pass unchanged.
  const json item = {{"id", "s9"}, {"status", "completed"}, {"extra", {1, 2}}};
  answer("appointments", DevReply::json(json::array({item})));
  EXPECT_EQ(schedule().group("completed")->at(0), item);
}

TEST_F(ServiceDeskDataTest, AnEmptyOrUnreadableAnswerGivesTodaysLocalRows) {
  world.addAppointment("a-late", "waiting", 120);
  world.addAppointment("a-early", "waiting", 30);
  world.addAppointment("a-in", "in_progress", -20);
  world.addAppointment("a-gone", "cancelled", 10);
  world.addAppointment("a-noshow", "no_show", 15);
  world.addAppointment("a-tomorrow", "upcoming", 48 * 60);
  const std::string local = "in_progress: a-in; waiting: a-early a-late";
  struct Case {
    const char* name;
    DevReply reply;
  };
  const std::vector<Case> cases = {
      {"empty data", DevReply::json({{"data", json::array()}})},
      {"object without data", DevReply::json({{"appointments", json::array({{{"id", "x"}}})}})},
      {"neither list nor object", DevReply::json(json("today"))},
      {"an item that is not an object", DevReply::json(json::array({5}))},
      {"a status that is not text", DevReply::json(json::array({{{"id", "x"}, {"status", 3}}}))},
      {"refused", DevReply::error(500, "down")},
      {"no answer", DevReply::drop()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer("appointments", c.reply);
    EXPECT_EQ(shape(schedule()), local);
  }
  // A local row becomes the map the cards read: the start in local time without a zone.
  const json expected = {{"id", "a-in"},
                         {"entity_id", "cust-1"},
                         {"entity", {{"name", "Hnin Wai"}, {"phone", "09 222"}}},
                         {"staff_name", "Thiri"},
                         {"service_name", "Facial"},
                         {"scheduled_at", "2027-01-15T14:10:00.000"},
                         {"duration", 45},
                         {"price", 38000.0},
                         {"status", "in_progress"},
                         {"notes", nullptr}};
  EXPECT_EQ(schedule().group("in_progress")->at(0), expected);
}

// Steps kept here lay the row's status over the server's list, unless the server is past them
// (the appointment moved on elsewhere): the card then shows the server's status, still marked as
// waiting, so it offers the step that follows where the server is. The local rows read the same.
TEST_F(ServiceDeskDataTest, StepsWaitingHereShowUnlessTheServerIsPastThem) {
  world.addAppointment("a1", "checked_in", 30);
  world.addAppointment("a2", "checked_in", 60);
  world.addAppointment("a3", "in_progress", 90);
  world.exec(
      "UPDATE appointments SET sync_status = 'pending', server_status = 'in_progress' "
      "WHERE id = 'a1'");
  world.exec(
      "UPDATE appointments SET sync_status = 'pending', server_status = 'upcoming' "
      "WHERE id = 'a2'");
  answer("appointments", DevReply::json(json::array({{{"id", "a1"}, {"status", "in_progress"}},
                                                     {{"id", "a2"}, {"status", "upcoming"}},
                                                     {{"id", "a3"}, {"status", "in_progress"}}})));
  const ScheduleData listed = schedule();
  EXPECT_EQ(shape(listed), "checked_in: a2; in_progress: a1 a3");
  EXPECT_TRUE(waitsToSync(listed.group("in_progress")->at(0)));
  EXPECT_TRUE(waitsToSync(listed.group("checked_in")->at(0)));
  EXPECT_FALSE(waitsToSync(listed.group("in_progress")->at(1)));

  answer("appointments", DevReply::error(503, "down"));
  const ScheduleData local = schedule();
  EXPECT_EQ(shape(local), "checked_in: a2; in_progress: a1 a3");
  EXPECT_TRUE(waitsToSync(local.group("in_progress")->at(0)));
}

TEST_F(ServiceDeskDataTest, StaffAndServicesFallBackToTheLocalRowsOfTheirKind) {
  world.addUser("u3", "Zin", "staff", false);
  world.addUser("u1", "Aye", "owner");
  world.addUser("u2", "Thiri", "staff");
  world.exec(
      "INSERT INTO products (id, business_id, name, price, vertical, position) VALUES "
      "('p2', 'b1', 'Facial', 38000, 'service', 2), ('p1', 'b1', 'Latte', 3500, 'fnb', 1), "
      "('p3', 'b1', 'Massage', 45000, 'service', 1)");
  answer("users", DevReply::json({{"data", json::array()}}));
  answer("products", DevReply::drop());
  EXPECT_EQ(runUntilDone(loadStaffList(world.api, world.database)),
            (JsonMaps{{{"id", "u2"}, {"name", "Thiri"}, {"role", "staff"}},
                      {{"id", "u3"}, {"name", "Zin"}, {"role", "staff"}}}));
  EXPECT_EQ(runUntilDone(loadServicesList(world.api, world.database)),
            (JsonMaps{{{"id", "p3"}, {"name", "Massage"}, {"price", 45000.0}},
                      {{"id", "p2"}, {"name", "Facial"}, {"price", 38000.0}}}));
  EXPECT_EQ(world.server->received("GET", "/api/v1/users").at(0).query.at("role"), "staff");
  EXPECT_EQ(world.server->received("GET", "/api/v1/products").at(0).query.at("vertical"),
            "service");

  // A server list is taken as it is.
  const JsonMaps staff = {{{"id", 9}, {"name", "Server Staff"}}};
  answer("users", DevReply::json(json(staff)));
  EXPECT_EQ(runUntilDone(loadStaffList(world.api, world.database)), staff);
}

TEST_F(ServiceDeskDataTest, AppointmentTimesReadAsTheWallClockShowsThem) {
  struct Case {
    json scheduledAt;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"2024-05-01T14:05:00", "14:05"},        // no zone: as it stands
      {"2024-05-01T14:05:00Z", "20:35"},       // an instant: local time of it
      {"2024-05-01T14:05:00+02:00", "18:35"},  // an offset too
      {"after lunch", "after lunch"},          // not a date: verbatim
      {nullptr, "--:--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheduledAt.dump());
    EXPECT_EQ(appointmentTimeText({{"scheduled_at", c.scheduledAt}}), c.shown);
  }
  EXPECT_EQ(appointmentTimeText(json::object()), "--:--");
}

}  // namespace
}  // namespace morvane
