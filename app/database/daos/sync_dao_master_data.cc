// SyncDao: the storage half of the master-data pull (pulled rows, tombstones, whole-table
// replacement, per-table versions). Products and categories, which the catalog outbox and their
// versions guard, are written in sync_dao_catalog.cc.
#include <array>
#include <optional>
#include <utility>

#include "app/core/log.h"
#include "app/core/pin_hash.h"
#include "app/database/app_database.h"
#include "app/database/daos/stock_dao.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/unsupported_operation_error.h"
#include "app/database/master_record.h"
#include "app/utils/input_bounds.h"
#include "app/utils/number_text.h"
#include "database/tables/appointments.h"
#include "database/tables/assets.h"
#include "database/tables/customer_packages.h"
#include "database/tables/device_registration.h"
#include "database/tables/entities.h"
#include "database/tables/hotel_reservations.h"
#include "database/tables/housekeeping_tasks.h"
#include "database/tables/ingredients.h"
#include "database/tables/maintenance_work_orders.h"
#include "database/tables/membership_tiers.h"
#include "database/tables/modifier_groups.h"
#include "database/tables/modifiers.h"
#include "database/tables/recipe_items.h"
#include "database/tables/recipes.h"
#include "database/tables/room_types.h"
#include "database/tables/rooms.h"
#include "database/tables/staff_schedules.h"
#include "database/tables/staff_services.h"
#include "database/tables/sync_meta.h"
#include "database/tables/users_table.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

// The master tables that can be emptied and refilled, and whose tombstones apply.
// clang-format off
constexpr std::array<std::string_view, 19> kReplaceableTables = {
    "products", "categories", "modifier_groups", "modifiers", "assets", "entities",
    "membership_tiers", "ingredients", "recipes", "recipe_items", "room_types", "rooms",
    "hotel_reservations", "housekeeping_tasks", "maintenance_work_orders", "appointments",
    "staff_schedules", "staff_services", "customer_packages"};
// clang-format on

constexpr const char* kHeldWalkInRoom =
    "\"current_reservation_id\" IN (SELECT \"id\" FROM \"hotel_reservations\" WHERE "
    "\"sync_status\" IN ('pending', 'failed'))";

// The hotel and service-desk tables keep their own outbox state on the row: a row in one of these
// conditions holds a change the server has not seen yet, which a pull must not overwrite nor a
// tombstone or a replacement remove.
struct LocalChangeRule {
  // Compared as plain text with the table name a pull passes in, so it must be spelled exactly as
  // the SQL table is.
  std::string_view table;
  const char* held;  // SQL condition over the row
};
// Each condition is glued behind "AND" or "NOT", so one made of several parts needs its own
// parentheses. Without them the housekeeping rule would read NOT a OR b, which SQL takes as (NOT
// a) OR b, and a clear would delete a task whose pending_ops still holds entries.
constexpr std::array<LocalChangeRule, 5> kLocalChangeRules = {{
    // A room booked here for a walk-in the server has not taken yet: the server would hand it
    // back free. Its status and guest stay (writeRoom); a tombstone or a replacement keeps it.
    {"rooms", kHeldWalkInRoom},
    {"hotel_reservations", "\"sync_status\" IN ('pending', 'failed')"},
    {"housekeeping_tasks", "(\"sync_status\" IN ('pending', 'failed') OR \"pending_ops\" <> '[]')"},
    {"maintenance_work_orders", "\"sync_status\" IN ('pending', 'failed')"},
    {"appointments", "\"sync_status\" IN ('pending', 'failed')"},
}};

// Null means the table has no rule, and callers then add no condition at all. The text returned is
// one of the constants above, which is why it may be joined into SQL.
const char* heldCondition(std::string_view table) {
  for (const auto& rule : kLocalChangeRules) {
    if (rule.table == table) return rule.held;
  }
  return nullptr;
}

// These four tables go to the stock store instead of a writer here. They are missing from
// kReplaceableTables too, so clearMasterTable throws for them and applyDeletions only logs.
bool isStockDocumentTable(std::string_view table) {
  return table == "inventory_levels" || table == "purchase_orders" || table == "stock_takes" ||
         table == "stock_transfers";
}

// The descriptor of a table by its SQL name. Names from outside only select among our own
// descriptors; they never become SQL text.
const TableDescriptor* tableNamed(const AppDatabase& db, std::string_view name) {
  // A linear search that gives null for an unknown name. The callers here dereference the result
  // at once, so "users" and each name in kReplaceableTables and kLocalChangeRules must match the
  // entityName() of a table in allTables().
  for (const TableDescriptor* table : db.allTables()) {
    if (table->entityName() == name) return table;
  }
  return nullptr;
}

// Whether the stored row with that id holds a change that has not reached the server.
bool holdsUnsentChange(Connection& c, const TableDescriptor& table, const char* held,
                       const std::string& id) {
  // The id is bound, but the condition becomes SQL text and so must come from the constants above.
  // An id that is not stored yet finds no row and gives false, which lets a new row through.
  return c
      .selectFirst("SELECT 1 FROM " + quoteIdentifier(table.entityName()) +
                       " WHERE \"id\" = ? AND " + held + " LIMIT 1",
                   {id})
      .has_value();
}

// Reads the database's own clock, not the system's directly. The task-returning methods call it
// while building their lambda, so one replacement stamps its rows and its version with the same
// moment.
DateTime nowOf(const AppDatabase& db) { return DateTime::fromTimePoint(db.clock().now()); }

// Keeps "no limit given" apart from a number: a missing max_selections becomes nullopt, where
// integer() with a default of 0 would store a limit of zero.
std::optional<std::int64_t> optionalInteger(const MasterRecord& r, std::string_view key) {
  if (!r.has(key)) return std::nullopt;
  return r.integer(key);
}

// --- Writers of the tables without a guard of their own ------------------------------------------

void writeModifierGroup(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  // The two limits treat a missing value differently: min_selections falls back to 0, while
  // max_selections goes through optionalInteger and stays without a value.
  c.upsert(db.modifierGroups(), ModifierGroupsCompanion{
                                    .id = r.string("id"),
                                    .businessId = r.string("business_id"),
                                    .name = r.string("name"),
                                    .minSelections = r.integer("min_selections", 0),
                                    .maxSelections = optionalInteger(r, "max_selections"),
                                    .isActive = r.boolean("is_active", true),
                                    .dataVersion = r.integer("data_version", 0),
                                });
}

// A money figure from outside that prices what this till sells: one no till charges leaves the
// whole record out (the row kept from before stays as it was), as a product's price does.
bool outOfBounds(const MasterRecord& r, const char* key, double value, bool (*bounded)(double)) {
  // The bound is passed in as a function because figures differ: a modifier's adjustment is tested
  // with isBoundedAdjustment, a room's rates with isBoundedAmount. True means "drop the record",
  // and callers return on it before they write anything.
  if (bounded(value)) return false;
  logf("SYNC", "{} row {} skipped: its {} {} is out of bounds", r.table(), r.string("id"), key,
       boundsNumberText(value));
  return true;
}

// The adjustment is read once, so the figure tested is the figure stored. A record without one
// counts as 0.0.
void writeModifier(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  const double adjustment = r.number("price_adjustment", 0.0);
  if (outOfBounds(r, "price_adjustment", adjustment, isBoundedAdjustment)) return;
  c.upsert(db.modifiers(), ModifiersCompanion{
                               .id = r.string("id"),
                               .businessId = r.string("business_id"),
                               .modifierGroupId = r.string("modifier_group_id"),
                               .name = r.string("name"),
                               .priceAdjustment = adjustment,
                               .isActive = r.boolean("is_active", true),
                               .dataVersion = r.integer("data_version", 0),
                           });
}

// Phone, email and tier are optional and read as nullable. The tier id is stored as it comes; it
// is not looked up in membership_tiers here.
void writeEntity(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  c.upsert(db.entities(), EntitiesCompanion{
                              .id = r.string("id"),
                              .businessId = r.string("business_id"),
                              .entityType = r.string("entity_type"),
                              .name = r.string("name"),
                              .phone = r.stringOrNull("phone"),
                              .email = r.stringOrNull("email"),
                              .membershipTierId = r.stringOrNull("membership_tier_id"),
                              .customData = r.json("custom_data"),
                              .dataVersion = r.integer("data_version", 0),
                          });
}

// Missing figures fall back to neutral values: no discount, position 0, active. A tier sent
// without is_active is therefore switched on, as in the other writers that read that key.
void writeMembershipTier(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  c.upsert(db.membershipTiers(), MembershipTiersCompanion{
                                     .id = r.string("id"),
                                     .businessId = r.string("business_id"),
                                     .name = r.string("name"),
                                     .discountPercent = r.number("discount_percent", 0.0),
                                     .position = r.integer("position", 0),
                                     .isActive = r.boolean("is_active", true),
                                     .dataVersion = r.integer("data_version", 0),
                                 });
}

// The server's copy of a table knows nothing of the orders opened here: while the table holds a
// local open or held order, its status and order stay as they are and the rest of the row is
// taken, so a pull never frees a table that is still seated (and seats it twice).
constexpr char kSeatedTable[] =
    "\"active_transaction_id\" IN "
    "(SELECT \"id\" FROM \"transactions\" WHERE \"status\" IN ('open', 'held'))";

// Builds the row entirely from the server's record first, then puts two fields back if the stored
// table is seated. In a whole-table replacement the stored rows are already gone when this runs,
// so replaceMasterTable does its own keeping.
void writeAsset(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  const std::string id = r.string("id");
  AssetsCompanion row{
      .id = id,
      .businessId = r.string("business_id"),
      .assetType = r.string("asset_type"),
      .name = r.string("name"),
      .status = r.stringOrNull("status").value_or("available"),
      .zone = r.stringOrNull("zone"),
      .activeTransactionId = r.stringOrNull("active_transaction_id"),
      .customData = r.json("custom_data"),
      .dataVersion = r.integer("data_version", 0),
  };
  // Must run before the upsert, since it reads the old status and order. Say the stored row is
  // "occupied" with order T1, T1 is open, and the server sends "available" with no order: the new
  // name and zone are taken, "occupied" and T1 stay. Once T1 is neither open nor held, nothing is
  // found here and the server's values win.
  const std::optional<Asset> seated =
      c.selectFirstRow(db.assets(), std::string("\"id\" = ? AND ") + kSeatedTable, {id});
  if (seated) {
    row.status = seated->status;
    row.activeTransactionId = seated->activeTransactionId;
  }
  c.upsert(db.assets(), row);
}

// The server sends each user's PIN as a bare digest; only its salted slow hash is kept here.
std::optional<std::string> protectedPin(const std::optional<std::string>& digest) {
  // An empty digest counts as no PIN. Hashing it would store a PIN value for a user who has none.
  if (!digest || digest->empty()) return std::nullopt;
  return PinHash::protect(*digest);
}

// Expects its caller to have compared the row's business with the enrolled one, as
// upsertMasterRecord does. The digest passes through protectedPin before it reaches the companion,
// so the bare form is not written to the table. A missing role is stored as empty text.
void writeUser(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  c.upsert(db.usersTable(), UsersTableCompanion{
                                .id = r.string("id"),
                                .businessId = r.string("business_id"),
                                .name = r.string("name"),
                                .email = r.stringOrNull("email"),
                                .pin = protectedPin(r.stringOrNull("pin")),
                                .role = r.stringOrNull("role").value_or(""),
                                .permissions = r.json("permissions"),
                                .isActive = r.boolean("is_active", true),
                                .dataVersion = r.integer("data_version", 0),
                            });
}

void writeBusinessSetting(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  // Every bill is taxed at these rates: one that is no percentage keeps the last good one.
  const std::string key = r.string("key");
  // Only these two keys are parsed. The value of another setting is stored as the text it came as,
  // whatever it holds.
  if (key == "govt_tax_rate" || key == "service_tax_rate") {
    const std::string value = r.string("value");
    const std::optional<double> rate = parseNumberText(value);
    // Two ways to fail: the text is not a number ("abc" gives no rate), or the number lies outside
    // the percentage range (150). Either way the function returns before the upsert, so the stored
    // rate is untouched.
    if (!rate || !isBoundedPercent(*rate)) {
      // Cutting the value to 40 characters keeps a long bad setting from flooding the log.
      logf("SYNC", "business setting {} skipped: \"{}\" is not a rate from 0 to 100", key,
           value.substr(0, 40));
      return;
    }
  }
  // Settings are identified by key, with no id or business id on the row. The original text is
  // written, not the parsed rate, so readers parse it again for themselves.
  c.upsert(db.businessSettings(), BusinessSettingsCompanion{
                                      .key = r.string("key"),
                                      .value = r.string("value"),
                                      .dataVersion = r.integer("data_version", 0),
                                  });
}

// A recipe sent without yield_qty is stored as yielding 1.0, not 0.
void writeRecipe(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  c.upsert(db.recipes(), RecipesCompanion{
                             .id = r.string("id"),
                             .businessId = r.string("business_id"),
                             .productId = r.string("product_id"),
                             .yieldQty = r.number("yield_qty", 1.0),
                             .dataVersion = r.integer("data_version", 0),
                         });
}

// recipe_id and modifier_id are both nullable, because an item can hang on a recipe or on a
// modifier, while the ingredient is read as a plain string. Missing waste counts as 0.0.
void writeRecipeItem(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  c.upsert(db.recipeItems(), RecipeItemsCompanion{
                                 .id = r.string("id"),
                                 .businessId = r.string("business_id"),
                                 .recipeId = r.stringOrNull("recipe_id"),
                                 .modifierId = r.stringOrNull("modifier_id"),
                                 .ingredientId = r.string("ingredient_id"),
                                 .quantity = r.number("quantity", 0.0),
                                 .unit = r.stringOrNull("unit"),
                                 .wastePct = r.number("waste_pct", 0.0),
                                 .dataVersion = r.integer("data_version", 0),
                             });
}

void writeRoomType(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  // The rate is read again with the same default when the row is built. Keep the two reads alike,
  // or the figure tested here would no longer be the one stored.
  if (outOfBounds(r, "base_rate", r.number("base_rate", 0.0), isBoundedAmount)) return;
  c.upsert(db.roomTypes(), RoomTypesCompanion{
                               .id = r.string("id"),
                               .businessId = r.string("business_id"),
                               .name = r.string("name"),
                               .description = r.stringOrNull("description"),
                               .baseRate = r.number("base_rate", 0.0),
                               .maxOccupancy = r.integer("max_occupancy", 2),
                               .amenities = r.json("amenities"),
                               .position = r.integer("position", 0),
                               .isActive = r.boolean("is_active", true),
                               .dataVersion = r.integer("data_version", 0),
                           });
}

// There are two ways to write: a plain upsert, or a partial update when the room's current
// reservation is still unsent. That second way is why upsertMasterRecord does not skip held rooms
// as it skips held rows of other tables.
void writeRoom(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  if (outOfBounds(r, "daily_rate", r.number("daily_rate", 0.0), isBoundedAmount)) return;
  const RoomsCompanion pulled{
      .id = r.string("id"),
      .businessId = r.string("business_id"),
      .roomTypeId = r.stringOrNull("room_type_id"),
      .name = r.string("name"),
      .floor = r.integer("floor", 1),
      .status = r.stringOrNull("status").value_or("available"),
      .dailyRate = r.number("daily_rate", 0.0),
      .guestName = r.stringOrNull("guest_name"),
      .currentReservationId = r.stringOrNull("current_reservation_id"),
      .checkInDate = r.dateTimeOrNull("check_in_date"),
      .checkOutDate = r.dateTimeOrNull("check_out_date"),
      .notes = r.stringOrNull("notes"),
      .customData = r.json("custom_data"),
      .dataVersion = r.integer("data_version", 0),
  };
  // value() gives an optional, which the star opens. It was filled from the record's id just
  // above, so it is set.
  const std::string id = *pulled.id.value();
  if (holdsUnsentChange(c, *tableNamed(db, "rooms"), kHeldWalkInRoom, id)) {
    // The walk-in booked here is still the room's guest until the server has taken it.
    RoomsCompanion kept = pulled;
    // An absent column is left out of the statement, unlike an empty value, which would overwrite.
    // With reservation R1 still pending and the server sending "available" with no guest, the room
    // keeps its status, guest, R1 and both dates, and takes the new name, floor, rate and notes.
    // When R1 is no longer pending or failed, the next pull overwrites these five as well.
    kept.status = ColumnValue<std::string>::absent();
    kept.guestName = ColumnValue<std::string>::absent();
    kept.currentReservationId = ColumnValue<std::string>::absent();
    kept.checkInDate = ColumnValue<DateTime>::absent();
    kept.checkOutDate = ColumnValue<DateTime>::absent();
    // A plain update is enough, because holdsUnsentChange has just found the row. An insert would
    // lack the columns made absent above.
    c.update(db.rooms(), kept, kById, {id});
    return;
  }
  c.upsert(db.rooms(), pulled);
}

// Runs after upsertMasterRecord has turned away stays that are pending or failed, so marking the
// row "synced" hides no unsent change. A missing date is filled with now; if both are missing,
// check-in and check-out are the same moment.
void writeHotelReservation(Connection& c, const AppDatabase& db, const MasterRecord& r,
                           DateTime now) {
  // A stay's total prices nothing here, but its status (a check-out above all) must not be lost
  // with it: a total out of bounds is left out of the row alone, which keeps the one stored
  // before (0 for a new stay).
  const double total = r.number("total_amount", 0.0);
  const bool totalBounded = isBoundedAmount(total);
  // Only logs and goes on, unlike outOfBounds, whose callers give up the whole record.
  if (!totalBounded) {
    logf("SYNC", "{} row {}: its total_amount {} is out of bounds and is not stored", r.table(),
         r.string("id"), boundsNumberText(total));
  }
  HotelReservationsCompanion stay{
      .id = r.string("id"),
      .businessId = r.string("business_id"),
      .roomId = r.stringOrNull("room_id"),
      .roomName = r.stringOrNull("room_name"),
      .guestName = r.string("guest_name"),
      .guestPhone = r.stringOrNull("guest_phone"),
      .guestEmail = r.stringOrNull("guest_email"),
      .entityId = r.stringOrNull("entity_id"),
      .checkInDate = r.dateTimeOrNull("check_in_date").value_or(now),
      .checkOutDate = r.dateTimeOrNull("check_out_date").value_or(now),
      .status = r.stringOrNull("status").value_or("confirmed"),
      .nightlyRate = r.number("nightly_rate", 0.0),
      .totalAmount = total,
      .adultCount = r.integer("adult_count", 1),
      .childCount = r.integer("child_count", 0),
      .notes = r.stringOrNull("notes"),
      .source = r.stringOrNull("source").value_or("pms"),
      .customData = r.json("custom_data"),
      .syncStatus = "synced",
      .dataVersion = r.integer("data_version", 0),
  };
  // Takes the bad total back out of the companion filled above. If 300 is stored and the server
  // sends a checked-out status with a total out of bounds, the status changes and 300 stays.
  if (!totalBounded) stay.totalAmount = ColumnValue<double>::absent();
  c.upsert(db.hotelReservations(), stay);
}

// Resets pending_ops to an empty list and the state to "synced". That loses nothing only because
// upsertMasterRecord has already skipped tasks with operations waiting; a call that went round
// this check would wipe them.
void writeHousekeepingTask(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  c.upsert(db.housekeepingTasks(), HousekeepingTasksCompanion{
                                       .id = r.string("id"),
                                       .businessId = r.string("business_id"),
                                       .roomId = r.string("room_id"),
                                       .roomName = r.stringOrNull("room_name"),
                                       .taskType = r.stringOrNull("task_type").value_or("cleaning"),
                                       .status = r.stringOrNull("status").value_or("pending"),
                                       .priority = r.stringOrNull("priority").value_or("normal"),
                                       .assignedTo = r.stringOrNull("assigned_to"),
                                       .notes = r.stringOrNull("notes"),
                                       .scheduledAt = r.dateTimeOrNull("scheduled_at"),
                                       .startedAt = r.dateTimeOrNull("started_at"),
                                       .completedAt = r.dateTimeOrNull("completed_at"),
                                       .inspectedAt = r.dateTimeOrNull("inspected_at"),
                                       .inspectedBy = r.stringOrNull("inspected_by"),
                                       .pendingOps = "[]",
                                       .syncStatus = "synced",
                                       .dataVersion = r.integer("data_version", 0),
                                   });
}

void writeMaintenanceWorkOrder(Connection& c, const AppDatabase& db, const MasterRecord& r,
                               DateTime now) {
  c.upsert(db.maintenanceWorkOrders(),
           MaintenanceWorkOrdersCompanion{
               .id = r.string("id"),
               .businessId = r.string("business_id"),
               .roomId = r.string("room_id"),
               .roomName = r.stringOrNull("room_name"),
               .title = r.string("title"),
               .description = r.stringOrNull("description"),
               .category = r.stringOrNull("category").value_or("general"),
               .priority = r.stringOrNull("priority").value_or("normal"),
               .status = r.stringOrNull("status").value_or("open"),
               .reportedBy = r.stringOrNull("reported_by"),
               .assignedTo = r.stringOrNull("assigned_to"),
               .createdAt = r.dateTimeOrNull("created_at").value_or(now),
               .resolvedAt = r.dateTimeOrNull("resolved_at"),
               .resolutionNotes = r.stringOrNull("resolution_notes"),
               .syncStatus = "synced",
           });
}

// The customer's name and phone arrive under the keys entity_name and entity_phone, not under the
// column names. The server's status is written to both status and serverStatus, with the same
// fallback, so the two agree after each pull that writes the row. If start and end are both
// missing they get the same moment, even though the duration falls back to 30.
void writeAppointment(Connection& c, const AppDatabase& db, const MasterRecord& r, DateTime now) {
  c.upsert(db.appointments(), AppointmentsCompanion{
                                  .id = r.string("id"),
                                  .businessId = r.string("business_id"),
                                  .entityId = r.stringOrNull("entity_id"),
                                  .customerName = r.stringOrNull("entity_name"),
                                  .customerPhone = r.stringOrNull("entity_phone"),
                                  .staffId = r.stringOrNull("staff_id"),
                                  .staffName = r.stringOrNull("staff_name"),
                                  .serviceId = r.stringOrNull("service_id"),
                                  .serviceName = r.stringOrNull("service_name"),
                                  .startTime = r.dateTimeOrNull("start_time").value_or(now),
                                  .endTime = r.dateTimeOrNull("end_time").value_or(now),
                                  .status = r.stringOrNull("status").value_or("scheduled"),
                                  .notes = r.stringOrNull("notes"),
                                  .price = r.number("price", 0.0),
                                  .durationMinutes = r.integer("duration_minutes", 30),
                                  .source = r.stringOrNull("source").value_or("online"),
                                  .customData = r.json("custom_data"),
                                  .syncStatus = "synced",
                                  .checkedInAt = r.dateTimeOrNull("checked_in_at"),
                                  .startedAt = r.dateTimeOrNull("started_at"),
                                  .completedAt = r.dateTimeOrNull("completed_at"),
                                  .dataVersion = r.integer("data_version", 0),
                                  .serverStatus = r.stringOrNull("status").value_or("scheduled"),
                              });
}

// Shift and break times are stored as the text received, not parsed into date-times as an
// appointment's are. Breaks may be null; a missing day_of_week becomes 0.
void writeStaffSchedule(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  c.upsert(db.staffSchedules(), StaffSchedulesCompanion{
                                    .id = r.string("id"),
                                    .businessId = r.string("business_id"),
                                    .staffId = r.string("staff_id"),
                                    .staffName = r.stringOrNull("staff_name"),
                                    .dayOfWeek = r.integer("day_of_week", 0),
                                    .shiftStart = r.string("shift_start"),
                                    .shiftEnd = r.string("shift_end"),
                                    .breakStart = r.stringOrNull("break_start"),
                                    .breakEnd = r.stringOrNull("break_end"),
                                    .dataVersion = r.integer("data_version", 0),
                                });
}

// Falls back to 30 minutes, the same figure writeAppointment uses, so keep the two in step.
void writeStaffService(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  c.upsert(db.staffServices(), StaffServicesCompanion{
                                   .id = r.string("id"),
                                   .businessId = r.string("business_id"),
                                   .staffId = r.string("staff_id"),
                                   .serviceId = r.string("service_id"),
                                   .serviceName = r.stringOrNull("service_name"),
                                   .durationMinutes = r.integer("duration_minutes", 30),
                                   .price = r.number("price", 0.0),
                                   .dataVersion = r.integer("data_version", 0),
                               });
}

// This table has no entry in kLocalChangeRules, so a pull replaces both session counts with the
// server's figures whatever is stored.
void writeCustomerPackage(Connection& c, const AppDatabase& db, const MasterRecord& r) {
  c.upsert(db.customerPackages(), CustomerPackagesCompanion{
                                      .id = r.string("id"),
                                      .businessId = r.string("business_id"),
                                      .entityId = r.string("entity_id"),
                                      .packageId = r.string("package_id"),
                                      .packageName = r.stringOrNull("package_name"),
                                      .serviceId = r.stringOrNull("service_id"),
                                      .sessionsPurchased = r.integer("sessions_purchased", 0),
                                      .sessionsUsed = r.integer("sessions_used", 0),
                                      .expiresAt = r.dateTimeOrNull("expires_at"),
                                      .pricePaid = r.number("price_paid", 0.0),
                                      .dataVersion = r.integer("data_version", 0),
                                  });
}

}  // namespace

// Decides what clearMasterTable accepts and, with "users" added, what applyDeletions accepts.
// Being pullable is not enough: users and business_settings have writers but are not in the list,
// so a replacement of either throws.
bool SyncDao::isReplaceableMasterTable(std::string_view table) {
  for (std::string_view name : kReplaceableTables) {
    if (name == table) return true;
  }
  return false;
}

// --- Pulled rows ---------------------------------------------------------------------------------

Task<void> SyncDao::upsertMasterRecord(std::string table, Json row) {
  // The stock store is made here, on the main loop, before the worker needs it.
  if (isStockDocumentTable(table)) db_.stockDao();
  // The table name and row are moved into the lambda because the work runs later, when the
  // parameters of this call may be gone. The clock is read now, at the time of the call.
  return db_.run([this, table = std::move(table), row = std::move(row),
                  now = nowOf(db_)](Connection& c) { upsertMasterRecord(c, table, row, now); });
}

void SyncDao::upsertMasterRecord(Connection& c, const std::string& table, const Json& row,
                                 DateTime now) const {
  // The order of the checks matters. Stock and catalog rows leave first, because other code guards
  // them; then rows with unsent local changes are turned away; only then does a writer run. The
  // writers do not repeat that check, so a new path to them must make it first. Using the caller's
  // connection lets replaceMasterTable call this for each row inside its transaction.
  const MasterRecord r(table, row);
  if (isStockDocumentTable(table)) {
    // The stock store knows what holds a document open; levels are written whatever it holds.
    const std::string id = r.string("id");
    // False means the stock store refused the row. That is logged and not treated as an error, so
    // the rest of the pull goes on.
    if (!db_.stockDao().upsertPulledStockRow(c, table, row)) {
      logf("SYNC", "{} row {} held open by a pending stock op; pull skipped", table, id);
    }
    return;
  }
  // Leaves before the held check: neither table has a rule in kLocalChangeRules, and the catalog's
  // own guard works on the record.
  if (table == "products" || table == "categories") {
    upsertPulledCatalogRecord(c, r);
    return;
  }
  // Rooms are passed over on purpose. Skipping a held room whole would also lose its new name and
  // rate, which writeRoom still takes.
  if (const char* held = table == "rooms" ? nullptr : heldCondition(table)) {
    const std::string id = r.string("id");
    // A held row is skipped whole and the method returns normally, so the caller cannot tell a
    // skipped row from a written one.
    if (holdsUnsentChange(c, *tableNamed(db_, table), held, id)) {
      logf("SYNC", "{} row {} holds a local change not yet sent; pull skipped", table, id);
      return;
    }
  }
  if (table == "modifier_groups") {
    writeModifierGroup(c, db_, r);
  } else if (table == "modifiers") {
    writeModifier(c, db_, r);
  } else if (table == "entities") {
    writeEntity(c, db_, r);
  } else if (table == "membership_tiers") {
    writeMembershipTier(c, db_, r);
  } else if (table == "assets") {
    writeAsset(c, db_, r);
  } else if (table == "users") {
    // Offline sign-in trusts these rows: only the enrolled business's staff are kept.
    const auto registration = getDeviceRegistration(c);
    // The registration is read on the same connection for each users row, so the check uses what
    // is stored at that moment.
    if (registration && r.string("business_id") != registration->businessId) {
      logf("SYNC", "users row {} belongs to another business; skipped", r.string("id"));
      return;
    }
    writeUser(c, db_, r);
  } else if (table == "business_settings") {
    writeBusinessSetting(c, db_, r);
  } else if (table == "ingredients") {
    // Gets the raw row, not the record, since upsertIngredient builds its own MasterRecord from
    // it.
    upsertIngredient(c, row);
  } else if (table == "recipes") {
    writeRecipe(c, db_, r);
  } else if (table == "recipe_items") {
    writeRecipeItem(c, db_, r);
  } else if (table == "room_types") {
    writeRoomType(c, db_, r);
  } else if (table == "rooms") {
    writeRoom(c, db_, r);
  } else if (table == "hotel_reservations") {
    writeHotelReservation(c, db_, r, now);
  } else if (table == "housekeeping_tasks") {
    writeHousekeepingTask(c, db_, r);
  } else if (table == "maintenance_work_orders") {
    writeMaintenanceWorkOrder(c, db_, r, now);
  } else if (table == "appointments") {
    writeAppointment(c, db_, r, now);
  } else if (table == "staff_schedules") {
    writeStaffSchedule(c, db_, r);
  } else if (table == "staff_services") {
    writeStaffService(c, db_, r);
  } else if (table == "customer_packages") {
    writeCustomerPackage(c, db_, r);
  } else {
    // The id serves only the log line. has() is asked first because at() throws on a missing key,
    // and an unknown table should be passed over without stopping the pull.
    const std::string id = r.has("id") ? MasterRecord::textOf(row.at("id")) : "(no id)";
    logf("SYNC", "no local handler for master table \"{}\" \u2014 {} skipped", table, id);
  }
}

void SyncDao::upsertIngredient(Connection& c, const Json& row) const {
  const MasterRecord r("ingredients", row);
  // Falls back in two steps. With only unit "kg" sent, both columns become "kg"; with neither
  // sent, both become "each"; with unit "kg" and base_unit "g", each keeps its own.
  std::optional<std::string> baseUnit = r.stringOrNull("base_unit");
  if (!baseUnit) baseUnit = r.stringOrNull("unit");
  // Used only when the ingredient is not stored yet, so here the server's current_stock is taken
  // as the starting figure.
  const IngredientsCompanion insert{
      .id = r.string("id"),
      .businessId = r.string("business_id"),
      .name = r.string("name"),
      .unit = r.stringOrNull("unit").value_or("each"),
      .baseUnit = baseUnit.value_or("each"),
      .dimension = r.stringOrNull("dimension").value_or("count"),
      .costPerUnit = r.number("cost_per_unit", 0.0),
      .currentStock = r.number("current_stock", 0.0),
      .reorderPoint = r.number("reorder_point", 0.0),
      .active = r.boolean("active", true),
      .dataVersion = r.integer("data_version", 0),
  };
  // The stock figure of an existing ingredient is the terminal's own (the stock refresh sets it).
  IngredientsCompanion update = insert;
  // Only the update half drops the stock. If 12 is stored and the server sends 50, the row keeps
  // 12 and takes the other fields; an ingredient not yet stored starts at 50.
  update.currentStock = ColumnValue<double>::absent();
  c.upsert(db_.ingredients(), insert, update);
}

// --- Versions ------------------------------------------------------------------------------------

Task<std::map<std::string, std::int64_t>> SyncDao::getAllSyncVersions() {
  return db_.run([this](Connection& c) { return getAllSyncVersions(c); });
}

// A table without a sync_meta row has no entry in the map, so a caller must treat a missing key as
// "no version recorded" and not expect a zero.
std::map<std::string, std::int64_t> SyncDao::getAllSyncVersions(Connection& c) const {
  std::map<std::string, std::int64_t> versions;
  for (const SyncMetaData& row : c.selectRows(db_.syncMeta())) {
    versions[row.syncTableName] = row.localVersion;
  }
  return versions;
}

Task<void> SyncDao::updateSyncVersion(std::string table, std::int64_t version) {
  // Carries the time along with the version, so last_synced_at shows when the update was asked
  // for, not when the lambda came to run.
  return db_.run([this, table = std::move(table), version, now = nowOf(db_)](Connection& c) {
    updateSyncVersion(c, table, version, now);
  });
}

// Writes the version without comparing it with the stored one, so a lower number replaces a higher
// one. Keeping the order right is up to the caller.
void SyncDao::updateSyncVersion(Connection& c, const std::string& table, std::int64_t version,
                                DateTime now) const {
  // local_hash stays absent: NULL for a new row, kept for an existing one.
  c.upsert(db_.syncMeta(), SyncMetaCompanion{
                               .syncTableName = table,
                               .localVersion = version,
                               .lastSyncedAt = now,
                               .syncStatus = "synced",
                           });
}

// --- Tombstones and replacement ------------------------------------------------------------------

Task<void> SyncDao::applyDeletions(std::string table, std::vector<std::string> ids) {
  // Both arguments are moved into the lambda, which then owns the list for as long as the work
  // waits.
  return db_.run([this, table = std::move(table), ids = std::move(ids)](Connection& c) {
    applyDeletions(c, table, ids);
  });
}

void SyncDao::applyDeletions(Connection& c, const std::string& table,
                             const std::vector<std::string>& ids) const {
  // Comes before the table check, so an empty list for an unknown table is not logged.
  if (ids.empty()) return;
  // Users deleted on the server must lose their offline sign-in here too.
  if (!isReplaceableMasterTable(table) && table != "users") {
    // Logs and returns where clearMasterTable throws, so tombstones for a table unknown here do
    // not stop the rest of a pull.
    logf("SYNC",
         "{} tombstone(s) for \"{}\" could not be applied \u2014 no local handler, so deleted rows "
         "survive here",
         ids.size(), table);
    return;
  }
  // One statement whatever the number of ids: the list travels as one bound JSON text.
  std::string where = "\"id\" IN (SELECT \"value\" FROM json_each(?))";
  // Adds the local-change rule to the delete. For appointments A1 and A2, where A2 is still
  // pending, only A1 is removed and A2 stays to be sent. Tables without a rule lose each listed
  // row.
  if (const char* held = heldCondition(table)) where += std::string(" AND NOT ") + held;
  // The ids become a JSON array such as ["A1","A2"], which json_each turns into one row per id.
  // Ids that are not stored match nothing. The table name has passed the check above, which is
  // what allows the dereference.
  c.deleteWhere(*tableNamed(db_, table), where, {Json(ids).dump()});
}

Task<void> SyncDao::clearMasterTable(std::string table) {
  return db_.run([this, table = std::move(table)](Connection& c) { clearMasterTable(c, table); });
}

// Does not open a transaction itself. Called alone it leaves the table empty until someone refills
// it; replaceMasterTable wraps both steps.
void SyncDao::clearMasterTable(Connection& c, const std::string& table) const {
  // Throws before anything is deleted. A silent return would let replaceMasterTable write new rows
  // over old ones and leave behind those the server has dropped.
  if (!isReplaceableMasterTable(table)) {
    throw UnsupportedOperationError("clearMasterTable does not handle \"" + table +
                                    "\"; add it here before the server starts sending tombstones "
                                    "for it");
  }
  const TableDescriptor& descriptor = *tableNamed(db_, table);
  // A table with a rule is not simply emptied: a reservation marked pending or failed, for
  // example, stays in place. Without a rule there is no condition and the whole table goes.
  if (const char* held = heldCondition(table)) {
    c.deleteWhere(descriptor, std::string("NOT ") + held);
  } else {
    c.deleteWhere(descriptor);
  }
}

Task<int> SyncDao::replaceMasterTable(std::string table, std::vector<Json> rows,
                                      std::int64_t version) {
  // Rows are moved, not copied, as a whole table may be large. The result is the count the inner
  // overload returns.
  return db_.run([this, table = std::move(table), rows = std::move(rows), version,
                  now = nowOf(db_)](Connection& c) {
    return replaceMasterTable(c, table, rows, version, now);
  });
}

int SyncDao::replaceMasterTable(Connection& c, const std::string& table,
                                const std::vector<Json>& rows, std::int64_t version,
                                DateTime now) const {
  // Set only by replaceCatalogTable. For the other tables the result is always 0, which says
  // nothing about how many rows were written or skipped.
  int wentBack = 0;
  // Clearing, refilling and the new version belong to one transaction. Otherwise a failure halfway
  // could leave the table partly filled, or a version recorded for rows that were not stored. With
  // no rows sent, the table is cleared and the version still moves.
  c.transaction([&](Connection& c) {
    if (table == "products" || table == "categories") {
      wentBack = replaceCatalogTable(c, table, rows, version);
    } else {
      // Must be read before the clear. Afterwards writeAsset finds no stored row, so it could not
      // tell that a table is seated and would take the server's status.
      const std::vector<Asset> seated =
          table == "assets" ? c.selectRows(db_.assets(), kSeatedTable) : std::vector<Asset>();
      clearMasterTable(c, table);
      // Rows that survived the clear because of an unsent change meet the same rule again in
      // upsertMasterRecord, so the server's copy does not overwrite them.
      for (const Json& row : rows) upsertMasterRecord(c, table, row, now);
      // Puts back only status and order, leaving the refilled name and zone alone. If the server
      // no longer sends a seated table, its id matches nothing and the update does not bring it
      // back.
      for (const Asset& kept : seated) {
        c.update(
            db_.assets(),
            AssetsCompanion{.status = kept.status, .activeTransactionId = kept.activeTransactionId},
            "\"id\" = ?", {kept.id});
      }
    }
    // Runs for both branches and also when single rows were skipped, so the version tells which
    // server state was processed, not that each row of it was stored.
    updateSyncVersion(c, table, version, now);
  });
  return wentBack;
}

}  // namespace morvane
