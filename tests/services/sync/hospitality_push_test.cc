// The hotel and service-desk pushes: one request per row, keyed by the request, judged by the
// answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/database/daos/service_desk_dao.h"
#include "app/providers/sync/sync_notifier.h"
#include "app/services/sync/database_sync_bookkeeping.h"
#include "tests/services/stock/outbox_fixture.h"

namespace morvane {
namespace {

using testing::OutboxTest;

struct Queue {
  std::string name;
  Task<int> (SyncService::*step)();
  std::string method;
  std::string path;  // under the API
  std::string table;
  std::string insert;    // one row with the id "r1", waiting to be pushed
  std::string fallback;  // the text of a refusal without words
  bool keyed;            // a create or a charge: it carries an Idempotency-Key
  bool givenUp;          // "failed" at the tenth refusal (else counted from then on)
  bool refusalCounts;    // a refusal counts an attempt (else it leaves the row as it was)
  std::string body;      // what the row goes out as; $NOW stands for the time of the row
};

const std::vector<Queue>& queues() {
  static const std::vector<Queue> all = {
      {"room charge", &SyncService::pushRoomCharges, "POST", "/accounts/charge_to_room",
       "pending_room_charges",
       "INSERT INTO pending_room_charges (id, reservation_id, items, created_at) VALUES "
       "('r1', 'res-1', '[{\"name\":\"Tea\",\"amount\":3.5}]', ?)",
       "Charge rejected", true, true, true,
       R"({"reservation_id":"res-1","outlet_type":"pos","items":[{"name":"Tea","amount":3.5}],)"
       R"("transaction_id":"r1"})"},
      {"walk-in", &SyncService::pushWalkInReservations, "POST", "/hotel_reservations",
       "hotel_reservations",
       "INSERT INTO hotel_reservations (id, business_id, guest_name, check_in_date, "
       "check_out_date, sync_status) VALUES ('r1', 'b1', 'Ana', ?, ?, 'pending')",
       "Reservation rejected", true, true, false,
       R"({"client_uuid":"r1","business_id":"b1","room_id":null,"guest_name":"Ana",)"
       R"("guest_phone":null,"guest_email":null,"check_in_date":"$NOW","check_out_date":"$NOW",)"
       R"("nightly_rate":0.0,"total_amount":0.0,"adult_count":1,"child_count":0,"notes":null,)"
       R"("source":"walk_in","status":"confirmed"})"},
      {"housekeeping", &SyncService::pushHousekeepingUpdates, "PATCH", "/housekeeping_tasks/r1",
       "housekeeping_tasks",
       "INSERT INTO housekeeping_tasks (id, business_id, room_id, status, started_at, "
       "pending_ops, sync_status) VALUES ('r1', 'b1', 'room-1', 'in_progress', ?, "
       "'[{\"action\":\"start\"}]', 'pending')",
       "Housekeeping update rejected", false, false, false,
       R"({"status":"in_progress","started_at":"$NOW"})"},
      {"work order", &SyncService::pushMaintenanceWorkOrders, "POST", "/maintenance_work_orders",
       "maintenance_work_orders",
       "INSERT INTO maintenance_work_orders (id, business_id, room_id, title, created_at) VALUES "
       "('r1', 'b1', 'room-1', 'Leaking tap', ?)",
       "Work order rejected", true, true, false,
       R"({"client_uuid":"r1","business_id":"b1","room_id":"room-1","room_name":null,)"
       R"("title":"Leaking tap","description":null,"category":"general","priority":"normal",)"
       R"("status":"open","reported_by":null,"created_at":"$NOW"})"},
      {"room service", &SyncService::pushRoomServiceOrders, "POST", "/room_service_orders",
       "room_service_orders",
       "INSERT INTO room_service_orders (id, business_id, reservation_id, room_id, items, "
       "ordered_at) VALUES ('r1', 'b1', 'res-1', 'room-1', '[{\"name\":\"Soup\"}]', ?)",
       "Room service order rejected", true, true, false,
       R"({"client_uuid":"r1","business_id":"b1","reservation_id":"res-1","room_id":"room-1",)"
       R"("room_name":null,"guest_name":null,"items":[{"name":"Soup"}],"total_amount":0.0,)"
       R"("charge_to_room":true,"status":"ordered","notes":null,"ordered_at":"$NOW"})"},
      {"booking", &SyncService::pushPendingAppointments, "POST", "/appointments",
       "pending_appointments",
       "INSERT INTO pending_appointments (id, business_id, start_time, end_time, created_at) "
       "VALUES ('r1', 'b1', ?, ?, ?)",
       "Booking rejected", true, true, true,
       R"({"client_uuid":"r1","business_id":"b1","entity_id":null,"staff_id":null,)"
       R"("service_id":null,"start_time":"$NOW","end_time":"$NOW","duration_minutes":30,)"
       R"("price":0.0,"notes":null,"source":"walk_in"})"},
      {"service note", &SyncService::pushServiceNotes, "POST", "/service_notes", "service_notes",
       "INSERT INTO service_notes (id, business_id, body, tags, created_at) VALUES "
       "('r1', 'b1', 'Prefers a firm pressure', '[\"vip\"]', ?)",
       "Note rejected", true, false, true,
       R"({"client_uuid":"r1","business_id":"b1","appointment_id":null,"entity_id":null,)"
       R"("staff_id":null,"body":"Prefers a firm pressure","tags":["vip"],"created_at":"$NOW"})"},
  };
  return all;
}

class HospitalityPushTest : public OutboxTest {
 protected:
  void addRow(const Queue& q) {
    // Every placeholder is a time: now.
    const auto times = std::count(q.insert.begin(), q.insert.end(), '?');
    sql(q.insert, SqlArgs(static_cast<std::size_t>(times), SqlValue(now().unixSeconds())));
  }
  std::string withNow(std::string text) const {
    const std::string iso = now().toIso8601String();
    for (auto at = text.find("$NOW"); at != std::string::npos; at = text.find("$NOW")) {
      text.replace(at, 4, iso);
    }
    return text;
  }
  int run(const Queue& q) { return await(((*sync).*(q.step))()); }
  std::string column(const Queue& q, const std::string& name, const std::string& id = "r1") {
    return scalar("SELECT " + name + " FROM " + q.table + " WHERE id = ?", {id});
  }
};

TEST_F(HospitalityPushTest, EachQueueIsJudgedByTheAnswerAndKeyedByItsRow) {
  struct Scenario {
    std::string name;
    DevReply reply;
    bool accepted;
    int attempts;       // on a queue where a refusal counts
    std::string error;  // "" for the queue's fallback with " (500)"
    bool refusal = false;
  };
  const std::vector<Scenario> scenarios = {
      // The row's id: the server's own for a create, the row's for an update.
      {"accepted", DevReply::json(201, {{"id", "r1"}}), true, 0, "<null>"},
      {"accepted naming it", DevReply::json(201, {{"id", "srv-1"}, {"client_uuid", "r1"}}), true,
       0, "<null>"},
      // Answers that are not the server's word on this row settle nothing and cost nothing.
      {"a maintenance answer", DevReply::json(200, {{"error", "maintenance"}}), false, 0,
       "<null>"},
      {"not ok", DevReply::json(200, {{"ok", false}}), false, 0, "<null>"},
      {"another row", DevReply::json(201, {{"id", "srv-1"}, {"client_uuid", "r2"}}), false, 0,
       "<null>"},
      {"no content", DevReply::empty(204), false, 0, "<null>"},
      {"an empty body", DevReply::text(200, "", "application/json"), false, 0, "<null>"},
      {"an empty object", DevReply::json(200, Json::object()), false, 0, "<null>"},
      {"a list", DevReply::json(200, Json::array({1})), false, 0, "<null>"},
      {"a login page", DevReply::text(200, "<html>Sign in</html>", "text/html"), false, 0,
       "<null>"},
      {"refused with words", DevReply::error(422, "Room is closed"), false, 1, "Room is closed",
       true},
      {"refused bare", DevReply::empty(500), false, 1, "", true},
      // An outage costs no attempt; the same key goes out again next time.
      {"no answer", DevReply::drop(), false, 0, "<null>"},
  };
  for (const Queue& q : queues()) {
    for (const Scenario& s : scenarios) {
      SCOPED_TRACE(q.name + ": " + s.name);
      sql("DELETE FROM " + q.table);
      addRow(q);
      server->clearReceived();
      answer(q.method, q.path, {s.reply});
      EXPECT_EQ(run(q), s.accepted ? 1 : 0);
      const auto sent = requests(q.method, q.path);
      ASSERT_EQ(sent.size(), 1u);
      if (q.keyed) {
        // A charge's lines never change: its row id is its key. A create's key starts with it.
        const std::string key = sent[0].header("idempotency-key").value_or("");
        if (q.table == "pending_room_charges") {
          EXPECT_EQ(key, "r1");
        } else {
          EXPECT_EQ(key.rfind("r1.", 0), 0u) << key;
        }
      }
      EXPECT_EQ(sent[0].body, withNow(q.body));
      const bool counted = !s.refusal || q.refusalCounts;
      EXPECT_EQ(column(q, "sync_status"), s.accepted ? "synced" : "pending");
      EXPECT_EQ(column(q, "sync_attempts"), std::to_string(counted ? s.attempts : 0));
      EXPECT_EQ(column(q, "last_sync_error"),
                !counted        ? "<null>"
                : s.error.empty() ? q.fallback + " (500)"
                                  : s.error);
    }
  }
}

TEST_F(HospitalityPushTest, TheTenthRefusalGivesUpWhereARefusalCountsAndCountsInTheSyncHealth) {
  for (const Queue& q : queues()) {
    addRow(q);
    answerAlways(q.method, q.path, DevReply::error(422, "Refused: " + q.name));
  }
  for (int attempt = 1; attempt <= 10; ++attempt) {
    for (const Queue& q : queues()) run(q);
    advanceMinutes(30);
  }
  int counted = 0;
  for (const Queue& q : queues()) {
    SCOPED_TRACE(q.name);
    if (!q.refusalCounts) {
      EXPECT_EQ(column(q, "sync_status"), "pending");
      EXPECT_EQ(column(q, "sync_attempts"), "0");
      continue;
    }
    ++counted;
    EXPECT_EQ(column(q, "sync_status"), q.givenUp ? "failed" : "pending");
    EXPECT_EQ(column(q, "sync_attempts"), "10");
  }
  auto notifier = std::make_shared<SyncNotifier>(clock);
  await(notifier->refreshSyncHealth(std::make_shared<DatabaseSyncBookkeeping>(db)));
  EXPECT_EQ(notifier->state().failedCount, counted);
  EXPECT_TRUE(notifier->state().lastErrorMessage.has_value());
}

// An expired sign-in or a server under maintenance for three hours: the walk-ins, housekeeping
// steps, work orders and room-service orders queued meanwhile wait, uncounted, and go out once
// the server takes them.
TEST_F(HospitalityPushTest, RefusalsOfTheHotelQueuesForHoursNeverGiveThemUp) {
  constexpr int kRuns = 3 * 60 / 5;  // a run every five minutes for three hours
  for (const Queue& q : queues()) {
    if (q.refusalCounts) continue;
    addRow(q);
    std::vector<DevReply> refusals;
    for (int i = 0; i < kRuns; ++i) {
      refusals.push_back(i % 2 == 0 ? DevReply::error(401, "Invalid token")
                                    : DevReply::error(503, "Down for maintenance"));
    }
    refusals.push_back(DevReply::json(201, {{"id", "r1"}}));  // the server is back
    answer(q.method, q.path, refusals);
  }
  for (int run = 0; run < kRuns; ++run) {
    for (const Queue& q : queues()) {
      if (!q.refusalCounts) EXPECT_EQ(this->run(q), 0);
    }
    advanceMinutes(5);
  }
  for (const Queue& q : queues()) {
    if (q.refusalCounts) continue;
    SCOPED_TRACE(q.name);
    EXPECT_EQ(requests(q.method, q.path).size(), static_cast<std::size_t>(kRuns));
    EXPECT_EQ(column(q, "sync_status"), "pending");
    EXPECT_EQ(column(q, "sync_attempts"), "0");
    EXPECT_EQ(run(q), 1);
    EXPECT_EQ(column(q, "sync_status"), "synced");
  }
}

// A charge queued for a guest who has since checked out on this terminal is given up with its
// reason and not sent; a stay this terminal does not hold, or one still checked in, is charged.
TEST_F(HospitalityPushTest, AChargeForAGuestCheckedOutHereIsGivenUpWithItsReason) {
  sql("INSERT INTO hotel_reservations (id, business_id, guest_name, check_in_date, "
      "check_out_date, status) VALUES ('res-1', 'b1', 'Ana', ?, ?, 'checked_out'), "
      "('res-2', 'b1', 'Min', ?, ?, 'checked_in')",
      {now(), now(), now(), now()});
  sql("INSERT INTO pending_room_charges (id, reservation_id, outlet_type, items, transaction_id, "
      "created_at) VALUES ('c1', 'res-1', 'room_service', '[{\"name\":\"Tea\"}]', 'tx-9', ?), "
      "('c3', 'res-2', 'room_service', '[{\"name\":\"Soup\"}]', 'tx-10', ?)",
      {now(), now()});
  sql("INSERT INTO pending_room_charges (id, reservation_id, items, created_at) VALUES "
      "('c2', 'gone', '[]', ?)",
      {now()});
  server->api("POST", "/accounts/charge_to_room", [](DevRequest& r) {
    return r.header("idempotency-key") == "c3" ? DevReply::json(201, {{"id", 512}})
                                               : DevReply::json(201, {{"id", "x"}});
  });
  EXPECT_EQ(await(sync->pushRoomCharges()), 2);
  const auto sent = requests("POST", "/accounts/charge_to_room");
  ASSERT_EQ(sent.size(), 2u);
  std::map<std::string, std::string> bodies;
  for (const DevRequest& r : sent) bodies[r.header("idempotency-key").value_or("")] = r.body;
  EXPECT_EQ(bodies["c3"],
            R"({"reservation_id":"res-2","outlet_type":"room_service","items":[{"name":"Soup"}],)"
            R"("transaction_id":"tx-10"})");
  EXPECT_EQ(bodies["c2"],
            R"({"reservation_id":"gone","outlet_type":"pos","items":[],"transaction_id":"c2"})");
  EXPECT_EQ(scalar("SELECT sync_status || '/' || last_sync_error || '/' || sync_attempts "
                   "FROM pending_room_charges WHERE id = 'c1'"),
            "failed/reservation checked out/0");
  EXPECT_EQ(scalar("SELECT sync_status || '/' || server_charge_id FROM pending_room_charges "
                   "WHERE id = 'c3'"),
            "synced/512");
  EXPECT_EQ(await(sync->pushRoomCharges()), 0);  // the given-up charge is never sent
  EXPECT_EQ(requests("POST", "/accounts/charge_to_room").size(), 2u);
}

TEST_F(HospitalityPushTest, ABookingRefusedAsConflictingWaitsForReviewWithTheServersAnswer) {
  struct Case {
    DevReply reply;
    std::string conflictData;
  };
  const std::vector<Case> cases = {
      {DevReply::json(409, {{"error", "Slot taken"}, {"slot", "10:00"}}),
       R"({"error":"Slot taken","slot":"10:00"})"},
      {DevReply::text(409, "Conflict"), "{}"},
  };
  const Queue& booking = queues()[5];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conflictData);
    sql("DELETE FROM pending_appointments");
    addRow(booking);
    answer("POST", "/appointments", {c.reply});
    EXPECT_EQ(run(booking), 1);
    EXPECT_EQ(column(booking, "sync_status"), "conflict");
    EXPECT_EQ(column(booking, "conflict_data"), c.conflictData);
    EXPECT_EQ(column(booking, "sync_attempts"), "0");
    EXPECT_EQ(run(booking), 0);  // not sent again
  }
}

// A server that keeps its answers per key (the demo server does): a booking refused as
// conflicting and rescheduled goes under another key and is judged anew; the same body after a
// lost answer keeps its key and gets the kept answer, without a second booking.
TEST_F(HospitalityPushTest, ARescheduledBookingGoesUnderANewKeyAndALostAnswerKeepsItsKey) {
  const Queue& booking = queues()[5];
  const DateTime taken = now();
  int booked = 0;
  server->api(
      "POST", "/appointments",
      [&booked, taken](DevRequest& r) {
        const Json body = r.json();
        if (body.value("start_time", "") == taken.toIso8601String()) {
          return DevReply::json(409, {{"reason", "Thiri is already booked then"},
                                      {"next_available", "2026-12-17T11:30:00"}});
        }
        ++booked;
        return DevReply::json(201, {{"id", "apt-" + std::to_string(booked)},
                                    {"client_uuid", body.value("client_uuid", "")}});
      },
      false);
  addRow(booking);
  EXPECT_EQ(run(booking), 1);
  ASSERT_EQ(column(booking, "sync_status"), "conflict");
  const std::string refusedKey =
      requests("POST", "/appointments").back().header("idempotency-key").value_or("");

  // The same body again (as before the review) would get the kept 409; the reschedule is another
  // request, whose first answer is lost.
  const DateTime later = taken.plusMicroseconds(3600LL * 1'000'000);
  await(db->serviceDeskDao().rescheduleBooking("r1", later,
                                               later.plusMicroseconds(1800LL * 1'000'000)));
  server->loseAnswers("POST", "/api/v1/appointments", 1);
  EXPECT_EQ(run(booking), 0);
  EXPECT_EQ(column(booking, "sync_status"), "pending");
  EXPECT_EQ(run(booking), 1);
  EXPECT_EQ(column(booking, "sync_status"), "synced");

  const auto sent = requests("POST", "/appointments");
  ASSERT_EQ(sent.size(), 3u);
  const std::string rescheduledKey = sent[1].header("idempotency-key").value_or("");
  EXPECT_NE(rescheduledKey, refusedKey);
  EXPECT_EQ(sent[2].header("idempotency-key"), rescheduledKey);  // the lost answer, resent
  EXPECT_EQ(sent[2].body, sent[1].body);
  EXPECT_EQ(booked, 1);  // one booking on the server

  // What a terminal that kept the row's key would have sent: refused, not replayed nor booked.
  ApiClientOptions options;
  options.baseUrl = server->apiUrl();
  options.store = std::make_shared<testing::FakeSecureStore>();
  options.retryDelays = {};
  ApiClient other(options);
  const ApiResponse reused =
      await(other.postResult("/appointments", JsonBody::parse(sent[1].body), refusedKey));
  EXPECT_EQ(reused.statusCode, 422);
  EXPECT_EQ(booked, 1);
}

// A server that keeps its answers per key: a charge goes under its id, as the online post sent
// it, and keeps it after a lost answer; refused once (the folio closed for the night audit), it
// goes under another key next time and is taken, once, under the same transaction id.
TEST_F(HospitalityPushTest, AChargeRefusedOnceIsJudgedAnewUnderAnotherKey) {
  const Queue& charge = queues()[0];
  int refusals = 1;
  int booked = 0;
  server->api(
      "POST", "/accounts/charge_to_room",
      [&refusals, &booked](DevRequest&) {
        if (refusals-- > 0) return DevReply::error(422, "Folio closed for the night audit");
        ++booked;
        return DevReply::json(201, {{"id", "chg-1"}});
      },
      false);
  addRow(charge);
  server->loseAnswers("POST", "/api/v1/accounts/charge_to_room", 1);
  EXPECT_EQ(run(charge), 0);
  EXPECT_EQ(column(charge, "sync_attempts"), "0");
  EXPECT_EQ(run(charge), 0);  // the kept refusal, given back to the same request
  EXPECT_EQ(column(charge, "sync_attempts"), "1");
  advanceMinutes(30);
  EXPECT_EQ(run(charge), 1);
  EXPECT_EQ(column(charge, "sync_status"), "synced");

  const auto sent = requests("POST", "/accounts/charge_to_room");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].header("idempotency-key"), "r1");
  EXPECT_EQ(sent[1].header("idempotency-key"), "r1");
  const std::string judgedAnew = sent[2].header("idempotency-key").value_or("");
  EXPECT_EQ(judgedAnew.rfind("r1.", 0), 0u) << judgedAnew;
  EXPECT_EQ(sent[2].body, sent[0].body);  // the same transaction id: never booked twice
  EXPECT_EQ(booked, 1);
}

TEST_F(HospitalityPushTest, APhotoNoteNamesItsFileAndReachesAServerWithoutAnUploadRoute) {
  const std::string path = dir.file("service_note_1741600000000.jpg");
  std::ofstream(path, std::ios::binary) << std::string("\xff\xd8\xff\xe0 photo\xff\xd9", 11);
  // A server that serves only the note route: an upload would be refused.
  server->answerAlways("POST", "/rails/active_storage/direct_uploads", DevReply::json(404, {}));
  answerAlways("POST", "/service_notes", DevReply::json(201, {{"id", "srv"}}));
  const std::int64_t earlier = now().unixSeconds();
  sql("INSERT INTO service_notes (id, business_id, body, photo_path, photo_mime_type, created_at) "
      "VALUES ('n1', 'b1', '', ?, 'image/jpeg', ?)",
      {path, now()});
  // Queued before: its attempts went on an upload the server never had, so it is sent at once.
  sql("INSERT INTO service_notes (id, business_id, body, photo_path, photo_mime_type, "
      "sync_attempts, last_sync_error, last_attempt_at, created_at) VALUES ('n2', 'b1', 'old', ?, "
      "'image/jpeg', 10, 'Direct upload refused: HTTP 404', ?, ?)",
      {path, earlier, now()});
  // Refused for a reason of its own: it waits out its delay as before.
  sql("INSERT INTO service_notes (id, business_id, body, photo_path, photo_mime_type, "
      "sync_attempts, last_sync_error, last_attempt_at, created_at) VALUES ('n3', 'b1', 'held', "
      "?, 'image/jpeg', 3, 'Note rejected (500)', ?, ?)",
      {path, earlier, now()});

  EXPECT_EQ(await(sync->pushServiceNotes()), 2);
  EXPECT_TRUE(server->received("POST", "/rails/active_storage/direct_uploads").empty());
  const auto sent = requests("POST", "/service_notes");
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& request : sent) {
    EXPECT_EQ(request.json()["photo_path"], path);
    EXPECT_EQ(request.json()["photo_mime_type"], "image/jpeg");
    EXPECT_FALSE(request.json().contains("photo_blob_id"));
  }
  EXPECT_EQ(sent[0].json()["body"], "");
  EXPECT_EQ(scalar("SELECT group_concat(row, ' ') FROM (SELECT id || '/' || sync_status || '/' "
                   "|| sync_attempts AS row FROM service_notes ORDER BY id)"),
            "n1/synced/0 n2/synced/0 n3/pending/3");
}

}  // namespace
}  // namespace morvane
