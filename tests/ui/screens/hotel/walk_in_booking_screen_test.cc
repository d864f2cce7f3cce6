// Walk-in bookings on a terminal of the demo hotel against the fake server.
#include "app/ui/screens/hotel/walk_in_booking_screen.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/ui/widgets/common/date_picker.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/utils/formatters.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/widgets/hotel/hotel_fixture.h"

namespace morvane::testing {
namespace {

using dev::DevReply;

class WalkInBookingScreenTest : public HotelFixture {
 protected:
  void openScreen() {
    open("/hotel/walk-in", "walk-in-screen");
    ASSERT_TRUE(waitFor([&] { return !shownScreen().loading(); }));
  }
  WalkInBookingScreen& shownScreen() { return dynamic_cast<WalkInBookingScreen&>(screen()); }
  Gtk::Button& submit() { return *findAs<Gtk::Button>(*app_, "walkin-submit"); }
  void typeName(const std::string& name) {
    findAs<Gtk::Entry>(*app_, "walkin-guest-name")->set_text(name);
    pump();
  }
  void choose(const std::string& roomId) {
    clickWhenShown("walkin-room-" + roomId);
    ASSERT_TRUE(waitFor([&] { return shownScreen().keptRate() > 0; }));
  }
  // Picks a day of January 2027 in the date picker the field opens.
  void pickDay(const char* field, int day) {
    clickOn(field);
    ASSERT_TRUE(shows("date-picker"));
    ASSERT_EQ(labelText("date-month"), "January 2027");
    // Paged on and back from the month it opens on, and a day chosen: the arrows, the days and the
    // dialog's buttons stay where a clerk's finger found them.
    for (const char* arrow : {"date-next", "date-prev"}) {
      Gtk::Widget& pressed = *findByName(*app_, arrow);
      testing::expectStillAround(pressed, std::string("pressed ") + arrow,
                                 [&pressed] { testing::pointerTap(pressed); });
    }
    ASSERT_EQ(labelText("date-month"), "January 2027");
    Gtk::Widget& chosen = *findByName(*app_, fmt::format("date-day-2027-01-{:02d}", day));
    testing::expectStillAround(chosen, fmt::format("chose {} January", day),
                               [&chosen] { testing::pointerTap(chosen); });
    clickOn("dialog-action-ok");
    ASSERT_TRUE(gone("date-picker"));
  }
  std::string roomRow(const std::string& id) {
    return text("SELECT status || '|' || IFNULL(guest_name, '-') || '|' || "
                "IFNULL(current_reservation_id, '-') FROM rooms WHERE id = '" + id + "'");
  }
};

TEST_F(WalkInBookingScreenTest, AWalkInIsBookedIntoADirtyRoomAndPushed) {
  openScreen();
  EXPECT_EQ(labelText("walkin-nights"), "1 night");
  EXPECT_EQ(labelText("walkin-submit-label"), "Select a Room");
  EXPECT_FALSE(submit().get_sensitive());
  EXPECT_EQ(labelText("walkin-room-status-room-105"), "Maintenance");
  EXPECT_EQ(labelText("walkin-room-status-room-103"), "Needs cleaning");
  EXPECT_EQ(findByName(*app_, "walkin-room-room-101"), nullptr);  // occupied
  EXPECT_EQ(findByName(*app_, "walkin-room-room-104"), nullptr);  // out of order
  expectLaidOut("rooms offered");
  // One column, top to bottom: dates, rooms, guest, and the button across the whole width.
  testing::waitNextFrame(*app_);
  Gtk::Widget& column = *findByName(*app_, "walkin-column");
  auto top = [&](const char* name) {
    int x = 0, y = 0;
    findByName(*app_, name)->translate_coordinates(column, 0, 0, x, y);
    return y;
  };
  EXPECT_LT(top("walkin-check-in"), top("walkin-room-room-103"));
  EXPECT_LT(top("walkin-room-room-103"), top("walkin-guest-name"));
  EXPECT_LT(top("walkin-guest-name"), top("walkin-adults"));
  EXPECT_LT(top("walkin-adults"), top("walkin-submit"));
  EXPECT_EQ(submit().get_allocated_width(),
            findByName(*app_, "walkin-guest-name")->get_allocated_width());
  EXPECT_GE(submit().get_allocated_width(), column.get_allocated_width() - 2 * 16);

  clickOn("walkin-room-room-105");  // under maintenance: the tap is ignored
  pump();
  EXPECT_FALSE(container_.read(walkInBookingProvider)->state().selectedRoomId.has_value());
  // The room chosen brings its rate in room kept for it: the guest's fields below stay put.
  Gtk::Widget& room = *findByName(*app_, "walkin-room-room-103");
  testing::expectStillAround(room, "chose room 103", [&] { choose("room-103"); });
  EXPECT_EQ(labelText("walkin-submit-label"),
            "Create Booking \u2014 " + Formatters::currency(50000));
  EXPECT_FALSE(submit().get_sensitive());  // no guest name yet
  EXPECT_EQ(labelText("walkin-nightly-rate"), Formatters::currency(50000));
  typeName("  Hnin Si  ");
  EXPECT_TRUE(submit().get_sensitive());
  expectLaidOut("room chosen, guest typed");
  scrollIntoView(submit());  // the form ends with the button, below the rooms
  expectLaidOut("the foot of the form");
  clickOn("walkin-submit");
  ASSERT_TRUE(waitFor([&] { return location() == "/hotel"; })) << location();
  EXPECT_EQ(toast(), "Walk-in booking created");
  const std::string id = text("SELECT id FROM hotel_reservations WHERE source = 'walk_in'");
  EXPECT_EQ(roomRow("room-103"), "occupied|Hnin Si|" + id);

  syncNow();
  ASSERT_EQ(hotel_->walkIns.size(), 1u);
  EXPECT_EQ(hotel_->walkIns[0]["client_uuid"], id);
  EXPECT_EQ(hotel_->walkIns[0]["guest_name"], "Hnin Si");
  EXPECT_EQ(text("SELECT sync_status FROM hotel_reservations WHERE id = '" + id + "'"), "synced");
  EXPECT_EQ(text("SELECT count(*) FROM hotel_reservations WHERE guest_name = 'Hnin Si'"), "1");
  EXPECT_EQ(roomRow("room-103"), "occupied|Hnin Si|" + id);

  // Back on the screen, the form starts afresh.
  openScreen();
  EXPECT_EQ(labelText("walkin-submit-label"), "Select a Room");
  EXPECT_EQ(findAs<Gtk::Entry>(*app_, "walkin-guest-name")->get_text(), "");
  EXPECT_EQ(findByName(*app_, "walkin-room-room-103"), nullptr);
}

// "Create Booking" leaves for the hotel screen, whose room tiles then lie under the finger: a
// hurried second tap opens none of them, and books nothing more.
TEST_F(WalkInBookingScreenTest, ATapTwiceOnCreateBookingBooksOnce) {
  for (const int gap : {120, 450, 800}) {
    SCOPED_TRACE(std::to_string(gap) + " ms");
    exec("UPDATE rooms SET status = 'dirty', guest_name = NULL, current_reservation_id = NULL "
         "WHERE id = 'room-103'");
    moveOn();
    openScreen();
    choose("room-103");
    typeName("Hnin Si");
    tapTwice("walkin-submit", std::chrono::milliseconds(gap),
             [&] { return location() == "/hotel" && screenName() == "hotel-screen"; });
    EXPECT_EQ(location(), "/hotel");
    // The hurried second tap reaches at most a room's card beneath, whose sheet commits nothing.
    EXPECT_LE(modals(), 1u);
    if (gap == 450) expectLaidOut("booked, the second tap on the room beneath");
    while (modals() > 0) dynamic_cast<OverlayHost&>(*app_).closeTop(std::nullopt);
  }
  EXPECT_EQ(text("SELECT count(*) FROM hotel_reservations WHERE guest_name = 'Hnin Si'"), "3");
}

// The form opens at the clock's time of day; the check-out picked two dates later is at midnight.
// The stay is two nights, as the server's folio bills it, on screen, stored and pushed.
TEST_F(WalkInBookingScreenTest, NightsAreTheCalendarDaysOfTheStayOnScreenStoredAndPushed) {
  exec("UPDATE rooms SET daily_rate = 60000 WHERE id = 'room-102'");
  openScreen();
  const DateTime opened = DateTime::fromTimePoint(clock_->now());
  ASSERT_GT(opened.fields().hour, 0);  // the fault showed only with a time of day
  pickDay("walkin-check-out", opened.fields().day + 2);
  EXPECT_EQ(labelText("walkin-nights"), "2 nights");
  choose("room-102");
  EXPECT_EQ(labelText("walkin-stay-nights"), "2 nights");
  EXPECT_EQ(labelText("walkin-stay-total"), Formatters::currency(120000));
  EXPECT_EQ(labelText("walkin-submit-label"),
            "Create Booking \u2014 " + Formatters::currency(120000));
  typeName("Mathida");
  expectLaidOut("two nights quoted");
  clickOn("walkin-submit");
  ASSERT_TRUE(waitFor([&] { return location() == "/hotel"; })) << location();
  EXPECT_EQ(text("SELECT nightly_rate || '|' || total_amount FROM hotel_reservations "
                 "WHERE guest_name = 'Mathida'"),
            "60000.0|120000.0");

  syncNow();
  ASSERT_EQ(hotel_->walkIns.size(), 1u);
  EXPECT_EQ(hotel_->walkIns[0]["nightly_rate"], 60000.0);
  EXPECT_EQ(hotel_->walkIns[0]["total_amount"], 120000.0);
}

TEST_F(WalkInBookingScreenTest, ARoomTakenUnderneathIsRefusedAndARefusedPushKeepsTheRoom) {
  openScreen();
  choose("room-102");
  typeName("Ko Aung");
  exec("UPDATE rooms SET status = 'occupied', guest_name = 'Other', current_reservation_id = "
       "'res-other' WHERE id = 'room-102'");  // another terminal booked it
  clickOn("walkin-submit");
  ASSERT_TRUE(waitFor([&] { return labelText("walkin-error") == "102 is no longer available"; }));
  EXPECT_EQ(screenName(), "walk-in-screen");
  EXPECT_EQ(findAs<Gtk::Entry>(*app_, "walkin-guest-name")->get_text(), "Ko Aung");
  EXPECT_EQ(roomRow("room-102"), "occupied|Other|res-other");
  EXPECT_EQ(text("SELECT count(*) FROM hotel_reservations WHERE source = 'walk_in'"), "0");
  expectLaidOut("booking refused");
  choose("room-201");  // a tap clears the error
  EXPECT_FALSE(findByName(*app_, "walkin-error")->get_mapped());

  // The server refuses the push: the next pull must not hand the room back as free.
  server_.answerAlways("POST", "/api/v1/hotel_reservations",
                       DevReply::error(422, "Room is blocked"));
  clickOn("walkin-submit");
  ASSERT_TRUE(waitFor([&] { return location() == "/hotel"; }));
  const std::string id = text("SELECT id FROM hotel_reservations WHERE source = 'walk_in'");
  hotel_->put("rooms", hotel_->rooms.at("room-201"));  // the server sends the room again
  syncNow();
  EXPECT_EQ(text("SELECT sync_status FROM hotel_reservations WHERE id = '" + id + "'"), "pending");
  EXPECT_EQ(roomRow("room-201"), "occupied|Ko Aung|" + id);
}

TEST_F(WalkInBookingScreenTest, DatesMoveTogetherAndAChangeDropsTheRoom) {
  openScreen();
  choose("room-102");
  clickOn("walkin-check-in");
  ASSERT_TRUE(shows("date-picker"));
  // Check-in offers yesterday to a year ahead.
  const CalendarDay today = CalendarDay::of(DateTime::fromTimePoint(clock_->now()));
  EXPECT_TRUE(findByName(*app_, "date-day-" + today.plusDays(-1).iso())->get_sensitive());
  EXPECT_FALSE(findByName(*app_, "date-day-" + today.plusDays(-2).iso())->get_sensitive());
  expectLaidOut("check-in picker");
  clickOn("dialog-action-cancel");
  ASSERT_TRUE(gone("date-picker"));
  EXPECT_TRUE(container_.read(walkInBookingProvider)->state().selectedRoomId.has_value());

  pickDay("walkin-check-in", 20);  // after the check-out: it moves to a day later
  EXPECT_EQ(labelText("walkin-check-in-date"), "20 Jan 2027");
  EXPECT_EQ(labelText("walkin-check-out-date"), "21 Jan 2027");
  EXPECT_FALSE(container_.read(walkInBookingProvider)->state().selectedRoomId.has_value());
  EXPECT_EQ(labelText("walkin-submit-label"), "Select a Room");
  pickDay("walkin-check-out", 22);
  EXPECT_EQ(labelText("walkin-nights"), "2 nights");
  ASSERT_TRUE(shows("walkin-room-room-102"));  // the tiles came back
}

TEST_F(WalkInBookingScreenTest, RoomsThatCannotBeReadOfferARetry) {
  exec("ALTER TABLE maintenance_work_orders RENAME TO maintenance_hidden");
  open("/hotel/walk-in", "walk-in-screen");
  ASSERT_TRUE(shows("walkin-rooms-retry"));
  EXPECT_NE(labelText("walkin-rooms-error").find("Rooms could not be loaded"), std::string::npos);
  expectLaidOut("rooms not loaded");
  exec("ALTER TABLE maintenance_hidden RENAME TO maintenance_work_orders");
  clickOn("walkin-rooms-retry");
  EXPECT_TRUE(shows("walkin-room-room-102"));
}

}  // namespace
}  // namespace morvane::testing
