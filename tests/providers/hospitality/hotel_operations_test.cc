// The front desk's room actions against a fake server: what each answer lets the terminal write,
// and what staff are told.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/providers/hospitality/hotel_providers.h"
#include "app/services/api/api_client.h"
#include "tests/support/api_test_support.h"
#include "tests/services/sales/chain_test_support.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/started_task.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using Kind = RoomActionOutcome::Kind;

// Each test starts with room-7 occupied by Mya, a fake server and the notifier under test. The
// stays are added by the tests themselves, because their sync status decides whether the server
// has to be asked.
class HotelOperationsTest : public ::testing::Test {
 protected:
  HotelOperationsTest() {
    previousSink = setLogSink([](const std::string&) {});
    server = std::make_unique<dev::DevServer>(dev::DevServer::Options{.requireAuth = false});
    server->start();
    s.exec(
        "INSERT INTO rooms (id, business_id, name, status, guest_name, current_reservation_id, "
        "check_in_date, check_out_date) VALUES ('room-7', 'b1', '107', 'occupied', 'Mya', "
        "'res-1', 0, 86400)");
    // The client is made from whatever `server` points to at the time of the call, so the notifier
    // follows when a test replaces the server with a new one.
    notifier = std::make_unique<HotelOperationsNotifier>(HotelOperationsNotifier::Dependencies{
        .db = std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &s.db),
        .isOnline = [this] { return online; },
        .makeClient =
            [this] { return testing::oneAttemptClient(server->apiUrl()); }});
  }
  // The body runs before the members are destroyed, so the old sink is back before the server and
  // the notifier go.
  ~HotelOperationsTest() override { setLogSink(previousSink); }

  // Passing nullopt as the room stores a NULL room_id, a stay without a room of its own.
  void addStay(const std::string& id, const std::string& syncStatus,
               std::optional<std::string> roomId = std::string("room-7")) {
    s.exec(
        "INSERT INTO hotel_reservations (id, business_id, room_id, guest_name, check_in_date, "
        "check_out_date, status, sync_status) VALUES (?, 'b1', ?, 'Mya', 0, 86400, "
        "'checked_in', ?)",
        {id, roomId ? SqlValue(*roomId) : SqlValue(), syncStatus});
  }
  // status|guest|reservation|check-in|check-out of the room.
  std::string room() {
    // IFNULL gives a cleared column a visible "-"; joined as it is, one NULL would make the whole
    // text NULL.
    return s.text(
        "SELECT status || '|' || IFNULL(guest_name, '-') || '|' || "
        "IFNULL(current_reservation_id, '-') || '|' || IFNULL(check_in_date, '-') || '|' || "
        "IFNULL(check_out_date, '-') FROM rooms WHERE id = 'room-7'");
  }
  std::string stay(const std::string& id) {
    return s.text("SELECT status || '|' || sync_status FROM hotel_reservations WHERE id = ?", {id});
  }

  // Members are destroyed in reverse order, so the notifier goes before the server and the
  // database it works on.
  testing::ChainDatabase s;
  std::unique_ptr<dev::DevServer> server;
  std::unique_ptr<HotelOperationsNotifier> notifier;
  bool online = true;
  LogSink previousSink;
};

// Every row presses check-out once on a fresh stay in room-7 and compares four things: the
// outcome, the words for staff, the number of requests and both stored rows. The rows differ in
// the answer, the connection and the stay's sync status.
TEST_F(HotelOperationsTest, CheckOutWritesOnlyWhatTheServersAnswerAllows) {
  // The answer that names the stay checked out; `id` is filled in per case.
  const DevReply named = DevReply::json({{"status", "checked_out"}});
  struct Case {
    const char* name;
    std::optional<DevReply> reply;  // none: the server is stopped
    bool online;
    const char* syncStatus;
    Kind kind;
    const char* message;  // as staff read it after "Guest checked out"
    // Requests that reached the server. A 0 with the server running shows that the outcome was
    // settled without asking it.
    std::size_t calls;
  };
  // A check-out that counts clears the guest, the reservation and both dates, and leaves the room
  // to be cleaned.
  const char* checkedOut = "dirty|-|-|-|-";
  const char* untouched = "occupied|Mya|res-1|0|86400";
  // For an answer that came back as a success but does not say that this very stay is checked out.
  const char* notConfirmed =
      "Not confirmed: the answer did not name this stay as checked out. Nothing was changed on "
      "this terminal.";
  // Also expected for a 500, where the request did arrive, so its row counts 1 call while the
  // offline row counts 0.
  const char* notReached =
      "Not confirmed: the server was not reached, so the guest stays checked in here; check out "
      "again when it answers. Nothing was changed on this terminal.";
  // The last two rows are online and still send nothing: a stay marked pending or failed is
  // checked out here alone. The lost answer has words of its own, since the server may have acted
  // on the request before the connection dropped.
  const std::vector<Case> cases = {
      {"named", named, true, "synced", Kind::done, "Guest checked out", 1},
      {"a portal's page", DevReply::text(200, "<html>Sign in to the Wi-Fi</html>", "text/html"),
       true, "synced", Kind::unconfirmed, notConfirmed, 1},
      {"an empty object", DevReply::json(json::object()), true, "synced", Kind::unconfirmed,
       notConfirmed, 1},
      {"not ok", DevReply::json({{"ok", false}}), true, "synced", Kind::unconfirmed, notConfirmed,
       1},
      {"another stay", DevReply::json({{"id", "res-x"}, {"status", "checked_out"}}), true, "synced",
       Kind::unconfirmed, notConfirmed, 1},
      {"still checked in", DevReply::json({{"status", "checked_in"}}), true, "synced",
       Kind::unconfirmed, notConfirmed, 1},
      {"refused", DevReply::error(422, "Folio has an open balance"), true, "synced", Kind::refused,
       "Failed: Folio has an open balance", 1},
      {"refused without a text", DevReply::error(409, " "), true, "synced", Kind::refused,
       "Failed: the server refused it (409)", 1},
      // Without the server's word a stay it holds stays checked in here: kept here alone, the
      // server would bill the guest on and refuse the room's next walk-in.
      {"server fault", DevReply::error(500, "boom"), true, "synced", Kind::unconfirmed, notReached,
       1},
      {"answer lost", DevReply::drop(), true, "synced", Kind::unconfirmed,
       "Not confirmed: no answer from the server, which may have checked the guest out; the "
       "guest stays checked in here until the server confirms it. Nothing was changed on this "
       "terminal.",
       1},
      {"no answer", std::nullopt, true, "synced", Kind::unconfirmed, notReached, 0},
      {"offline", DevReply::json({}), false, "synced", Kind::unconfirmed, notReached, 0},
      {"pending walk-in", DevReply::json({}), true, "pending", Kind::done, "Guest checked out", 0},
      {"failed walk-in", DevReply::json({}), true, "failed", Kind::done, "Guest checked out", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new id for each case, since the stays of earlier cases remain in the table.
    const std::string id = "res-" + std::to_string(++n);
    // An earlier case may have emptied the room. Its reservation is put back as 'res-1' whatever
    // the case's stay is: the pending row checks out res-13 and still clears the room, so the room
    // is found through the stay's room_id.
    s.exec("UPDATE rooms SET status = 'occupied', guest_name = 'Mya', current_reservation_id = "
           "'res-1', check_in_date = 0, check_out_date = 86400");
    addStay(id, c.syncStatus);
    server->clearScripts();
    // The count checked below must cover this case alone.
    server->clearReceived();
    if (c.reply) {
      DevReply reply = *c.reply;
      // The named answers carry this case's stay.
      if (reply.body.find("checked") != std::string::npos &&
          reply.body.find("\"id\"") == std::string::npos) {
        // Reached by "named" and "still checked in", whose bodies speak of "checked" but have no
        // id. With the right id added, the second one fails on its status alone. "another stay"
        // brings its own id, res-x, and is sent as written.
        json body = json::parse(reply.body);
        body["id"] = id;
        reply = DevReply::json(body);
      }
      server->script("POST", "/api/v1/hotel_reservations/" + id + "/check_out", {reply});
    } else {
      server->stop();
    }
    online = c.online;
    const RoomActionOutcome outcome = runUntilDone(notifier->checkOut(id));
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(roomActionMessage(outcome, "Guest checked out"), c.message);
    // Counts requests of any kind, so an extra call to another path would show up too.
    EXPECT_EQ(server->received().size(), c.calls);
    if (outcome.changed()) {
      // Checking out does not touch the sync status: a pending walk-in is still pending
      // afterwards, and a synced stay is still synced.
      EXPECT_EQ(stay(id), std::string("checked_out|") + c.syncStatus);
      EXPECT_EQ(room(), checkedOut);
      // Equal to a fresh state: neither loading nor an error is left behind.
      EXPECT_EQ(notifier->state(), HotelOperationsState{});
    } else {
      // "synced" can be written out because the pending and failed rows both end in a change and
      // never come here.
      EXPECT_EQ(stay(id), "checked_in|synced");
      EXPECT_EQ(room(), untouched);
      EXPECT_EQ(notifier->state().error, outcome.message);
    }
    if (!c.reply) {
      // The server was stopped for this case, so the next ones get a new one; the notifier picks
      // it up at its next call.
      server = std::make_unique<dev::DevServer>(dev::DevServer::Options{.requireAuth = false});
      server->start();
    }
  }
}

// An action pressed again while it is out sends nothing and changes nothing: the first press's
// answer is what counts, and once it is back the action may be pressed again.
TEST_F(HotelOperationsTest, AnActionPressedAgainWhileItIsOutIsSentOnce) {
  addStay("res-1", "synced");
  s.exec("UPDATE rooms SET status = 'dirty'");
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    DevReply reply;
    // A function and not a ready task, because each case has to start the same action twice.
    std::function<Task<RoomActionOutcome>()> press;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"check-out", "POST", "/api/v1/hotel_reservations/res-1/check_out",
       DevReply::json({{"id", "res-1"}, {"status", "checked_out"}}),
       [this] { return notifier->checkOut("res-1"); },
       "Failed: The check-out is already being sent: its answer will show here"},
      {"room status", "PATCH", "/api/v1/rooms/room-7",
       DevReply::json({{"id", "room-7"}, {"status", "available"}}),
       [this] { return notifier->markRoomClean("room-7"); },
       "Failed: The room's new status is already being sent: its answer will show here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server->clearReceived();
    // The reply is held back until answerDelayedNow, which keeps the first press under way for as
    // long as the test needs.
    server->script(c.method, c.path, {c.reply.held()});
    testing::StartedTask<RoomActionOutcome> first(c.press());
    testing::StartedTask<RoomActionOutcome> second(c.press());
    // The second press must finish while the reply is still held, which shows that it does not
    // wait for the first one's answer.
    ASSERT_TRUE(pumpUntil([&] { return second.done(); }));
    EXPECT_EQ(roomActionMessage(second.get(), "Done"), c.refusal);
    EXPECT_TRUE(notifier->state().isLoading);  // the first is still under way
    // Released only now; the first press could not finish before this.
    ASSERT_TRUE(server->answerDelayedNow());
    ASSERT_TRUE(pumpUntil([&] { return first.done(); }));
    EXPECT_EQ(first.get().kind, Kind::done);
    // Two presses, one request: the refused one never reached the server.
    EXPECT_EQ(server->received(c.method, c.path).size(), 1u);
  }
}

TEST_F(HotelOperationsTest, CheckOutOfAnUnknownStayOrAStayWithoutARoom) {
  const RoomActionOutcome missing = runUntilDone(notifier->checkOut("nope"));
  EXPECT_EQ(roomActionMessage(missing, "Guest checked out"), "Failed: Reservation not found");
  // The stay is looked up in the local table first, so an unknown id is refused without a request.
  EXPECT_EQ(server->received().size(), 0u);

  addStay("res-roomless", "synced", std::nullopt);
  server->script("POST", "/api/v1/hotel_reservations/res-roomless/check_out",
                 {DevReply::json({{"id", "res-roomless"}, {"status", "checked_out"}})});
  EXPECT_EQ(runUntilDone(notifier->checkOut("res-roomless")).kind, Kind::done);
  EXPECT_EQ(stay("res-roomless"), "checked_out|synced");
  EXPECT_EQ(room(), "occupied|Mya|res-1|0|86400");  // no room of its own: none changes
}

TEST_F(HotelOperationsTest, AHalfWrittenCheckOutLeavesNeitherRow) {
  // With a pending stay the server plays no part, so the outcome can only come from the local
  // writes.
  addStay("res-9", "pending");  // a walk-in not uploaded yet: checked out here alone
  online = false;
  // Makes any update of the room fail, in place of a disk error halfway through the check-out.
  s.exec(
      "CREATE TRIGGER crash BEFORE UPDATE ON rooms BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  const RoomActionOutcome outcome = runUntilDone(notifier->checkOut("res-9"));
  EXPECT_EQ(outcome.kind, Kind::failed);
  EXPECT_THAT(roomActionMessage(outcome, "Guest checked out"),
              ::testing::AllOf(::testing::StartsWith("Failed: "), ::testing::EndsWith("disk full")));
  // The stay is as it was although only the room's update failed: the two writes stand or fall
  // together.
  EXPECT_EQ(stay("res-9"), "checked_in|pending");
}

TEST_F(HotelOperationsTest, MarkCleanAndAvailableSendTheStatusAndWriteAfterTheAnswer) {
  s.exec("UPDATE rooms SET status = 'dirty'");
  // Used in this order by the three online calls below: a confirmation, a refusal and a page that
  // is not JSON.
  server->script("PATCH", "/api/v1/rooms/room-7",
                 {DevReply::json({{"id", "room-7"}, {"status", "available"}}),
                  DevReply::error(404, "Room not found"),
                  DevReply::text(200, "<html>portal</html>", "text/html")});
  EXPECT_EQ(runUntilDone(notifier->markRoomClean("room-7")).kind, Kind::done);
  ASSERT_EQ(server->received().size(), 1u);
  // Only the new status is sent; the room is named by the path.
  EXPECT_EQ(server->received()[0].body, R"({"status":"available"})");
  EXPECT_EQ(s.text("SELECT status FROM rooms"), "available");

  s.exec("UPDATE rooms SET status = 'out_of_order'");
  const RoomActionOutcome refused = runUntilDone(notifier->markRoomAvailable("room-7"));
  // The server's own text is passed on to staff, and the room keeps its old status.
  EXPECT_EQ(roomActionMessage(refused, "Room marked available"), "Failed: Room not found");
  EXPECT_EQ(s.text("SELECT status FROM rooms"), "out_of_order");
  const RoomActionOutcome portal = runUntilDone(notifier->markRoomAvailable("room-7"));
  // A 200 is not enough: the answer has to name the room with the status asked for before anything
  // is written.
  EXPECT_EQ(roomActionMessage(portal, "Room marked available"),
            "Not confirmed: the answer did not name this room as available. Nothing was changed on "
            "this terminal.");
  EXPECT_EQ(s.text("SELECT status FROM rooms"), "out_of_order");

  // Here offline differs from the check-out of a synced stay: the status is written locally all
  // the same, and the message says that the server does not know.
  online = false;
  const RoomActionOutcome offline = runUntilDone(notifier->markRoomAvailable("room-7"));
  EXPECT_EQ(roomActionMessage(offline, "Room marked available"),
            "Room marked available on this terminal only: the server was not told");
  EXPECT_EQ(s.text("SELECT status FROM rooms"), "available");
  // The three online calls only; the offline one sent nothing.
  EXPECT_EQ(server->received().size(), 3u);
}

}  // namespace
}  // namespace morvane
