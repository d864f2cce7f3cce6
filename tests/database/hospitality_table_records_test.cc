// The hospitality, service-desk and messaging tables' record rules: the integrity check and its
// error text, text and JSON forms, equality, date-times, lenient reads, joins and upserts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/database/database_test_support.h"
#include "tests/database/hospitality_tables_fixture.h"

namespace morvane {
namespace {

using testing::onWorker;
using Failures = std::vector<std::pair<std::string, std::string>>;
using testing::none;
using testing::Aliasable;
using testing::HasCompanion;
using testing::Hashable;
using testing::HasInsert;
using testing::HasToCompanion;
using testing::HospitalityTablesTest;

// Each case pairs a deferred check with the exact failures it must return. Passing true as the
// last argument asks for the insert rules, under which an absent required column is reported.
// Leaving it out asks for the update rules, under which absent columns are left alone.
TEST_F(HospitalityTablesTest, TheIntegrityCheckReportsEachFailingColumnInOrder) {
  const std::string required(IntegrityReport::kRequired);
  const std::string notNullable(IntegrityReport::kNotNullable);
  struct Case {
    // Printed when a case fails, since every case goes through the same expectation and the line
    // number alone would not tell them apart.
    const char* what;
    std::function<IntegrityReport()> check;
    // Pairs of member name and message, in the order the check must report them. An empty list
    // means the record is accepted.
    Failures failures;
  };
  const Case cases[] = {
      {"housekeeping task inserted without its room",
       [&] {
         // Only roomId is expected, although many other members are absent too: columns that may
         // be null or have a default can be left out of an insert.
         return db.housekeepingTasks().validateIntegrity(
             HousekeepingTasksCompanion{.id = "h1", .businessId = "b1"}, true);
       },
       {{"roomId", required}}},
      {"work order inserted without its title",
       [&] {
         // createdAt is supplied so that title is the one failure left; the list is compared
         // whole, so a second missing required column would break the case.
         return db.maintenanceWorkOrders().validateIntegrity(
             MaintenanceWorkOrdersCompanion{
                 .id = "w1", .businessId = "b1", .roomId = "r1", .createdAt = t},
             true);
       },
       {{"title", required}}},
      {"work order updated with its sync state only",
       [&] {
         // No second argument, so this is checked as an update: id, businessId, title and the rest
         // are absent and none of them is reported.
         return db.maintenanceWorkOrders().validateIntegrity(
             MaintenanceWorkOrdersCompanion{.syncStatus = "synced"});
       },
       {}},
      {"room service order inserted without its room",
       [&] {
         return db.roomServiceOrders().validateIntegrity(
             RoomServiceOrdersCompanion{
                 .id = "o1", .businessId = "b1", .reservationId = "res1", .orderedAt = t},
             true);
       },
       {{"roomId", required}}},
      {"staff schedule inserted without its weekday",
       [&] {
         return db.staffSchedules().validateIntegrity(StaffSchedulesCompanion{.id = "s1",
                                                                              .businessId = "b1",
                                                                              .staffId = "u1",
                                                                              .shiftStart = "09:00",
                                                                              .shiftEnd = "17:00"},
                                                      true);
       },
       {{"dayOfWeek", required}}},
      {"empty party inserted: the four required columns in column order",
       [&] { return db.entities().validateIntegrity(EntitiesCompanion{}, true); },
       {{"id", required}, {"businessId", required}, {"entityType", required}, {"name", required}}},
      {"empty pending booking inserted: its five required columns",
       [&] {
         // Compare with the update of the same table in the next case, which leaves out the same
         // five columns and passes.
         return db.pendingAppointments().validateIntegrity(PendingAppointmentsCompanion{}, true);
       },
       {{"id", required},
        {"businessId", required},
        {"startTime", required},
        {"endTime", required},
        {"createdAt", required}}},
      {"pending booking updated with its sync state only",
       [&] {
         return db.pendingAppointments().validateIntegrity(
             PendingAppointmentsCompanion{.syncStatus = "cancelled"});
       },
       {}},
      {"present nulls in non-nullable columns with defaults, on insert",
       [&] {
         // A present null is not the same as an absent member. Left absent, these two columns
         // would pass and take their defaults; given as null, they are reported, and with the
         // not-nullable message rather than the required one.
         return db.roomServiceOrders().validateIntegrity(
             RoomServiceOrdersCompanion::insert("o1", "b1", "res1", "", t,
                                                {.totalAmount = none, .chargeToRoom = none}),
             true);
       },
       {{"totalAmount", notNullable}, {"chargeToRoom", notNullable}}},
      {"a present null in a non-nullable column, on update",
       [&] { return db.serviceNotes().validateIntegrity(ServiceNotesCompanion{.tags = none}); },
       {{"tags", notNullable}}},
      {"a present null in a nullable column",
       [&] {
         // The counterpart of the case before it: the same present null passes because description
         // may hold null, so the column's nullability decides and not the null itself.
         return db.chatChannelsTable().validateIntegrity(
             ChatChannelsTableCompanion{.description = none});
       },
       {}},
      {"a row with a null room name is checked as if the name were absent",
       [&] {
         // The check takes a whole row as well as a change record. The row's fields are given by
         // position in column order, the fourth being the null room name.
         return db.housekeepingTasks().validateIntegrity(
             HousekeepingTask{"h1", "b1",     "r1", none, "cleaning", "pending", "normal",
                              none, none,     none, none, none,       none,      none,
                              "[]", "synced", 0,    none, none,       0},
             true);
       },
       {}},
      {"delivery orders never report a missing column",
       [&] { return db.deliveryOrdersTable().validateColumns({}, true); },
       {}},
  };
  for (const Case& c : cases) {
    // The lists are compared as ordered vectors, so an extra, missing or misplaced entry fails the
    // case. EXPECT rather than ASSERT lets the remaining cases still run.
    EXPECT_EQ(c.check().failures(), c.failures) << c.what;
  }
}

// Covers the path of a refused insert: the integrity check throws on the database worker, the
// error reaches the waiting test thread with its type intact, and the table stays empty.
TEST_F(HospitalityTablesTest, ARefusedWriteNamesTheErrorKindInItsText) {
  // Everything an insert needs except body, so the message carries exactly one failure entry.
  const ServiceNotesCompanion note{.id = "n1", .businessId = "b1", .createdAt = t};
  try {
    // onWorker rethrows here what the function threw on the worker, which is why a plain catch
    // around it works.
    onWorker(db, [&](Connection& c) { c.insert(db.serviceNotes(), note); });
    FAIL() << "a note without a body was accepted";
  } catch (const InvalidRecordError& e) {
    // The text is the full change record followed by one bulleted line for each failure. It is
    // compared character by character, including the space before the first line break and the
    // break that ends the last entry.
    const std::string message =
        "Sorry, ServiceNotesCompanion(id: Value(n1), businessId: Value(b1), appointmentId: "
        "Value.absent(), entityId: Value.absent(), staffId: Value.absent(), staffName: "
        "Value.absent(), body: Value.absent(), photoPath: Value.absent(), photoMimeType: "
        "Value.absent(), followUpDate: Value.absent(), tags: Value.absent(), syncStatus: "
        "Value.absent(), syncAttempts: Value.absent(), lastSyncError: Value.absent(), "
        "lastAttemptAt: Value.absent(), syncedAt: Value.absent(), createdAt: "
        "Value(2024-03-05 14:07:09.000), rowid: Value.absent()) cannot be used for that "
        "because: \n"
        "\u2022 body: This value was required, but isn't present\n";
    // message() is the bare text; what() puts the error kind in front of it. Both are pinned, so a
    // change to either wording has to be made here as well.
    EXPECT_EQ(e.message(), message);
    EXPECT_EQ(std::string(e.what()), "InvalidRecordError: " + message);
  }
  // The refusal must come before anything is stored, not merely be reported afterwards.
  EXPECT_TRUE(all(db.serviceNotes()).empty());
}

TEST_F(HospitalityTablesTest, TextFormsListEveryFieldInColumnOrder) {
  // Rows print bare values: a null as null, a real with at least one decimal. The extra
  // parentheses around the braces are needed because the macro would otherwise split its arguments
  // at the commas inside them.
  EXPECT_EQ((StaffService{"ss1", "biz1", "staff7", "svc2", none, 30, 0.0, 0}).toString(),
            "StaffService(id: ss1, businessId: biz1, staffId: staff7, serviceId: svc2, "
            "serviceName: null, durationMinutes: 30, price: 0.0, dataVersion: 0)");
  // A change record wraps what it holds, so a null that was set shows as Value(null) and an unset
  // member as Value.absent(). It also ends with rowid, which the row's text does not have.
  EXPECT_EQ((StaffServicesCompanion{.id = "ss1", .serviceName = none}).toString(),
            "StaffServicesCompanion(id: Value(ss1), businessId: Value.absent(), staffId: "
            "Value.absent(), serviceId: Value.absent(), serviceName: Value(null), "
            "durationMinutes: Value.absent(), price: Value.absent(), dataVersion: Value.absent(), "
            "rowid: Value.absent())");
  // Text is printed without quotes, so the name 101 looks like a number and the JSON in customData
  // appears as it is stored.
  EXPECT_EQ(
      (Room{"r1", "b1", none, "101", 1, "available", 0.0, none, none, none, none, none, "{}", 0})
          .toString(),
      "Room(id: r1, businessId: b1, roomTypeId: null, name: 101, floor: 1, status: "
      "available, dailyRate: 0.0, guestName: null, currentReservationId: null, checkInDate: "
      "null, checkOutDate: null, notes: null, customData: {}, dataVersion: 0)");
  // insert() takes the required columns by position and leaves the others absent. Defaults are not
  // filled in here: status prints as absent, and reads as available only once the row has been
  // stored.
  EXPECT_EQ(KtvRoomsCompanion::insert("k1", "default", "Room A").toString(),
            "KtvRoomsCompanion(id: Value(k1), businessId: Value(default), name: Value(Room A), "
            "tier: Value.absent(), status: Value.absent(), ratePerHour: Value.absent(), "
            "peakRatePerHour: Value.absent(), peakHours: Value.absent(), graceMinutes: "
            "Value.absent(), currentSessionId: Value.absent(), sessionStartedAt: Value.absent(), "
            "sessionEndsAt: Value.absent(), guestCount: Value.absent(), packageName: "
            "Value.absent(), dataVersion: Value.absent(), updatedAt: Value.absent(), rowid: "
            "Value.absent())");

  // A date-time prints in its own kind: microseconds when it has them, and "Z" when it is UTC.
  struct Case {
    DateTime createdAt;
    const char* text;
  };
  // The last two arguments are milliseconds and microseconds. 750 and 123 print as .750123, while
  // 0 and 5 print as .000005: any microseconds force six digits, and without them there are three,
  // even for a whole second.
  const Case cases[] = {
      {DateTime::local(2024, 3, 5, 14, 7, 9), "2024-03-05 14:07:09.000"},
      {DateTime::local(2024, 3, 5, 14, 7, 9, 750), "2024-03-05 14:07:09.750"},
      {DateTime::local(2024, 3, 5, 14, 7, 9, 750, 123), "2024-03-05 14:07:09.750123"},
      {DateTime::utc(2024, 3, 5, 14, 7, 9, 750), "2024-03-05 14:07:09.750Z"},
      {DateTime::utc(2024, 3, 5, 14, 7, 9, 0, 5), "2024-03-05 14:07:09.000005Z"},
  };
  for (const Case& c : cases) {
    const ChatChannelsTableData row{"c1",     "b1", "General", "general",  none,
                                    "public", 2,    none,      c.createdAt};
    EXPECT_EQ(row.toString(),
              std::string("ChatChannelsTableData(id: c1, businessId: b1, name: General, slug: "
                          "general, description: null, channelType: public, unreadCount: 2, "
                          "archivedAt: null, createdAt: ") +
                  c.text + ")");
    // The same date-time inside a change record must print the same text, only wrapped in Value().
    EXPECT_EQ(ChatChannelsTableCompanion{.createdAt = c.createdAt}.toString(),
              std::string("ChatChannelsTableCompanion(id: Value.absent(), businessId: "
                          "Value.absent(), name: Value.absent(), slug: Value.absent(), "
                          "description: Value.absent(), channelType: Value.absent(), "
                          "unreadCount: Value.absent(), archivedAt: Value.absent(), createdAt: "
                          "Value(") +
                  c.text + "), rowid: Value.absent())");
  }
}

TEST_F(HospitalityTablesTest, TheJsonFormKeysFieldsByMemberName) {
  // 1709647629750 milliseconds is 2024-03-05 14:07:09.750 in UTC; the last argument makes the
  // date-time a UTC one.
  const ChatMessagesTableData message{
      "x1", "b1",    "c1",
      "u1", "Bot",   true,
      none, "audio", none,
      "{}", false,   "https://a/1.m4a",
      "{}", none,    DateTime::fromMillisecondsSinceEpoch(1709647629750, true)};
  // Comparing the dumped text pins the member order too. Nulls are written out rather than
  // dropped, reactions and metadata stay strings instead of becoming nested objects, and createdAt
  // keeps its 750 milliseconds.
  EXPECT_EQ(message.toJson().dump(),
            R"({"id":"x1","businessId":"b1","channelId":"c1","senderId":"u1","senderName":"Bot",)"
            R"("senderIsBot":true,"body":null,"messageType":"audio","replyToId":null,)"
            R"("reactions":"{}","isDeleted":false,"audioUrl":"https://a/1.m4a","metadata":"{}",)"
            R"("editedAt":null,"createdAt":1709647629750})");
}

TEST_F(HospitalityTablesTest, RowsAreEqualFieldByField) {
  // Reals by the IEEE rule: NaN equals nothing but the same record; 0.0 equals -0.0.
  const StaffService nan{
      "ss1", "b1", "u1", "v1", none, 30, std::numeric_limits<double>::quiet_NaN(), 0};
  // A separate object with the same contents, to tell identity apart from equality of fields.
  const StaffService nanCopy = nan;
  // Comparing fields alone would give false here, since NaN differs from itself, so equality has
  // to recognise the same object first.
  EXPECT_TRUE(nan == nan);
  EXPECT_FALSE(nan == nanCopy);
  const StaffService zero{"ss1", "b1", "u1", "v1", none, 30, 0.0, 0};
  const StaffService negativeZero{"ss1", "b1", "u1", "v1", none, 30, -0.0, 0};
  EXPECT_EQ(zero, negativeZero);
  // The two zeros have different bits but compare equal, so the hash must treat them alike; equal
  // rows with different hashes would be lost in hashed containers.
  EXPECT_EQ(zero.hashCode(), negativeZero.hashCode());

  // Texts by their characters: JSON spaced differently is a different value.
  const ChatMessagesTableData compact{"x1", "b1", "c1",  "u1", "",   false, none, "text",
                                      none, "{}", false, none, "{}", none,  t};
  ChatMessagesTableData spaced = compact;
  // Both texts parse to the same empty JSON object, so this fails if equality ever starts to
  // compare parsed content.
  spaced.reactions = "{ }";
  EXPECT_NE(compact, spaced);

  // Date-times by instant and kind.
  ChatMessagesTableData utc = compact;
  // The instant stays the same and only the kind changes from local to UTC. The rows must differ
  // even on a machine whose local time is UTC.
  utc.createdAt = t.toUtc();
  EXPECT_TRUE(utc.createdAt.isAtSameMomentAs(compact.createdAt));
  EXPECT_NE(compact, utc);

  // The last of 26 fields counts for equality and for the hash.
  const Appointment a{"a1", "b1",  none,        none, none, none, none,     none, none,
                      t,    later, "scheduled", none, 0.0,  30,   "online", "{}", "synced",
                      0,    none,  none,        none, none, none, none,     0};
  Appointment b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  // dataVersion is the final field, so a comparison or hash that stops one short would still call
  // the two rows equal.
  b.dataVersion = 1;
  EXPECT_NE(a, b);
  EXPECT_NE(a.hashCode(), b.hashCode());

  // A change record tells a present null from an absent member.
  EXPECT_NE((EntitiesCompanion{.id = "e1", .phone = none}), (EntitiesCompanion{.id = "e1"}));
  // none is shorthand for a present null, so both spellings must build the same record.
  EXPECT_EQ((EntitiesCompanion{.id = "e1", .phone = none}),
            (EntitiesCompanion{.id = "e1", .phone = ColumnValue<std::string>::null()}));
}

TEST_F(HospitalityTablesTest, DescriptorsAreEqualByTableAndAliasedName) {
  // In an SQLite upsert, "excluded" names the row that could not be inserted. The alias changes
  // the name used to qualify columns, while entityName() still gives the real table.
  const auto excluded = db.ktvRooms().createAlias("excluded");
  EXPECT_EQ(excluded->entityName(), "ktv_rooms");
  EXPECT_EQ(excluded->aliasedName(), "excluded");
  EXPECT_EQ(excluded->guestCount().tableName(), "excluded");
  EXPECT_EQ(db.ktvRooms().guestCount().tableName(), "ktv_rooms");
  EXPECT_FALSE(*excluded == db.ktvRooms());
  // A descriptor built separately on the same database equals the database's own, so equality
  // rests on the names and not on the object's address.
  EXPECT_TRUE(KtvRoomsTable(&db) == db.ktvRooms());
  EXPECT_EQ(KtvRoomsTable(&db).hashCode(), db.ktvRooms().hashCode());
  EXPECT_NE(excluded->hashCode(), db.ktvRooms().hashCode());
  // Descriptors of two tables differ even where both answer the same aliased name.
  EXPECT_FALSE(static_cast<const TableDescriptor&>(*excluded) ==
               static_cast<const TableDescriptor&>(*db.rooms().createAlias("excluded")));

  // The two tables that are never upserted answer their own name whatever they are given.
  const PendingAppointmentsTable pending(&db, "excluded");
  // The name passed to the constructor is ignored for the table and for its columns, which is why
  // this descriptor still equals the unaliased one below.
  EXPECT_EQ(pending.aliasedName(), "pending_appointments");
  EXPECT_EQ(pending.startTime().tableName(), "pending_appointments");
  EXPECT_TRUE(pending == db.pendingAppointments());
  EXPECT_EQ(DeliveryOrdersTableTable(&db, "excluded").aliasedName(), "delivery_orders");
}

TEST_F(HospitalityTablesTest, DateTimesKeepWholeSecondsAndReadBackAsLocalTime) {
  // The 750 milliseconds are there to be lost: the row reads back as 10:15:30 exactly.
  const DateTime withMillis = DateTime::local(2024, 3, 5, 10, 15, 30, 750);
  const DateTime utc = DateTime::utc(2024, 3, 5, 8, 0, 0);
  onWorker(db, [&](Connection& c) {
    c.insert(db.maintenanceWorkOrders(),
             MaintenanceWorkOrdersCompanion::insert("w1", "b1", "r1", "Leak", withMillis));
    c.insert(db.maintenanceWorkOrders(),
             MaintenanceWorkOrdersCompanion::insert("w2", "b1", "r1", "Leak", utc));
  });
  const auto rows = all(db.maintenanceWorkOrders());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].createdAt, DateTime::local(2024, 3, 5, 10, 15, 30));
  // Only the instant is stored, not the kind. A UTC date-time therefore comes back as the same
  // moment in local time and, since equality counts the kind, is not equal to the one written.
  EXPECT_FALSE(rows[1].createdAt.isUtc());
  EXPECT_TRUE(rows[1].createdAt.isAtSameMomentAs(utc));
  EXPECT_NE(rows[1].createdAt, utc);
  // Stored as whole Unix seconds.
  EXPECT_EQ(
      onWorker(db,
               [](Connection& c) {
                 // Reads the raw column value, without the record mapping that would turn it into
                 // a date-time.
                 return c
                     .selectFirst("SELECT created_at FROM maintenance_work_orders WHERE id = 'w2'")
                     ->at(0);
               }),
      SqlValue(utc.unixSeconds()));
  // JSON counts in milliseconds, so the stored seconds are multiplied by 1000. The result ends in
  // 000 because the fraction was dropped on the way through the database.
  EXPECT_EQ(rows[0].toJson()["createdAt"], withMillis.unixSeconds() * 1000);
}

TEST_F(HospitalityTablesTest, StoredValuesReadLenientlyByTheColumnsKind) {
  const auto names = std::make_shared<ResultColumns>(
      std::vector<std::string>{"id", "business_id", "staff_id", "service_id", "service_name",
                               "duration_minutes", "price", "data_version"});
  // Builds a result row by hand and maps it without running a query, so each column can be given a
  // value of any kind. The four columns not passed in stay valid, so a refusal comes from the ones
  // under test.
  const auto service = [&](SqlValue id, SqlValue duration, SqlValue price, SqlValue version) {
    return db.staffServices().map(
        SqlRow(names, {std::move(id), "b1", "u1", "v1", nullptr, std::move(duration),
                       std::move(price), std::move(version)}));
  };
  // A number in a text column reads as its decimal text, a real in an integer column is
  // truncated toward zero, an integer in a real column widens, a numeric text is parsed.
  EXPECT_EQ(service(5, 2.9, 3, "12"), (StaffService{"5", "b1", "u1", "v1", none, 2, 3.0, 12}));
  // -2.9 gives -2, where rounding down would give -3.
  EXPECT_EQ(service(2.5, -2.9, 1.5, 0), (StaffService{"2.5", "b1", "u1", "v1", none, -2, 1.5, 0}));
  EXPECT_THROW(service("ss1", 30, "free", 0), RowMappingError);
  EXPECT_THROW(service("ss1", 30, "3.5", 0), RowMappingError);  // no text reads as a real
  EXPECT_THROW(service("ss1", "half an hour", 0.0, 0), RowMappingError);
  // id does not allow null, so the mapping throws instead of handing back an empty text.
  EXPECT_THROW(service(nullptr, 30, 0.0, 0), RowMappingError);
  // A missing key reads as null, which a non-nullable column refuses.
  const auto fewer = std::make_shared<ResultColumns>(std::vector<std::string>{"id"});
  EXPECT_THROW(db.staffServices().map(SqlRow(fewer, {"ss1"})), RowMappingError);

  // A boolean reads 0 as false and anything else as true; the table's check refuses other values.
  const auto tierNames = std::make_shared<ResultColumns>(std::vector<std::string>{
      "id", "business_id", "name", "discount_percent", "position", "is_active", "data_version"});
  const auto tier = [&](SqlValue isActive) {
    return db.membershipTiers().map(
        SqlRow(tierNames, {"m1", "b1", "Gold", 10.0, 1, std::move(isActive), 0}));
  };
  EXPECT_FALSE(tier(0).isActive);
  EXPECT_TRUE(tier(1).isActive);
  EXPECT_TRUE(tier(2).isActive);
  // The table's own check stops a 2 from being stored, so the lenient reading above could be shown
  // only with a hand-made row.
  EXPECT_THROW(onWorker(db,
                        [](Connection& c) {
                          c.execute(
                              "INSERT INTO membership_tiers (id, business_id, name, is_active) "
                              "VALUES ('m1', 'b1', 'Gold', 2)");
                        }),
               SqlException);

  // Through the file: a value that cannot be read fails the whole query.
  onWorker(db, [](Connection& c) {
    // SQLite column types are affinities: 2.9 cannot become an integer without loss, so the column
    // keeps it as a real, and the mapping then truncates it to 2.
    c.execute(
        "INSERT INTO staff_services (id, business_id, staff_id, service_id, duration_minutes) "
        "VALUES ('ss1', 'b1', 'u1', 'v1', 2.9)");
  });
  EXPECT_EQ(only(db.staffServices()).durationMinutes, 2);
  // A text that is not a number is kept as text even in an integer column, so the write succeeds
  // and the failure appears only on reading.
  onWorker(db,
           [](Connection& c) { c.execute("UPDATE staff_services SET duration_minutes = 'x'"); });
  EXPECT_THROW(all(db.staffServices()), RowMappingError);
}

TEST_F(HospitalityTablesTest, AJoinedRowIsReadUnderEachTablesPrefix) {
  onWorker(db, [this](Connection& c) {
    c.insert(
        db.roomTypes(),
        RoomTypesCompanion{.id = "rt1", .businessId = "b1", .name = "Double", .baseRate = 80.0});
    c.insert(
        db.rooms(),
        RoomsCompanion{
            .id = "r1", .businessId = "b1", .roomTypeId = "rt1", .name = "101", .dailyRate = 0.0});
  });
  const auto pair = onWorker(db, [this](Connection& c) {
    // Both tables have columns such as id, business_id and name. Each list is given its own prefix
    // so that the joined row keeps the two sets apart.
    const auto rows = c.select("SELECT " + db.rooms().prefixedColumnList("r") + ", " +
                               db.roomTypes().prefixedColumnList("t") +
                               " FROM rooms AS r JOIN room_types AS t ON t.id = r.room_type_id");
    // The prefixes must match those used in the query, since the mapping looks its columns up
    // under them. Rows are mapped on the worker and only the finished records leave it.
    return std::make_pair(db.rooms().map(rows.at(0), "r"), db.roomTypes().map(rows.at(0), "t"));
  });
  // A row taken from the join must equal the one read from its table alone, so no value has
  // slipped over from the other table.
  EXPECT_EQ(pair.first, only(db.rooms()));
  EXPECT_EQ(pair.second, only(db.roomTypes()));
  EXPECT_EQ(pair.second.baseRate, 80.0);
}

TEST_F(HospitalityTablesTest, AnUpsertChangesOnlyTheGivenColumnsOfAStoredRow) {
  onWorker(db, [this](Connection& c) {
    // Sets values that the upsert below either overwrites or leaves out, so that both outcomes can
    // be seen in the one row.
    c.insert(db.ktvRooms(), KtvRoomsCompanion::insert("k1", "default", "Room A",
                                                      {.status = "occupied",
                                                       .currentSessionId = "ktv-1",
                                                       .guestCount = 4,
                                                       .dataVersion = 3}));
    // k1 is already stored, so this updates it. currentSessionId is a present null and clears the
    // session; guestCount and dataVersion are absent and must survive.
    c.upsert(db.ktvRooms(), KtvRoomsCompanion::insert(
                                "k1", "default", "Room A*",
                                {.status = "cleaning", .currentSessionId = none, .updatedAt = t}));
    // No k2 is stored yet, so the same call inserts it, with the columns left out taking their
    // defaults.
    c.upsert(db.ktvRooms(), KtvRoomsCompanion::insert("k2", "default", "Room B"));
  });
  const auto rows = all(db.ktvRooms());
  ASSERT_EQ(rows.size(), 2u);
  // Name, status and updatedAt come from the upsert and the session is cleared, while 4 guests and
  // data version 3 remain from the insert. The 5 is graceMinutes, which neither write gave, so it
  // is the column's default.
  EXPECT_EQ(rows[0], (KtvRoom{"k1", "default", "Room A*", none, "cleaning", 0.0, 0.0, "[]", 5, none,
                              none, none, 4, none, 3, t}));
  EXPECT_EQ(rows[1].status, "available");
}

}  // namespace
}  // namespace morvane
