/*
 * Covers the enrolment of a terminal and its reset. Activation sends the code to the server, saves
 * the registration row and four identity keys, and starts the first load for the slug in the
 * answer. Reset first looks for unsent work, money still owed and an open shift, and refuses with
 * a text that names them. Otherwise it empties the tables as one unit and removes the enrolment
 * keys only after that has succeeded. The tests share one world, and the recorded store operations
 * show whether a key was touched.
 */
#include "app/services/auth/device_activation_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/services/api/answer_fields.h"
#include "app/services/api/api_exception.h"
#include "tests/support/signin_world.h"

namespace morvane {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using testing::SignInWorld;

class DeviceActivationServiceTest : public ::testing::Test {
 protected:
  // Built anew for each call, so state passes from activation to reset only through the database
  // and the store. The factory from w.initialSync lets a test see which slugs a first load was
  // started for.
  DeviceActivationService service() {
    return DeviceActivationService(w.db, w.api(), w.store, w.initialSync.factory());
  }
  // The spaces in the default name are there to show that the name is trimmed before it is sent
  // and stored.
  DeviceRegistrationData activate(std::string code, std::string name = "  Till 1 ") {
    auto s = service();
    return runUntilDone(s.activate(std::move(code), std::move(name)));
  }
  void answerActivation(dev::DevReply reply) {
    w.server.answerAlways("POST", "/api/v1/auth/activate_device", std::move(reply));
  }
  void clear() {
    auto s = service();
    runUntilDone(s.clearRegistration());
  }
  // Turns the outcome into a text, so that one comparison covers both the refusal and its wording.
  // Only the refusal is caught; a database error still reaches the test.
  std::string clearError() {
    try {
      clear();
    } catch (const DeviceResetRefusedError& e) {
      return e.what();
    }
    return "(not refused)";
  }
  // A sale with the given states, and whatever else the tables need.
  void sale(const std::string& id, const std::string& status, const std::string& syncStatus) {
    w.sql(
        "INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
        "checksum, status, sync_status) VALUES ('" +
        id + "', 'b', 'u', 'd', 0, 1, 'c', '" + status + "', '" + syncStatus + "')");
  }

  SignInWorld w;
};

TEST_F(DeviceActivationServiceTest, ActivationStoresTheIdentityAndRunsTheFirstLoad) {
  // Tokens from before are planted here to prove that activation neither replaces nor removes
  // them.
  w.store->values = {{"jwt", "old-token"}, {"refresh_token", "old-refresh"}};
  // The code is typed in lower case with spaces around it; it must be trimmed and put in upper
  // case both in the request and in the saved row.
  const DeviceRegistrationData row = activate("  mv-fnb-demo01 ");

  const auto sent = w.server.received("POST", "/api/v1/auth/activate_device");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(
      sent[0].body,
      R"({"activation_code":"MV-FNB-DEMO01","device_name":"Till 1","device_type":"android_tablet"})");
  EXPECT_EQ(row.deviceId, "dev-1");
  EXPECT_EQ(row.deviceName, "Till 1");
  EXPECT_EQ(row.businessId, "biz-demo");
  EXPECT_EQ(row.businessSlug, "demo-cafe");
  EXPECT_EQ(row.businessName, "Morvane Demo Cafe");
  EXPECT_EQ(row.locationId, "loc-main");
  EXPECT_EQ(row.activationCode, "MV-FNB-DEMO01");
  EXPECT_EQ(row.vertical, "fnb");
  EXPECT_EQ(row.registeredAt.unixSeconds(), 1'800'000'000);
  // Exactly these four writes, in this order; a token write among them would fail the test.
  EXPECT_THAT(w.store->ops, ElementsAre("write business_slug", "write business_id",
                                        "write business_name", "write vertical"));
  // Activation brings no tokens and leaves the stored ones alone.
  EXPECT_EQ(w.store->values.at("jwt"), "old-token");
  EXPECT_EQ(w.store->values.at("refresh_token"), "old-refresh");
  // The load runs once, for the slug the server returned.
  EXPECT_THAT(w.initialSync.slugs, ElementsAre("demo-cafe"));
  EXPECT_THAT(w.logged,
              ::testing::Contains("[ACTIVATION] Device activated, starting initial sync..."));
}

TEST_F(DeviceActivationServiceTest, AnswersWithoutTheOptionalFieldsGetTheirDefaults) {
  // Vertical and location are left out. The first gets a default, while the second stays empty
  // because there is nothing sensible to put in its place.
  answerActivation(dev::DevReply::json({{"device_id", "d9"},
                                        {"business_id", "b9"},
                                        {"business_slug", "s9"},
                                        {"business_name", "Shop"}}));
  const DeviceRegistrationData row = activate("X");
  EXPECT_EQ(row.vertical, "fnb");
  EXPECT_EQ(row.locationId, std::nullopt);
  // The default has to reach the key store too, not just the row.
  EXPECT_EQ(w.store->values.at("vertical"), "fnb");
}

// The cases share one database and store, and the checks at the end cover all the attempts
// together: no row, no key operation and no first load.
TEST_F(DeviceActivationServiceTest, RefusalsAndUnusableAnswersWriteNothing) {
  struct Case {
    const char* what;
    dev::DevReply reply;
    std::string message;
    // Empty for a 200 without usable data: the request itself succeeded, so there is no failing
    // status to report and only the message explains the problem.
    std::optional<int> status;
    std::optional<std::string> code;
  };
  const std::vector<Case> cases = {
      {"refused", dev::DevReply::error(422, "Invalid activation code", "invalid_activation_code"),
       "Invalid activation code", 422, "invalid_activation_code"},
      {"empty success", dev::DevReply::empty(200), DeviceActivationService::kNoDataMessage,
       std::nullopt, std::nullopt},
      {"list body", dev::DevReply::json(json::array({1})), DeviceActivationService::kNoDataMessage,
       std::nullopt, std::nullopt},
  };
  // Each round replaces the scripted reply, then expects an ApiException; reaching the line after
  // the call counts as a failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answerActivation(c.reply);
    try {
      activate("MV-FNB-DEMO01");
      ADD_FAILURE() << "no error";
    } catch (const ApiException& e) {
      EXPECT_THAT(e.message(), ::testing::HasSubstr(c.message));
      EXPECT_EQ(e.statusCode(), c.status);
      EXPECT_EQ(e.code(), c.code);
    }
  }
  // A required field missing: a field error, and still nothing stored.
  answerActivation(dev::DevReply::json({{"device_id", "d"}, {"business_id", "b"}}));
  EXPECT_THROW(activate("MV-FNB-DEMO01"), AnswerFieldError);
  EXPECT_EQ(w.count("device_registration"), 0);
  EXPECT_TRUE(w.store->ops.empty());
  EXPECT_TRUE(w.initialSync.slugs.empty());
}

// The missing status is how a caller can tell an unreachable server from one that answered with a
// refusal, such as the 422 above.
TEST_F(DeviceActivationServiceTest, NoServerGivesAnOperatorTextWithoutStatus) {
  w.server.stop();
  try {
    activate("MV-FNB-DEMO01");
    ADD_FAILURE() << "no error";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.statusCode(), std::nullopt);
    EXPECT_FALSE(e.message().empty());
  }
  EXPECT_EQ(w.count("device_registration"), 0);
}

TEST_F(DeviceActivationServiceTest, ResetEmptiesEveryTableThenDeletesTheEnrolmentKeys) {
  activate("MV-FNB-DEMO01");
  sale("t-synced", "completed", "synced");
  // Settled on both sides, so it must not hold up the reset, just like the synced sale.
  sale("t-voided", "voided", "void_synced");  // a void the server has
  // Gives the wipe a row that refers to another table's row, to be emptied along with its sale.
  w.sql(
      "INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, "
      "unit_price, line_total) VALUES ('i1', 't-synced', 'p', 'P', 1, 1, 1)");
  // Turned on so that the wipe is tested with linked rows under enforcement, and so that the check
  // below can tell whether the setting was put back.
  w.sql("PRAGMA foreign_keys = ON");
  // insert leaves existing keys alone, so the four identity keys written by the activation stay as
  // they are. The others are a mix of keys that must go and keys that must survive.
  w.store->values.insert({{"jwt", "j"},
                          {"refresh_token", "r"},
                          {"server_url", "http://10.0.0.2:3200"},
                          {"shift_history", "[]"},
                          {"printer_transport", "tcp"},
                          {"printer_tcp_addr", "10.0.0.9:9100"},
                          {"spoolark_addr", "x"}});
  // Forgets the writes of the activation, so that the list below holds only what the reset does.
  w.store->ops.clear();

  clear();

  // Walks the tables the database itself lists, so a table added later is checked here without a
  // change to the test.
  for (const TableDescriptor* table : w.db->allTables()) {
    EXPECT_EQ(w.count(table->entityName()), 0) << table->entityName();
  }
  EXPECT_EQ(w.scalar("PRAGMA foreign_keys"), "1");  // left as it was
  // The shift keys were never set, yet their removal is expected: the reset removes its fixed list
  // without looking first whether a key exists.
  EXPECT_THAT(w.store->ops,
              ElementsAre("remove business_slug", "remove business_id", "remove business_name",
                          "remove vertical", "remove shift_id", "remove shift_opened_at",
                          "remove shift_opening_balance", "remove jwt", "remove refresh_token"));
  // What belongs to the place rather than the enrolment stays: the server address, the printer
  // settings and the shift history.
  EXPECT_EQ(w.store->values,
            (std::map<std::string, std::string>{{"printer_tcp_addr", "10.0.0.9:9100"},
                                                {"printer_transport", "tcp"},
                                                {"server_url", "http://10.0.0.2:3200"},
                                                {"shift_history", "[]"},
                                                {"spoolark_addr", "x"}}));
}

// Each case plants a single row that has to block the reset by itself. Open and held sales are
// also pending, but are reported only as orders, so that one row is not counted twice.
TEST_F(DeviceActivationServiceTest, ResetIsRefusedWhileAnythingIsUnsentOrOwed) {
  struct Case {
    const char* table;
    const char* insert;
    const char* message;
  };
  // Several inserts, such as those for room charges and work orders, give no sync state. A row
  // left at its column defaults must count as unsent. A failed sale counts like a pending one,
  // since the server does not have it either.
  const std::vector<Case> cases = {
      {"transactions",
       "INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
       "checksum, status, sync_status) VALUES ('t', 'b', 'u', 'd', 0, 1, 'c', 'completed', "
       "'pending')",
       "1 unsent sale"},
      {"transactions",
       "INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
       "checksum, status, sync_status) VALUES ('t', 'b', 'u', 'd', 0, 1, 'c', 'completed', "
       "'failed')",
       "1 unsent sale"},
      {"transactions",
       "INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
       "checksum, status, sync_status) VALUES ('t', 'b', 'u', 'd', 0, 1, 'c', 'voided', "
       "'void_pending')",
       "1 unsent void"},
      {"stock_deltas",
       "INSERT INTO stock_deltas (id, business_id, ingredient_id, movement_type, quantity_base, "
       "created_at) VALUES ('s', 'b', 'i', 'waste', 1, 0)",
       "1 unsent waste entry"},
      {"pending_room_charges",
       "INSERT INTO pending_room_charges (id, reservation_id, created_at) VALUES ('c', 'r', 0)",
       "1 unsent room charge"},
      {"hotel_reservations",
       "INSERT INTO hotel_reservations (id, business_id, guest_name, check_in_date, "
       "check_out_date, sync_status) VALUES ('h', 'b', 'G', 0, 0, 'pending')",
       "1 unsent reservation"},
      {"housekeeping_tasks",
       "INSERT INTO housekeeping_tasks (id, business_id, room_id, pending_ops) VALUES ('k', 'b', "
       "'r', '[{\"op\":\"start\"}]')",
       "1 unsent housekeeping update"},
      {"maintenance_work_orders",
       "INSERT INTO maintenance_work_orders (id, business_id, room_id, title, created_at) VALUES "
       "('m', 'b', 'r', 'T', 0)",
       "1 unsent work order"},
      {"room_service_orders",
       "INSERT INTO room_service_orders (id, business_id, reservation_id, room_id, ordered_at) "
       "VALUES ('o', 'b', 'r', 'r', 0)",
       "1 unsent room service order"},
      {"pending_appointments",
       "INSERT INTO pending_appointments (id, business_id, start_time, end_time, created_at) "
       "VALUES ('a', 'b', 0, 0, 0)",
       "1 unsent appointment"},
      {"appointments",
       "INSERT INTO appointments (id, business_id, start_time, end_time, status, sync_status) "
       "VALUES ('a', 'b', 0, 0, 'checked_in', 'pending')",
       "1 unsent appointment step"},
      {"service_notes",
       "INSERT INTO service_notes (id, business_id, body, created_at) VALUES ('n', 'b', 'x', 0)",
       "1 unsent service note"},
      {"pending_catalog_ops",
       "INSERT INTO pending_catalog_ops (id, entity_type, client_uuid, op, payload, created_at) "
       "VALUES ('p', 'product', 'u', 'create', '{}', 0)",
       "1 unsent catalog change"},
      {"pending_stock_ops",
       "INSERT INTO pending_stock_ops (id, client_uuid, op_type, payload, created_at) VALUES "
       "('q', 'u', 'receive', '{}', 0)",
       "1 unsent stock change"},
      // A scanned transfer the server has not yet created and shipped.
      {"stock_transfer_drafts",
       "INSERT INTO stock_transfer_drafts (id, business_id, sync_status, created_at) VALUES "
       "('d', 'b', 'created', 0)",
       "1 unsent stock transfer"},
      // Money still owed.
      {"transactions",
       "INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
       "checksum, status, sync_status) VALUES ('t', 'b', 'u', 'd', 0, 1, 'c', 'open', "
       "'pending')",
       "1 open or held order"},
      {"transactions",
       "INSERT INTO transactions (id, business_id, user_id, device_id, created_at, seq_no, "
       "checksum, status, sync_status) VALUES ('t', 'b', 'u', 'd', 0, 1, 'c', 'held', "
       "'pending')",
       "1 open or held order"},
      {"ktv_sessions",
       "INSERT INTO ktv_sessions (id, room_id, started_at, status) VALUES ('k', 'r', 0, "
       "'active')",
       "1 active KTV session"},
  };
  activate("MV-FNB-DEMO01");
  // With a token stored beside the identity keys, a refused reset that still removed something
  // would show in the recorded operations.
  w.store->values["jwt"] = "j";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    w.sql(c.insert);
    w.store->ops.clear();
    EXPECT_EQ(clearError(), std::string("Device not reset: ") + c.message +
                                " would be lost. Sync first, then try again.");
    EXPECT_TRUE(w.store->ops.empty());
    // The registration must survive the refusal, and the next round needs it as well.
    EXPECT_EQ(w.count("device_registration"), 1);
    // Removes the planted row, so that the next message names one item only and the ids can be
    // used again.
    w.sql(std::string("DELETE FROM ") + c.table);
  }
}

TEST_F(DeviceActivationServiceTest, TheRefusalNamesEveryCountAndAnOpenShift) {
  activate("MV-FNB-DEMO01");
  // Two sales check the plural, and together with the void and the shift they check the joining:
  // commas first, then "and" before the last item.
  sale("t1", "completed", "pending");
  sale("t2", "completed", "pending");
  sale("t3", "voided", "void_pending");
  // An open shift is recognised by this key in the store, not by a row in a table.
  w.store->values["shift_id"] = "s-1";
  EXPECT_EQ(clearError(),
            "Device not reset: 2 unsent sales, 1 unsent void and an open shift would be lost. "
            "Sync and close the shift first.");
  // With only the shift left, the advice changes: it no longer mentions a sync, because there is
  // nothing to send. With unsent rows but no shift, it asks for a sync alone.
  w.sql("DELETE FROM transactions");
  EXPECT_EQ(clearError(), "Device not reset: an open shift would be lost. Close the shift first.");
  EXPECT_EQ(w.store->values.at("business_slug"), "demo-cafe");
}

TEST_F(DeviceActivationServiceTest, AFailingDeleteRollsEverythingBackAndKeepsTheKeys) {
  activate("MV-FNB-DEMO01");
  sale("t-synced", "completed", "synced");
  // The registration table comes after the sales in the wiping order.
  w.sql(
      "CREATE TRIGGER no_wipe BEFORE DELETE ON device_registration BEGIN "
      "SELECT RAISE(ABORT, 'wipe blocked'); END");
  w.store->ops.clear();
  EXPECT_THROW(clear(), std::exception);
  EXPECT_EQ(w.count("transactions"), 1);  // emptied before the failing table, then rolled back
  EXPECT_EQ(w.count("device_registration"), 1);
  // Keys are removed only after the tables are emptied for good. In the other order, a failed wipe
  // would leave a registered terminal without its slug and business id.
  EXPECT_TRUE(w.store->ops.empty());
  EXPECT_EQ(w.store->values.at("business_slug"), "demo-cafe");
}

}  // namespace
}  // namespace morvane
