// The front desk's rules without a screen: how a room map reads, how a housekeeping task is shown
// and what a fault report stores, and how a room-service order is built and stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/providers/hospitality/housekeeping_actions.h"
#include "app/providers/hospitality/room_map.h"
#include "app/providers/hospitality/room_service_cart.h"
#include "tests/services/sales/chain_test_support.h"

namespace morvane {
namespace {

using nlohmann::json;

// A room is a plain JSON map here, so each row feeds one map to all the readers and checks what
// they make of it together.
TEST(RoomMapTest, EachMapReadsItsNameStatusGuestAndActions) {
  struct Case {
    const char* name;
    json room;
    // The tile and the sheet read the name the same way but pass their own fallback, "---" and
    // "Room". The two differ only in the row that has neither name nor room_number.
    const char* tileName;
    const char* sheetName;
    const char* label;
    // Two colours because an occupied room has one on the tile and another on the sheet; in the
    // other rows they are equal.
    Color tile;
    Color sheet;
    // Compared as a whole vector, so the order of the actions counts as well as which ones are
    // there.
    std::vector<RoomAction> actions;
    // Only the occupied rows have a guest: the dirty room still carries "Old guest" in its map,
    // and that must not be shown.
    std::optional<std::string> guest;
  };
  const Color green{0xFF22C55E};
  // A missing or null status counts as available and offers a walk-in. A status the code does not
  // know, such as "maintenance", also reads "Available" but offers no action at all.
  const std::vector<Case> cases = {
      {"no status", {{"name", "101"}}, "101", "101", "Available", green, green,
       {RoomAction::walkInBooking}, std::nullopt},
      {"null status", {{"name", "101"}, {"status", nullptr}}, "101", "101", "Available", green,
       green, {RoomAction::walkInBooking}, std::nullopt},
      {"unknown status", {{"room_number", "7"}, {"status", "maintenance"}}, "7", "7", "Available",
       green, green, {}, std::nullopt},
      {"neither name", {{"status", "dirty"}, {"guest_name", "Old guest"}}, "---", "Room", "Dirty",
       Color{0xFFF59E0B}, Color{0xFFF59E0B}, {RoomAction::markClean}, std::nullopt},
      {"occupied", {{"name", "205"}, {"status", "occupied"}, {"guest_name", "Nilar"}}, "205", "205",
       "Occupied", Color{0xFF6366F1}, Color{0xFF0F766E},
       {RoomAction::checkOut, RoomAction::roomService}, std::string("Nilar")},
      {"occupied, guest as a map",
       {{"name", "206"}, {"status", "occupied"}, {"current_guest", {{"name", "Ko Ko"}}}}, "206",
       "206", "Occupied", Color{0xFF6366F1}, Color{0xFF0F766E},
       {RoomAction::checkOut, RoomAction::roomService}, std::string("Ko Ko")},
      {"out of order", {{"name", "104"}, {"status", "out_of_order"}}, "104", "104", "Out of Order",
       Color{0xFFEF4444}, Color{0xFFEF4444}, {RoomAction::markAvailable}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RoomStatusLook look = roomStatusLook(c.room);
    EXPECT_EQ(roomDisplayName(c.room, "---"), c.tileName);
    EXPECT_EQ(roomDisplayName(c.room, "Room"), c.sheetName);
    // The label is a C string, so it is compared by its text; EXPECT_EQ would compare the two
    // pointers.
    EXPECT_STREQ(look.label, c.label);
    EXPECT_EQ(look.tileColor.argb, c.tile.argb);
    EXPECT_EQ(look.sheetColor.argb, c.sheet.argb);
    EXPECT_EQ(look.actions, c.actions);
    EXPECT_EQ(roomGuestLine(c.room), c.guest);
  }
  EXPECT_EQ(roomTypeName({{"room_type", {{"name", "Deluxe"}}}}), "Deluxe");
  EXPECT_EQ(roomTypeName({{"room_type", "Deluxe"}}), "");  // only a map has a name
  // A numeric id is turned into text, and a room without one gives an empty string instead of
  // throwing.
  EXPECT_EQ(roomIdOf({{"id", 12}}), "12");
  EXPECT_EQ(roomIdOf(json::object()), "");
  // A JSON null reads as no reservation, not as an empty id.
  EXPECT_EQ(currentReservationIdOf({{"current_reservation_id", nullptr}}), std::nullopt);
}

TEST(HousekeepingLookTest, ChipsReadTheStatusAndPriorityWithFallbacks) {
  EXPECT_EQ(taskStatusLook("in_progress").label, "IN PROGRESS");
  // An unknown status still shows its own words, upper-cased with the underscore as a space, but
  // it has no next step to offer.
  EXPECT_EQ(taskStatusLook("x_y").label, "X Y");
  EXPECT_EQ(taskStatusLook("x_y").color.argb, 0xFF64748Bu);
  EXPECT_EQ(stepFor("x_y"), std::nullopt);
  EXPECT_EQ(taskPriorityLook("urgent").label, "URGENT");
  // Unlike a status, an unknown priority does not show its own word: it falls back to the look of
  // NORMAL.
  EXPECT_EQ(taskPriorityLook("weird").label, "NORMAL");
  EXPECT_EQ(taskPriorityLook("weird").color.argb, 0xFF3B82F6u);
  EXPECT_EQ(stepMessage(HousekeepingStep::start, "103"), "Started cleaning 103");
  EXPECT_EQ(stepMessage(HousekeepingStep::complete, "103"), "103 marked complete");
  EXPECT_EQ(stepMessage(HousekeepingStep::inspect, "103"), "103 inspected \u2713");
}

class HotelDeskStoreTest : public ::testing::Test {
 protected:
  // The pointer is built on an empty owner, so it never deletes the database, which is a plain
  // member of the fixture. Work that holds this pointer must finish before the test ends.
  std::shared_ptr<AppDatabase> db() {
    return std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &s.db);
  }
  testing::ChainDatabase s;
};

TEST_F(HotelDeskStoreTest, AFaultReportStoresAnOpenHighPriorityOrderAsTyped) {
  // The task has no room name, which is why "Room" is expected in the stored order below.
  HousekeepingTask task{.id = "hk-1", .businessId = "b1", .roomId = "room-3"};
  runUntilDone(reportFault(db(), task, "", "", "general"));
  runUntilDone(reportFault(db(), task, " Leak ", "Under the sink", "plumbing"));
  EXPECT_EQ(s.text("SELECT count(*) FROM maintenance_work_orders"), "2");
  // The empty title sorts before " Leak ", so the row read is the first report. Its empty title is
  // kept as typed, while its empty description becomes NULL. Without IFNULL one NULL would turn
  // the whole joined text into NULL.
  EXPECT_EQ(s.text("SELECT title || '|' || IFNULL(description, 'NULL') || '|' || category || '|' "
                   "|| priority || '|' || status || '|' || sync_status || '|' || room_name || '|' "
                   "|| room_id || '|' || business_id || '|' || IFNULL(reported_by, 'NULL') "
                   "FROM maintenance_work_orders ORDER BY title"),
            "|NULL|general|high|open|pending|Room|room-3|b1|NULL");
  // The filter picks the second report, whose title keeps its outer spaces.
  EXPECT_EQ(s.text("SELECT title || '|' || description || '|' || category FROM "
                   "maintenance_work_orders WHERE title <> ''"),
            " Leak |Under the sink|plumbing");
}

TEST_F(HotelDeskStoreTest, AStepOnAMissingTaskFails) {
  // EXPECT_THROW checks only the type, so the inner catch compares the message and then throws
  // again for the outer check to see.
  EXPECT_THROW(
      {
        try {
          runUntilDone(runHousekeepingStep(db(), "gone", HousekeepingStep::start));
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Task not found");
          throw;
        }
      },
      std::runtime_error);
}

TEST_F(HotelDeskStoreTest, TheCartMakesOneLinePerProductAndTheOrderStoresItInOrder) {
  const Product tea{.id = "p-tea", .name = "Tea", .price = 1500};
  const Product rice{.id = "p-rice", .name = "Fried rice", .price = 4500.5};
  RoomServiceCart cart;
  cart.add(tea);
  cart.add(rice);
  // A product already in the cart adds to its line: tea goes to 2 and there are still two lines.
  cart.add(tea);
  ASSERT_EQ(cart.lines().size(), 2u);
  EXPECT_EQ(cart.lines()[0].quantity, 2);
  // 1 - 1 leaves 0, and a line at 0 is removed, not kept with no quantity.
  cart.changeQuantity("p-rice", -1);  // at 1: the line goes
  EXPECT_EQ(cart.lines().size(), 1u);
  // Added again, rice comes after tea, which is the order the JSON below expects.
  cart.add(rice);
  // 3000 for two teas and 4500.5 for the rice give 7500.5, the total the stored order must repeat.
  EXPECT_DOUBLE_EQ(cart.total(), 2 * 1500 + 4500.5);
  // Compared as text, so the order of the keys and the form of the numbers, 1500.0 and not 1500,
  // are part of what is checked.
  EXPECT_EQ(cart.itemsJson(),
            R"([{"product_id":"p-tea","name":"Tea","quantity":2,"unit_price":1500.0},)"
            R"({"product_id":"p-rice","name":"Fried rice","quantity":1,"unit_price":4500.5}])");

  // With no room on the reservation, the order stores an empty room_id but a NULL room_name; the
  // empty note also becomes NULL.
  HotelReservation roomless{.id = "res-1", .businessId = "b1", .guestName = "Kyaw"};
  runUntilDone(placeRoomServiceOrder(db(), roomless, cart, false, ""));
  EXPECT_EQ(s.text("SELECT reservation_id || '|' || room_id || '|' || IFNULL(room_name, 'NULL') "
                   "|| '|' || guest_name || '|' || status || '|' || sync_status || '|' || "
                   "charge_to_room || '|' || IFNULL(notes, 'NULL') || '|' || total_amount "
                   "FROM room_service_orders"),
            "res-1||NULL|Kyaw|ordered|pending|0|NULL|7500.5");
}

}  // namespace
}  // namespace morvane
