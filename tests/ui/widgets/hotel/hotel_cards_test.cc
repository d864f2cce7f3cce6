// The room cards, the room sheet, the housekeeping cards and the fault dialog, on a terminal of the
// demo hotel against the fake server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/database/daos/housekeeping_dao.h"
#include "app/database/daos/maintenance_dao.h"
#include "app/database/relational/database.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/widgets/hotel/hotel_fixture.h"

namespace morvane::testing {
namespace {

using dev::DevReply;

class HotelCardsTest : public HotelFixture {
 protected:
  void openSheet(const std::string& room) {
    clickWhenShown("room-card-" + room);
    ASSERT_TRUE(shows("room-sheet"));
  }
  bool sheetOpen() { return modals() == 2; }  // the host and the sheet
  std::string roomRow(const std::string& id) {
    return text("SELECT status || '|' || IFNULL(guest_name, '-') || '|' || "
                "IFNULL(current_reservation_id, '-') FROM rooms WHERE id = '" + id + "'");
  }
  std::string stayStatus(const std::string& id) {
    return text("SELECT status FROM hotel_reservations WHERE id = '" + id + "'");
  }
};

TEST_F(HotelCardsTest, TheFrontDeskChecksOutCleansWorksTasksAndReportsAFault) {
  showHost();
  ASSERT_TRUE(shows("room-card-room-205"));
  EXPECT_EQ(labelText("room-guest-room-205"), "Nilar Win");
  EXPECT_EQ(labelText("room-status-room-104"), "Out of Order");
  EXPECT_EQ(findByName(*app_, "room-guest-room-103"), nullptr);
  ASSERT_TRUE(shows("hk-card-hk-103"));
  expectLaidOut("rooms and housekeeping");

  // Accepted: the stay ends and its room waits for cleaning.
  openSheet("room-205");
  EXPECT_EQ(labelText("room-sheet-name"), "205");
  EXPECT_EQ(labelText("room-sheet-status"), "Occupied");
  EXPECT_TRUE(shows("room-action-room-service"));
  expectLaidOut("occupied room sheet");
  clickOn("room-action-check-out");
  ASSERT_TRUE(toastIs("Guest checked out", "success"));
  EXPECT_FALSE(sheetOpen());
  EXPECT_EQ(hotel_->checkOuts, std::vector<std::string>{"res-205"});
  EXPECT_EQ(stayStatus("res-205"), "checked_out");
  EXPECT_EQ(roomRow("room-205"), "dirty|-|-");
  ASSERT_TRUE(waitFor([&] { return labelText("room-status-room-205") == "Dirty"; }));

  // Refused: the server's reason, and nothing changes.
  server_.script("POST", "/api/v1/hotel_reservations/res-101/check_out",
                 {DevReply::error(422, "Folio has an open balance")});
  openSheet("room-101");
  clickOn("room-action-check-out");
  ASSERT_TRUE(toastIs("Failed: Folio has an open balance", "error"));
  EXPECT_TRUE(sheetOpen());
  EXPECT_TRUE(shows("room-action-check-out"));  // the buttons are back
  EXPECT_EQ(roomRow("room-101"), "occupied|Aung Min|res-101");
  expectLaidOut("check-out refused");

  // A captive portal's page answering 200: not the server's word, so nothing changes.
  server_.script("POST", "/api/v1/hotel_reservations/res-101/check_out",
                 {DevReply::text(200, "<html>Sign in to the Wi-Fi</html>", "text/html")});
  clickOn("room-action-check-out");
  ASSERT_TRUE(
      toastIs("Not confirmed: the answer did not name this stay as checked out. Nothing was "
              "changed on this terminal.",
              "warning"))
      << toast();
  EXPECT_TRUE(sheetOpen());
  EXPECT_EQ(roomRow("room-101"), "occupied|Aung Min|res-101");
  EXPECT_EQ(stayStatus("res-101"), "checked_in");
  EXPECT_TRUE(shows("room-action-check-out"));
  expectLaidOut("check-out not confirmed");
  clickOn("room-sheet-close");
  ASSERT_TRUE(waitFor([&] { return modals() == 1; }));

  // While the server takes its time the sheet shows it is working, and offers nothing to press.
  server_.script("PATCH", "/api/v1/rooms/room-103",
                 {DevReply::json({{"id", "room-103"}, {"status", "available"}}).held()});
  openSheet("room-103");
  clickOn("room-action-mark-clean");
  ASSERT_TRUE(shows("room-sheet-spinner"));
  EXPECT_FALSE(findByName(*app_, "room-action-mark-clean")->get_mapped());
  expectLaidOut("marking a room clean");
  ASSERT_TRUE(server_.answerDelayedNow());
  ASSERT_TRUE(toastIs("Room marked clean", "success"));
  ASSERT_TRUE(waitFor([&] { return modals() == 1; }));

  // The room left dirty is cleaned.
  openSheet("room-205");
  expectLaidOut("dirty room sheet");
  clickOn("room-action-mark-clean");
  ASSERT_TRUE(waitFor([&] { return modals() == 1; }));  // done: the sheet closed
  ASSERT_TRUE(toastIs("Room marked clean", "success"));
  ASSERT_EQ(hotel_->roomUpdates.size(), 1u);
  EXPECT_EQ(hotel_->roomUpdates[0]["status"], "available");
  EXPECT_EQ(roomRow("room-205"), "available|-|-");

  // Housekeeping: the urgent task is started, the one in progress completed. While the step runs
  // and once its card shows the next step, the other cards' buttons stay where they were.
  ASSERT_TRUE(shows("hk-start-hk-103"));
  Gtk::Widget& start = *findByName(*app_, "hk-start-hk-103");
  // (The top bar's sync status is meant to change: it now counts the step waiting to be sent.)
  testing::expectStillAround(start, "started cleaning 103",
                             [&] {
                               testing::pointerTap(start);
                               EXPECT_TRUE(toastIs("Started cleaning 103", "progress"));
                             },
                             {findByName(*app_, "sync-indicator")});
  clickWhenShown("hk-complete-hk-202");
  ASSERT_TRUE(toastIs("202 marked complete", "success"));
  EXPECT_TRUE(gone("hk-card-hk-202"));  // completed tasks leave the list
  EXPECT_EQ(text("SELECT status FROM rooms WHERE id = 'room-202'"), "dirty");

  // A fault found after cleaning: the completed task's card reports it.
  auto* host = findAs<HotelCardHost>(*app_, "hotel-card-host");
  ASSERT_NE(host, nullptr);
  host->addTask(*runUntilDone(db_->housekeepingDao().getTask("hk-202")));
  clickWhenShown("hk-fault-hk-202");
  ASSERT_TRUE(shows("fault-title"));
  EXPECT_EQ(findAs<Gtk::Entry>(*app_, "fault-title")->get_text(), "Fault in 202");
  expectLaidOut("fault dialog");
  findAs<Gtk::ComboBoxText>(*app_, "fault-category")->set_active_id("plumbing");
  findAs<Gtk::TextView>(*app_, "fault-description")->get_buffer()->set_text("Tap drips");
  clickOn("dialog-action-fault-submit");
  ASSERT_TRUE(toastIs("Fault reported for 202", "warning"));
  EXPECT_EQ(text("SELECT title || '|' || description || '|' || category || '|' || priority || "
                 "'|' || status || '|' || sync_status FROM maintenance_work_orders "
                 "WHERE room_id = 'room-202'"),
            "Fault in 202|Tap drips|plumbing|high|open|pending");
  EXPECT_TRUE(runUntilDone(db_->maintenanceDao().hasOpenWorkOrder("room-202")));

  // The next sync tells the server of the steps and the fault.
  syncNow();
  std::vector<std::string> steps;
  for (const auto& update : hotel_->housekeepingUpdates) {
    steps.push_back(update["id"].get<std::string>() + " " + update["status"].get<std::string>());
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"hk-202 completed", "hk-103 in_progress"}));
  ASSERT_EQ(hotel_->workOrders.size(), 1u);
  EXPECT_EQ(hotel_->workOrders[0]["title"], "Fault in 202");
  EXPECT_EQ(text("SELECT sync_status FROM maintenance_work_orders WHERE room_id = 'room-202'"),
            "synced");

  // With the server gone, a check-out changes nothing and says it is not confirmed: the guest
  // stays in the room, so the server never bills a departed guest nor refuses the next walk-in.
  server_.stop();
  openSheet("room-120");
  clickOn("room-action-check-out");
  ASSERT_TRUE(
      toastIs("Not confirmed: the server was not reached, so the guest stays checked in "
              "here; check out again when it answers. Nothing was changed on this terminal.",
              "warning"));
  expectLaidOut("check-out not confirmed");
  EXPECT_TRUE(sheetOpen());  // the sheet stays, its buttons there to try again
  EXPECT_EQ(stayStatus("res-120"), "checked_in");
  EXPECT_EQ(text("SELECT status FROM rooms WHERE id = 'room-120'"), "occupied");
}

TEST_F(HotelCardsTest, TheSheetOffersWhatTheMapAllowsAndRefusesWhatItCannotDo) {
  struct Case {
    const char* name;
    RoomMap room;
    const char* tileName;
    const char* sheetName;
    std::vector<const char*> shown;
    std::vector<const char*> absent;
  };
  const std::vector<Case> cases = {
      {"no status", {{"id", "r1"}, {"name", "11"}}, "11", "11", {"room-action-walk-in"}, {}},
      {"maintenance", {{"id", "r2"}, {"room_number", "12"}, {"status", "maintenance"}}, "12", "12",
       {"room-sheet-no-actions"}, {"room-action-walk-in"}},
      {"nameless, dirty with an old guest",
       {{"id", "r3"}, {"status", "dirty"}, {"guest_name", "Old"}}, "---", "Room",
       {"room-action-mark-clean"}, {"room-guest-r3"}},
      {"out of order", {{"id", "r4"}, {"name", "14"}, {"status", "out_of_order"}}, "14", "14",
       {"room-action-mark-available"}, {"room-action-walk-in"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* card = Gtk::make_managed<RoomCard>(c.room, context());
    const std::string id = roomIdOf(c.room);
    spawn(discard(dynamic_cast<OverlayHost&>(*app_).present(*card, ModalPlacement::center, true)),
          "card");
    ASSERT_TRUE(shows("room-card-" + id));
    EXPECT_EQ(labelText("room-name-" + id), c.tileName);
    clickOn("room-card-" + id);
    ASSERT_TRUE(shows("room-sheet"));
    EXPECT_EQ(labelText("room-sheet-name"), c.sheetName);
    for (const char* name : c.shown) EXPECT_TRUE(shows(name)) << name;
    for (const char* name : c.absent) EXPECT_EQ(findByName(*app_, name), nullptr) << name;
    if (std::string(c.name) == "maintenance") {
      EXPECT_EQ(labelText("room-sheet-status"), "Available");
    }
    expectLaidOut(std::string("sheet, ") + c.name);
    dynamic_cast<OverlayHost&>(*app_).closeTop(std::nullopt);
    dynamic_cast<OverlayHost&>(*app_).closeTop(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  }

  // An occupied room without a stay to end, and a stay this terminal does not hold.
  showHost();
  exec("UPDATE rooms SET current_reservation_id = NULL WHERE id = 'room-101'");
  exec("UPDATE rooms SET current_reservation_id = 'res-unknown' WHERE id = 'room-120'");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "room-card-room-101") != nullptr; }));
  openSheet("room-101");
  clickOn("room-action-check-out");
  ASSERT_TRUE(toastIs("No active reservation for this room", "warning"));
  EXPECT_TRUE(sheetOpen());
  clickOn("room-sheet-close");
  ASSERT_TRUE(waitFor([&] { return modals() == 1; }));
  openSheet("room-120");
  clickOn("room-action-check-out");
  ASSERT_TRUE(toastIs("Failed: Reservation not found", "error"));
  EXPECT_TRUE(sheetOpen());
  EXPECT_EQ(hotel_->checkOuts.size(), 0u);
}

// A guest with a room charge the server has not confirmed: the check-out says so first, and the
// charge stays waiting for the server's word whatever staff choose.
TEST_F(HotelCardsTest, TheCheckOutWarnsOfTheGuestsUnconfirmedRoomCharges) {
  showHost();
  // One posted and not answered; two queued while offline, never sent; one queued and sent,
  // its answer lost.
  exec(
      "INSERT INTO pending_room_charges (id, reservation_id, guest_name, room_name, "
      "outlet_type, items, total_amount, transaction_id, created_at, sent_at) VALUES ('ch-1', "
      "'res-205', 'Nilar Win', '205', 'minimart', '[]', 6900, 'ch-1', 0, 0), ('ch-2', "
      "'res-205', 'Nilar Win', '205', 'minimart', '[]', 1500, NULL, 0, NULL), ('ch-3', "
      "'res-205', 'Nilar Win', '205', 'minimart', '[]', 2000, NULL, 0, NULL), ('ch-4', "
      "'res-205', 'Nilar Win', '205', 'minimart', '[]', 2500, NULL, 0, 60)");
  openSheet("room-205");
  clickOn("room-action-check-out");
  ASSERT_TRUE(shows("dialog-action-keep"));
  EXPECT_EQ(labelText("dialog-message"),
            "1 room charge of this guest (6,900 K) the server has not confirmed yet. It stays "
            "waiting on this terminal until the server confirms or refuses it, and its order "
            "takes no other payment meanwhile. Check the guest's folio before the guest settles."
            "\n\n1 room charge (2,500 K) made while offline was sent with no answer from the "
            "server: once the guest is checked out, it is sent again for the server to answer, "
            "or a manager settles it from the folio. Check the guest's folio before the guest "
            "settles."
            "\n\n2 room charges (3,500 K) made while offline never reached the server: once the "
            "guest is checked out they are not sent. Collect them another way.");
  expectLaidOut("check-out warns of an unconfirmed charge");
  clickOn("dialog-action-keep");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "dialog-action-keep") == nullptr; }));
  EXPECT_TRUE(sheetOpen());
  EXPECT_TRUE(hotel_->checkOuts.empty());

  clickOn("room-action-check-out");
  ASSERT_TRUE(shows("dialog-action-check-out"));
  clickOn("dialog-action-check-out");
  ASSERT_TRUE(toastIs("Guest checked out", "success"));
  EXPECT_EQ(hotel_->checkOuts, std::vector<std::string>{"res-205"});
  EXPECT_EQ(text("SELECT sync_status FROM pending_room_charges WHERE id = 'ch-1'"), "pending");
  expectLaidOut("checked out with the charge still waiting");
}

TEST_F(HotelCardsTest, AHousekeepingCardShowsItsTaskAndReportsWhatFails) {
  showHost();
  auto* host = findAs<HotelCardHost>(*app_, "hotel-card-host");
  const auto task = [](const char* id, const char* status, const char* priority) {
    HousekeepingTask t;
    t.id = id;
    t.businessId = "biz-hotel";
    t.roomId = "room-gone";
    t.status = status;
    t.priority = priority;
    t.taskType = "deep_clean";
    return t;
  };
  host->addTask(task("odd", "x_y", "weird"));
  host->addTask(task("done", "inspected", "high"));
  host->addTask(task("ghost", "pending", "normal"));  // not in the database
  ASSERT_TRUE(shows("hk-card-odd"));
  EXPECT_EQ(labelText("hk-status-odd"), "X Y");
  EXPECT_EQ(labelText("hk-priority-odd"), "NORMAL");
  EXPECT_EQ(labelText("hk-type-odd"), "DEEP CLEAN");
  EXPECT_EQ(labelText("hk-room-odd"), "Room");
  for (const char* button : {"hk-start-odd", "hk-complete-odd", "hk-inspect-odd", "hk-fault-odd"}) {
    EXPECT_EQ(findByName(*app_, button), nullptr) << button;
  }
  EXPECT_TRUE(shows("hk-inspected-done"));
  expectLaidOut("cards of every kind");

  clickOn("hk-start-ghost");
  ASSERT_TRUE(toastIs("Failed: Task not found", "error"));
  EXPECT_TRUE(shows("hk-start-ghost"));  // the button is back

  // Cancel writes nothing.
  host->addTask(task("fixed", "completed", "low"));
  ASSERT_TRUE(shows("hk-inspect-fixed"));
  waitNextFrame(*app_);
  auto scrolled = host->get_vadjustment();
  scrolled->set_value(scrolled->get_upper() - scrolled->get_page_size());
  pump();
  expectLaidOut("a completed task to inspect or report");
  clickWhenShown("hk-fault-fixed");
  ASSERT_TRUE(shows("fault-title"));
  clickOn("dialog-action-cancel");
  ASSERT_TRUE(gone("fault-title"));
  EXPECT_EQ(text("SELECT count(*) FROM maintenance_work_orders WHERE room_id = 'room-gone'"), "0");
}

// "Mark Clean" closes the sheet and leaves another room's card under the finger; "Start" is
// followed by "Complete" where it was. A hurried second tap never marks a room twice nor completes
// the task: the card beneath only opens its sheet, which commits nothing, and "Complete" has not
// stood its second. A deliberate tap a moment later is the next thing staff chose.
TEST_F(HotelCardsTest, ATapTwiceOnMarkCleanMarksTheRoomOnce) {
  showHost();
  ASSERT_TRUE(shows("room-card-room-103"));
  for (const int gap : {120, 450, 800, 1200}) {
    SCOPED_TRACE(std::to_string(gap) + " ms");
    const bool deliberate = gap >= 1200;
    exec("UPDATE rooms SET status = 'dirty' WHERE id = 'room-103'");
    container_.read(hotelRoomsProvider)->reload();
    ASSERT_TRUE(waitFor([&] { return labelText("room-status-room-103") == "Dirty"; }));
    moveOn();
    openSheet("room-103");
    const std::size_t cleaned = hotel_->roomUpdates.size();
    tapTwice("room-action-mark-clean", std::chrono::milliseconds(gap), [&] { return modals() == 1; });
    ASSERT_TRUE(toastIs("Room marked clean", "success")) << toast();
    EXPECT_EQ(hotel_->roomUpdates.size(), cleaned + 1);
    if (!deliberate && gap == 450) expectLaidOut("marked clean, the second tap on the room beneath");
    while (modals() > 1) closeModal(*app_->topModal(), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return modals() == 1; }));
  }
}

// "Complete" is drawn where "Start" was pressed: a hurried second tap must not end the task.
TEST_F(HotelCardsTest, ATapTwiceOnStartNeverCompletesTheTask) {
  showHost();
  auto* tasks = dynamic_cast<WatchedQuery<std::vector<HousekeepingTask>>*>(
      container_.read(hotelHousekeepingProvider).get());
  ASSERT_NE(tasks, nullptr);
  for (const int gap : {120, 450, 800, 1200}) {
    SCOPED_TRACE(std::to_string(gap) + " ms");
    const bool deliberate = gap >= 1200;
    // The cards are rebuilt when the list is read again after the write; a tap just before that
    // lands on a card on its way out.
    const int read = tasks->completedRuns();
    exec("UPDATE housekeeping_tasks SET status = 'pending', started_at = NULL, "
         "completed_at = NULL, pending_ops = '[]' WHERE id = 'hk-103'");
    ASSERT_TRUE(waitFor([&] { return tasks->completedRuns() > read; }));
    ASSERT_TRUE(shows("hk-start-hk-103"));
    moveOn();
    // The first tap counts once "Complete" is drawn, as the housekeeper reads it before a
    // deliberate second tap.
    tapTwice("hk-start-hk-103", std::chrono::milliseconds(gap), [&] {
      auto* complete = findByName(*app_, "hk-complete-hk-103");
      return complete != nullptr && testing::unreachable(*complete).empty();
    });
    ASSERT_TRUE(waitFor([&] {
      return text("SELECT status FROM housekeeping_tasks WHERE id = 'hk-103'") ==
             (deliberate ? "completed" : "in_progress");
    })) << text("SELECT status FROM housekeeping_tasks WHERE id = 'hk-103'");
    if (!deliberate) {
      EXPECT_EQ(toast(), "Started cleaning 103");
      EXPECT_TRUE(shows("hk-complete-hk-103"));
    }
  }
}

}  // namespace
}  // namespace morvane::testing
