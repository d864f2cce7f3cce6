// A morning at the demo spa's desk against the fake server: today's schedule arrives, an
// appointment is checked in, started, refused once and completed while the server is down, then
// sent to the sale screen and paid there.
#include <gtest/gtest.h>

#include <string>

#include "app/services/api/api_client.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/sync/initial_sync_service.h"
#include "app/services/sync/sync_service.h"
#include "tests/ui/screens/service_desk/service_desk_fixture.h"
#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/demo_service_desk.h"

namespace morvane {
namespace {

using dev::DevReply;
using testing::findAs;
using testing::findByName;

class ServiceDeskWalkthroughTest : public testing::ServiceDeskFixture {
 protected:
  void SetUp() override {
    ServiceDeskFixture::SetUp();
    dev::installDemoBusiness(server_);
    storeIssuedTokens("spa-user-owner");
    InitialSyncService load(ApiClient(), db_, store_);
    runUntilDone(load.syncAll(std::string(dev::DemoSpa::kSlug)));
    // The periodic pull brings today's appointments, which the desk falls back to offline.
    runUntilDone(container_.read(syncServiceProvider)->service().pullMasterData());
    online(true);
    openShift("2026-03-01T08:00:00.000", "50000.0");
  }
  void clickWhenShown(const std::string& name) {
    ASSERT_TRUE(shows(name)) << name;
    clickOn(name);
  }
  bool toastReads(const Glib::ustring& text) {
    return waitFor([&] { return toast() == text; });
  }
};

TEST_F(ServiceDeskWalkthroughTest, AnAppointmentGoesFromCheckInToAPaidSale) {
  openDesk();
  ASSERT_TRUE(shows("appointment-card-appt-5"));
  EXPECT_EQ(shownChildren("schedule-sections"),
            (std::vector<std::string>{"status-section-checked_in", "status-section-in_progress",
                                      "status-section-upcoming", "status-section-waiting",
                                      "status-section-completed"}));
  EXPECT_EQ(findByName(*app_, "appointment-card-appt-7"), nullptr);  // cancelled
  // The server names instants in UTC; the desk reads them on the wall clock.
  EXPECT_EQ(labelText("appointment-time-appt-5"), "14:00");
  EXPECT_EQ(labelText("appointment-customer-appt-6"), "Walk-In");
  EXPECT_EQ(labelText("appointment-service-appt-6"), "Foot soak, first visit");
  expectLaidOut("today at the spa");

  // Check in and start: the server takes both, and the schedule follows.
  clickOn("appointment-card-appt-5");
  clickWhenShown("appointment-check-in");
  ASSERT_TRUE(toastReads("Check-in successful")) << toast();
  ASSERT_TRUE(waitFor([&] { return labelText("appointment-badge") == "Checked In"; }));
  EXPECT_TRUE(waitFor([&] {
    return labelText("status-count-checked_in") == "2" && labelText("status-count-upcoming") == "1";
  }));
  expectLaidOut("checked in");
  clickWhenShown("appointment-start");
  ASSERT_TRUE(toastReads("Start successful")) << toast();
  ASSERT_TRUE(waitFor([&] { return labelText("appointment-badge") == "In Progress"; }));

  // The server refuses to complete it once: nothing changes.
  server_.script("POST", "/api/v1/appointments/appt-5/complete",
                 {DevReply::error(422, "Therapist must sign off first")});
  clickWhenShown("appointment-complete");
  ASSERT_TRUE(toastReads("Therapist must sign off first")) << toast();
  EXPECT_EQ(labelText("appointment-badge"), "In Progress");
  EXPECT_EQ(text("SELECT status FROM appointments WHERE id = 'appt-5'"), "upcoming");
  expectLaidOut("completion refused");

  // With the server gone the step is kept on this terminal, and staff are told so.
  server_.stop();
  clickOn("appointment-complete");
  ASSERT_TRUE(
      toastReads("Complete saved on this terminal only — the server was not reached"))
      << toast();
  ASSERT_TRUE(waitFor([&] { return labelText("appointment-badge") == "Completed"; }));
  EXPECT_EQ(text("SELECT status || (completed_at IS NOT NULL) FROM appointments "
                 "WHERE id = 'appt-5'"),
            "completed1");
  expectLaidOut("completed offline");

  // To the sale screen, and paid there.
  clickWhenShown("appointment-send-to-pos");
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  clickWhenShown("product-tile-prod-green-tea");
  ASSERT_TRUE(waitFor([&] {
    auto* pay = findAs<Gtk::Button>(*app_, "cart-pay");
    return pay != nullptr && pay->get_sensitive();
  }));
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  clickWhenShown("payment-chip-due");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return location().rfind("/pos/receipt", 0) == 0; })) << location();
  EXPECT_EQ(text("SELECT COUNT(*) FROM transactions WHERE status = 'completed'"), "1");
}

}  // namespace
}  // namespace morvane
