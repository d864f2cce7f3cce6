// The hospitality, service-desk and messaging tables: their declarations and defaults, and the
// record rules in which they differ from the core tables (the error's text, date-times printed in
// their own kind, and the tables without a change record, a hash or an alias).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "database/tables/appointments.h"
#include "database/tables/chat_channels_table.h"
#include "database/tables/chat_messages_table.h"
#include "database/tables/customer_packages.h"
#include "database/tables/delivery_orders_table.h"
#include "database/tables/entities.h"
#include "database/tables/hotel_reservations.h"
#include "database/tables/housekeeping_tasks.h"
#include "database/tables/ktv_rooms.h"
#include "database/tables/ktv_sessions.h"
#include "database/tables/maintenance_work_orders.h"
#include "database/tables/membership_tiers.h"
#include "database/tables/pending_appointments.h"
#include "database/tables/pending_room_charges.h"
#include "database/tables/room_service_orders.h"
#include "database/tables/room_types.h"
#include "database/tables/rooms.h"
#include "database/tables/service_notes.h"
#include "database/tables/staff_schedules.h"
#include "database/tables/staff_services.h"
#include "tests/database/database_test_support.h"
#include "tests/database/hospitality_tables_fixture.h"

namespace morvane {
namespace {

using testing::onWorker;
using Failures = std::vector<std::pair<std::string, std::string>>;

using testing::none;

// --- The members each table has, and the ones it must not have --------------------------------

using testing::Aliasable;
using testing::HasCompanion;
using testing::Hashable;
using testing::HasInsert;
using testing::HasToCompanion;

// With no companion to fill in, the insert test below has to write this table's row through
// hand-written SQL.
static_assert(!HasCompanion<DeliveryOrdersTableTable>);
// These positive cases guard the trait itself: if HasCompanion were false for every type, the
// negative check above would pass without proving anything.
static_assert(HasCompanion<ChatChannelsTableTable> && HasCompanion<PendingAppointmentsTable>);
// A table names its companion and its row as nested types, and code such as the fixture's `all`
// and `only` reaches the row through `Table::Row`. This check and the next pin those names to the
// exact classes, so a rename or a swapped alias fails while compiling.
static_assert(std::is_same_v<ChatChannelsTableTable::Companion, ChatChannelsTableCompanion>);
static_assert(std::is_same_v<ChatMessagesTableTable::Row, ChatMessagesTableData>);

// The insert constructors are exactly those of the nine tables written from the terminal.
static_assert(HasInsert<ChatChannelsTableCompanion> && HasInsert<ChatMessagesTableCompanion> &&
              HasInsert<PendingRoomChargesCompanion> && HasInsert<KtvSessionsCompanion> &&
              HasInsert<KtvRoomsCompanion> && HasInsert<HotelReservationsCompanion> &&
              HasInsert<MaintenanceWorkOrdersCompanion> && HasInsert<RoomServiceOrdersCompanion> &&
              HasInsert<ServiceNotesCompanion>);
// These ten companions are filled by field name in the insert test below, because they offer no
// `insert` function. With the nine above they make nineteen; the twentieth table, delivery orders,
// has no companion to ask about. Giving one of them an insert constructor means moving it to the
// list above.
static_assert(!HasInsert<EntitiesCompanion> && !HasInsert<MembershipTiersCompanion> &&
              !HasInsert<RoomsCompanion> && !HasInsert<RoomTypesCompanion> &&
              !HasInsert<HousekeepingTasksCompanion> && !HasInsert<AppointmentsCompanion> &&
              !HasInsert<StaffSchedulesCompanion> && !HasInsert<StaffServicesCompanion> &&
              !HasInsert<CustomerPackagesCompanion> && !HasInsert<PendingAppointmentsCompanion>);

// Aliasing and having a companion are separate properties: pending appointments has a companion,
// as asserted above, and still can't be aliased.
static_assert(!Aliasable<DeliveryOrdersTableTable> && !Aliasable<PendingAppointmentsTable>);
// The counterpart to the line above, which a trait that is false for every type would also
// satisfy.
static_assert(Aliasable<RoomsTable> && Aliasable<ChatMessagesTableTable>);

// Nothing hashes an entity.
static_assert(!Hashable<Entity> && !std::is_default_constructible_v<std::hash<Entity>>);
// Delivery order rows can be hashed although their table lacks both a companion and an alias, so
// one missing feature says nothing about the others.
static_assert(Hashable<MembershipTier> && Hashable<DeliveryOrdersTableData>);
// A row of these two tables can't be turned back into a companion, although both tables have one.
static_assert(!HasToCompanion<Room> && !HasToCompanion<ServiceNote>);

using testing::HospitalityTablesTest;

// Compares each table's descriptor with a hand-written case, then checks the order in which the
// database lists its whole schema. The first loop finds a wrong value in one table; the second
// finds tables out of order or sharing a position, including tables that have no case here.
TEST_F(HospitalityTablesTest, EachTableStandsAtItsPlaceUnderItsNames) {
  struct Case {
    // Points at a table owned by the fixture's database, which outlives the test body. The common
    // base type lets tables of different classes share one array.
    const TableDescriptor* table;
    // The views refer to string literals, which live as long as the program, so nothing is copied
    // and nothing can dangle.
    std::string_view sqlName, member, rowClass, companionClass;
    // The place in the whole schema, not in this list. Numbers may be skipped, as between 6 and
    // 17, so a case must keep its number when others are added or removed.
    int position;
    std::size_t columns;
    // The loop reads entries 0 and 1 without checking the size, so each case has to name at least
    // two columns.
    std::vector<std::string_view> firstColumns;
  };
  // The second column is given per case because it isn't the same everywhere: pending room charges
  // start with a reservation and KTV sessions with a room, while the others start with a business.
  // Adding a column to a table means raising its count here as well.
  const Case cases[] = {
      {&db.entities(),
       "entities",
       "entities",
       "Entity",
       "EntitiesCompanion",
       5,
       9,
       {"id", "business_id"}},
      {&db.membershipTiers(),
       "membership_tiers",
       "membershipTiers",
       "MembershipTier",
       "MembershipTiersCompanion",
       6,
       7,
       {"id", "business_id"}},
      {&db.chatChannelsTable(),
       "chat_channels",
       "chatChannelsTable",
       "ChatChannelsTableData",
       "ChatChannelsTableCompanion",
       17,
       9,
       {"id", "business_id"}},
      {&db.chatMessagesTable(),
       "chat_messages",
       "chatMessagesTable",
       "ChatMessagesTableData",
       "ChatMessagesTableCompanion",
       18,
       15,
       {"id", "business_id"}},
      {&db.deliveryOrdersTable(),
       "delivery_orders",
       "deliveryOrdersTable",
       "DeliveryOrdersTableData",
       "",
       19,
       13,
       {"id", "business_id"}},
      {&db.pendingRoomCharges(),
       "pending_room_charges",
       "pendingRoomCharges",
       "PendingRoomCharge",
       "PendingRoomChargesCompanion",
       24,
       18,
       {"id", "reservation_id"}},
      {&db.ktvSessions(),
       "ktv_sessions",
       "ktvSessions",
       "KtvSession",
       "KtvSessionsCompanion",
       25,
       25,
       {"id", "room_id"}},
      {&db.ktvRooms(),
       "ktv_rooms",
       "ktvRooms",
       "KtvRoom",
       "KtvRoomsCompanion",
       26,
       16,
       {"id", "business_id"}},
      {&db.rooms(), "rooms", "rooms", "Room", "RoomsCompanion", 27, 14, {"id", "business_id"}},
      {&db.roomTypes(),
       "room_types",
       "roomTypes",
       "RoomType",
       "RoomTypesCompanion",
       28,
       10,
       {"id", "business_id"}},
      {&db.hotelReservations(),
       "hotel_reservations",
       "hotelReservations",
       "HotelReservation",
       "HotelReservationsCompanion",
       29,
       24,
       {"id", "business_id"}},
      {&db.housekeepingTasks(),
       "housekeeping_tasks",
       "housekeepingTasks",
       "HousekeepingTask",
       "HousekeepingTasksCompanion",
       30,
       20,
       {"id", "business_id"}},
      {&db.maintenanceWorkOrders(),
       "maintenance_work_orders",
       "maintenanceWorkOrders",
       "MaintenanceWorkOrder",
       "MaintenanceWorkOrdersCompanion",
       31,
       19,
       {"id", "business_id"}},
      {&db.roomServiceOrders(),
       "room_service_orders",
       "roomServiceOrders",
       "RoomServiceOrder",
       "RoomServiceOrdersCompanion",
       32,
       19,
       {"id", "business_id"}},
      {&db.appointments(),
       "appointments",
       "appointments",
       "Appointment",
       "AppointmentsCompanion",
       33,
       27,
       {"id", "business_id"}},
      {&db.staffSchedules(),
       "staff_schedules",
       "staffSchedules",
       "StaffSchedule",
       "StaffSchedulesCompanion",
       34,
       10,
       {"id", "business_id"}},
      {&db.staffServices(),
       "staff_services",
       "staffServices",
       "StaffService",
       "StaffServicesCompanion",
       35,
       8,
       {"id", "business_id"}},
      {&db.customerPackages(),
       "customer_packages",
       "customerPackages",
       "CustomerPackage",
       "CustomerPackagesCompanion",
       36,
       11,
       {"id", "business_id"}},
      {&db.pendingAppointments(),
       "pending_appointments",
       "pendingAppointments",
       "PendingAppointment",
       "PendingAppointmentsCompanion",
       37,
       22,
       {"id", "business_id"}},
      {&db.serviceNotes(),
       "service_notes",
       "serviceNotes",
       "ServiceNote",
       "ServiceNotesCompanion",
       38,
       17,
       {"id", "business_id"}},
  };
  // The values expected of every table alike, such as the rule set and the single-column key, are
  // written in the loop and not in the cases.
  for (const Case& c : cases) {
    // All cases fail on the same source lines, so the trace adds the table's name to each failure
    // message.
    SCOPED_TRACE(std::string(c.sqlName));
    const TableSpec& spec = c.table->spec();
    EXPECT_EQ(c.table->entityName(), c.sqlName);
    // The tables come straight from the database and not through an alias, so both names have to
    // agree.
    EXPECT_EQ(c.table->aliasedName(), c.sqlName);
    EXPECT_EQ(spec.databaseMember, c.member);
    EXPECT_EQ(spec.rowClass, c.rowClass);
    EXPECT_EQ(spec.companionClass, c.companionClass);
    EXPECT_EQ(spec.schemaPosition, c.position);
    // One record rule set applies to all twenty tables, including those that lack a companion or
    // an alias.
    EXPECT_EQ(spec.rules, RecordRules::area);
    const auto columns = c.table->columns();
    // An assertion and not an expectation, because the indexing below would run past the end of a
    // list that is too short. A failure here ends the whole test, so the remaining cases and the
    // order check don't run.
    ASSERT_EQ(columns.size(), c.columns);
    EXPECT_EQ(columns[0]->name(), c.firstColumns[0]);
    EXPECT_EQ(columns[1]->name(), c.firstColumns[1]);
    // Checked first so that reading entry 0 on the next line is valid. It also rules out composite
    // keys.
    ASSERT_EQ(c.table->primaryKey().size(), 1u);
    // The key must be the first column, whose name was compared with the case just above; in each
    // case that is `id`.
    EXPECT_EQ(c.table->primaryKey()[0], columns[0]);
    EXPECT_TRUE(c.table->uniqueKeys().empty());
  }
  // The database lists the tables in schema order.
  int previous = 0;
  // Starting from 0 requires the first position to be at least 1. The comparison is strict, so 5,
  // 6, 17 passes while 5, 5 fails, and gaps are accepted.
  for (const TableDescriptor* table : db.allSchemaEntities()) {
    // This loop sets no trace, so the table's name is streamed into the message instead.
    EXPECT_GT(table->spec().schemaPosition, previous) << table->entityName();
    // Moves on even after a failure, so each table is compared with its direct neighbour and one
    // misplaced table doesn't make all the later ones fail.
    previous = table->spec().schemaPosition;
  }
}

// The statements are compared character by character, so quoting, spacing, column order and the
// closing semicolon all count. The adjacent literals join into one string, which is why the spaces
// at their ends matter.
TEST_F(HospitalityTablesTest, DeclarationsAreExact) {
  // Shows the boolean form: an INTEGER limited to 0 and 1 by a CHECK, here with default 1.
  // `ordered_at` is NOT NULL without a default, so an insert has to supply it, while
  // `delivered_at` may stay empty.
  EXPECT_EQ(db.roomServiceOrders().createTableStatement(),
            "CREATE TABLE IF NOT EXISTS \"room_service_orders\" (\"id\" TEXT NOT NULL, "
            "\"business_id\" TEXT NOT NULL, \"reservation_id\" TEXT NOT NULL, \"room_id\" TEXT NOT "
            "NULL, \"room_name\" TEXT NULL, \"guest_name\" TEXT NULL, \"ordered_by\" TEXT NULL, "
            "\"items\" TEXT NOT NULL DEFAULT '[]', \"total_amount\" REAL NOT NULL DEFAULT 0.0, "
            "\"charge_to_room\" INTEGER NOT NULL DEFAULT 1 CHECK (\"charge_to_room\" IN (0, 1)), "
            "\"status\" TEXT NOT NULL DEFAULT 'ordered', \"notes\" TEXT NULL, \"ordered_at\" "
            "INTEGER NOT NULL, \"delivered_at\" INTEGER NULL, \"sync_status\" TEXT NOT NULL "
            "DEFAULT 'pending', \"sync_attempts\" INTEGER NOT NULL DEFAULT 0, \"last_sync_error\" "
            "TEXT NULL, \"last_attempt_at\" INTEGER NULL, \"synced_at\" INTEGER NULL, PRIMARY KEY "
            "(\"id\"));");
  // The two text defaults of '{}' differ from the '[]' of `items` above, and the booleans here
  // start at 0. `body` may be NULL although `message_type` defaults to 'text'.
  EXPECT_EQ(db.chatMessagesTable().createTableStatement(),
            "CREATE TABLE IF NOT EXISTS \"chat_messages\" (\"id\" TEXT NOT NULL, \"business_id\" "
            "TEXT NOT NULL, \"channel_id\" TEXT NOT NULL, \"sender_id\" TEXT NOT NULL, "
            "\"sender_name\" TEXT NOT NULL, \"sender_is_bot\" INTEGER NOT NULL DEFAULT 0 CHECK "
            "(\"sender_is_bot\" IN (0, 1)), \"body\" TEXT NULL, \"message_type\" TEXT NOT NULL "
            "DEFAULT 'text', \"reply_to_id\" TEXT NULL, \"reactions\" TEXT NOT NULL DEFAULT '{}', "
            "\"is_deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_deleted\" IN (0, 1)), "
            "\"audio_url\" TEXT NULL, \"metadata\" TEXT NOT NULL DEFAULT '{}', \"edited_at\" "
            "INTEGER NULL, \"created_at\" INTEGER NOT NULL, PRIMARY KEY (\"id\"));");
  // Numeric defaults keep the form of their column's type: 0.0 for the REAL `base_rate`, but 2 and
  // 0 for the INTEGER columns.
  EXPECT_EQ(
      db.roomTypes().createTableStatement(),
      "CREATE TABLE IF NOT EXISTS \"room_types\" (\"id\" TEXT NOT NULL, \"business_id\" TEXT "
      "NOT NULL, \"name\" TEXT NOT NULL, \"description\" TEXT NULL, \"base_rate\" REAL NOT "
      "NULL DEFAULT 0.0, \"max_occupancy\" INTEGER NOT NULL DEFAULT 2, \"amenities\" TEXT NOT "
      "NULL DEFAULT '[]', \"position\" INTEGER NOT NULL DEFAULT 0, \"is_active\" INTEGER NOT "
      "NULL DEFAULT 1 CHECK (\"is_active\" IN (0, 1)), \"data_version\" INTEGER NOT NULL "
      "DEFAULT 0, PRIMARY KEY (\"id\"));");
  // `estimated_delivery_at` is TEXT while `created_at` is INTEGER, so the two are not stored alike
  // despite the similar names.
  EXPECT_EQ(
      db.deliveryOrdersTable().createTableStatement(),
      "CREATE TABLE IF NOT EXISTS \"delivery_orders\" (\"id\" TEXT NOT NULL, \"business_id\" "
      "TEXT NOT NULL, \"platform\" TEXT NOT NULL, \"external_order_id\" TEXT NULL, \"status\" "
      "TEXT NOT NULL DEFAULT 'pending', \"customer_info\" TEXT NULL, \"driver_info\" TEXT "
      "NULL, \"delivery_fee\" REAL NOT NULL DEFAULT 0.0, \"estimated_delivery_at\" TEXT NULL, "
      "\"notes\" TEXT NULL, \"transaction_id\" TEXT NULL, \"txn_number\" TEXT NULL, "
      "\"created_at\" INTEGER NOT NULL, PRIMARY KEY (\"id\"));");
  // The column that the upgrade to version 8 adds to the parties.
  EXPECT_EQ(db.entities().addColumnStatement("membership_tier_id"),
            "ALTER TABLE \"entities\" ADD COLUMN \"membership_tier_id\" TEXT NULL;");
}

// One worker job puts a single row into each of the twenty tables, giving only what an insert
// needs. The rows are then read back through `only`, which throws unless a table holds exactly one
// row, so a second insert into any of them would break the test.
TEST_F(HospitalityTablesTest, AnInsertOfTheRequiredValuesReadsBackTheDefaults) {
  onWorker(db, [this](Connection& c) {
    c.insert(
        db.entities(),
        EntitiesCompanion{.id = "e1", .businessId = "b1", .entityType = "customer", .name = "Ann"});
    c.insert(db.membershipTiers(),
             MembershipTiersCompanion{.id = "m1", .businessId = "b1", .name = "Gold"});
    c.insert(db.chatChannelsTable(),
             ChatChannelsTableCompanion::insert("c1", "b1", "General", "general", t));
    c.insert(db.chatMessagesTable(),
             ChatMessagesTableCompanion::insert("x1", "b1", "c1", "u1", "", t));
    // The last argument carries optional columns. Here it passes an explicit null, which reads
    // back as `none`, just like a nullable column that was left out.
    c.insert(db.pendingRoomCharges(),
             PendingRoomChargesCompanion::insert("rc1", "res1", t, {.transactionId = none}));
    c.insert(db.ktvSessions(), KtvSessionsCompanion::insert("ktv-1", "k1", t));
    c.insert(db.ktvRooms(), KtvRoomsCompanion::insert("k1", "default", "Room A"));
    c.insert(db.rooms(), RoomsCompanion{.id = "r1", .businessId = "b1", .name = "101"});
    c.insert(db.roomTypes(), RoomTypesCompanion{.id = "rt1", .businessId = "b1", .name = "Double"});
    c.insert(db.hotelReservations(),
             HotelReservationsCompanion::insert("res1", "b1", "Guest", t, later));
    c.insert(db.housekeepingTasks(),
             HousekeepingTasksCompanion{.id = "h1", .businessId = "b1", .roomId = "r1"});
    c.insert(db.maintenanceWorkOrders(),
             MaintenanceWorkOrdersCompanion::insert("w1", "b1", "r1", "Leak", t));
    c.insert(db.roomServiceOrders(), RoomServiceOrdersCompanion::insert("o1", "b1", "res1", "", t));
    // The end lies 20 hours, 52 minutes and 51 seconds after the start, yet the row below reads
    // back 30: that value is the column's default and is not worked out from the two times.
    c.insert(
        db.appointments(),
        AppointmentsCompanion{.id = "a1", .businessId = "b1", .startTime = t, .endTime = later});
    // The day is passed as 0, so the 0 before the shift times in the expected row is this value
    // and not a default.
    c.insert(db.staffSchedules(), StaffSchedulesCompanion{.id = "s1",
                                                          .businessId = "b1",
                                                          .staffId = "u1",
                                                          .dayOfWeek = 0,
                                                          .shiftStart = "09:00",
                                                          .shiftEnd = "17:00"});
    c.insert(db.staffServices(),
             StaffServicesCompanion{
                 .id = "ss1", .businessId = "b1", .staffId = "u1", .serviceId = "v1"});
    c.insert(db.customerPackages(),
             CustomerPackagesCompanion{
                 .id = "p1", .businessId = "b1", .entityId = "e1", .packageId = "k"});
    // Unlike the appointment above, this one is also given a creation time, which comes back as
    // the last value of its row.
    c.insert(
        db.pendingAppointments(),
        PendingAppointmentsCompanion{
            .id = "pa1", .businessId = "b1", .startTime = t, .endTime = later, .createdAt = t});
    c.insert(db.serviceNotes(), ServiceNotesCompanion::insert("n1", "b1", "", t));
    // Nothing in the system writes delivery orders; a hand-written insert shows the defaults.
    c.execute(
        "INSERT INTO delivery_orders (id, business_id, platform, created_at) "
        "VALUES ('d1', 'b1', 'grab', ?)",
        {t});
  });

  // Rows are compared whole and by position, so the values follow the column order. The
  // parentheses around the braces are needed: without them the preprocessor would split the
  // macro's arguments at the commas.
  EXPECT_EQ(only(db.entities()),
            (Entity{"e1", "b1", "customer", "Ann", none, none, none, "{}", 0}));
  EXPECT_EQ(only(db.membershipTiers()), (MembershipTier{"m1", "b1", "Gold", 0.0, 0, true, 0}));
  EXPECT_EQ(only(db.chatChannelsTable()),
            (ChatChannelsTableData{"c1", "b1", "General", "general", none, "public", 0, none, t}));
  EXPECT_EQ(only(db.chatMessagesTable()),
            (ChatMessagesTableData{"x1", "b1", "c1", "u1", "", false, none, "text", none, "{}",
                                   false, none, "{}", none, t}));
  // Fifteen values are listed for a table of eighteen columns; members left out stay at the row
  // type's own initial values.
  EXPECT_EQ(only(db.pendingRoomCharges()),
            (PendingRoomCharge{"rc1", "res1", none, none, "pos", "[]", 0.0, none, t, "pending", 0,
                               none, none, none, none}));
  EXPECT_EQ(
      only(db.ktvSessions()),
      (KtvSession{"ktv-1", "k1", none, none, none, none,     0.0,  0,         1, t,    none,
                  none,    "[]", 0.0,  0.0,  0.0,  "active", "[]", "pending", 0, none, none}));
  EXPECT_EQ(only(db.ktvRooms()), (KtvRoom{"k1", "default", "Room A", none, "available", 0.0, 0.0,
                                          "[]", 5, none, none, none, none, none, 0, none}));
  // The name comes fourth, after an empty third column, although the insert gave it directly after
  // the business.
  EXPECT_EQ(only(db.rooms()), (Room{"r1", "b1", none, "101", 1, "available", 0.0, none, none, none,
                                    none, none, "{}", 0}));
  EXPECT_EQ(only(db.roomTypes()),
            (RoomType{"rt1", "b1", "Double", none, 0.0, 2, "[]", 0, true, 0}));
  // The sync state defaults to "synced" here, as it does for housekeeping tasks and appointments,
  // whereas room charges, KTV sessions, work orders, room service orders, pending appointments and
  // service notes start as "pending".
  EXPECT_EQ(only(db.hotelReservations()),
            (HotelReservation{"res1",    "b1",  none,        none, "Guest", none, none, none,
                              t,         later, "confirmed", 0.0,  0.0,     1,    0,    none,
                              "walk_in", "{}",  "synced",    0,    none,    none, none, 0}));
  EXPECT_EQ(
      only(db.housekeepingTasks()),
      (HousekeepingTask{"h1", "b1", "r1", none, "cleaning", "pending", "normal", none, none, none,
                        none, none, none, none, "[]",       "synced",  0,        none, none, 0}));
  EXPECT_EQ(only(db.maintenanceWorkOrders()),
            (MaintenanceWorkOrder{"w1", "b1", "r1", none, "Leak", none, "general", "normal", "open",
                                  none, none, t, none, none, "pending", 0, none, none, none}));
  EXPECT_EQ(only(db.roomServiceOrders()),
            (RoomServiceOrder{"o1", "b1", "res1", "", none, none, none, "[]", 0.0, true, "ordered",
                              none, t, none, "pending", 0, none, none, none}));
  EXPECT_EQ(only(db.appointments()),
            (Appointment{"a1", "b1",  none,        none, none, none, none,     none, none,
                         t,    later, "scheduled", none, 0.0,  30,   "online", "{}", "synced",
                         0,    none,  none,        none, none, none, none,     0}));
  EXPECT_EQ(only(db.staffSchedules()),
            (StaffSchedule{"s1", "b1", "u1", none, 0, "09:00", "17:00", none, none, 0}));
  EXPECT_EQ(only(db.staffServices()), (StaffService{"ss1", "b1", "u1", "v1", none, 30, 0.0, 0}));
  EXPECT_EQ(only(db.customerPackages()),
            (CustomerPackage{"p1", "b1", "e1", "k", none, none, 0, 0, none, 0.0, 0}));
  EXPECT_EQ(only(db.pendingAppointments()),
            (PendingAppointment{"pa1", "b1",  none, none, none, none,      none, none,
                                t,     later, 30,   0.0,  none, "walk_in", "{}", "pending",
                                0,     none,  none, none, none, t}));
  EXPECT_EQ(only(db.serviceNotes()),
            (ServiceNote{"n1", "b1", none, none, none, none, "", none, none, none, "[]", "pending",
                         0, none, none, none, t}));
  EXPECT_EQ(only(db.deliveryOrdersTable()),
            (DeliveryOrdersTableData{"d1", "b1", "grab", none, "pending", none, none, 0.0, none,
                                     none, none, none, t}));
  // A boolean is stored as 1 or 0.
  EXPECT_EQ(
      onWorker(db,
               [](Connection& c) {
                 // Plain SQL skips the mapping that gave `true` in the row above, so the stored
                 // number itself is seen. The query needs no filter because the table holds one
                 // row, and that row must exist before the result is dereferenced.
                 return c.selectFirst("SELECT charge_to_room FROM room_service_orders")->at(0);
               }),
      SqlValue(1));
}

}  // namespace
}  // namespace morvane
