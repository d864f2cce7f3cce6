// The demo businesses give the bell something of each kind to report: what their servers hand a
// terminal is stored as the pull stores it, and the terminal's own reading of its tables raises
// it. The hotel at once (work order, a guest leaving today, low stock, the rehearsal dinner) and
// its running KTV session when it nears its end; the spa its afternoon bookings.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/ktv_room_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/models/event_booking.h"
#include "app/providers/hospitality/ktv_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/notifications/raised_notifications.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/dev_server/demo_owner_client.h"
#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/demo_ktv.h"
#include "tools/dev_server/demo_service_desk.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using nlohmann::json;
using Types = std::set<NotificationType>;

class DemoNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = setLogSink([](const std::string&) {});
    server.start();
    world = dev::installDemoBusiness(server, dev::DemoOptions{.now = started});
  }
  void TearDown() override { setLogSink(previousSink); }

  // Signed in as the owner of the business with this slug, everything its pull carries stored.
  ApiClient storePullOf(std::string_view slug) {
    ApiClient api = testing::demoOwnerClient(server, slug);
    const auto pull = runUntilDone(api.get("/sync/pull"));
    EXPECT_TRUE(pull);
    if (!pull) return api;
    for (const char* table : {"hotel_reservations", "maintenance_work_orders", "ingredients",
                              "appointments"}) {
      const json& updates = pull->at("updates");
      if (!updates.contains(table)) continue;
      for (const json& record : updates.at(table).value("records", json::array())) {
        const auto row = nlohmann::ordered_json::parse(record.dump());
        runUntilDone(db.syncDao().upsertMasterRecord(table, row));
      }
    }
    return api;
  }
  Types raisedAt(Clock::TimePoint at, const std::vector<EventBooking>& events = {}) {
    const DateTime now = DateTime::fromTimePoint(at);
    std::vector<NotificationItem> raised = runUntilDone(db.run(
        [this, now](Connection& c) { return raiseStoredNotifications(c, db, now); }));
    for (NotificationItem& item : raiseEventNotifications(events, now)) raised.push_back(item);
    Types types;
    for (const NotificationItem& item : raised) types.insert(item.type);
    return types;
  }

  const Clock::TimePoint started = std::chrono::system_clock::now();
  testing::FakeClock clock{started};
  testing::TempDir dir;
  AppDatabase db{std::make_shared<FixedDocumentsDir>(dir.path()), clock};
  dev::DevServer server;
  dev::DemoWorld world;
  LogSink previousSink;
};

TEST_F(DemoNotificationsTest, TheHotelRaisesEveryKindItKeeps) {
  ApiClient api = storePullOf(dev::DemoHotel::kSlug);
  const auto today = runUntilDone(api.getRaw("/event_bookings", {{"scope", "today"}}));
  ASSERT_TRUE(today);
  std::vector<EventBooking> events;
  for (const json& event : today->contains("data") ? (*today)["data"] : *today) {
    events.push_back(EventBooking::fromJson(event));
  }
  EXPECT_EQ(raisedAt(started, events),
            (Types{NotificationType::maintenanceDue, NotificationType::lowStock,
                   NotificationType::eventReminder, NotificationType::folioReady}));

  // The KTV rooms as the hotel screen copies them: the party in Ballad nears its end.
  std::vector<KtvRoomsCompanion> rooms;
  for (const json& room : world.ktv->rooms) {
    rooms.push_back(ktvRoomRecord(room, DateTime::fromTimePoint(started)));
  }
  runUntilDone(db.ktvRoomDao().upsertRooms(rooms));
  EXPECT_EQ(raisedAt(started).count(NotificationType::ktvSessionEnding), 0u);
  EXPECT_EQ(raisedAt(started + std::chrono::minutes(65)).count(NotificationType::ktvSessionEnding),
            1u);
}

TEST_F(DemoNotificationsTest, TheSpaRaisesItsAfternoonBookings) {
  storePullOf(dev::DemoSpa::kSlug);
  const DateTime lunch = DateTime::fromTimePoint(started).toLocal().startOfDay().plusMicroseconds(
      13LL * 3600 * 1'000'000);
  EXPECT_EQ(raisedAt(lunch.toTimePoint()), Types{NotificationType::bookingReminder});
}

}  // namespace
}  // namespace morvane
