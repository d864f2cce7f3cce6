// The appointment panel: its rows and buttons by status, and each step against the answers the
// server can give, pressed as staff press it.
#include "app/ui/widgets/service_desk/check_in_panel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/ui/screens/service_desk/service_desk_fixture.h"
#include "tests/ui/support/layout_check.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::findAs;
using testing::findByName;

// buttons() reports in this order, so the expected lists of the status test must follow it too.
const std::vector<std::string> kButtons = {"appointment-check-in", "appointment-cancel",
                                           "appointment-start",    "appointment-complete",
                                           "appointment-add-note", "appointment-send-to-pos"};

// Opens the service desk on an empty appointment list. The tests then hand appointments straight
// to the panel, and add a row to the local table only where a step may be kept on this terminal.
class CheckInPanelTest : public testing::ServiceDeskFixture {
 protected:
  void SetUp() override {
    ServiceDeskFixture::SetUp();
    serveAppointments(json::array());
    openDesk();
  }
  void open(json appointment) {
    desk().startCheckIn(std::move(appointment));
    ASSERT_TRUE(shows("appointment-panel"));
    testing::pump();
  }
  // A button counts only when it is mapped: one that exists but is hidden is left out, the same as
  // one never built.
  std::vector<std::string> buttons() {
    std::vector<std::string> shown;
    for (const std::string& name : kButtons) {
      auto* widget = findByName(*app_, name);
      if (widget != nullptr && widget->get_mapped()) shown.push_back(name);
    }
    return shown;
  }
  // Leaves checked_in_at null, so a fresh row reads "upcoming|0" through row().
  void addRow(const std::string& status) {
    exec(
        "INSERT INTO appointments (id, business_id, start_time, end_time, status) VALUES "
        "('appt-1', 'b1', 0, 60, '" +
        status + "')");
  }
  // Joins the status and a 0 or 1 for whether a check-in time is set: "checked_in|1" after a
  // check-in written locally.
  std::string row() {
    return text(
        "SELECT status || '|' || (checked_in_at IS NOT NULL) FROM appointments "
        "WHERE id = 'appt-1'");
  }
};

TEST_F(CheckInPanelTest, EachStatusOffersItsButtons) {
  struct Case {
    // Held as json so that a null status can be a case. It is shown and offered as upcoming.
    json status;
    const char* badge;
    std::vector<std::string> buttons;
  };
  const std::vector<Case> cases = {
      {"upcoming", "Upcoming", {"appointment-check-in", "appointment-cancel"}},
      {"waiting", "Waiting", {"appointment-check-in", "appointment-cancel"}},
      {nullptr, "Upcoming", {"appointment-check-in", "appointment-cancel"}},
      {"checked_in", "Checked In", {"appointment-start"}},
      {"in_progress",
       "In Progress",
       {"appointment-complete", "appointment-add-note", "appointment-send-to-pos"}},
      {"completed", "Completed", {"appointment-send-to-pos"}},
      {"cancelled", "Cancelled", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.dump());
    open({{"id", "appt-1"}, {"status", c.status}});
    EXPECT_EQ(labelText("appointment-badge"), c.badge);
    // Compares whole lists, so a button too many fails as well as one missing.
    EXPECT_EQ(buttons(), c.buttons);
    expectLaidOut(std::string("status ") + c.badge);
  }
}

TEST_F(CheckInPanelTest, RowsShowOnlyWhatTheAppointmentHas) {
  // The staff name is present but empty, which must read the same as no therapist. The time row
  // takes only the clock part of scheduled_at, and the price is grouped by thousands: 38000 gives
  // "38,000 K".
  open({{"id", "appt-1"},
        {"status", "in_progress"},
        {"entity", {{"name", "Hnin Wai"}}},
        {"service_name", "Signature Facial"},
        {"staff_name", ""},
        {"scheduled_at", "2024-05-01T14:05:00"},
        {"duration", 45},
        {"price", 38000}});
  EXPECT_EQ(labelText("appointment-customer"), "Hnin Wai");
  EXPECT_EQ(labelText("appointment-service"), "Signature Facial");
  EXPECT_EQ(labelText("appointment-therapist"), "");
  EXPECT_EQ(labelText("appointment-time"), "14:05");
  EXPECT_EQ(labelText("appointment-duration"), "45 min");
  EXPECT_EQ(labelText("appointment-price"), "38,000 K");
  expectLaidOut("appointment in progress");

  // With no customer the row falls back to "Walk-In", and with no service name the notes take its
  // place.
  open({{"id", "appt-2"}, {"notes", "Bring own oil"}});
  EXPECT_EQ(labelText("appointment-customer"), "Walk-In");
  EXPECT_EQ(labelText("appointment-service"), "Bring own oil");
  for (const char* absent :
       {"appointment-therapist", "appointment-time", "appointment-duration", "appointment-price"}) {
    // Rows without a value are not built at all, which is stricter than being hidden.
    EXPECT_EQ(findByName(*app_, absent), nullptr) << absent;
  }
  clickOn("appointment-close");
  EXPECT_TRUE(shows("session-empty"));
}

// An accepted check-in changes the panel but leaves the local row at "upcoming|0". Only a lost
// answer writes the row here, giving "checked_in|1". If that write fails too, both the panel and
// the row stay as they were.
TEST_F(CheckInPanelTest, AStepIsDoneOnlyWhenAcceptedAndThePanelShowsTheNewStatus) {
  struct Case {
    const char* name;
    DevReply reply;
    // Makes every update of the local appointments table fail, so the offline way out is closed as
    // well.
    bool failLocalWrite;
    const char* toast;
    const char* badge;
    // The local row expected after the step, in the form row() returns.
    const char* row;
  };
  const std::vector<Case> cases = {
      {"named", DevReply::json({{"id", "appt-1"}, {"status", "checked_in"}}), false,
       "Check-in successful", "Checked In", "upcoming|0"},
      // A captive portal's page: not the server's word, so nothing changes and staff are told.
      {"a portal's page", DevReply::text(200, "<html>Sign in to the Wi-Fi</html>", "text/html"),
       false,
       "Check-in not confirmed: the answer did not name this appointment as checked in. "
       "Nothing was changed on this terminal.",
       "Upcoming", "upcoming|0"},
      {"refusal", DevReply::error(422, "Customer has not arrived"), false,
       "Customer has not arrived", "Upcoming", "upcoming|0"},
      {"answer lost", DevReply::drop(), false,
       "Check-in saved offline — will sync (the server did not answer and may have it already)",
       "Checked In", "checked_in|1"},
      {"local write failing", DevReply::drop(), true,
       "Check-in failed: SqliteException(1811): interrupted", "Upcoming", "upcoming|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM appointments");
    // The table and the trigger outlive a pass, so both are reset before the next row goes in.
    exec("DROP TRIGGER IF EXISTS fail_write");
    addRow("upcoming");
    if (c.failLocalWrite) {
      // Fires on updates only, so adding the row still works and just the step's own write is
      // aborted.
      exec(
          "CREATE TRIGGER fail_write BEFORE UPDATE ON appointments "
          "BEGIN SELECT RAISE(ABORT, 'interrupted'); END");
    }
    server_.script("POST", "/api/v1/appointments/appt-1/check_in", {c.reply});
    open({{"id", "appt-1"}, {"status", "upcoming"}});
    clickOn("appointment-check-in");
    ASSERT_TRUE(waitFor([&] { return panelMessage() == c.toast; })) << panelMessage();
    pressOver();
    EXPECT_TRUE(waitFor([&] { return labelText("appointment-badge") == c.badge; }));
    EXPECT_EQ(row(), c.row);
    if (std::string(c.name) == "a portal's page") expectLaidOut("step not confirmed");
    // The panel must be usable again after each outcome: check-in can be retried if the step
    // failed, or start is offered if it went through.
    EXPECT_TRUE(sensitive(std::string(c.badge) == "Upcoming" ? "appointment-check-in"
                                                             : "appointment-start"));
  }
  expectLaidOut("after a step");
}

// A check-in kept here for the sync while another till checked the guest in and started the
// service: the sync finds the server past it and sends nothing, and the panel's line says so
// rather than "will sync"; the panel keeps the appointment it was given.
TEST_F(CheckInPanelTest, TheLineOfAKeptStepFollowsWhatTheServerMadeOfIt) {
  // The lost answer needs a local row to be kept in. It then waits there as pending until the push
  // below.
  addRow("upcoming");
  server_.script("POST", "/api/v1/appointments/appt-1/check_in", {DevReply::drop()});
  open({{"id", "appt-1"}, {"status", "upcoming"}});
  clickOn("appointment-check-in");
  ASSERT_TRUE(waitFor([&] {
    return panelMessage() ==
           "Check-in saved offline — will sync (the server did not answer and may have it "
           "already)";
  })) << panelMessage();
  EXPECT_EQ(text("SELECT sync_status FROM appointments WHERE id = 'appt-1'"), "pending");
  // From here the server lists the appointment as already in progress, past the step kept here.
  serveAppointments(json::array({{{"id", "appt-1"},
                                  {"status", "in_progress"},
                                  {"checked_in_at", "2026-03-01T08:00:00"},
                                  {"started_at", "2026-03-01T08:05:00"}}}));
  runUntilDone(container_.read(syncServiceProvider)->service().pushPendingAppointments());
  ASSERT_TRUE(waitFor([&] {
    return panelMessage() ==
           "Not needed: the server already lists the appointment as in progress, so the step "
           "kept on this terminal was not sent.";
  })) << panelMessage();
  // Still the single request from the button press. A count of two would mean that the push had
  // repeated the check-in.
  EXPECT_EQ(requests("POST", "appointments/appt-1/check_in"), 1u);  // the one whose answer was lost
  // The row no longer waits for a sync and remembers the status the server gave, while the badge
  // below stays at what the panel was handed.
  EXPECT_EQ(text("SELECT sync_status || '|' || server_status FROM appointments"),
            "synced|in_progress");
  EXPECT_EQ(labelText("appointment-badge"), "Checked In");
  expectLaidOut("the kept check-in was not needed");
}

TEST_F(CheckInPanelTest, TwoQuickPressesSendOneRequestAndSendToPosNeedsAShift) {
  // The held answer keeps the step running until the test releases it, so the waiting state can be
  // looked at.
  server_.script("POST", "/api/v1/appointments/appt-1/check_in",
                 {DevReply::json({{"id", "appt-1"}, {"status", "checked_in"}}).held()});
  open({{"id", "appt-1"}, {"status", "waiting"}});
  // The step started shows its progress bar in a line kept for it: the buttons stay put.
  Gtk::Widget& checkIn = *findByName(*app_, "appointment-check-in");
  testing::expectStillAround(checkIn, "started a check-in",
                             [&checkIn] { testing::pointerTap(checkIn); });
  EXPECT_FALSE(sensitive("appointment-check-in"));
  EXPECT_FALSE(sensitive("appointment-cancel"));
  EXPECT_TRUE(findByName(*app_, "appointment-progress")->get_mapped());
  // clicked() emits the signal even on an insensitive button, so disabling the buttons is not
  // enough: the panel itself must refuse a second step while one runs.
  findAs<Gtk::Button>(*app_, "appointment-check-in")->clicked();  // a second press slips through
  ASSERT_TRUE(waitFor([&] { return requests("POST", "appointments/appt-1/check_in") == 1; }));
  // Gives a second request the chance to go out before the count is taken again.
  testing::pump();
  EXPECT_EQ(requests("POST", "appointments/appt-1/check_in"), 1u);
  expectLaidOut("step waiting");

  // Another appointment shown meanwhile waits too: the panel runs one step at a time.
  open({{"id", "appt-2"}, {"status", "completed"}});
  EXPECT_TRUE(sensitive("appointment-send-to-pos"));  // always offered once completed
  // Releases the held check-in of the first appointment while the second is on the panel. Its
  // result comes as a toast and must not touch the badge shown.
  ASSERT_TRUE(server_.answerDelayedNow());
  ASSERT_TRUE(waitFor([&] { return toast() == "Check-in successful"; })) << toast();
  EXPECT_EQ(labelText("appointment-badge"), "Completed");  // the panel stays on what it shows
  clickOn("appointment-send-to-pos");
  // No shift has been opened in this test, so sending to the POS leads to opening one first.
  EXPECT_TRUE(waitFor([&] { return location() == "/shift/open"; })) << location();
}

// Each step's button is followed, where the finger was, by the next step's: a hurried second tap
// must not run it, and a deliberate one a moment later must.
TEST_F(CheckInPanelTest, ATapTwiceRunsTheNextStepOnlyWhenItCameDeliberately) {
  struct Step {
    const char* status;
    const char* button;
    const char* path;  // the step's own request
    // Holds no id, as each pass adds its own below. An answer that does not name the appointment
    // would not confirm the step.
    json answer;
    const char* toast;
    const char* next;      // the step drawn where the finger was
    const char* nextPath;  // its request; none when it leaves the desk
  };
  const std::vector<Step> steps = {
      {"upcoming",
       "appointment-check-in",
       "check_in",
       {{"status", "checked_in"}},
       "Check-in successful",
       "appointment-start",
       "start"},
      {"checked_in",
       "appointment-start",
       "start",
       {{"status", "in_progress"}},
       "Start successful",
       "appointment-complete",
       "complete"},
      {"in_progress",
       "appointment-complete",
       "complete",
       {{"status", "completed"}},
       "Complete successful",
       "appointment-send-to-pos",
       nullptr},
  };
  int n = 0;
  for (const Step& step : steps) {
    // The first three gaps must be dropped and 1200 ms must run the next step. The limit therefore
    // lies above 800 ms and at most at 1200 ms; the test does not pin it closer.
    for (const int gap : {120, 450, 800, 1200}) {
      SCOPED_TRACE(std::string(step.button) + " " + std::to_string(gap) + " ms");
      // A new id for each of the twelve passes keeps the scripted answers and request counts of
      // one pass out of the next.
      const std::string id = "appt-" + std::to_string(++n);
      json answer = step.answer;
      answer["id"] = id;
      // Only the sending of the second request is checked, not what the panel makes of this
      // answer.
      json nextAnswer = {{"id", id}, {"status", "done"}};
      server_.script("POST", "/api/v1/appointments/" + id + "/" + step.path,
                     {DevReply::json(answer)});
      // Scripted for the short gaps too, so a second request sent by mistake gets an answer and is
      // counted.
      if (step.nextPath != nullptr) {
        server_.script("POST", "/api/v1/appointments/" + id + "/" + step.nextPath,
                       {DevReply::json(nextAnswer)});
      }
      // A deliberate tap on Send to POS ends its pass on another screen, so the desk may have to
      // be opened again.
      if (location() != "/service-desk") openDesk();
      moveOn();
      // Clears what the previous pass left on screen, as the same success text could otherwise be
      // taken for this step's.
      dynamic_cast<OverlayHost&>(*app_).hideToast();
      open({{"id", id}, {"status", step.status}});
      testing::waitNextFrame(*findByName(*app_, "appointment-panel"));
      // The step is done once its own button has left: "Send to POS" is on the panel before
      // "Complete" too.
      tapTwice(step.button, std::chrono::milliseconds(gap), [&] {
        auto* done = findByName(*app_, step.button);
        auto* next = findByName(*app_, step.next);
        return (done == nullptr || !done->get_mapped()) && next != nullptr && next->get_mapped() &&
               panelMessage() == step.toast;
      });
      EXPECT_EQ(requests("POST", "appointments/" + id + "/" + step.path), 1u);
      const bool deliberate = gap >= 1200;
      if (step.nextPath != nullptr) {
        const std::string next = "appointments/" + id + "/" + step.nextPath;
        // A deliberate tap may take a moment to send its request, so the count is waited for
        // before it is compared.
        if (deliberate) EXPECT_TRUE(waitFor([&] { return requests("POST", next) == 1u; }));
        EXPECT_EQ(requests("POST", next), deliberate ? 1u : 0u);
      } else {
        // Send to POS leaves the desk for the sale screen.
        if (deliberate) EXPECT_TRUE(waitFor([&] { return location() != "/service-desk"; }));
        // Compares two truths: the desk must be left after a deliberate tap and kept after a
        // hurried one.
        EXPECT_EQ(location() != "/service-desk", deliberate) << location();
      }
      if (!deliberate) {
        EXPECT_TRUE(shows(step.next));
        EXPECT_EQ(panelMessage(), step.toast);  // the first step's result stays on screen
        // One gap is enough for the layout, since a dropped tap leaves the same panel whatever its
        // delay.
        if (gap == 450) expectLaidOut(std::string(step.button) + ", the second tap dropped");
      }
    }
  }
}

}  // namespace
}  // namespace morvane
