// A morning at the demo spa's desk against the fake server: today's schedule arrives, an
// appointment is checked in, started, refused once and completed while the server is down, then
// sent to the sale screen and paid there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/sync/initial_sync_service.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/widgets/sync/sync_indicator.h"
#include "app/utils/formatters.h"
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
    world_ = loadDemoSpa();
    openShift("2026-03-01T08:00:00.000", "50000.0");
  }
  void clickWhenShown(const std::string& name) {
    ASSERT_TRUE(shows(name)) << name;
    clickOn(name);
  }
  bool toastReads(const Glib::ustring& text) {
    return waitFor([&] { return toast() == text; });
  }
  bool panelReads(const Glib::ustring& text) {
    return waitFor([&] { return panelMessage() == text; });
  }
  SyncService& sync() { return container_.read(syncServiceProvider)->service(); }
  // A booking the server refused, as the sync leaves it.
  void addConflict(const std::string& id, const std::string& customer,
                   const std::optional<std::string>& conflictData) {
    const auto start = DateTime::fromTimePoint(clock_->now())
                           .plusMicroseconds(DateTime::kMicrosecondsPerDay)
                           .unixSeconds();
    runUntilDone(db_->run([=](Connection& c) {
      c.execute(
          "INSERT INTO pending_appointments (id, business_id, customer_name, service_name, "
          "start_time, end_time, duration_minutes, sync_status, conflict_data, created_at) "
          "VALUES (?, 'biz-spa', ?, 'Swedish Massage', ?, ?, 60, 'conflict', ?, ?)",
          {id, customer, start, start + 3600, conflictData ? SqlValue(*conflictData) : SqlValue(),
           SqlValue(start)});
    }));
  }

  dev::DemoWorld world_;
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
  ASSERT_TRUE(panelReads("Check-in successful")) << panelMessage();
  pressOver();
  ASSERT_TRUE(waitFor([&] { return labelText("appointment-badge") == "Checked In"; }));
  // The card changes where it stands; the cards take their sections at the schedule's own read.
  EXPECT_TRUE(waitFor([&] { return labelText("appointment-status-appt-5") == "Checked In"; }));
  EXPECT_EQ(labelText("status-count-upcoming"), "2");
  clickOn("service-desk-refresh");
  EXPECT_TRUE(waitFor([&] {
    return labelText("status-count-checked_in") == "2" && labelText("status-count-upcoming") == "1";
  }));
  expectLaidOut("checked in");
  clickWhenShown("appointment-start");
  ASSERT_TRUE(panelReads("Start successful")) << panelMessage();
  pressOver();
  ASSERT_TRUE(waitFor([&] { return labelText("appointment-badge") == "In Progress"; }));

  // The server refuses to complete it once: nothing changes.
  server_.script("POST", "/api/v1/appointments/appt-5/complete",
                 {DevReply::error(422, "Therapist must sign off first")});
  clickWhenShown("appointment-complete");
  // The server is read again: it lists the appointment where the panel shows it.
  ASSERT_TRUE(
      panelReads("Therapist must sign off first. The server lists the appointment as in "
                 "progress."))
      << panelMessage();
  pressOver();
  EXPECT_EQ(labelText("appointment-badge"), "In Progress");
  EXPECT_EQ(text("SELECT status FROM appointments WHERE id = 'appt-5'"), "upcoming");
  expectLaidOut("completion refused");

  // With the server gone the step is kept on this terminal, and staff are told so.
  server_.stop();
  clickOn("appointment-complete");
  ASSERT_TRUE(panelReads("Complete saved offline — will sync")) << panelMessage();
  pressOver();
  ASSERT_TRUE(waitFor([&] { return labelText("appointment-badge") == "Completed"; }));
  EXPECT_EQ(text("SELECT status || (completed_at IS NOT NULL) FROM appointments "
                 "WHERE id = 'appt-5'"),
            "completed1");
  expectLaidOut("completed offline");

  // To the sale screen, whose top bar counts the step among what waits for the server.
  clickWhenShown("appointment-send-to-pos");
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  const auto* pill = findAs<SyncIndicator>(*app_, "sync-indicator");
  ASSERT_NE(pill, nullptr);
  EXPECT_TRUE(waitFor([&] { return pill->look().text.rfind("1 pending", 0) == 0; }))
      << pill->look().text;
  expectLaidOut("the step waiting for the server");
  // The spa sells the service that was given.
  clickWhenShown("product-tile-svc-massage");
  payDueAmount();
  if (HasFatalFailure()) return;
  EXPECT_EQ(text("SELECT COUNT(*) FROM transactions WHERE status = 'completed'"), "1");
}

TEST_F(ServiceDeskWalkthroughTest, ANoteWithAPhotoAndThreeConflictsAreSettledAndSynced) {
  addConflict("bk-1", "Ei Mon",
              R"({"reason":"Therapist busy","next_available":"2030-01-07T10:00:00"})");
  addConflict("bk-2", "Thu Zar", std::nullopt);
  addConflict("bk-3", "Min Thant", R"({"reason":"Closed"})");
  openDesk();
  ASSERT_TRUE(shows("conflict-count"));
  EXPECT_EQ(labelText("conflict-count"), "3");

  // A note with a gallery photo for the appointment under way.
  clickWhenShown("appointment-card-appt-2");
  clickWhenShown("appointment-add-note");
  ASSERT_TRUE(shows("service-note-sheet"));
  findAs<Gtk::TextView>(*app_, "note-text")->get_buffer()->set_text("Sensitive skin: no peel");
  photos_->willPick(picture(1500, 2000, "gallery.png"));
  clickOn("note-gallery");
  ASSERT_TRUE(shows("note-photo"));
  expectLaidOut("note with a photo");
  clickOn("note-save");
  ASSERT_TRUE(toastReads("Note saved — will sync when online")) << toast();
  ASSERT_TRUE(gone("service-note-sheet"));

  // The conflicts: one to its suggestion, one by the pickers, one cancelled.
  clickOn("conflict-badge");
  ASSERT_TRUE(shows("conflict-card-bk-3"));
  EXPECT_EQ(labelText("conflict-suggestion-bk-1"), "Next available: 7/1/2030 10:00");
  expectLaidOut("three conflicts");
  clickOn("conflict-reschedule-bk-1");
  ASSERT_TRUE(gone("conflict-card-bk-1"));
  clickOn("conflict-reschedule-bk-2");
  clickWhenShown("dialog-action-ok");  // the day it was booked for
  clickWhenShown("dialog-action-ok");  // at the same time
  ASSERT_TRUE(gone("conflict-card-bk-2"));
  clickOn("conflict-cancel-bk-3");
  ASSERT_TRUE(shows("conflict-none"));
  expectLaidOut("conflicts settled");

  const SyncResult result = runUntilDone(sync().fullSync());
  EXPECT_NE(result.status, SyncStatus::error) << result.message.value_or("");
  ASSERT_EQ(world_.serviceDesk->notes.size(), 1u);
  const nlohmann::json& note = world_.serviceDesk->notes[0];
  EXPECT_EQ(note.value("appointment_id", ""), "appt-2");
  EXPECT_EQ(note.value("body", ""), "Sensitive skin: no peel");
  // The photo stays on this terminal; the note names its file.
  const std::string photo = note.value("photo_path", "");
  EXPECT_TRUE(std::filesystem::is_regular_file(photo)) << note.dump();
  EXPECT_EQ(note.value("photo_mime_type", ""), "image/jpeg");
  EXPECT_TRUE(server_.blobs().empty());
  std::vector<std::string> sent;
  for (const auto& booking : world_.serviceDesk->bookings)
    sent.push_back(booking.value("client_uuid", ""));
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"bk-1", "bk-2"}));
  EXPECT_EQ(text("SELECT group_concat(id || ':' || sync_status, ' ') FROM "
                 "(SELECT * FROM pending_appointments ORDER BY id)"),
            "bk-1:synced bk-2:synced bk-3:cancelled");
}

TEST_F(ServiceDeskWalkthroughTest, AWalkInForAFoundCustomerIsQueuedOnceAndTheirProfileOpens) {
  using namespace std::chrono_literals;
  openDesk();
  ASSERT_TRUE(shows("appointment-card-appt-5"));
  clickOn("walk-in-button");
  clickOn("tab-1");
  ASSERT_TRUE(shows("service-card-4"));
  EXPECT_EQ(labelText("service-card-name-0"), "Swedish Massage");
  expectLaidOut("services of the spa");
  clickOn("service-card-0");
  clickOn("service-card-2");

  // The customer, found on the server.
  clickWhenShown("walk-in-select-customer");
  ASSERT_TRUE(shows("customer-search-field"));
  findAs<Gtk::Entry>(*app_, "customer-search-field")->set_text("HNIN");
  clock_->advance(300ms);
  ASSERT_TRUE(shows("customer-result-0"));
  EXPECT_EQ(labelText("customer-result-name-0"), "Hnin Wai");
  expectLaidOut("customer found");
  clickOn("customer-result-0");
  ASSERT_TRUE(shows("walk-in-customer-chip"));
  EXPECT_EQ(labelText("walk-in-customer-name"), "Hnin Wai");
  EXPECT_EQ(labelText("walk-in-total"), Formatters::currency(83000));
  expectLaidOut("walk-in ready");

  // Refused once, then taken.
  world_.serviceDesk->walkInAnswers = {DevReply::error(422, "Thiri is on a break")};
  clickOn("walk-in-start");
  clickWhenShown("staff-row-0");
  ASSERT_TRUE(toastReads("Thiri is on a break")) << toast();
  EXPECT_TRUE(world_.serviceDesk->walkIns.empty());
  clickOn("walk-in-start");
  clickWhenShown("staff-row-1");
  ASSERT_TRUE(toastReads("Walk-in session created")) << toast();
  ASSERT_TRUE(shows("session-empty"));
  ASSERT_EQ(world_.serviceDesk->walkIns.size(), 1u);
  const nlohmann::json& walkIn = world_.serviceDesk->walkIns[0];
  EXPECT_EQ(walkIn.value("staff_id", ""), "spa-staff-2");
  EXPECT_EQ(walkIn.value("entity_id", ""), "cust-2");
  EXPECT_EQ(walkIn["services"].size(), 2u);
  expectLaidOut("walk-in queued");

  // The CRM tab finds her again and opens her profile.
  clickOn("tab-2");
  clickWhenShown("crm-search");
  findAs<Gtk::Entry>(*app_, "customer-search-field")->set_text("09 222");
  clock_->advance(300ms);
  clickWhenShown("customer-result-0");
  ASSERT_TRUE(shows("crm-view-panel"));
  EXPECT_EQ(labelText("crm-view-notes"), "Prefers a firm massage; quiet room please.");
  expectLaidOut("customer profile");
  clickOn("crm-view-profile");
  ASSERT_TRUE(shows("detail-body"));
  EXPECT_EQ(labelText("detail-allergy-0"), "Lavender oil");
  EXPECT_EQ(labelText("detail-allergy-1"), "Latex");
  EXPECT_EQ(labelText("detail-allergy-2"), "Nuts");
  EXPECT_EQ(labelText("detail-no-show-text"), "25% no-show rate");
  EXPECT_EQ(labelText("detail-package-left-0"), "1 left");
  EXPECT_EQ(labelText("detail-package-left-1"), "2 left");
  EXPECT_EQ(findByName(*app_, "detail-package-2"), nullptr);
  EXPECT_TRUE(findByName(*app_, "detail-timeline-9") != nullptr);
  EXPECT_EQ(findByName(*app_, "detail-timeline-10"), nullptr);
  expectLaidOut("customer detail");
}

class DentalWalkthroughTest : public ServiceDeskWalkthroughTest {
 protected:
  std::string vertical() const override { return "dental"; }
};

TEST_F(DentalWalkthroughTest, ADentalPracticeSeesItsPatientsChart) {
  openDesk();
  desk().viewCrm({{"id", "cust-1"}, {"name", "Aung Aung"}});
  clickOn("tab-2");
  clickWhenShown("crm-view-profile");
  ASSERT_TRUE(shows("dental-treatment-2"));
  EXPECT_EQ(labelText("dental-title"), "Dental Chart — Aung Aung");
  EXPECT_EQ(labelText("dental-tooth-0"), "UR6");
  EXPECT_EQ(labelText("dental-condition-0"), "Deep caries UR6");
  EXPECT_EQ(labelText("dental-dentist-0"), "Dr. Thiri");
  expectLaidOut("dental chart");
}

}  // namespace
}  // namespace morvane
