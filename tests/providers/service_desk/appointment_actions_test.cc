// An appointment step against each kind of answer: taken, refused, an answer that names nothing,
// an answer lost (looked up in the server's list), and a local write that fails when the server
// could not be told.
#include "app/providers/service_desk/appointment_actions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/tables/appointments.h"
#include "tests/providers/service_desk/service_desk_world.h"
#include "tests/support/started_task.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;

class AppointmentActionsTest : public ::testing::Test {
 protected:
  AppointmentActionOutcome perform(AppointmentAction action, const std::string& id = "appt-1") {
    return runUntilDone(performAppointmentAction(world.api, world.database, action, id));
  }
  std::string row(const std::string& id = "appt-1") {
    return world.text(
        "SELECT status || '|' || IFNULL(checked_in_at, '-') || '|' || sync_status "
        "FROM appointments WHERE id = '" +
        id + "'");
  }

  testing::ServiceDeskWorld world;
};

// A step kept for the sync (here a check-in) is told as the row says the sync settled it.
TEST(KeptStepOutcomeTest, TellsWhatTheServerMadeOfAKeptStep) {
  struct Case {
    const char* syncStatus;
    std::optional<std::string> serverStatus;
    std::optional<std::string> error;
    std::optional<ActionTone> tone;  // none: still waiting
    const char* message;
  };
  const std::vector<Case> cases = {
      {"pending", "upcoming", std::nullopt, std::nullopt, ""},
      {"synced", "checked_in", std::nullopt, ActionTone::success,
       "Synced: the server lists the appointment as checked in."},
      {"synced", "in_progress", std::nullopt, ActionTone::warning,
       "Not needed: the server already lists the appointment as in progress, so the step kept on "
       "this terminal was not sent."},
      {"failed", "cancelled", "Cannot check in a cancelled appointment", ActionTone::error,
       "Not taken by the server: Cannot check in a cancelled appointment. Check the appointment "
       "on the schedule."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.syncStatus) + " " + c.serverStatus.value_or("-"));
    Appointment row;
    row.id = "appt-1";
    row.status = "checked_in";
    row.syncStatus = c.syncStatus;
    row.serverStatus = c.serverStatus;
    row.lastSyncError = c.error;
    const std::optional<AppointmentActionOutcome> told = keptStepOutcome(row, "checked_in");
    ASSERT_EQ(told.has_value(), c.tone.has_value());
    if (!told) continue;
    EXPECT_EQ(told->tone, *c.tone);
    EXPECT_EQ(told->message, c.message);
  }
}

TEST_F(AppointmentActionsTest, OnlyAnAcceptedStepIsReportedDoneAndOnlyNoAnswerWritesLocally) {
  const std::string now = std::to_string(world.nowSeconds());
  struct Case {
    const char* name;
    DevReply reply;
    bool failLocalWrite;
    ActionTone tone;
    std::string message;
    std::optional<std::string> newStatus;
    std::string row;
  };
  const std::string notConfirmed =
      "Check-in not confirmed: the answer did not name this appointment as checked in. Nothing "
      "was changed on this terminal.";
  const std::vector<Case> cases = {
      {"named", DevReply::json({{"id", "appt-1"}, {"status", "checked_in"}}), false,
       ActionTone::success, "Check-in successful", "checked_in", "upcoming|-|synced"},
      {"a portal's page", DevReply::text(200, "<html>Sign in</html>", "text/html"), false,
       ActionTone::warning, notConfirmed, std::nullopt, "upcoming|-|synced"},
      {"2xx list", DevReply::json(json::array()), false, ActionTone::warning, notConfirmed,
       std::nullopt, "upcoming|-|synced"},
      {"not ok", DevReply::json({{"ok", true}}), false, ActionTone::warning, notConfirmed,
       std::nullopt, "upcoming|-|synced"},
      {"another appointment", DevReply::json({{"id", "appt-2"}, {"status", "checked_in"}}), false,
       ActionTone::warning, notConfirmed, std::nullopt, "upcoming|-|synced"},
      {"refusal with error", DevReply::error(422, "Customer has not arrived"), false,
       ActionTone::error, "Customer has not arrived", std::nullopt, "upcoming|-|synced"},
      {"refusal without text", DevReply::empty(409), false, ActionTone::error,
       "Check-in refused by the server (409)", std::nullopt, "upcoming|-|synced"},
      // Kept for the sync, which asks the server first and sends it only when still missing.
      {"answer lost, list unreadable", DevReply::drop(), false, ActionTone::warning,
       "Check-in saved offline — will sync (the server did not answer and may have it already)",
       "checked_in", "checked_in|" + now + "|pending"},
      {"answer lost, local write failing", DevReply::drop(), true, ActionTone::error,
       "Check-in failed: SqliteException(1811): interrupted", std::nullopt, "upcoming|-|synced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.exec("DELETE FROM appointments");
    world.exec("DROP TRIGGER IF EXISTS fail_write");
    world.addAppointment("appt-1", "upcoming");
    if (c.failLocalWrite) {
      world.exec(
          "CREATE TRIGGER fail_write BEFORE UPDATE ON appointments "
          "BEGIN SELECT RAISE(ABORT, 'interrupted'); END");
    }
    world.server->script("POST", "/api/v1/appointments/appt-1/check_in", {c.reply});
    const AppointmentActionOutcome outcome = perform(AppointmentAction::checkIn);
    EXPECT_EQ(outcome.tone, c.tone);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.newStatus, c.newStatus);
    EXPECT_EQ(row(), c.row);
  }
}

// A step pressed again while it is out does nothing and says so; each send of it goes under one
// key, a new one after the server refused it.
TEST_F(AppointmentActionsTest, AStepPressedAgainWhileItIsOutIsSentOnce) {
  world.addAppointment("appt-1", "upcoming");
  const auto sends = std::make_shared<SendOnce>();
  const auto press = [&] {
    return performAppointmentAction(world.api, world.database, AppointmentAction::checkIn, "appt-1",
                                    kAppointmentStepWait, sends);
  };
  const std::string path = "/api/v1/appointments/appt-1/check_in";
  world.server->script("POST", path,
                       {DevReply::error(422, "Customer has not arrived"),
                        DevReply::json({{"id", "appt-1"}, {"status", "checked_in"}}).held()});
  EXPECT_EQ(runUntilDone(press()).tone, ActionTone::error);
  testing::StartedTask<AppointmentActionOutcome> first(press());
  testing::StartedTask<AppointmentActionOutcome> second(press());
  ASSERT_TRUE(pumpUntil([&] { return second.done(); }));
  EXPECT_EQ(second.get().message, "Check-in is already being sent: its answer will show here.");
  ASSERT_TRUE(world.server->answerDelayedNow());
  ASSERT_TRUE(pumpUntil([&] { return first.done(); }));
  EXPECT_EQ(first.get().message, "Check-in successful");
  const auto sent = world.server->received("POST", path);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].headers.at("idempotency-key").rfind("appt-1.checked_in.", 0), 0u);
  EXPECT_NE(sent[1].headers.at("idempotency-key"), sent[0].headers.at("idempotency-key"));
}

TEST_F(AppointmentActionsTest, EachStepAsksItsOwnPathAndWritesItsOwnStatusWhenUnanswered) {
  struct Case {
    AppointmentAction action;
    const char* path;
    const char* label;
    std::string localRow;  // status and the time column it sets
  };
  const std::string now = std::to_string(world.nowSeconds());
  const std::vector<Case> cases = {
      {AppointmentAction::checkIn, "check_in", "Check-in", "checked_in|" + now + "|-|-"},
      {AppointmentAction::start, "start", "Start", "in_progress|-|" + now + "|-"},
      {AppointmentAction::complete, "complete", "Complete", "completed|-|-|" + now},
      {AppointmentAction::cancel, "cancel", "Cancel", "cancelled|-|-|-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    world.exec("DELETE FROM appointments");
    world.addAppointment("a/1", "upcoming");
    const std::string path = std::string("/api/v1/appointments/a/1/") + c.path;
    world.server->script(
        "POST", path,
        {DevReply::json({{"id", "a/1"}, {"status", appointmentStatusAfter(c.action)}})});
    EXPECT_EQ(perform(c.action, "a/1").message, std::string(c.label) + " successful");
    world.server->script("POST", path, {DevReply::drop()});
    EXPECT_EQ(perform(c.action, "a/1").newStatus, appointmentStatusAfter(c.action));
    EXPECT_EQ(world.text("SELECT status || '|' || IFNULL(checked_in_at, '-') || '|' || "
                         "IFNULL(started_at, '-') || '|' || IFNULL(completed_at, '-') "
                         "FROM appointments"),
              c.localRow);
  }
}

// A step whose answer was lost is looked up in the server's list before anything is written: done
// there, it is done; still in its old status there, it is offered again with nothing written; and
// with the server not there at all, the local row takes it.
TEST_F(AppointmentActionsTest, ALostAnswerIsLookedUpOnTheServerBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    const char* listedStatus;
    ActionTone tone;
    std::string message;
    std::optional<std::string> newStatus;
    const char* row;
  };
  const std::vector<Case> cases = {
      {"done there", "checked_in", ActionTone::success, "Check-in successful", "checked_in",
       "upcoming|-|synced"},
      {"not done there", "upcoming", ActionTone::warning,
       "Check-in not recorded: the server did not answer and still lists the appointment as "
       "upcoming. Try again.",
       std::nullopt, "upcoming|-|synced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.exec("DELETE FROM appointments");
    world.addAppointment("appt-1", "upcoming");
    world.server->script("POST", "/api/v1/appointments/appt-1/check_in", {DevReply::drop()});
    world.server->script(
        "GET", "/api/v1/appointments",
        {DevReply::json({{"data", json::array({{{"id", "appt-0"}, {"status", "waiting"}},
                                               {{"id", "appt-1"}, {"status", c.listedStatus}}})}})});
    const AppointmentActionOutcome outcome = perform(AppointmentAction::checkIn);
    EXPECT_EQ(outcome.tone, c.tone);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.newStatus, c.newStatus);
    EXPECT_EQ(row(), c.row);
    EXPECT_EQ(world.server->count("POST", "/api/v1/appointments/appt-1/check_in"), 1u);
    world.server->clearReceived();
  }

  // An answer that trickles in ends at the desk's wait, and is looked up like a lost one: the
  // panel is not held for the client's minute and a half.
  world.exec("DELETE FROM appointments");
  world.addAppointment("appt-1", "upcoming");
  world.server->answerAlways("POST", "/api/v1/appointments/appt-1/check_in",
                             DevReply::trickle(std::chrono::milliseconds(40)));
  world.server->script(
      "GET", "/api/v1/appointments",
      {DevReply::json({{"data", json::array({{{"id", "appt-1"}, {"status", "waiting"}}})}})});
  const AppointmentActionOutcome trickled = runUntilDone(performAppointmentAction(
      world.api, world.database, AppointmentAction::checkIn, "appt-1",
      std::chrono::milliseconds(300)));
  EXPECT_EQ(trickled.tone, ActionTone::warning);
  EXPECT_EQ(trickled.message,
            "Check-in not recorded: the server did not answer and still lists the appointment as "
            "waiting. Try again.");
  EXPECT_EQ(row(), "upcoming|-|synced");
  EXPECT_EQ(world.server->count("POST", "/api/v1/appointments/appt-1/check_in"), 1u);
  world.server->clearScripts();
  world.server->clearReceived();

  world.server->stop();
  const AppointmentActionOutcome unreached = perform(AppointmentAction::checkIn);
  EXPECT_EQ(unreached.message, "Check-in saved offline — will sync");
  EXPECT_EQ(row(), "checked_in|" + std::to_string(world.nowSeconds()) + "|pending");

  // An appointment this terminal does not hold has no row to keep the step on: staff are told,
  // rather than read that it was saved.
  const AppointmentActionOutcome unkept = perform(AppointmentAction::start, "appt-9");
  EXPECT_EQ(unkept.tone, ActionTone::error);
  EXPECT_EQ(unkept.message,
            "Start not saved: the server was not reached and this terminal does not hold the "
            "appointment. Try again.");
  EXPECT_EQ(unkept.newStatus, std::nullopt);
}

// A refused step reads the server's list again: an appointment moved on elsewhere is shown where
// the server has it, and the row keeps what the server gave. A step behind one that waits here
// reads the server first: past it there already, nothing is kept; behind, the step is kept and
// said to follow the waiting one; only with no server is it "saved offline".
TEST_F(AppointmentActionsTest, TheServerIsReadAgainWhenItRefusesAStepOrOneWaitsHere) {
  const auto listAs = [&](const char* status) {
    world.server->answerAlways(
        "GET", "/api/v1/appointments",
        DevReply::json({{"data", json::array({{{"id", "appt-1"}, {"status", status}}})}}));
  };
  const auto kept = [&] {
    return world.text(
        "SELECT status || '|' || IFNULL(server_status, '-') || '|' || sync_status "
        "FROM appointments");
  };
  world.addAppointment("appt-1", "checked_in");
  listAs("in_progress");
  world.server->script("POST", "/api/v1/appointments/appt-1/start",
                       {DevReply::error(409, "Appointment is already in progress")});
  const AppointmentActionOutcome refused = perform(AppointmentAction::start);
  EXPECT_EQ(refused.tone, ActionTone::error);
  EXPECT_EQ(refused.message,
            "Appointment is already in progress. The server lists the appointment as in "
            "progress.");
  EXPECT_EQ(refused.newStatus, "in_progress");
  EXPECT_EQ(kept(), "checked_in|in_progress|synced");

  // Checked in here while the server could not be reached, then started on the server elsewhere.
  world.exec("UPDATE appointments SET sync_status = 'pending', server_status = 'upcoming'");
  world.server->clearReceived();
  const AppointmentActionOutcome ahead = perform(AppointmentAction::start);
  EXPECT_EQ(ahead.tone, ActionTone::warning);
  EXPECT_EQ(ahead.message,
            "Start not needed: the server lists the appointment as in progress. The step kept on "
            "this terminal still waits to sync. Nothing was changed.");
  EXPECT_EQ(ahead.newStatus, "in_progress");
  EXPECT_EQ(kept(), "checked_in|in_progress|pending");
  EXPECT_EQ(world.server->count("POST", "/api/v1/appointments/appt-1/start"), 0u);
  // Completed from where the server is: the check-in kept here is moot, and the sync sends the
  // completion alone.
  const AppointmentActionOutcome past = perform(AppointmentAction::complete);
  EXPECT_EQ(past.message,
            "Complete kept on this terminal: the server lists the appointment as in progress, and "
            "the next sync sends the step from there.");
  EXPECT_EQ(past.newStatus, "completed");
  EXPECT_EQ(kept(), "completed|in_progress|pending");
  EXPECT_EQ(world.server->count("POST", "/api/v1/appointments/appt-1/complete"), 0u);
  world.exec("UPDATE appointments SET status = 'checked_in', server_status = 'upcoming'");

  // The server still behind the check-in kept here: the start waits behind it, and staff are not
  // told the server was out of reach.
  listAs("upcoming");
  const AppointmentActionOutcome behind = perform(AppointmentAction::start);
  EXPECT_EQ(behind.tone, ActionTone::warning);
  EXPECT_EQ(behind.message,
            "Start kept on this terminal: it follows the step still waiting to sync, and both go "
            "to the server at the next sync.");
  EXPECT_EQ(behind.newStatus, "in_progress");
  EXPECT_EQ(kept(), "in_progress|upcoming|pending");
  EXPECT_EQ(world.server->count("POST", "/api/v1/appointments/appt-1/start"), 0u);

  world.server->stop();
  const AppointmentActionOutcome unreached = perform(AppointmentAction::complete);
  EXPECT_EQ(unreached.message, "Complete saved offline — will sync");
  EXPECT_EQ(kept(), "completed|upcoming|pending");
}

}  // namespace
}  // namespace morvane
