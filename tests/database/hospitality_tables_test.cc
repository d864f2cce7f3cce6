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

namespace morvane {
namespace {

using testing::onWorker;
using Failures = std::vector<std::pair<std::string, std::string>>;

constexpr auto none = std::nullopt;

// --- The members each table has, and the ones it must not have --------------------------------

using testing::Aliasable;
using testing::HasCompanion;
using testing::Hashable;
using testing::HasInsert;
using testing::HasToCompanion;

static_assert(!HasCompanion<DeliveryOrdersTableTable>);
static_assert(HasCompanion<ChatChannelsTableTable> && HasCompanion<PendingAppointmentsTable>);
static_assert(std::is_same_v<ChatChannelsTableTable::Companion, ChatChannelsTableCompanion>);
static_assert(std::is_same_v<ChatMessagesTableTable::Row, ChatMessagesTableData>);

// The insert constructors are exactly those of the nine tables written from the terminal.
static_assert(HasInsert<ChatChannelsTableCompanion> && HasInsert<ChatMessagesTableCompanion> &&
              HasInsert<PendingRoomChargesCompanion> && HasInsert<KtvSessionsCompanion> &&
              HasInsert<KtvRoomsCompanion> && HasInsert<HotelReservationsCompanion> &&
              HasInsert<MaintenanceWorkOrdersCompanion> && HasInsert<RoomServiceOrdersCompanion> &&
              HasInsert<ServiceNotesCompanion>);
static_assert(!HasInsert<EntitiesCompanion> && !HasInsert<MembershipTiersCompanion> &&
              !HasInsert<RoomsCompanion> && !HasInsert<RoomTypesCompanion> &&
              !HasInsert<HousekeepingTasksCompanion> && !HasInsert<AppointmentsCompanion> &&
              !HasInsert<StaffSchedulesCompanion> && !HasInsert<StaffServicesCompanion> &&
              !HasInsert<CustomerPackagesCompanion> && !HasInsert<PendingAppointmentsCompanion>);

static_assert(!Aliasable<DeliveryOrdersTableTable> && !Aliasable<PendingAppointmentsTable>);
static_assert(Aliasable<RoomsTable> && Aliasable<ChatMessagesTableTable>);

// Nothing hashes an entity.
static_assert(!Hashable<Entity> && !std::is_default_constructible_v<std::hash<Entity>>);
static_assert(Hashable<MembershipTier> && Hashable<DeliveryOrdersTableData>);
static_assert(!HasToCompanion<Room> && !HasToCompanion<ServiceNote>);

class HospitalityTablesTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::ScratchDatabase db{dir.file("scratch.sqlite")};
  // A moment with whole seconds, so it survives the trip through the file unchanged.
  const DateTime t = DateTime::local(2024, 3, 5, 14, 7, 9);
  const DateTime later = DateTime::local(2024, 3, 6, 11, 0, 0);

  template <typename Table>
  std::vector<typename Table::Row> all(const Table& table) {
    return onWorker(db, [&table](Connection& c) { return c.selectRows(table, {}, {}, "\"id\""); });
  }
  template <typename Table>
  typename Table::Row only(const Table& table) {
    auto rows = all(table);
    if (rows.size() != 1) throw std::runtime_error("expected one row");
    return rows.front();
  }
};

TEST_F(HospitalityTablesTest, EachTableStandsAtItsPlaceUnderItsNames) {
  struct Case {
    const TableDescriptor* table;
    std::string_view sqlName, member, rowClass, companionClass;
    int position;
    std::size_t columns;
    std::vector<std::string_view> firstColumns;
  };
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
       15,
       {"id", "reservation_id"}},
      {&db.ktvSessions(),
       "ktv_sessions",
       "ktvSessions",
       "KtvSession",
       "KtvSessionsCompanion",
       25,
       22,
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
       26,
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
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sqlName));
    const TableSpec& spec = c.table->spec();
    EXPECT_EQ(c.table->entityName(), c.sqlName);
    EXPECT_EQ(c.table->aliasedName(), c.sqlName);
    EXPECT_EQ(spec.databaseMember, c.member);
    EXPECT_EQ(spec.rowClass, c.rowClass);
    EXPECT_EQ(spec.companionClass, c.companionClass);
    EXPECT_EQ(spec.schemaPosition, c.position);
    EXPECT_EQ(spec.rules, RecordRules::area);
    const auto columns = c.table->columns();
    ASSERT_EQ(columns.size(), c.columns);
    EXPECT_EQ(columns[0]->name(), c.firstColumns[0]);
    EXPECT_EQ(columns[1]->name(), c.firstColumns[1]);
    ASSERT_EQ(c.table->primaryKey().size(), 1u);
    EXPECT_EQ(c.table->primaryKey()[0], columns[0]);
    EXPECT_TRUE(c.table->uniqueKeys().empty());
  }
  // The database lists the tables in schema order.
  int previous = 0;
  for (const TableDescriptor* table : db.allSchemaEntities()) {
    EXPECT_GT(table->spec().schemaPosition, previous) << table->entityName();
    previous = table->spec().schemaPosition;
  }
}

TEST_F(HospitalityTablesTest, DeclarationsAreExact) {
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
  EXPECT_EQ(db.chatMessagesTable().createTableStatement(),
            "CREATE TABLE IF NOT EXISTS \"chat_messages\" (\"id\" TEXT NOT NULL, \"business_id\" "
            "TEXT NOT NULL, \"channel_id\" TEXT NOT NULL, \"sender_id\" TEXT NOT NULL, "
            "\"sender_name\" TEXT NOT NULL, \"sender_is_bot\" INTEGER NOT NULL DEFAULT 0 CHECK "
            "(\"sender_is_bot\" IN (0, 1)), \"body\" TEXT NULL, \"message_type\" TEXT NOT NULL "
            "DEFAULT 'text', \"reply_to_id\" TEXT NULL, \"reactions\" TEXT NOT NULL DEFAULT '{}', "
            "\"is_deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_deleted\" IN (0, 1)), "
            "\"audio_url\" TEXT NULL, \"metadata\" TEXT NOT NULL DEFAULT '{}', \"edited_at\" "
            "INTEGER NULL, \"created_at\" INTEGER NOT NULL, PRIMARY KEY (\"id\"));");
  EXPECT_EQ(
      db.roomTypes().createTableStatement(),
      "CREATE TABLE IF NOT EXISTS \"room_types\" (\"id\" TEXT NOT NULL, \"business_id\" TEXT "
      "NOT NULL, \"name\" TEXT NOT NULL, \"description\" TEXT NULL, \"base_rate\" REAL NOT "
      "NULL DEFAULT 0.0, \"max_occupancy\" INTEGER NOT NULL DEFAULT 2, \"amenities\" TEXT NOT "
      "NULL DEFAULT '[]', \"position\" INTEGER NOT NULL DEFAULT 0, \"is_active\" INTEGER NOT "
      "NULL DEFAULT 1 CHECK (\"is_active\" IN (0, 1)), \"data_version\" INTEGER NOT NULL "
      "DEFAULT 0, PRIMARY KEY (\"id\"));");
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
    c.insert(
        db.appointments(),
        AppointmentsCompanion{.id = "a1", .businessId = "b1", .startTime = t, .endTime = later});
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

  EXPECT_EQ(only(db.entities()),
            (Entity{"e1", "b1", "customer", "Ann", none, none, none, "{}", 0}));
  EXPECT_EQ(only(db.membershipTiers()), (MembershipTier{"m1", "b1", "Gold", 0.0, 0, true, 0}));
  EXPECT_EQ(only(db.chatChannelsTable()),
            (ChatChannelsTableData{"c1", "b1", "General", "general", none, "public", 0, none, t}));
  EXPECT_EQ(only(db.chatMessagesTable()),
            (ChatMessagesTableData{"x1", "b1", "c1", "u1", "", false, none, "text", none, "{}",
                                   false, none, "{}", none, t}));
  EXPECT_EQ(only(db.pendingRoomCharges()),
            (PendingRoomCharge{"rc1", "res1", none, none, "pos", "[]", 0.0, none, t, "pending", 0,
                               none, none, none, none}));
  EXPECT_EQ(
      only(db.ktvSessions()),
      (KtvSession{"ktv-1", "k1", none, none, none, none,     0.0,  0,         1, t,    none,
                  none,    "[]", 0.0,  0.0,  0.0,  "active", "[]", "pending", 0, none, none}));
  EXPECT_EQ(only(db.ktvRooms()), (KtvRoom{"k1", "default", "Room A", none, "available", 0.0, 0.0,
                                          "[]", 5, none, none, none, none, none, 0, none}));
  EXPECT_EQ(only(db.rooms()), (Room{"r1", "b1", none, "101", 1, "available", 0.0, none, none, none,
                                    none, none, "{}", 0}));
  EXPECT_EQ(only(db.roomTypes()),
            (RoomType{"rt1", "b1", "Double", none, 0.0, 2, "[]", 0, true, 0}));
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
                 return c.selectFirst("SELECT charge_to_room FROM room_service_orders")->at(0);
               }),
      SqlValue(1));
}

TEST_F(HospitalityTablesTest, TheIntegrityCheckReportsEachFailingColumnInOrder) {
  const std::string required(IntegrityReport::kRequired);
  const std::string notNullable(IntegrityReport::kNotNullable);
  struct Case {
    const char* what;
    std::function<IntegrityReport()> check;
    Failures failures;
  };
  const Case cases[] = {
      {"housekeeping task inserted without its room",
       [&] {
         return db.housekeepingTasks().validateIntegrity(
             HousekeepingTasksCompanion{.id = "h1", .businessId = "b1"}, true);
       },
       {{"roomId", required}}},
      {"work order inserted without its title",
       [&] {
         return db.maintenanceWorkOrders().validateIntegrity(
             MaintenanceWorkOrdersCompanion{
                 .id = "w1", .businessId = "b1", .roomId = "r1", .createdAt = t},
             true);
       },
       {{"title", required}}},
      {"work order updated with its sync state only",
       [&] {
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
         return db.chatChannelsTable().validateIntegrity(
             ChatChannelsTableCompanion{.description = none});
       },
       {}},
      {"a row with a null room name is checked as if the name were absent",
       [&] {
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
    EXPECT_EQ(c.check().failures(), c.failures) << c.what;
  }
}

TEST_F(HospitalityTablesTest, ARefusedWriteNamesTheErrorKindInItsText) {
  const ServiceNotesCompanion note{.id = "n1", .businessId = "b1", .createdAt = t};
  try {
    onWorker(db, [&](Connection& c) { c.insert(db.serviceNotes(), note); });
    FAIL() << "a note without a body was accepted";
  } catch (const InvalidRecordError& e) {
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
    EXPECT_EQ(e.message(), message);
    EXPECT_EQ(std::string(e.what()), "InvalidRecordError: " + message);
  }
  EXPECT_TRUE(all(db.serviceNotes()).empty());
}

TEST_F(HospitalityTablesTest, TextFormsListEveryFieldInColumnOrder) {
  EXPECT_EQ((StaffService{"ss1", "biz1", "staff7", "svc2", none, 30, 0.0, 0}).toString(),
            "StaffService(id: ss1, businessId: biz1, staffId: staff7, serviceId: svc2, "
            "serviceName: null, durationMinutes: 30, price: 0.0, dataVersion: 0)");
  EXPECT_EQ((StaffServicesCompanion{.id = "ss1", .serviceName = none}).toString(),
            "StaffServicesCompanion(id: Value(ss1), businessId: Value.absent(), staffId: "
            "Value.absent(), serviceId: Value.absent(), serviceName: Value(null), "
            "durationMinutes: Value.absent(), price: Value.absent(), dataVersion: Value.absent(), "
            "rowid: Value.absent())");
  EXPECT_EQ(
      (Room{"r1", "b1", none, "101", 1, "available", 0.0, none, none, none, none, none, "{}", 0})
          .toString(),
      "Room(id: r1, businessId: b1, roomTypeId: null, name: 101, floor: 1, status: "
      "available, dailyRate: 0.0, guestName: null, currentReservationId: null, checkInDate: "
      "null, checkOutDate: null, notes: null, customData: {}, dataVersion: 0)");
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
  const ChatMessagesTableData message{
      "x1", "b1",    "c1",
      "u1", "Bot",   true,
      none, "audio", none,
      "{}", false,   "https://a/1.m4a",
      "{}", none,    DateTime::fromMillisecondsSinceEpoch(1709647629750, true)};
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
  const StaffService nanCopy = nan;
  EXPECT_TRUE(nan == nan);
  EXPECT_FALSE(nan == nanCopy);
  const StaffService zero{"ss1", "b1", "u1", "v1", none, 30, 0.0, 0};
  const StaffService negativeZero{"ss1", "b1", "u1", "v1", none, 30, -0.0, 0};
  EXPECT_EQ(zero, negativeZero);
  EXPECT_EQ(zero.hashCode(), negativeZero.hashCode());

  // Texts by their characters: JSON spaced differently is a different value.
  const ChatMessagesTableData compact{"x1", "b1", "c1",  "u1", "",   false, none, "text",
                                      none, "{}", false, none, "{}", none,  t};
  ChatMessagesTableData spaced = compact;
  spaced.reactions = "{ }";
  EXPECT_NE(compact, spaced);

  // Date-times by instant and kind.
  ChatMessagesTableData utc = compact;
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
  b.dataVersion = 1;
  EXPECT_NE(a, b);
  EXPECT_NE(a.hashCode(), b.hashCode());

  // A change record tells a present null from an absent member.
  EXPECT_NE((EntitiesCompanion{.id = "e1", .phone = none}), (EntitiesCompanion{.id = "e1"}));
  EXPECT_EQ((EntitiesCompanion{.id = "e1", .phone = none}),
            (EntitiesCompanion{.id = "e1", .phone = ColumnValue<std::string>::null()}));
}

TEST_F(HospitalityTablesTest, DescriptorsAreEqualByTableAndAliasedName) {
  const auto excluded = db.ktvRooms().createAlias("excluded");
  EXPECT_EQ(excluded->entityName(), "ktv_rooms");
  EXPECT_EQ(excluded->aliasedName(), "excluded");
  EXPECT_EQ(excluded->guestCount().tableName(), "excluded");
  EXPECT_EQ(db.ktvRooms().guestCount().tableName(), "ktv_rooms");
  EXPECT_FALSE(*excluded == db.ktvRooms());
  EXPECT_TRUE(KtvRoomsTable(&db) == db.ktvRooms());
  EXPECT_EQ(KtvRoomsTable(&db).hashCode(), db.ktvRooms().hashCode());
  EXPECT_NE(excluded->hashCode(), db.ktvRooms().hashCode());
  // Descriptors of two tables differ even where both answer the same aliased name.
  EXPECT_FALSE(static_cast<const TableDescriptor&>(*excluded) ==
               static_cast<const TableDescriptor&>(*db.rooms().createAlias("excluded")));

  // The two tables that are never upserted answer their own name whatever they are given.
  const PendingAppointmentsTable pending(&db, "excluded");
  EXPECT_EQ(pending.aliasedName(), "pending_appointments");
  EXPECT_EQ(pending.startTime().tableName(), "pending_appointments");
  EXPECT_TRUE(pending == db.pendingAppointments());
  EXPECT_EQ(DeliveryOrdersTableTable(&db, "excluded").aliasedName(), "delivery_orders");
}

TEST_F(HospitalityTablesTest, DateTimesKeepWholeSecondsAndReadBackAsLocalTime) {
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
  EXPECT_FALSE(rows[1].createdAt.isUtc());
  EXPECT_TRUE(rows[1].createdAt.isAtSameMomentAs(utc));
  EXPECT_NE(rows[1].createdAt, utc);
  // Stored as whole Unix seconds.
  EXPECT_EQ(
      onWorker(db,
               [](Connection& c) {
                 return c
                     .selectFirst("SELECT created_at FROM maintenance_work_orders WHERE id = 'w2'")
                     ->at(0);
               }),
      SqlValue(utc.unixSeconds()));
  EXPECT_EQ(rows[0].toJson()["createdAt"], withMillis.unixSeconds() * 1000);
}

TEST_F(HospitalityTablesTest, StoredValuesReadLenientlyByTheColumnsKind) {
  const auto names = std::make_shared<ResultColumns>(
      std::vector<std::string>{"id", "business_id", "staff_id", "service_id", "service_name",
                               "duration_minutes", "price", "data_version"});
  const auto service = [&](SqlValue id, SqlValue duration, SqlValue price, SqlValue version) {
    return db.staffServices().map(
        SqlRow(names, {std::move(id), "b1", "u1", "v1", nullptr, std::move(duration),
                       std::move(price), std::move(version)}));
  };
  // A number in a text column reads as its decimal text, a real in an integer column is
  // truncated toward zero, an integer in a real column widens, a numeric text is parsed.
  EXPECT_EQ(service(5, 2.9, 3, "12"), (StaffService{"5", "b1", "u1", "v1", none, 2, 3.0, 12}));
  EXPECT_EQ(service(2.5, -2.9, 1.5, 0), (StaffService{"2.5", "b1", "u1", "v1", none, -2, 1.5, 0}));
  EXPECT_THROW(service("ss1", 30, "free", 0), RowMappingError);
  EXPECT_THROW(service("ss1", 30, "3.5", 0), RowMappingError);  // no text reads as a real
  EXPECT_THROW(service("ss1", "half an hour", 0.0, 0), RowMappingError);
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
  EXPECT_THROW(onWorker(db,
                        [](Connection& c) {
                          c.execute(
                              "INSERT INTO membership_tiers (id, business_id, name, is_active) "
                              "VALUES ('m1', 'b1', 'Gold', 2)");
                        }),
               SqlException);

  // Through the file: a value that cannot be read fails the whole query.
  onWorker(db, [](Connection& c) {
    c.execute(
        "INSERT INTO staff_services (id, business_id, staff_id, service_id, duration_minutes) "
        "VALUES ('ss1', 'b1', 'u1', 'v1', 2.9)");
  });
  EXPECT_EQ(only(db.staffServices()).durationMinutes, 2);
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
    const auto rows = c.select("SELECT " + db.rooms().prefixedColumnList("r") + ", " +
                               db.roomTypes().prefixedColumnList("t") +
                               " FROM rooms AS r JOIN room_types AS t ON t.id = r.room_type_id");
    return std::make_pair(db.rooms().map(rows.at(0), "r"), db.roomTypes().map(rows.at(0), "t"));
  });
  EXPECT_EQ(pair.first, only(db.rooms()));
  EXPECT_EQ(pair.second, only(db.roomTypes()));
  EXPECT_EQ(pair.second.baseRate, 80.0);
}

TEST_F(HospitalityTablesTest, AnUpsertChangesOnlyTheGivenColumnsOfAStoredRow) {
  onWorker(db, [this](Connection& c) {
    c.insert(db.ktvRooms(), KtvRoomsCompanion::insert("k1", "default", "Room A",
                                                      {.status = "occupied",
                                                       .currentSessionId = "ktv-1",
                                                       .guestCount = 4,
                                                       .dataVersion = 3}));
    c.upsert(db.ktvRooms(), KtvRoomsCompanion::insert(
                                "k1", "default", "Room A*",
                                {.status = "cleaning", .currentSessionId = none, .updatedAt = t}));
    c.upsert(db.ktvRooms(), KtvRoomsCompanion::insert("k2", "default", "Room B"));
  });
  const auto rows = all(db.ktvRooms());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (KtvRoom{"k1", "default", "Room A*", none, "cleaning", 0.0, 0.0, "[]", 5, none,
                              none, none, 4, none, 3, t}));
  EXPECT_EQ(rows[1].status, "available");
}

}  // namespace
}  // namespace morvane
