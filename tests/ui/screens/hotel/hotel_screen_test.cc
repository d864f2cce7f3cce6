// The front desk page on a terminal of the demo hotel against the fake server: counts, rooms,
// KTV rooms, events with their charges, today's stays with the folio, and housekeeping.
#include "app/ui/screens/hotel/hotel_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/hospitality/folio_providers.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/hotel/event_detail_sheet.h"
#include "app/ui/widgets/hotel/ktv_room_card.h"
#include "app/ui/widgets/hotel/ktv_session_sheet.h"
#include "app/ui/widgets/pos/charge_to_room_sheet.h"
#include "app/utils/formatters.h"
#include "app/utils/input_bounds.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/widgets/hotel/hotel_fixture.h"
#include "tools/dev_server/demo_hotel_folio.h"
#include "tools/dev_server/demo_ktv.h"
#include "tools/dev_server/demo_payments.h"

namespace morvane::testing {
namespace {

using dev::DevReply;
using nlohmann::json;

// How many widgets named `name` are drawn under `root`.
int shownNamed(Gtk::Widget& root, const std::string& name) {
  int count = root.get_name() == name && root.get_mapped() ? 1 : 0;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) count += shownNamed(*child, name);
  }
  return count;
}

class HotelScreenTest : public HotelFixture {
 protected:
  void openScreen(const char* location = "/hotel") {
    open(location, "hotel-screen");
    ASSERT_TRUE(shows("hotel-stat-total-value"));
    ASSERT_TRUE(shows("hotel-rooms-grid"));
  }
  // Opens the page and scrolls it to its end and back, as a person looking it over would, so
  // that every section of the demo hotel is built.
  void openWholeScreen(const char* location = "/hotel") {
    openScreen(location);
    lookOver();
  }
  // Scrolls the page to its end and back, so that every section is built.
  void lookOver() {
    auto* scroll = findAs<Gtk::ScrolledWindow>(*app_, "hotel-page");
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(waitFor([&] {
      auto shown = scroll->get_vadjustment();
      shown->set_value(shown->get_upper() - shown->get_page_size());
      Gtk::Widget* last = findByName(*app_, "hk-card-hk-103");
      return last != nullptr && last->get_mapped();
    }));
    scroll->get_vadjustment()->set_value(0);
    pump();
  }
  HotelScreen& desk() { return dynamic_cast<HotelScreen&>(screen()); }
  // Scrolls the page so that `name` sits at its top.
  void scrollTo(const std::string& name) {
    auto* scroll = findAs<Gtk::ScrolledWindow>(*app_, "hotel-page");
    Gtk::Widget* target = findByName(*app_, name);
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(target, nullptr) << name;
    waitNextFrame(*app_);  // a section just shown is laid out first
    int x = 0;
    int y = 0;
    target->translate_coordinates(*scroll->get_child(), 0, 0, x, y);  // from the part shown
    auto adjustment = scroll->get_vadjustment();
    adjustment->set_value(adjustment->get_value() + y);
    pump();
  }
  std::shared_ptr<ChargeToRoomNotifier> roomCharge() { return container_.read(chargeToRoomProvider); }
};

TEST_F(HotelScreenTest, TheFrontDeskFromCountsToAnEventChargeOnTheFolio) {
  openWholeScreen();
  EXPECT_EQ(labelText("hotel-stat-total-value"), "11");
  EXPECT_EQ(labelText("hotel-stat-occupied-value"), "3");
  EXPECT_EQ(labelText("hotel-stat-available-value"), "5");
  EXPECT_EQ(labelText("hotel-stat-dirty-value"), "2");
  EXPECT_EQ(findByName(*app_, "hotel-stat-out_of_order"), nullptr);
  EXPECT_EQ(labelText("room-guest-room-101"), "Aung Min");
  EXPECT_TRUE(gone("room-type-room-101"));  // no room type on this screen
  // The local KTV table is empty: the server's rooms are shown.
  ASSERT_TRUE(shows("ktv-card-ktv-1"));
  ASSERT_TRUE(shows("event-card-today-2"));
  EXPECT_EQ(labelText("events-upcoming-label"), "Upcoming (3)");
  EXPECT_EQ(findByName(*app_, "event-card-upcoming-1"), nullptr);
  EXPECT_EQ(labelText("hotel-stay-dates-res-302").raw().find(" - "), 6u);
  EXPECT_TRUE(gone("hotel-folio-heading"));  // no stay chosen yet
  expectLaidOut("front desk");

  // Refresh copies the KTV rooms here and takes every list afresh.
  clickOn("hotel-refresh");
  ASSERT_TRUE(waitFor([&] { return text("SELECT count(*) FROM ktv_rooms") == "4"; }));
  ASSERT_TRUE(shows("ktv-card-ktv-1"));
  ASSERT_TRUE(shows("hotel-rooms-grid"));

  // A sale chose Su Su before; the event's charge goes to Aung Min and leaves Su Su chosen.
  roomCharge()->selectGuest("Su Su", "res-120", "120");
  clickOn("events-upcoming-header");
  ASSERT_TRUE(shows("event-card-upcoming-3"));
  EXPECT_EQ(labelText("event-card-upcoming-3-name"), "Charity Gala");
  scrollTo("events-section");
  expectLaidOut("events unfolded");
  clickOn("event-card-today-2");
  ASSERT_TRUE(shows("event-sheet"));
  EXPECT_EQ(labelText("event-sheet-name"), "Thura & May Wedding");
  EXPECT_EQ(labelText("event-venue"), "Grand Ballroom (cap. 300)");
  EXPECT_EQ(labelText("event-deposit-status"), "Paid");
  EXPECT_NE(labelText("event-when").raw().find(" \u00b7 10:00 \u2013 22:00"), std::string::npos);
  expectLaidOut("event sheet");
  clickOn("event-charge");
  ASSERT_TRUE(shows("event-charge-amount"));
  // Typed at a clerk's speed, then "Continue" at once: nothing moves under the next tap.
  for (const char* field : {"event-charge-amount", "event-charge-description"}) {
    Gtk::Widget& entry = *findByName(*app_, field);
    testing::expectStillAround(entry, std::string("tapped ") + field,
                               [&entry] { testing::pointerTap(entry); });
    testing::expectStillAround(entry, std::string("typed in ") + field,
                               [this] { testing::typeKeys(window_.window(), "7"); });
  }
  findAs<Gtk::Entry>(*app_, "event-charge-description")->set_text("Extra drinks");
  // Nothing but an amount a folio takes goes on: a barcode scanned into the field (13 digits)
  // is refused like a slip of the finger, and the dialog keeps what was typed. The dialog comes
  // back with the refusal at its size: its buttons lie where they were.
  const Gdk::Rectangle continueAt = spotOf("dialog-action-continue", *app_);
  for (const char* amount : {"0", "-1", "1e308", "8850000000065", "1000000000", "", "abc", "NaN"}) {
    SCOPED_TRACE(amount);
    findAs<Gtk::Entry>(*app_, "event-charge-amount")->set_text(amount);
    clickOn("dialog-action-continue");
    ASSERT_TRUE(shows("event-charge-error"));
    EXPECT_EQ(labelText("event-charge-error"), kChargeAmountRefusal);
    waitNextFrame(*app_);
    const Gdk::Rectangle now = spotOf("dialog-action-continue", *app_);
    EXPECT_EQ(std::make_pair(now.get_x(), now.get_y()),
              std::make_pair(continueAt.get_x(), continueAt.get_y()));
    EXPECT_EQ(now.get_width(), continueAt.get_width());
    EXPECT_EQ(findAs<Gtk::Entry>(*app_, "event-charge-description")->get_text(), "Extra drinks");
  }
  expectLaidOut("extra charge refused");
  findAs<Gtk::Entry>(*app_, "event-charge-amount")->set_text("25000");
  clickOn("dialog-action-continue");
  ASSERT_TRUE(shows("room-selected-name"));
  EXPECT_EQ(labelText("room-selected-name"), "Aung Min");
  EXPECT_EQ(labelText("room-selected-room"), "Room Grand Ballroom");
  expectLaidOut("event charge to room");
  findAs<Gtk::Entry>(*app_, "room-search")->set_text("zz");
  ASSERT_TRUE(waitFor([&] { return labelText("room-list-status") == "No matching guests"; }));
  expectLaidOut("no guest matches the search");
  findAs<Gtk::Entry>(*app_, "room-search")->set_text("");
  // Refused: the sheet stays with the server's reason, and the next press is a new charge.
  server_.script("POST", "/api/v1/accounts/charge_to_room",
                 {DevReply::error(422, "The stay is closed to charges")});
  clickOn("room-charge");
  ASSERT_TRUE(shows("dialog-action-post"));
  // The reason appears and moves nothing of the sheet from under the next tap.
  testing::expectStillAround(*findByName(*app_, "room-error"), "the charge refused", [&] {
    clickOn("dialog-action-post");
    ASSERT_TRUE(
        waitFor([&] { return labelText("room-error") == "The stay is closed to charges"; }));
  });
  ASSERT_EQ(labelText("room-error"), "The stay is closed to charges");
  EXPECT_TRUE(world_.payments->roomCharges.empty());
  EXPECT_EQ(findAs<Gtk::Button>(*app_, "room-charge")->get_label(), "Charge 25,000 K to Room");
  expectLaidOut("event charge refused");
  clickOn("room-charge");
  ASSERT_TRUE(shows("dialog-action-post"));
  clickOn("dialog-action-post");
  // The charge sheet's own word ("Charge posted to room — Events") gives way at once to the
  // event's, below: only the event's is sure to be seen.
  ASSERT_TRUE(waitFor([&] { return world_.payments->roomCharges.size() == 1u; }));
  const json& posted = world_.payments->roomCharges[0];
  EXPECT_EQ(posted["reservation_id"], "res-101");
  EXPECT_EQ(posted["outlet_type"], "events");
  EXPECT_EQ(posted["items"], json::parse(R"([{"description": "Extra drinks", "quantity": 1,
                                             "unit_price": 25000.0, "tax": 0.0}])"));
  ASSERT_TRUE(waitFor([&] { return roomCharge()->state().reservationId == "res-120"; }));
  // Then the event's own word, over the event sheet that is still shown.
  ASSERT_TRUE(toastIs("Event charge posted to room", "success"));
  EXPECT_TRUE(shows("event-sheet"));
  expectLaidOut("event charge posted");
  clickOn("event-sheet-close");
  ASSERT_TRUE(gone("event-sheet"));
  // An event without a stay has nothing to charge to.
  clickOn("event-card-today-1");
  ASSERT_TRUE(shows("event-sheet"));
  EXPECT_EQ(labelText("event-sheet-name"), "Quarterly Sales Conference");
  EXPECT_EQ(findByName(*app_, "event-charge"), nullptr);
  expectLaidOut("event sheet without a stay");
  clickOn("event-sheet-close");
  ASSERT_TRUE(gone("event-sheet"));

  // The next sale's room sheet still offers the guest chosen before.
  ChargeToRoomSheet::open(desk(), container_, 1000, {}, "restaurant", [] {});
  ASSERT_TRUE(shows("charge-to-room-sheet"));
  ASSERT_TRUE(shows("room-selected-name"));
  EXPECT_EQ(labelText("room-selected-name"), "Su Su");
  clickOn("room-close");
  ASSERT_TRUE(gone("charge-to-room-sheet"));

  // The stay's folio shows the event charge among the earlier ones.
  EXPECT_FALSE(findByName(*app_, "hotel-folio-heading")->get_mapped());
  clickOn("hotel-stay-res-101");
  ASSERT_TRUE(shows("folio-card"));
  ASSERT_TRUE(shows("hotel-stay-chevron-res-101"));
  EXPECT_EQ(labelText("folio-outlet-label-events"), "Events");
  EXPECT_EQ(labelText("folio-line-desc-5"), "Extra drinks");  // after 2 nights, dinner, spa
  EXPECT_EQ(labelText("folio-subtotal-room_night"), Formatters::currency(100000));
  EXPECT_EQ(labelText("folio-total"), Formatters::currency(178500));
  EXPECT_EQ(labelText("folio-balance-label"), "Balance due");
  EXPECT_EQ(labelText("folio-balance"), Formatters::currency(128500));
  scrollTo("hotel-folio-heading");
  expectLaidOut("folio of a stay");
  clickOn("hotel-stay-res-120");  // another stay moves the folio
  ASSERT_TRUE(waitFor([&] { return labelText("folio-guest") == "Su Su"; }));
  EXPECT_EQ(labelText("folio-balance-label"), "Settled");
  EXPECT_EQ(findByName(*app_, "hotel-stay-chevron-res-101"), nullptr);
  scrollTo("hotel-folio-heading");
  expectLaidOut("folio settled");
  clickOn("hotel-stay-res-120");  // again: hidden
  ASSERT_TRUE(gone("folio-card"));
  EXPECT_FALSE(container_.read(selectedReservationForFolioProvider)->state());

  // A room's actions, a KTV room's sheet, room service and walk-in.
  clickOn("room-card-room-103");
  ASSERT_TRUE(shows("room-sheet"));
  EXPECT_TRUE(findByName(*app_, "room-action-mark-clean") != nullptr);
  // Escape closes it, as its close button does: a sheet left open from an earlier look takes no
  // press meant for the screen beneath.
  testing::pressKey(window_.window(), GDK_KEY_Escape);
  ASSERT_TRUE(gone("room-sheet"));
  clickOn("room-card-room-103");
  ASSERT_TRUE(shows("room-sheet"));
  clickOn("room-sheet-close");
  ASSERT_TRUE(gone("room-sheet"));
  clickOn("ktv-card-ktv-1");
  ASSERT_TRUE(shows("ktv-sheet"));
  expectLaidOut("ktv room sheet");
  clickOn("ktv-sheet-close");
  ASSERT_TRUE(gone("ktv-sheet"));
  clickOn("hotel-room-service");
  ASSERT_TRUE(waitFor([&] { return location() == "/hotel/room-service"; }));
  openWholeScreen("/ktv");  // the same page
  clickOn("hotel-walk-in");
  ASSERT_TRUE(waitFor([&] { return location() == "/hotel/walk-in"; }));
}

// A charge whose sheet was closed while the server took its time is told where staff are, and
// the same lines are never charged to the stay a second time without a question: refused while
// the first is unconfirmed, asked about once it is confirmed.
TEST_F(HotelScreenTest, AChargeWhoseSheetWasClosedWhilePostingIsToldAndNotDoubled) {
  openWholeScreen();
  const std::string path = "/api/v1/accounts/charge_to_room";
  const std::vector<nlohmann::ordered_json> ice = {
      {{"description", "Ice"}, {"quantity", 1}, {"unit_price", 700.0}, {"tax", 0.0}}};
  struct Case {
    const char* name;
    std::function<void()> openSheet;  // the room sheet for 700 K of ice, Aung Min chosen
    std::function<void()> leave;      // what is left open behind the sheet, closed
  } cases[] = {
      {"event extras",
       [&] {
         clickOn("event-card-today-2");
         ASSERT_TRUE(shows("event-sheet"));
         clickOn("event-charge");
         ASSERT_TRUE(shows("event-charge-amount"));
         findAs<Gtk::Entry>(*app_, "event-charge-amount")->set_text("700");
         findAs<Gtk::Entry>(*app_, "event-charge-description")->set_text("Ice");
         clickOn("dialog-action-continue");
       },
       [&] {
         clickOn("event-sheet-close");
         ASSERT_TRUE(gone("event-sheet"));
       }},
      {"a sale charged to a room",
       [&] {
         roomCharge()->selectGuest("Aung Min", "res-101", "Grand Ballroom");
         ChargeToRoomSheet::open(desk(), container_, 700, ice, "minimart", [] {});
       },
       [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t booked = world_.payments->roomCharges.size();
    auto post = [&] {
      c.openSheet();
      ASSERT_TRUE(shows("room-selected-name"));
      EXPECT_EQ(labelText("room-selected-name"), "Aung Min");
      clickOn("room-charge");
      ASSERT_TRUE(shows("dialog-action-post"));
      clickOn("dialog-action-post");
    };
    auto closeSheet = [&] {
      clickOn("room-close");
      ASSERT_TRUE(gone("charge-to-room-sheet"));
      c.leave();
    };

    // A slow answer: confirmed once the sheet is long closed.
    server_.clearReceived();
    server_.delayAnswers("POST", path, std::chrono::minutes(10), 1);
    post();
    ASSERT_TRUE(waitFor([&] { return server_.count("POST", path) == 1; }));
    closeSheet();
    ASSERT_TRUE(server_.answerDelayedNow());
    ASSERT_TRUE(waitFor([&] { return toast() == "Charge posted to room — 700 K, Aung Min"; }));
    EXPECT_EQ(world_.payments->roomCharges.size(), booked + 1);
    expectLaidOut("a late charge told");

    // Once confirmed, the same lines again are asked about first; "Cancel" sends nothing.
    c.openSheet();
    clickOn("room-charge");
    ASSERT_TRUE(shows("dialog-action-post-again"));
    EXPECT_EQ(labelText("dialog-message").raw().rfind("700 K for these lines was posted at ", 0),
              0u);
    EXPECT_EQ(labelText("dialog-message").raw().substr(41), " — post again?");
    expectLaidOut("the same lines posted before");
    clickOn("dialog-action-cancel");
    ASSERT_TRUE(gone("dialog-action-post-again"));
    EXPECT_EQ(server_.count("POST", path), 1u);

    // Staff mean it: the second charge's answers are lost, late, with the sheet closed. The
    // outcome comes as a dialog over the front desk, with Retry.
    server_.honourIdempotencyKeys(false);  // the server knows a charge again by its body's id
    server_.loseAnswers("POST", path, 3);
    server_.delayAnswers("POST", path, std::chrono::minutes(10), 1);
    clickOn("room-charge");
    ASSERT_TRUE(shows("dialog-action-post-again"));
    clickOn("dialog-action-post-again");
    ASSERT_TRUE(shows("dialog-action-post"));
    clickOn("dialog-action-post");
    ASSERT_TRUE(waitFor([&] { return server_.count("POST", path) == 2; }));
    closeSheet();
    ASSERT_TRUE(server_.answerDelayedNow());
    ASSERT_TRUE(waitFor([&] {
      clock_->advance(std::chrono::milliseconds(500));  // the client's resends wait on it
      return findByName(*app_, "dialog-action-retry") != nullptr;
    }));
    pump();
    EXPECT_EQ(labelText("dialog-message"),
              "Charge not confirmed — 700 K, Aung Min. The server may have booked it. Retry "
              "sends this same charge again, so the room is charged once; until the server "
              "confirms it, the sync keeps sending it.");
    expectLaidOut("a charge not confirmed after its sheet was closed");
    clickOn("dialog-action-close");
    ASSERT_TRUE(gone("dialog"));
    // While it is unconfirmed the same lines are no new charge: the sheet offers Retry only.
    c.openSheet();
    ASSERT_TRUE(shows("room-charge"));
    EXPECT_EQ(findAs<Gtk::Button>(*app_, "room-charge")->get_label(), "Retry");
    clickOn("room-charge");
    // An event's own notice follows the sheet's.
    ASSERT_TRUE(waitFor([&] {
      return toast().raw().rfind("Charge posted to room", 0) == 0 ||
             toast() == "Event charge posted to room";
    })) << toast();
    c.leave();
    // The server holds the first charge and the one staff confirmed, each once.
    EXPECT_EQ(world_.payments->roomCharges.size(), booked + 2);
    std::set<std::string> keys;
    for (const auto& sent : server_.received("POST", path)) {
      keys.insert(sent.json().value("transaction_id", ""));
    }
    EXPECT_EQ(keys.size(), 2u);
    server_.honourIdempotencyKeys(true);
  }
}

// On a terminal with no KTV rooms stored the tiles are the server's. A session started there is
// never lost: a Refresh stores its room "occupied" by it, and End bills it.
TEST_F(HotelScreenTest, ASessionStartedOnAServersTileIsBilledAfterARefresh) {
  openWholeScreen();
  ASSERT_EQ(text("SELECT count(*) FROM ktv_rooms"), "0");
  // The copy that follows a start fails, as an unreachable server would make it.
  server_.script("GET", "/api/v1/ktv_rooms", {DevReply::error(404, "gone")});
  const std::size_t fetched = server_.count("GET", "/api/v1/ktv_rooms");
  clickOn("ktv-card-ktv-1");
  ASSERT_TRUE(shows("ktv-start"));
  clickOn("ktv-start");
  ASSERT_TRUE(shows("ktv-planned"));
  expectLaidOut("start a session on a server's tile");
  clickOn("ktv-dialog-confirm");
  ASSERT_TRUE(toastIs("Session started", "success"));
  ASSERT_TRUE(waitFor([&] { return server_.count("GET", "/api/v1/ktv_rooms") > fetched; }));
  EXPECT_EQ(text("SELECT count(*) FROM ktv_rooms"), "0");

  clickOn("hotel-refresh");
  ASSERT_TRUE(waitFor([&] {
    return text("SELECT status || '|' || (current_session_id = (SELECT id FROM ktv_sessions)) "
                "FROM ktv_rooms WHERE id = 'ktv-1'") == "occupied|1";
  }));
  ASSERT_TRUE(waitFor([&] {
    auto* tile = findAs<KtvRoomCard>(*app_, "ktv-card-ktv-1");
    return tile != nullptr && tile->partText("ktv-status-ktv-1") == "In Session";
  }));
  scrollTo("hotel-ktv-grid");
  expectLaidOut("refreshed with the session kept");

  clock_->advance(std::chrono::minutes(65));
  clickOn("ktv-card-ktv-1");
  ASSERT_TRUE(shows("ktv-end"));
  clickOn("ktv-end");
  clickWhenShown("dialog-action-confirm");  // "End the session?"
  ASSERT_TRUE(shows("ktv-bill-grand"));
  EXPECT_EQ(labelText("ktv-bill-billable"), "60 min");
  EXPECT_EQ(labelText("ktv-bill-grand"), "120 K");
  expectLaidOut("bill of the session");
  EXPECT_EQ(text("SELECT status || ' ' || grand_total FROM ktv_sessions"), "ended 120.0");
  EXPECT_EQ(text("SELECT status FROM ktv_rooms WHERE id = 'ktv-1'"), "cleaning");
  EXPECT_EQ(world_.ktv->sessionCalls.back()["call"], "end_session");
}

// Before the first copy the KTV block shows the server's rooms in the server's order; the copy that
// Refresh makes shows the stored rooms by name. When its answer comes late, the tiles regroup under
// a finger already aimed at a room: the tap there opens that room's sheet or none, never the sheet
// of the room that came to its place.
TEST_F(HotelScreenTest, ATapAsALateRefreshRegroupsTheKtvRoomsOpensNoOtherRoom) {
  std::reverse(world_.ktv->rooms.begin(), world_.ktv->rooms.end());
  openWholeScreen();
  ASSERT_EQ(text("SELECT count(*) FROM ktv_rooms"), "0");
  scrollTo("hotel-ktv-grid");
  moveOn();
  Gtk::Widget& window = *app_->get_toplevel();
  const Gdk::Rectangle duet = spotOf("ktv-card-ktv-4", window);
  ASSERT_NE(duet.get_y(), spotOf("ktv-card-ktv-1", window).get_y());
  server_.delayAnswers("GET", "/api/v1/ktv_rooms", std::chrono::minutes(10), 2);
  testing::letItBeRead(window);
  testing::pressAt(window, spotOf("hotel-refresh", window), "Refresh");
  clock_->advance(std::chrono::milliseconds(2500));
  testing::pump();
  ASSERT_TRUE(server_.answerDelayedNow());
  // Aria, first by name, now stands where Duet was.
  ASSERT_TRUE(waitFor([&] {
    Gtk::Widget* aria = findByName(*app_, "ktv-card-ktv-1");
    if (aria == nullptr || !aria->get_mapped()) return false;
    const Gdk::Rectangle now = spotOf("ktv-card-ktv-1", window);
    return now.get_x() == duet.get_x() && now.get_y() == duet.get_y();
  }));
  testing::waitNextFrame(*app_);
  expectLaidOut("the KTV rooms regrouped by a late copy");
  clock_->advance(std::chrono::milliseconds(300));
  testing::pump();
  testing::pressAt(window, duet, "KTV Duet's tile as drawn before the copy");
  // The sheet comes after the room is looked up here.
  for (int frame = 0; frame < 10; ++frame) {
    testing::waitNextFrame(*app_);
    testing::pump();
  }
  Gtk::Widget* sheet = findByName(*app_, "ktv-sheet-name");
  const Glib::ustring opened =
      sheet != nullptr && sheet->get_mapped() ? labelText("ktv-sheet-name") : Glib::ustring();
  EXPECT_TRUE(opened.empty() || opened == "Duet") << "the sheet of " << opened << " opened";
  EXPECT_EQ(text("SELECT count(*) FROM ktv_sessions"), "0");
}

// The bill is kept with its session from the end on, before the server hears of it: staff who
// leave while the end waits find the bill on their next visit, shown once, also when the end
// returns meanwhile.
TEST_F(HotelScreenTest, ABillWhoseEndWaitsIsShownOnTheNextVisit) {
  openWholeScreen();
  clickOn("ktv-card-ktv-1");
  ASSERT_TRUE(shows("ktv-start"));
  clickOn("ktv-start");
  ASSERT_TRUE(shows("ktv-planned"));
  clickOn("ktv-dialog-confirm");
  ASSERT_TRUE(toastIs("Session started", "success"));
  clock_->advance(std::chrono::minutes(65));
  pressOver();
  server_.script("POST", "/api/v1/ktv_rooms/ktv-1/end_session",
                 {DevReply::json({{"id", "ktv-1"}, {"status", "cleaning"}}).held()});
  clickOn("ktv-card-ktv-1");
  ASSERT_TRUE(shows("ktv-end"));
  clickOn("ktv-end");
  clickWhenShown("dialog-action-confirm");  // "End the session?"
  ASSERT_TRUE(waitFor([&] {
    return text("SELECT status || ' ' || (bill IS NOT NULL) FROM ktv_sessions") == "ended 1";
  }));
  app_->router().go("/dashboard");
  ASSERT_TRUE(waitFor([&] { return screenName() != "hotel-screen"; }));

  open("/hotel", "hotel-screen");
  ASSERT_TRUE(shows("ktv-bill-grand"));
  EXPECT_EQ(labelText("ktv-bill-title"), "Session Ended — Aria");
  EXPECT_EQ(labelText("ktv-bill-grand"), "120 K");
  expectLaidOut("kept bill shown on the next visit");
  // The end returns now: three frames after its answer went, the bill it opens is the one already
  // shown, not a second.
  ASSERT_TRUE(server_.answerDelayedNow());
  for (int frame = 0; frame < 3; ++frame) waitNextFrame(*app_);
  EXPECT_EQ(shownNamed(*app_, "ktv-bill"), 1);
}

// A session the server runs and this terminal never started is ended from its tile: on the server,
// then here, where the rooms are then stored as the server now has them.
TEST_F(HotelScreenTest, AServersSessionIsEndedFromItsTile) {
  openWholeScreen();
  clickOn("ktv-card-ktv-2");
  ASSERT_TRUE(shows("ktv-end"));
  clickOn("ktv-end");
  ASSERT_TRUE(shows("dialog-action-confirm"));
  expectLaidOut("end the server's session?");
  clickOn("dialog-action-confirm");
  ASSERT_TRUE(toastIs(KtvSessionSheet::kEndedOnServer, "success"));
  ASSERT_TRUE(waitFor([&] {
    return text("SELECT status FROM ktv_rooms WHERE id = 'ktv-2'") == "cleaning";
  }));
  ASSERT_TRUE(waitFor([&] {
    auto* tile = findAs<KtvRoomCard>(*app_, "ktv-card-ktv-2");
    return tile != nullptr && tile->partText("ktv-status-ktv-2") == "Cleaning";
  }));
  EXPECT_EQ(text("SELECT count(*) FROM ktv_sessions"), "0");
  scrollTo("hotel-ktv-grid");
  expectLaidOut("server's session ended");
}

// A hurried double tap on KTV Aria while it runs a session started here: the first tap opens the
// room's sheet, and the second lands where the sheet's "End Session" is drawn, but the session
// runs on. The same on the Extend dialog's "Extend": one extension, and the tile beneath stays
// closed. Taps 1.2 s apart are two presses, the second on what is drawn by then.
TEST_F(HotelScreenTest, ADoubleTapOnAKtvRoomOrItsExtendActsOnce) {
  openWholeScreen();
  clickOn("hotel-refresh");  // the rooms are stored here
  ASSERT_TRUE(waitFor([&] { return text("SELECT count(*) FROM ktv_rooms") == "4"; }));
  clickWhenShown("ktv-card-ktv-1");
  clickWhenShown("ktv-start");
  clickWhenShown("ktv-dialog-confirm");
  ASSERT_TRUE(toastIs("Session started", "success"));
  ASSERT_TRUE(waitFor([&] {
    auto* tile = findAs<KtvRoomCard>(*app_, "ktv-card-ktv-1");
    return tile != nullptr && tile->partText("ktv-status-ktv-1") == "In Session";
  }));
  const std::string session = text("SELECT id FROM ktv_sessions");
  auto calls = [&](const std::string& call) {
    return std::count_if(world_.ktv->sessionCalls.begin(), world_.ktv->sessionCalls.end(),
                         [&](const json& c) { return c["call"] == call; });
  };
  auto planned = [&] {
    return std::stoi(text("SELECT planned_minutes FROM ktv_sessions WHERE id = '" + session + "'"));
  };
  using std::chrono::milliseconds;
  const milliseconds gaps[] = {milliseconds(120), milliseconds(450), milliseconds(800),
                               milliseconds(1200)};
  auto closeAll = [&] {
    while (modals() > 0) dynamic_cast<OverlayHost&>(*app_).closeTop(std::nullopt);
    pump();
  };

  // The dialog lies over the tiles.
  scrollTo("hotel-ktv-grid");
  for (const milliseconds gap : gaps) {
    SCOPED_TRACE("Extend " + std::to_string(gap.count()) + " ms");
    const int before = planned();
    const auto extends = calls("extend");
    moveOn();
    clickWhenShown("ktv-card-ktv-1");
    clickWhenShown("ktv-extend");
    ASSERT_TRUE(shows("ktv-dialog-confirm"));
    pressOver();
    tapTwice("ktv-dialog-confirm", gap, [&] { return modals() == 0; });
    ASSERT_TRUE(toastIs("Session extended", "success"));
    EXPECT_EQ(planned(), before + 30);
    EXPECT_TRUE(waitFor([&] { return calls("extend") == extends + 1; }));
    waitNextFrame(*app_);
    if (gap < PressSettle::kSettle) {
      // The hurried second tap reaches at most the tile beneath, whose sheet commits nothing.
      Gtk::Widget* confirm = findByName(*app_, "ktv-dialog-confirm");
      EXPECT_TRUE(confirm == nullptr || !confirm->get_mapped()) << "the dialog opened again";
      EXPECT_LE(modals(), 1u);
      if (gap == milliseconds(800)) expectLaidOut("extended with a double tap");
    } else {
      EXPECT_TRUE(shows("ktv-sheet"));  // the tile under the finger, tapped on purpose
    }
    closeAll();
  }

  // The tile is pressed where the sheet's first button will be drawn.
  clickOn("ktv-card-ktv-1");
  ASSERT_TRUE(shows("ktv-end"));
  waitNextFrame(*app_);
  const Gdk::Rectangle end = spotOf("ktv-end", *app_->get_toplevel());
  closeAll();
  ASSERT_TRUE(gone("ktv-sheet"));
  for (const milliseconds gap : gaps) {
    SCOPED_TRACE("tile " + std::to_string(gap.count()) + " ms");
    auto* scroll = findAs<Gtk::ScrolledWindow>(*app_, "hotel-page");
    const Gdk::Rectangle tile = spotOf("ktv-card-ktv-1", *app_->get_toplevel());
    const int endY = end.get_y() + end.get_height() / 2;
    scroll->get_vadjustment()->set_value(scroll->get_vadjustment()->get_value() + tile.get_y() +
                                         tile.get_height() / 2 - endY);
    waitNextFrame(*app_);
    const Gdk::Rectangle shown = spotOf("ktv-card-ktv-1", *app_->get_toplevel());
    ASSERT_LE(shown.get_y(), endY);
    ASSERT_GE(shown.get_y() + shown.get_height(), endY);
    if (gap == milliseconds(120)) expectLaidOut("the running tile over where End Session comes");
    moveOn();
    // The first tap counts once the sheet shows its End Session, as staff see it before a
    // deliberate second tap (while the sheet reads its room, the spot is the dimmed page).
    tapTwiceAt({shown.get_x() + shown.get_width() / 2 - 1, endY - 1, 2, 2}, gap, "KTV Aria's tile",
               [&] {
                 auto* endButton = findByName(*app_, "ktv-end");
                 return modals() == 1 && endButton != nullptr &&
                        testing::unreachable(*endButton).empty();
               });
    const bool hurried = gap < PressSettle::kSettle;
    if (hurried) {
      ASSERT_TRUE(shows("ktv-sheet"));
      waitNextFrame(*app_);
      EXPECT_TRUE(shows("ktv-end"));
      EXPECT_EQ(text("SELECT status FROM ktv_sessions WHERE id = '" + session + "'"), "active");
      EXPECT_EQ(text("SELECT status FROM ktv_rooms WHERE id = 'ktv-1'"), "occupied");
      EXPECT_EQ(calls("end_session"), 0);
      if (gap == milliseconds(800)) expectLaidOut("the running room's sheet after a double tap");
      closeAll();
    } else {
      // A second press a second later is taken, but an end is asked first: nothing ends until
      // the question is answered on purpose; then the sheet gives way to the bill.
      ASSERT_TRUE(shows("dialog-action-confirm"));
      EXPECT_EQ(labelText("dialog-title"), "End the session?");
      EXPECT_EQ(text("SELECT status FROM ktv_sessions WHERE id = '" + session + "'"), "active");
      EXPECT_EQ(calls("end_session"), 0);
      expectLaidOut("End Session's question after a second press 1.2 s later");
      clickOn("dialog-action-confirm");
      ASSERT_TRUE(shows("ktv-bill-grand"));
      EXPECT_EQ(text("SELECT status FROM ktv_sessions WHERE id = '" + session + "'"), "ended");
      EXPECT_TRUE(waitFor([&] { return calls("end_session") == 1; }));
      expectLaidOut("ended by a second press 1.2 s later");
    }
  }
}

// The folio shown is the server's as it is now: read again each time the page shows, and as soon
// as the terminal is back online.
TEST_F(HotelScreenTest, TheFolioIsReadAgainOnReturnAndWhenBackOnline) {
  openWholeScreen();
  clickOn("hotel-stay-res-101");
  ASSERT_TRUE(shows("folio-total"));
  const Glib::ustring before = labelText("folio-total");
  world_.payments->roomCharges.push_back(json::parse(R"({"reservation_id": "res-101",
      "outlet_type": "room_service", "items": [{"description": "Fried rice", "quantity": 1,
      "unit_price": 6000, "tax": 0.0}]})"));
  clickOn("hotel-room-service");
  ASSERT_TRUE(waitFor([&] { return location() == "/hotel/room-service"; }));
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return location() == "/hotel"; }));
  lookOver();
  ASSERT_TRUE(waitFor([&] { return shows("folio-total") && labelText("folio-total") != before; }))
      << labelText("folio-total");
  EXPECT_EQ(labelText("folio-outlet-label-room_service"), "Room Service");

  online(false);
  clickOn("hotel-stay-res-120");
  ASSERT_TRUE(shows("hotel-folio-offline"));
  scrollTo("hotel-folio-heading");
  expectLaidOut("folio offline");
  online(true);
  ASSERT_TRUE(waitFor([&] { return shows("folio-card") && labelText("folio-guest") == "Su Su"; }));
  EXPECT_TRUE(gone("hotel-folio-offline"));
}

// Room tiles are 1.1 times as wide as high and KTV tiles square, whatever the width they get.
// A housekeeper completes one room and, a second later, starts the next one she saw. The task
// completed leaves the list, but its card keeps its place, marked so and inert, until the page
// has been left alone: the press lands on the card that was under the finger before the Complete,
// never on the one below it. Then the cards close up.
TEST_F(HotelScreenTest, AStepRightAfterACompleteActsOnTheCardThatWasThere) {
  openWholeScreen();
  // The tasks in the order shown.
  Gtk::Widget* first = findByName(*app_, "hk-card-hk-103");
  ASSERT_NE(first, nullptr);
  std::vector<std::string> ids;
  for (Gtk::Widget* card : first->get_parent()->get_children()) {
    const std::string name = card->get_name();
    if (name.rfind("hk-card-", 0) == 0) ids.push_back(name.substr(8));
  }
  ASSERT_EQ(ids.size(), 3u);
  auto status = [&](const std::string& id) {
    return text("SELECT status FROM housekeeping_tasks WHERE id = '" + id + "'");
  };
  const std::string done = ids[0], next = ids[1], below = ids[2];
  const std::string nextStep = status(next) == "pending" ? "hk-start-" : "hk-complete-";
  const std::string nextAfter = status(next) == "pending" ? "in_progress" : "completed";
  const std::string belowBefore = status(below);
  scrollTo("hk-card-" + done);
  if (status(done) == "pending") {
    clickWhenShown("hk-start-" + done);
    ASSERT_TRUE(waitFor([&] { return status(done) == "in_progress"; }));
  }
  moveOn();
  ASSERT_TRUE(shows("hk-complete-" + done));
  Gtk::Widget& window = *app_->get_toplevel();
  const Gdk::Rectangle nextButton = spotOf(nextStep + next, window);
  testing::letItBeRead(window);
  testing::pressAt(window, spotOf("hk-complete-" + done, window), "Complete");
  ASSERT_TRUE(waitFor([&] { return status(done) == "completed"; }));
  // Its card stays where it stood, marked completed, without buttons, taking no press.
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "hk-complete-" + done) == nullptr; }));
  testing::waitNextFrame(*app_);
  ASSERT_NE(findByName(*app_, "hk-card-" + done), nullptr);
  EXPECT_FALSE(findByName(*app_, "hk-card-" + done)->is_sensitive());
  // The next card's step is still what lies under the finger (the answer may redraw that card in
  // its slot, laid out afresh).
  const auto underFinger = [&] {
    const Gdk::Rectangle now = spotOf(nextStep + next, window);
    const int x = nextButton.get_x() + nextButton.get_width() / 2;
    const int y = nextButton.get_y() + nextButton.get_height() / 2;
    return now.get_x() <= x && x < now.get_x() + now.get_width() && now.get_y() <= y &&
           y < now.get_y() + now.get_height();
  };
  EXPECT_TRUE(waitFor(underFinger)) << "the next card's step moved from under the finger";
  expectLaidOut("a completed task keeps its place");

  clock_->advance(std::chrono::milliseconds(1200));
  testing::pump();
  testing::pressAt(window, nextButton, "the next card's step, where it stood");
  EXPECT_TRUE(waitFor([&] { return status(next) == nextAfter; })) << status(next);
  testing::pump();
  EXPECT_EQ(status(below), belowBefore);

  // Left alone, the page closes the gap.
  moveOn();
  EXPECT_TRUE(waitFor([&] { return findByName(*app_, "hk-card-" + done) == nullptr; }));
  expectLaidOut("closed up once left alone");
}

// The list closes up by itself once the page has been left alone after a Complete: the next card
// rises into the completed one's slot and the card below it into the next one's, its "Start" in
// the same place as the "Start" the housekeeper was reaching for. A press there a moment after the
// close-up starts the room she aimed at, or nothing; never the room that rose under her finger.
TEST_F(HotelScreenTest, AStartPressedAsTheListClosesUpNeverStartsTheRoomBelow) {
  // Three tasks of one height at the head of the list (unscheduled ones come first): one in
  // progress, two waiting.
  auto add = [&](const char* id, const char* room, const char* status) {
    nlohmann::json task = hotel_->tasks.at("hk-202");
    task["id"] = id;
    task["room_id"] = std::string("room-") + room;
    task["room_name"] = room;
    task["status"] = status;
    task["scheduled_at"] = nullptr;
    task["notes"] = nullptr;
    hotel_->put("housekeeping_tasks", std::move(task));
  };
  auto status = [&](const std::string& id) {
    return text("SELECT status FROM housekeeping_tasks WHERE id = '" + id + "'");
  };
  for (const int ms : {1700, 2200}) {
    SCOPED_TRACE("Start pressed " + std::to_string(ms) + " ms after Complete");
    const std::string run = std::to_string(ms);
    const std::string done = "hk-done-" + run, next = "hk-next-" + run,
                      below = "hk-below-" + run;
    add(done.c_str(), "301", "in_progress");
    add(next.c_str(), "302", "pending");
    add(below.c_str(), "105", "pending");
    syncNow();
    openWholeScreen();
    ASSERT_TRUE(shows("hk-start-" + below));
    scrollTo("hk-card-" + done);
    moveOn();
    Gtk::Widget& window = *app_->get_toplevel();
    const Gdk::Rectangle aimed = spotOf("hk-start-" + next, window);
    testing::letItBeRead(window);
    testing::pressAt(window, spotOf("hk-complete-" + done, window), "Complete");
    ASSERT_TRUE(waitFor([&] { return status(done) == "completed"; }));
    testing::waitNextFrame(*app_);
    // Left alone for the still time, the list closes up: the card below now stands where the
    // next one's Start was.
    clock_->advance(PressSettle::kStill);
    ASSERT_TRUE(waitFor([&] { return findByName(*app_, "hk-card-" + done) == nullptr; }));
    testing::waitNextFrame(*app_);
    const Gdk::Rectangle risen = spotOf("hk-start-" + below, window);
    ASSERT_TRUE(risen.get_x() == aimed.get_x() && risen.get_y() == aimed.get_y() &&
                risen.get_width() == aimed.get_width())
        << "the card below did not rise into the next one's place";
    clock_->advance(std::chrono::milliseconds(ms) - PressSettle::kStill);
    testing::pump();
    testing::pressAt(window, aimed, "the next card's Start, where it stood");
    testing::waitNextFrame(*app_);
    testing::pump();
    EXPECT_EQ(status(below), "pending") << "the room that rose under the finger was started";
    EXPECT_NE(status(next), "completed");
    if (ms == 1700) expectLaidOut("the housekeeping list closed up under a press");
    moveOn();
  }
}

TEST_F(HotelScreenTest, TilesKeepTheirShape) {
  openWholeScreen();
  for (const char* name : {"room-card-room-101", "ktv-card-ktv-1"}) {
    Gtk::Widget* tile = findByName(*app_, name);
    ASSERT_NE(tile, nullptr) << name;
    scrollTo(name);
    ASSERT_TRUE(waitFor([&] { return tile->get_allocated_height() > 1; }));
    const double shape =
        static_cast<double>(tile->get_allocated_width()) / tile->get_allocated_height();
    EXPECT_NEAR(shape, std::string(name).rfind("room", 0) == 0 ? 1.1 : 1.0, 0.02)
        << name << " " << tile->get_allocated_width() << "x" << tile->get_allocated_height();
  }
  expectLaidOut("square KTV tiles");
}

TEST_F(HotelScreenTest, EachSectionShowsItsOwnErrorAndRetries) {
  server_.answerAlways("GET", "/api/v1/ktv_rooms", DevReply::json({{"data", 5}}));
  // Today's list and the upcoming one both read an answer of the wrong shape.
  server_.script("GET", "/api/v1/event_bookings",
                 {DevReply::json({{"data", 5}}), DevReply::json({{"data", 5}})});
  openWholeScreen();
  ASSERT_TRUE(shows("hotel-ktv-error"));
  ASSERT_TRUE(shows("events-error"));
  EXPECT_EQ(labelText("events-error-text").raw().rfind("Events unavailable: ", 0), 0u);
  EXPECT_EQ(labelText("hotel-ktv-error-text").raw().rfind("Failed to load KTV rooms: ", 0), 0u);
  EXPECT_TRUE(findByName(*app_, "hotel-rooms-grid")->get_mapped());
  EXPECT_TRUE(findByName(*app_, "hk-card-hk-103")->get_mapped());
  scrollTo("hotel-ktv-error");
  expectLaidOut("KTV and events failed");

  world_.ktv->rooms = json::array();
  server_.clearScripts();
  clickOn("hotel-ktv-retry");
  ASSERT_TRUE(shows("hotel-ktv-empty"));
  EXPECT_EQ(labelText("hotel-ktv-empty"), "No KTV rooms configured");
  clickOn("events-retry");
  ASSERT_TRUE(shows("event-card-today-1"));

  // Offline, a stay's folio cannot be read.
  online(false);
  clickOn("hotel-stay-res-205");
  ASSERT_TRUE(shows("hotel-folio-offline"));
  EXPECT_EQ(labelText("hotel-folio-offline"), "Connect to network to view folio");
}

// A KTV room the terminal cannot read costs only itself: the board shows the others, from the
// server and, after a refresh, from the copy stored here.
TEST_F(HotelScreenTest, AKtvRoomThatCannotBeReadLeavesTheOthersOnTheBoard) {
  world_.ktv->rooms.insert(world_.ktv->rooms.begin() + 1,
                           json{{"id", "ktv-bad"}, {"name", 2}, {"rate_per_hour", "NaN"}});
  openWholeScreen();
  for (const char* id : {"ktv-1", "ktv-2", "ktv-3", "ktv-4"}) {
    EXPECT_TRUE(shows(std::string("ktv-card-") + id)) << id;
  }
  EXPECT_EQ(findByName(*app_, "ktv-card-ktv-bad"), nullptr);
  EXPECT_EQ(findByName(*app_, "hotel-ktv-error"), nullptr);
  scrollTo("ktv-card-ktv-1");
  expectLaidOut("KTV board without the unreadable room");

  clickOn("hotel-refresh");
  ASSERT_TRUE(waitFor([&] { return text("SELECT count(*) FROM ktv_rooms") == "4"; }));
  EXPECT_EQ(text("SELECT count(*) FROM ktv_rooms WHERE id = 'ktv-bad'"), "0");
  EXPECT_TRUE(shows("ktv-card-ktv-4"));
  EXPECT_EQ(findByName(*app_, "hotel-ktv-error"), nullptr);
}

// Lists whose query fails: each section says so in place with its own Retry, and the others stay.
TEST_F(HotelScreenTest, ListsThatFailToLoadShowTheirErrorsAndRetry) {
  openWholeScreen();
  const std::vector<std::string> tables = {"rooms", "hotel_reservations", "housekeeping_tasks",
                                           "ktv_rooms"};
  for (const std::string& table : tables) {
    exec("ALTER TABLE " + table + " RENAME TO " + table + "_away");
  }
  clickOn("hotel-refresh");
  for (const char* section :
       {"hotel-stats", "hotel-rooms", "hotel-ktv", "hotel-stays", "hotel-tasks"}) {
    ASSERT_TRUE(shows(std::string(section) + "-error")) << section;
  }
  EXPECT_EQ(labelText("hotel-ktv-error-text").raw().rfind("Failed to load KTV rooms: ", 0), 0u);
  EXPECT_EQ(labelText("hotel-rooms-error-text").raw().rfind("Failed to load rooms: ", 0), 0u);
  EXPECT_EQ(labelText("hotel-stays-error-text").raw().rfind("Failed to load reservations: ", 0), 0u);
  EXPECT_EQ(labelText("hotel-tasks-error-text").raw().rfind("Failed to load tasks: ", 0), 0u);
  EXPECT_EQ(labelText("hotel-stats-error-text").raw().rfind("Failed to load stats: ", 0), 0u);
  expectLaidOut("lists failed");
  scrollTo("hotel-stays-error");
  expectLaidOut("stays and tasks failed");

  for (const std::string& table : tables) {
    exec("ALTER TABLE " + table + "_away RENAME TO " + table);
  }
  clickOn("hotel-ktv-retry");
  ASSERT_TRUE(shows("ktv-card-ktv-1"));
  EXPECT_EQ(text("SELECT count(*) FROM ktv_rooms"), "4");
  // A list whose table is back recovers at its next change or by its Retry.
  for (const auto& [section, content] : std::vector<std::pair<std::string, std::string>>{
           {"hotel-stays", "hotel-stay-res-101"},
           {"hotel-tasks", "hk-card-hk-103"},
           {"hotel-rooms", "room-card-room-101"},
           {"hotel-stats", "hotel-stat-total-value"}}) {
    Gtk::Widget* retry = findByName(*app_, section + "-retry");
    if (retry != nullptr && retry->get_mapped()) clickOn(section + "-retry");
    ASSERT_TRUE(shows(content)) << section;
  }
  EXPECT_EQ(labelText("hotel-stat-total-value"), "11");
}

TEST_F(HotelScreenTest, TilesFollowTheirRoomsAndSessions) {
  openWholeScreen();
  const int built = desk().roomTilesBuilt();
  EXPECT_EQ(built, 11);
  exec("UPDATE rooms SET status = 'available' WHERE id = 'room-103'");
  ASSERT_TRUE(waitFor([&] { return labelText("hotel-stat-dirty-value") == "1"; }));
  ASSERT_TRUE(waitFor([&] { return desk().roomTilesBuilt() == built + 1; }));

  // Two running sessions of one room: the later one's food and drink is shown.
  runUntilDone(syncKtvRoomsToLocal(db_, ApiClient()));
  exec("INSERT INTO ktv_sessions (id, room_id, fb_total, started_at) VALUES "
       "('s-old', 'ktv-2', 1500.0, 1), ('s-new', 'ktv-2', 4200.0, 2)");
  const auto fb = [&] {
    auto* tile = findAs<KtvRoomCard>(*app_, "ktv-card-ktv-2");
    return tile ? tile->partText("ktv-fb-ktv-2").value_or("(none)") : "(no tile)";
  };
  ASSERT_TRUE(waitFor([&] { return fb().find("4200 K") != std::string::npos; })) << fb();

  // A stay without a guest name.
  exec("UPDATE hotel_reservations SET guest_name = '' WHERE id = 'res-302'");
  ASSERT_TRUE(waitFor([&] { return labelText("hotel-stay-name-res-302") == "Guest"; }));
  EXPECT_EQ(labelText("hotel-stay-avatar-res-302"), "G");
}

TEST_F(HotelScreenTest, ALargePropertyIsBuiltAsItIsScrolledDown) {
  openScreen();
  for (int i = 0; i < 60; ++i) {
    exec("INSERT INTO rooms (id, business_id, name, status) VALUES ('zz-" + std::to_string(i) +
         "', 'b1', 'Z" + std::to_string(i) + "', 'available')");
  }
  ASSERT_TRUE(waitFor([&] { return labelText("hotel-stat-total-value") == "71"; }));
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "room-card-zz-0") != nullptr; }));
  // The first screens' tiles only; the sections below wait for the page to reach them.
  EXPECT_EQ(findByName(*app_, "room-card-zz-59"), nullptr);
  for (const char* below : {"hk-card-hk-103", "events-section", "ktv-card-ktv-1"}) {
    Gtk::Widget* widget = findByName(*app_, below);
    EXPECT_TRUE(widget == nullptr || !widget->get_mapped()) << below;
  }

  auto* scroll = findAs<Gtk::ScrolledWindow>(*app_, "hotel-page");
  ASSERT_TRUE(waitFor([&] {
    auto shown = scroll->get_vadjustment();
    shown->set_value(shown->get_upper() - shown->get_page_size());  // the end of what is built
    Gtk::Widget* last = findByName(*app_, "hk-card-hk-103");
    return last != nullptr && last->get_mapped();
  }));
  EXPECT_TRUE(shows("room-card-zz-59"));
  EXPECT_TRUE(shows("ktv-card-ktv-1"));
  EXPECT_TRUE(shows("hotel-stay-res-101"));
  expectLaidOut("large property scrolled to its end");
}

// With a stay's folio open from an earlier visit, the page is scrolled down as a clerk looks for
// today's arrivals: the folio comes only under the whole of today's list, never under a part of
// it that looks complete.
TEST_F(HotelScreenTest, AnOpenFolioComesUnderTheWholeOfTodaysStays) {
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    exec(
        "INSERT INTO hotel_reservations (id, business_id, guest_name, check_in_date, "
        "check_out_date, status) SELECT 'res-extra-" +
        n + "', business_id, 'Guest " + n +
        "', check_in_date, check_out_date, 'checked_in' FROM hotel_reservations "
        "WHERE id = 'res-101'");
  }
  container_.read(selectedReservationForFolioProvider)->toggle("res-101");
  openScreen();
  auto* scroll = findAs<Gtk::ScrolledWindow>(*app_, "hotel-page");
  ASSERT_NE(scroll, nullptr);
  // A wheel step at a time, stopping as soon as the folio is there.
  ASSERT_TRUE(waitFor([&] {
    Gtk::Widget* heading = findByName(*app_, "hotel-folio-heading");
    if (heading != nullptr && heading->get_mapped()) return true;
    auto shown = scroll->get_vadjustment();
    shown->set_value(
        std::min(shown->get_value() + 50, shown->get_upper() - shown->get_page_size()));
    return false;
  }));
  const auto& stays = container_.read(hotelReservationsProvider)->state().value;
  ASSERT_TRUE(stays.has_value());
  ASSERT_GE(stays->size(), 8u);
  for (const HotelReservation& stay : *stays) {
    Gtk::Widget* row = findByName(*app_, "hotel-stay-" + stay.id);
    EXPECT_TRUE(row != nullptr && row->get_mapped()) << stay.id;
  }
  scrollTo("hotel-stay-res-extra-4");
  expectLaidOut("the folio under today's stays");
  for (const HotelReservation& stay : *stays) {
    EXPECT_TRUE(findByName(*app_, "hotel-stay-" + stay.id)->get_mapped()) << stay.id;
  }
}

class EmptyHotelScreenTest : public FloorFixture {};

TEST_F(EmptyHotelScreenTest, NoRoomsAndNoKtvRooms) {
  auto world = dev::installDemoBusiness(server_);
  world.ktv->rooms = json::array();
  storeIssuedTokens("u1");
  online(true);
  open("/hotel", "hotel-screen");
  ASSERT_TRUE(shows("hotel-rooms-empty"));
  EXPECT_EQ(labelText("hotel-rooms-empty"), "No rooms configured");
  for (const char* key : {"total", "occupied", "available", "dirty"}) {
    EXPECT_EQ(labelText(std::string("hotel-stat-") + key + "-value"), "0") << key;
  }
  ASSERT_TRUE(shows("hotel-ktv-empty"));
  EXPECT_EQ(labelText("hotel-stays-empty"), "No reservations for today");
  EXPECT_EQ(labelText("hotel-tasks-empty"), "No pending housekeeping tasks");
  expectLaidOut("empty hotel");
}

}  // namespace
}  // namespace morvane::testing
