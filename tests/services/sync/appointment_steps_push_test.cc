// Appointment steps taken at the desk while the server could not be reached, and the sync that
// sends them later to the demo server: from where the server stands, in the order taken, each
// under its own key, with a refusal counted where staff see it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/database/daos/service_desk_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/unsent_work.h"
#include "app/providers/service_desk/appointment_actions.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/providers/sync/sync_notifier.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/services/sync/database_sync_bookkeeping.h"
#include "tests/services/stock/outbox_fixture.h"
#include "tools/dev_server/demo_service_desk.h"

namespace morvane {
namespace {

class AppointmentStepsPushTest : public testing::OutboxTest {
 protected:
  AppointmentStepsPushTest() : desk(dev::installDemoServiceDesk(*server, nullptr)) {
    served = desk->appointments;
  }

  // The appointment as pulled (synced, in `status`), then the steps taken here while the server
  // could not be reached, through the desk's own action.
  void takeOffline(const std::string& id, const std::string& status,
                   const std::vector<AppointmentAction>& steps) {
    // Pulled at `status`, as the server listed it.
    await(db->syncDao().upsertMasterRecord(
        "appointments",
        {{"id", id},
         {"business_id", "biz-spa"},
         {"start_time", now().toUtc().toIso8601String()},
         {"end_time", now().plusMicroseconds(3'600'000'000LL).toUtc().toIso8601String()},
         {"status", status}}));
    ApiClientOptions o;
    o.baseUrl = "http://127.0.0.1:1/api/v1";  // nothing listens there
    o.store = std::make_shared<testing::FakeSecureStore>();
    o.retryDelays = {};
    auto unreachable = std::make_shared<VerticalApiService>(ApiClient(o));
    for (const AppointmentAction step : steps) {
      const AppointmentActionOutcome outcome =
          await(performAppointmentAction(unreachable, db, step, id));
      ASSERT_EQ(outcome.message,
                std::string(appointmentActionLabel(step)) + " saved offline — will sync");
      advanceMinutes(5);
    }
  }
  // The server's demo day as it began, with `id` at `status`.
  void serverHolds(const std::string& id, const std::string& status) {
    desk->appointments = served;
    for (auto& a : desk->appointments) {
      if (a["id"] == id) a["status"] = status;
    }
  }
  std::string statusOnServer(const std::string& id) const {
    for (const auto& a : desk->appointments) {
      if (a["id"] == id) return a.value("status", "");
    }
    return "";
  }
  // The step posts that arrived, "<id>/<step>" in order, and their keys.
  std::vector<std::string> stepsSent() const {
    std::vector<std::string> out;
    const std::string prefix = std::string(dev::DevServer::kApi) + "/appointments/";
    for (const auto& r : server->received()) {
      if (r.method == "POST" && r.path.rfind(prefix, 0) == 0)
        out.push_back(r.path.substr(prefix.size()));
    }
    return out;
  }
  std::vector<std::string> keysSent() const {
    std::vector<std::string> out;
    const std::string prefix = std::string(dev::DevServer::kApi) + "/appointments/";
    for (const auto& r : server->received()) {
      if (r.method == "POST" && r.path.rfind(prefix, 0) == 0) {
        out.push_back(r.header("idempotency-key").value_or(""));
        EXPECT_EQ(r.body, "") << r.path;  // a step carries no body
      }
    }
    return out;
  }
  std::string row(const std::string& id) {
    return scalar(
        "SELECT status || '|' || sync_status || '|' || sync_attempts || '|' || "
        "IFNULL(last_sync_error, '-') FROM appointments WHERE id = ?",
        {id});
  }
  int push() { return await(sync->pushPendingAppointments()); }
  // The server as the desk reaches it when it answers.
  std::shared_ptr<VerticalApiService> reachable() const {
    ApiClientOptions o;
    o.baseUrl = server->apiUrl();
    o.store = std::make_shared<testing::FakeSecureStore>();
    o.retryDelays = {};
    return std::make_shared<VerticalApiService>(ApiClient(o));
  }

  std::shared_ptr<dev::DemoServiceDesk> desk;
  std::vector<nlohmann::json> served;
};

using A = AppointmentAction;

TEST_F(AppointmentStepsPushTest, StepsTakenOfflineGoOutInOrderFromWhereTheServerStands) {
  struct Case {
    const char* name;
    std::string id;
    std::string onServer;  // before the push
    std::string pulled;    // the status this terminal held when the steps were taken
    std::vector<AppointmentAction> offline;
    std::vector<std::string> sent;
    std::string after;  // on the server
  };
  const std::vector<Case> cases = {
      {"one step",
       "appt-5",
       "upcoming",
       "upcoming",
       {A::checkIn},
       {"appt-5/check_in"},
       "checked_in"},
      {"three steps, in the order taken",
       "appt-5",
       "upcoming",
       "upcoming",
       {A::checkIn, A::start, A::complete},
       {"appt-5/check_in", "appt-5/start", "appt-5/complete"},
       "completed"},
      {"the server has the first already",
       "appt-5",
       "checked_in",
       "upcoming",
       {A::checkIn, A::start},
       {"appt-5/start"},
       "in_progress"},
      {"the server has both",
       "appt-5",
       "in_progress",
       "upcoming",
       {A::checkIn, A::start},
       {},
       "in_progress"},
      {"the server is further on",
       "appt-2",
       "completed",
       "checked_in",
       {A::start},
       {},
       "completed"},
      {"a cancellation of a waiting guest",
       "appt-4",
       "waiting",
       "waiting",
       {A::cancel},
       {"appt-4/cancel"},
       "cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DELETE FROM appointments");
    server->clearReceived();
    serverHolds(c.id, c.onServer);
    takeOffline(c.id, c.pulled, c.offline);
    if (HasFatalFailure()) return;
    // The top bar counts each step taken since the pull, not the row.
    const auto waiting = await(db->run(&UnsentWork::waiting));
    EXPECT_EQ(waiting.count, static_cast<std::int64_t>(c.offline.size()));

    EXPECT_EQ(push(), 1);
    EXPECT_EQ(stepsSent(), c.sent);
    const std::vector<std::string> keys = keysSent();
    for (std::size_t i = 0; i < keys.size() && i < c.sent.size(); ++i) {
      // Named by the appointment and the step, so two steps never share a key.
      std::string named = c.sent[i];
      named[named.find('/')] = '.';
      EXPECT_EQ(keys[i].rfind(named + ".", 0), 0u) << keys[i];
    }
    EXPECT_EQ(statusOnServer(c.id), c.after);
    EXPECT_EQ(scalar("SELECT sync_status FROM appointments WHERE id = ?", {c.id}), "synced");
    EXPECT_EQ(await(db->run(&UnsentWork::waiting)).count, 0);
    EXPECT_EQ(push(), 0);  // nothing left to send
    EXPECT_EQ(stepsSent().size(), c.sent.size());
  }
}

// A step taken online while an earlier one still waits on the row is kept behind it, so the
// server takes both in their order and records the check-in, rather than a start that passes it.
// Until then the schedule shows the row's status, and an earlier step pressed on a card drawn
// before that (the server's copy) never writes over the queued one.
TEST_F(AppointmentStepsPushTest, AnOnlineStepTakenBeforeTheOfflineOneIsSentWaitsBehindIt) {
  serverHolds("appt-5", "upcoming");
  takeOffline("appt-5", "upcoming", {A::checkIn});
  if (HasFatalFailure()) return;
  const auto online = reachable();
  const AppointmentActionOutcome started =
      await(performAppointmentAction(online, db, A::start, "appt-5"));
  // The server answered: the step is not "saved offline", it waits its turn.
  EXPECT_EQ(started.message,
            "Start kept on this terminal: it follows the step still waiting to sync, and both go "
            "to the server at the next sync.");
  EXPECT_EQ(started.newStatus, "in_progress");
  EXPECT_TRUE(stepsSent().empty());
  EXPECT_EQ(row("appt-5"), "in_progress|pending|0|-");

  // The card staff tap next is drawn from the row, not from the server's "upcoming".
  const ScheduleData schedule = await(loadScheduleData(online, db));
  std::vector<std::string> shown;  // "status id", the marked ones with a "*"
  for (const std::string_view status : kScheduleStatuses) {
    for (const auto& a : *schedule.group(status)) {
      if (appointmentIdText(a) != "appt-5") continue;
      shown.push_back(std::string(status) + (waitsToSync(a) ? " *" : ""));
    }
  }
  EXPECT_EQ(shown, std::vector<std::string>{"in_progress *"});

  // A card drawn before that offers the earlier steps: each leaves the row as it is.
  struct Stale {
    A step;
    const char* message;
  };
  for (const Stale& stale :
       {Stale{A::checkIn,
              "Check-in not needed: the appointment is in progress on this terminal, waiting to "
              "sync. Nothing was changed."},
        Stale{A::start,
              "Start not needed: the appointment is in progress on this terminal, waiting to "
              "sync. Nothing was changed."},
        Stale{A::cancel,
              "Cancel refused: the appointment is in progress on this terminal, waiting to sync. "
              "Nothing was changed."}}) {
    SCOPED_TRACE(stale.message);
    const AppointmentActionOutcome again =
        await(performAppointmentAction(online, db, stale.step, "appt-5"));
    EXPECT_EQ(again.tone, ActionTone::warning);
    EXPECT_EQ(again.message, stale.message);
    EXPECT_EQ(again.newStatus, "in_progress");  // the panel turns to where it stands
    EXPECT_EQ(row("appt-5"), "in_progress|pending|0|-");
  }
  EXPECT_TRUE(stepsSent().empty());

  EXPECT_EQ(push(), 1);
  EXPECT_EQ(stepsSent(), (std::vector<std::string>{"appt-5/check_in", "appt-5/start"}));
  EXPECT_EQ(statusOnServer("appt-5"), "in_progress");
  EXPECT_EQ(row("appt-5"), "in_progress|synced|0|-");
}

// Steps the sync gave up on stand as failed until a later step, taken online, leaves nothing of
// them to send: then they are cleared, and staff are told so with the step's own message. A step
// the server refused clears nothing.
TEST_F(AppointmentStepsPushTest, AGivenUpStepThatALaterOnlineStepMadeMootIsClearedWithAWord) {
  const std::string givenUp =
      "The server lists this appointment as in_progress without the check-in taken here; that "
      "step was not recorded there";
  struct Case {
    const char* name;
    std::optional<DevReply> refusal;  // the server's answer to the complete, when not taking it
    std::string message;
    std::string row;
    int failed;
  };
  const std::vector<Case> cases = {
      {"taken", std::nullopt,
       "Complete successful. The step kept here that could not be synced (checked in) is no "
       "longer needed and was cleared.",
       "completed|synced|0|-", 0},
      {"refused", DevReply::error(422, "Not now"),
       "Not now. The server lists the appointment as in progress.",
       "checked_in|failed|10|" + givenUp, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DELETE FROM appointments");
    server->clearScripts();
    serverHolds("appt-5", "upcoming");
    takeOffline("appt-5", "upcoming", {A::checkIn});
    if (HasFatalFailure()) return;
    // Another terminal started the service; the tenth refusal of the check-in gave the row up.
    serverHolds("appt-5", "in_progress");
    sql("UPDATE appointments SET sync_status = 'failed', sync_attempts = 10, last_sync_error = ? "
        "WHERE id = 'appt-5'",
        {givenUp});
    if (c.refusal) answerAlways("POST", "/appointments/appt-5/complete", *c.refusal);
    const AppointmentActionOutcome completed =
        await(performAppointmentAction(reachable(), db, A::complete, "appt-5"));
    EXPECT_EQ(completed.message, c.message);
    EXPECT_EQ(row("appt-5"), c.row);
    auto notifier = std::make_shared<SyncNotifier>(clock);
    await(notifier->refreshSyncHealth(std::make_shared<DatabaseSyncBookkeeping>(db)));
    EXPECT_EQ(notifier->state().failedCount, c.failed);
  }
}

// The server went past a check-in taken here without taking it (another terminal started the
// service): its record names no check-in time, so the row is not marked as sent but says why.
TEST_F(AppointmentStepsPushTest, AStepTheServerPassedWithoutRecordingItIsShownNotMarkedSent) {
  const std::string notRecorded =
      "checked_in|pending|1|The server lists this appointment as in_progress without the "
      "check-in taken here; that step was not recorded there";
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {nullptr, notRecorded},
      {"2027-01-15T08:05:00Z", "checked_in|synced|0|-"},
  };
  for (const auto& [checkedInAt, expected] : cases) {
    SCOPED_TRACE(checkedInAt.dump());
    sql("DELETE FROM appointments");
    server->clearReceived();
    takeOffline("appt-5", "upcoming", {A::checkIn});
    if (HasFatalFailure()) return;
    server->script(
        "GET", std::string(dev::DevServer::kApi) + "/appointments",
        {dev::DevReply::json(nlohmann::json::array({{{"id", "appt-5"},
                                                     {"status", "in_progress"},
                                                     {"checked_in_at", checkedInAt},
                                                     {"started_at", "2027-01-15T08:10:00Z"}}}))});
    push();
    EXPECT_TRUE(stepsSent().empty());
    EXPECT_EQ(row("appt-5"), expected);
  }
}

// A step whose answer never came goes again under the same key; one the server took before its
// answer was lost is not sent again, since the server's list shows it done.
TEST_F(AppointmentStepsPushTest, ALostAnswerKeepsItsKeyAndAStepTheServerTookIsNotSentTwice) {
  takeOffline("appt-5", "upcoming", {A::checkIn, A::start, A::complete});
  if (HasFatalFailure()) return;
  answer("POST", "/appointments/appt-5/check_in", {DevReply::drop()});  // not done, no answer
  server->loseAnswers("POST", "/api/v1/appointments/appt-5/start", 1);  // done, no answer

  EXPECT_EQ(push(), 0);
  EXPECT_EQ(row("appt-5"), "completed|pending|0|-");  // no answer costs no attempt
  EXPECT_EQ(push(), 0);
  EXPECT_EQ(statusOnServer("appt-5"), "in_progress");
  EXPECT_EQ(push(), 1);
  EXPECT_EQ(stepsSent(), (std::vector<std::string>{"appt-5/check_in", "appt-5/check_in",
                                                   "appt-5/start", "appt-5/complete"}));
  const std::vector<std::string> keys = keysSent();
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[1], keys[0]);  // the check-in resent
  EXPECT_NE(keys[2], keys[1]);
  EXPECT_NE(keys[3], keys[2]);
  EXPECT_EQ(statusOnServer("appt-5"), "completed");
  EXPECT_EQ(row("appt-5"), "completed|synced|0|-");
}

// What leaves the row as it was (no word from the server) and what counts an attempt with its
// reason (the server's refusal, or a status on the server the row's cannot follow).
TEST_F(AppointmentStepsPushTest, ARefusalIsCountedWithItsReasonAndNoAnswerCostsNothing) {
  struct Case {
    const char* name;
    std::string id;
    std::string onServer;              // "": not listed
    std::vector<DevReply> listAnswer;  // none: the demo's list
    std::vector<DevReply> stepAnswer;  // to the first step; none: the demo's own
    std::vector<std::string> sent;
    std::string row;
  };
  const std::vector<Case> cases = {
      {"no list", "appt-5", "upcoming", {DevReply::drop()}, {}, {}, "completed|pending|0|-"},
      {"a list that is not one",
       "appt-5",
       "upcoming",
       {DevReply::text(200, "<html>Sign in</html>", "text/html")},
       {},
       {},
       "completed|pending|0|-"},
      {"an answer that does not name it",
       "appt-5",
       "upcoming",
       {},
       {DevReply::json({{"ok", true}})},
       {"appt-5/check_in"},
       "completed|pending|0|-"},
      {"refused",
       "appt-5",
       "upcoming",
       {},
       {DevReply::error(422, "Therapist must sign off first")},
       {"appt-5/check_in"},
       "completed|pending|1|Therapist must sign off first"},
      {"refused without words",
       "appt-5",
       "upcoming",
       {},
       {DevReply::empty(503)},
       {"appt-5/check_in"},
       "completed|pending|1|Check-in rejected (503)"},
      {"cancelled on the server",
       "appt-5",
       "cancelled",
       {},
       {},
       {},
       "completed|pending|1|The server lists this appointment as cancelled; it cannot "
       "become completed from there"},
      {"not on the server's list",
       "appt-9",
       "",
       {},
       {},
       {},
       "completed|pending|1|The server does not list this appointment; the steps taken offline "
       "were not sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DELETE FROM appointments");
    server->clearReceived();
    server->clearScripts();
    serverHolds(c.id, c.onServer);
    takeOffline(c.id, "upcoming", {A::checkIn, A::start, A::complete});
    if (HasFatalFailure()) return;
    if (!c.listAnswer.empty()) answer("GET", "/appointments", c.listAnswer);
    if (!c.stepAnswer.empty()) answer("POST", "/appointments/" + c.id + "/check_in", c.stepAnswer);
    EXPECT_EQ(push(), 0);
    EXPECT_EQ(stepsSent(), c.sent);
    EXPECT_EQ(row(c.id), c.row);
    EXPECT_EQ(statusOnServer(c.id), c.onServer);
  }
}

// Refused ten times, the row is given up: kept with its steps, out of the pending figure, and
// counted among the failed records with the server's words. Each try after a refusal goes under a
// new key, so a server that keeps answers per key judges it anew.
TEST_F(AppointmentStepsPushTest, TheTenthRefusalGivesTheRowUpWhereStaffSeeIt) {
  takeOffline("appt-5", "upcoming", {A::checkIn});
  if (HasFatalFailure()) return;
  answerAlways("POST", "/appointments/appt-5/check_in",
               DevReply::error(422, "Customer has not arrived"));
  for (int attempt = 1; attempt <= 10; ++attempt) {
    push();
    advanceMinutes(30);
  }
  EXPECT_EQ(row("appt-5"), "checked_in|failed|10|Customer has not arrived");
  const std::vector<std::string> keys = keysSent();
  ASSERT_EQ(keys.size(), 10u);
  for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_NE(keys[i], keys[i - 1]);
  EXPECT_EQ(push(), 0);
  EXPECT_EQ(keysSent().size(), 10u);  // given up: not sent again

  const auto counts = await(db->run(&UnsentWork::count));
  EXPECT_EQ(counts.at("appointment_steps"), 1);
  EXPECT_EQ(await(db->run(&UnsentWork::waiting)).count, 0);
  auto notifier = std::make_shared<SyncNotifier>(clock);
  await(notifier->refreshSyncHealth(std::make_shared<DatabaseSyncBookkeeping>(db)));
  EXPECT_EQ(notifier->state().failedCount, 1);
  EXPECT_EQ(notifier->state().lastErrorMessage, "Customer has not arrived");
}

}  // namespace
}  // namespace morvane
