// A finger's double tap on the step buttons and tiles of the spa's desk, the gym's reception and
// the hotel's KTV and room tiles, its second tap drifted 30 to 60 px from the first and 120 to 800
// ms after it, on what the first tap brought there: the next step's button, the sheet's action, the
// staff sheet's row. The first tap acts once; the second does nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/providers/hospitality/ktv_providers.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/hotel/ktv_session_sheet.h"
#include "app/ui/widgets/service_desk/schedule_panel.h"
#include "tests/ui/real_pointer/real_pointer_fixture.h"
#include "tests/ui/screens/gym/gym_fixture.h"
#include "tests/ui/screens/service_desk/service_desk_fixture.h"
#include "tests/ui/widgets/hotel/hotel_fixture.h"
#include "tools/dev_server/demo_ktv.h"

namespace morvane {
namespace {

using testing::DriftedTap;
using testing::kDriftedTaps;

// Where a finger's second tap drifts from the first: sideways (left for a negative drift), or
// across a wide button up or down (the other way for a negative drift), onto what lies above or
// below it.
enum class ServiceTapDrift { sideways, up, down };

template <class Base>
class ServiceStepsTappedAsStaff : public testing::PressedAsStaff<Base> {
 protected:
  // doubleTapDrifted, with the same drifts, for what it cannot give: the widget tapped where it
  // lies when it is in sight (a tile lined up under the sheet it opens; doubleTapDrifted first
  // scrolls it to the middle of its page), a second tap drifting up or down across a wide button,
  // and the first tap's doing known by `done` rather than by a name drawn (the next step's button
  // may bear the name of one drawn before it).
  void doubleTapDriftedUntil(const std::string& name, const DriftedTap& tap, ServiceTapDrift way,
                             const std::function<bool()>& done) {
    Gtk::Widget* widget = this->drawn(name);
    ASSERT_NE(widget, nullptr) << name << " is not drawn; shown: " << this->screenName();
    if (!testing::unreachable(*widget).empty()) testing::scrollIntoView(*widget);
    testing::letItBeRead(*widget);
    const Gdk::Point first = testing::screenCentreOf(*widget);
    const bool sideways = way == ServiceTapDrift::sideways;
    const int size = sideways ? widget->get_allocated_width() : widget->get_allocated_height();
    // No further than a finger's width past the button's edge.
    const int room = size / 2 + static_cast<int>(PressSettle::kSameSpot) - 4;
    int step = tap.drift < 0 ? -std::min(-tap.drift, room) : std::min(tap.drift, room);
    if (way == ServiceTapDrift::up) step = -step;
    secondTap_ =
        Gdk::Point(first.get_x() + (sideways ? step : 0), first.get_y() + (sideways ? 0 : step));
    testing::displayTapAt(first);
    ASSERT_TRUE(this->waitFor(done)) << "the first tap on " << name << " never took";
    testing::waitNextFrame(*this->app_);
    this->clock_->advance(tap.gap);
    testing::displayTapAt(secondTap_);
    testing::waitNextFrame(*this->app_);
  }
  // Whether the widget `name` can be pressed now, and the last drifted second tap came down on it.
  bool secondTapLandedOn(const std::string& name) {
    Gtk::Widget* widget = this->drawnBelow(*this->app_, name);
    if (widget == nullptr || !testing::unreachable(*widget).empty()) return false;
    const Gdk::Point centre = testing::screenCentreOf(*widget);
    return std::abs(secondTap_.get_x() - centre.get_x()) < widget->get_allocated_width() / 2 &&
           std::abs(secondTap_.get_y() - centre.get_y()) < widget->get_allocated_height() / 2;
  }
  bool pressable(const std::string& name) {
    Gtk::Widget* widget = this->drawnBelow(*this->app_, name);
    return widget != nullptr && testing::unreachable(*widget).empty();
  }
  std::size_t sheets() { return dynamic_cast<OverlayHost&>(*this->app_).modalCount(); }
  void closeSheets() {
    while (sheets() > 0) dynamic_cast<OverlayHost&>(*this->app_).closeTop(std::nullopt);
    testing::waitNextFrame(*this->app_);
  }

  Gdk::Point secondTap_;
};

std::string serviceTapTrace(const std::string& what, const DriftedTap& tap) {
  return what + " at " + testing::describe(tap);
}

// The spa's desk: the appointment's steps, and a walk-in's Start Session under its staff sheet.
class SpaDriftedTapTest : public ServiceStepsTappedAsStaff<testing::ServiceDeskFixture> {
 protected:
  void SetUp() override {
    ServiceStepsTappedAsStaff::SetUp();
    world_ = loadDemoSpa();
    openDesk();
  }
  // A booking of today at `status` that no press has touched yet, drawn on the schedule as a
  // booking made elsewhere reaches the desk: the schedule's own periodic read brings it, and its
  // card comes once that read is in and staff have stopped pressing. Each step waits for the state
  // the next one needs: on a loaded machine the read comes back long after the clock moved on, and
  // a card then drawn only on a later turn of the clock was never drawn.
  std::string freshAppointment(const std::string& status) {
    auto& booked = world_.serviceDesk->appointments;
    nlohmann::json appointment = *std::find_if(
        booked.begin(), booked.end(), [](const nlohmann::json& a) { return a["id"] == "appt-5"; });
    const std::string id = "appt-drift-" + std::to_string(booked.size());
    appointment["id"] = id;
    appointment["status"] = status;
    booked.push_back(appointment);
    // The schedule takes in a new card on a read of its own (Refresh, a pull, its timer).
    auto* schedule = testing::findAs<SchedulePanel>(*app_, "schedule-panel");
    EXPECT_NE(schedule, nullptr);
    if (schedule != nullptr) schedule->refresh();
    EXPECT_TRUE(waitFor([&] { return drawn("appointment-card-" + id) != nullptr; }));
    moveOn();  // staff turn to it
    return id;
  }

  dev::DemoWorld world_;
};

TEST_F(SpaDriftedTapTest, AStepDoubleTappedWithADriftIsTakenOnce) {
  struct Case {
    const char* status;
    const char* button;
    const char* step;
    const char* badge;  // once the step is taken
    const char* next;   // the button drawn in its place
    const char* nextStep;
  };
  const Case cases[] = {
      {"upcoming", "appointment-check-in", "check_in", "Checked In", "appointment-start", "start"},
      {"checked_in", "appointment-start", "start", "In Progress", "appointment-complete",
       "complete"},
      {"in_progress", "appointment-complete", "complete", "Completed", "appointment-send-to-pos",
       nullptr},
  };
  for (const Case& c : cases) {
    for (const DriftedTap& t : kDriftedTaps) {
      SCOPED_TRACE(serviceTapTrace(c.button, t));
      const std::string id = freshAppointment(c.status);
      tap("appointment-card-" + id);
      doubleTapDriftedUntil(c.button, t, ServiceTapDrift::sideways, [&] {
        return labelText("appointment-badge") == c.badge && pressable(c.next);
      });
      EXPECT_TRUE(secondTapLandedOn(c.next));
      EXPECT_EQ(requests("POST", "appointments/" + id + "/" + c.step), 1u);
      if (c.nextStep != nullptr) {
        EXPECT_EQ(requests("POST", "appointments/" + id + "/" + c.nextStep), 0u);
      }
      EXPECT_EQ(std::string(labelText("appointment-badge")), c.badge);
      EXPECT_EQ(screenName(), "service-desk-screen");  // Send to POS left alone
      if (&t == &kDriftedTaps[1]) expectLaidOut(std::string(c.button) + " taken once");
    }
  }
}

TEST_F(SpaDriftedTapTest, StartSessionDoubleTappedUpOntoTheStaffRowsAsksForTheStaff) {
  tap("walk-in-button");
  tap("tab-1");
  tap("service-card-0");
  for (const DriftedTap& t : kDriftedTaps) {
    SCOPED_TRACE(serviceTapTrace("walk-in-start", t));
    doubleTapDriftedUntil("walk-in-start", t, ServiceTapDrift::up,
                          [&] { return pressable("staff-row-0"); });
    EXPECT_TRUE(drawn("staff-picker-sheet"));
    EXPECT_EQ(requests("POST", "walk_in_queue"), 0u);
    EXPECT_TRUE(world_.serviceDesk->walkIns.empty());
    if (&t == &kDriftedTaps[1]) {
      // The sheet lies clear of the button that opened it: the drifted tap reaches no staff row.
      EXPECT_FALSE(secondTapLandedOn("staff-row-2"));
      expectLaidOut("the staff sheet after a drifted double tap");
    }
    closeSheets();
  }
  // Staff chosen on purpose once the sheet is read: the walk-in goes, once.
  tap("walk-in-start");
  tap("staff-row-1");
  ASSERT_TRUE(waitFor([&] { return world_.serviceDesk->walkIns.size() == 1; }));
  EXPECT_EQ(world_.serviceDesk->walkIns[0].value("staff_id", ""), "spa-staff-2");
}

// The gym's reception: the profile's Renew, Freeze and Check In, and the panels' RENEW & SEND TO
// POS, CHECK IN and ENROLL.
class GymDriftedTapTest : public ServiceStepsTappedAsStaff<testing::GymFixture> {
 protected:
  void SetUp() override {
    ServiceStepsTappedAsStaff::SetUp();
    openShift("2026-03-01T08:00:00.000", "50000.0");  // a renewal goes on to the sale screen
  }
  // The member's profile, from the members' list, the member as the server has them now.
  void profileOf(const std::string& member, const char* status = "active") {
    for (auto& m : demo().members) {
      if (m["id"] == member) m["membership_status"] = status;
    }
    if (screenName() != "gym-reception-screen") openReception();
    tap("tab-2");
    tap("member-" + member);
    ASSERT_NE(drawn("profile-panel"), nullptr);
  }
  bool panelEmptied() { return drawnBelow(*app_, "gym-no-selection") != nullptr; }
};

TEST_F(GymDriftedTapTest, AStepDoubleTappedWithADriftIsTakenOnce) {
  std::size_t before = 0;  // the requests of the row's path before its double tap
  struct Case {
    const char* flow;
    std::function<void()> open;
    std::string button;
    ServiceTapDrift way;
    const char* path;  // what the first tap sends, or would send were it a step
    std::size_t sent;
    std::function<bool()> done;
    std::string under;  // what the first tap brought under the second, when it lies there
    std::function<void()> after = [] {};
  };
  const Case cases[] = {
      {"Renew", [&] { profileOf("gym-m1"); }, "profile-renew", ServiceTapDrift::sideways,
       "gym_reception/renew_membership", 0, [&] { return pressable("renew-action"); },
       "renew-action"},
      {"RENEW & SEND TO POS",
       [&] {
         profileOf("gym-m2", "expiring");
         tap("profile-renew");
       },
       "renew-action", ServiceTapDrift::sideways, "gym_reception/renew_membership", 1,
       [&] { return screenName() == "pos-screen"; }, "",
       [&] {
         EXPECT_EQ(screenName(), "pos-screen");
         EXPECT_TRUE(container_.read(cartProvider)->state().items.empty());
       }},
      {"Freeze", [&] { profileOf("gym-m1"); }, "profile-freeze", ServiceTapDrift::sideways,
       "gym_reception/freeze_membership", 1,
       [&] {
         return requests("POST", "gym_reception/freeze_membership") == before + 1 &&
                toast() == "Membership frozen";
       },
       "profile-freeze"},
      {"Check In", [&] { profileOf("gym-m1"); }, "profile-check-in", ServiceTapDrift::down,
       "gym_check_ins", 0, [&] { return pressable("check-in-action"); }, "check-in-action"},
      {"CHECK IN",
       [&] {
         profileOf("gym-m1");
         tap("profile-check-in");
       },
       "check-in-action", ServiceTapDrift::sideways, "gym_check_ins", 1,
       [&] { return panelEmptied(); }, ""},
      {"ENROLL",
       [&] {
         profileOf("gym-m1");
         gym().selectForEnrollment(demoSchedule("cls-3"));
         moveOn();
       },
       "enroll-action", ServiceTapDrift::sideways, "gym_reception/enroll_class", 1,
       [&] { return panelEmptied(); }, ""},
  };
  for (const Case& c : cases) {
    for (const DriftedTap& t : kDriftedTaps) {
      SCOPED_TRACE(serviceTapTrace(c.flow, t));
      c.open();
      before = requests("POST", c.path);
      doubleTapDriftedUntil(c.button, t, c.way, c.done);
      EXPECT_EQ(requests("POST", c.path), before + c.sent);
      if (!c.under.empty() && t.drift == 45) EXPECT_TRUE(secondTapLandedOn(c.under)) << c.under;
      if (c.sent == 0) EXPECT_TRUE(pressable(c.under)) << "the panel the first tap opened went";
      c.after();
      if (t.drift == 45) expectLaidOut(std::string(c.flow) + " taken once");
    }
  }
}

// The hotel screen: KTV and room tiles whose sheet opens with its first action where the tile was
// pressed.
class HotelDriftedTapTest : public ServiceStepsTappedAsStaff<testing::HotelFixture> {
 protected:
  // The whole page, every section built (they are as the page is scrolled down to them).
  void openWholePage() {
    open("/hotel", "hotel-screen");
    auto* page = testing::findAs<Gtk::ScrolledWindow>(*app_, "hotel-page");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] {
      auto shown = page->get_vadjustment();
      shown->set_value(shown->get_upper() - shown->get_page_size());
      return drawnBelow(*app_, "hk-card-hk-103") != nullptr;
    }));
    page->get_vadjustment()->set_value(0);
  }
  // Scrolls the page so that the middle of `tile` lies where the sheet it opens draws `action`.
  void lineUpUnderItsSheet(const std::string& tile, const std::string& action) {
    tap(tile);
    ASSERT_NE(drawn(action), nullptr);
    testing::waitNextFrame(*app_);
    const Gdk::Rectangle spot = spotOf(action, *app_->get_toplevel());
    closeSheets();
    placeTileAt(tile, spot.get_y() + spot.get_height() / 2, action);
  }
  // Scrolls the page so that the middle of `tile` lies at `y` of the window (where `what` is).
  void placeTileAt(const std::string& tile, int y, const std::string& what = "its place") {
    auto* page = testing::findAs<Gtk::ScrolledWindow>(*app_, "hotel-page");
    ASSERT_NE(page, nullptr);
    int off = 0;
    ASSERT_TRUE(waitFor([&] {
      const Gdk::Rectangle shown = spotOf(tile, *app_->get_toplevel());
      off = shown.get_y() + shown.get_height() / 2 - y;
      page->get_vadjustment()->set_value(page->get_vadjustment()->get_value() + off);
      return std::abs(off) <= 1;
    })) << tile
        << " stays " << off << " px off " << what;
    moveOn();
  }
  // KTV Aria's session, started here; its id, none when it did not start.
  std::string startAriasSession() {
    tap("ktv-card-ktv-1");
    tap("ktv-start");
    tap("ktv-dialog-confirm");
    if (!toastIs("Session started", "success")) return {};
    return text("SELECT id FROM ktv_sessions");
  }
  std::size_t ktvCalls(const std::string& call) {
    return std::count_if(world_.ktv->sessionCalls.begin(), world_.ktv->sessionCalls.end(),
                         [&](const nlohmann::json& c) { return c["call"] == call; });
  }
};

TEST_F(HotelDriftedTapTest, ATileDoubleTappedWithADriftOpensItsSheetAlone) {
  openWholePage();
  // KTV Aria runs a session started here; Ballad one the server knows of.
  const std::string session = startAriasSession();
  ASSERT_FALSE(session.empty());
  auto nothingSent = [&] {
    EXPECT_EQ(ktvCalls("end_session"), 0u);
    EXPECT_EQ(ktvCalls("start_session"), 1u);  // Aria's
    EXPECT_EQ(text("SELECT status FROM ktv_sessions WHERE id = '" + session + "'"), "active");
  };
  struct Case {
    const char* tile;
    const char* action;  // the sheet's first, drawn where the tile is pressed
    std::function<void()> unchanged;
    // An action that only opens (a form, a page) takes the second tap as any such press does:
    // what it opens is closed again, and nothing is sent.
    bool commits = true;
    // The sheet lies clear of the tile's row: the second tap meets its backdrop.
    bool clear = false;
  };
  const Case cases[] = {
      {"ktv-card-ktv-1", "ktv-end", nothingSent},
      {"ktv-card-ktv-2", "ktv-end", nothingSent},  // End asks first: no question either
      {"ktv-card-ktv-4", "ktv-start", nothingSent, false},
      {"ktv-card-ktv-3", "ktv-mark-available",
       [&] { EXPECT_EQ(text("SELECT status FROM ktv_rooms WHERE id = 'ktv-3'"), "cleaning"); },
       true, true},
      {"room-card-room-202", "room-action-mark-clean",
       [&] { EXPECT_TRUE(hotel_->roomUpdates.empty()); }},
      {"room-card-room-205", "room-action-check-out",
       [&] { EXPECT_EQ(text("SELECT status FROM rooms WHERE id = 'room-205'"), "occupied"); }},
      {"room-card-room-302", "room-action-walk-in", [] {}, false},
  };
  for (const Case& c : cases) {
    for (const DriftedTap& t : kDriftedTaps) {
      SCOPED_TRACE(serviceTapTrace(c.tile, t));
      lineUpUnderItsSheet(c.tile, c.action);
      doubleTapDriftedUntil(c.tile, t, ServiceTapDrift::sideways,
                            [&] { return pressable(c.action); });
      if (c.commits) {
        EXPECT_NE(secondTapLandedOn(c.action), c.clear);
        EXPECT_EQ(sheets(), 1u) << "the sheet's action was pressed";
        EXPECT_TRUE(pressable(c.action));
        EXPECT_EQ(screenName(), "hotel-screen");
      }
      c.unchanged();
      if (t.drift == 45) expectLaidOut(std::string(c.tile) + "'s sheet after a drifted double tap");
      closeSheets();
      if (screenName() != "hotel-screen") openWholePage();
    }
  }
}

// KTV Ballad runs a session only the server knows of, which End Session asks about first: End
// Session double tapped brings the question and ends nothing, and the question's End on Server
// double tapped ends it once.
TEST_F(HotelDriftedTapTest, TheServersSessionIsAskedAboutThenEndedOnce) {
  openWholePage();
  for (const DriftedTap& t : kDriftedTaps) {
    SCOPED_TRACE(serviceTapTrace("ktv-end", t));
    world_.ktv->rooms[1]["status"] = "occupied";
    runUntilDone(syncKtvRoomsToLocal(container_));
    const std::size_t ended = ktvCalls("end_session");
    tap("ktv-card-ktv-2");
    doubleTapDriftedUntil("ktv-end", t, ServiceTapDrift::sideways,
                          [&] { return pressable("dialog-action-confirm"); });
    // The question's buttons lie on End Session: the second tap comes down on one of them. Its
    // answer has not stood a second; its Cancel, which commits nothing, takes the tap and the
    // question is asked again.
    EXPECT_EQ(ktvCalls("end_session"), ended);
    if (t.drift > 0) {
      EXPECT_TRUE(secondTapLandedOn("dialog-action-confirm"));
      EXPECT_EQ(sheets(), 2u) << "the question went";
    } else {
      EXPECT_EQ(sheets(), 1u) << "the question's Cancel was not taken";
      tap("ktv-end");
      ASSERT_TRUE(waitFor([&] { return pressable("dialog-action-confirm"); }));
    }
    if (t.drift == 45) expectLaidOut("End Session's question after a drifted double tap");
    doubleTapDriftedUntil("dialog-action-confirm", t, ServiceTapDrift::sideways,
                          [&] { return sheets() == 0; });
    EXPECT_TRUE(toastIs(KtvSessionSheet::kEndedOnServer, "success"));
    EXPECT_EQ(ktvCalls("end_session"), ended + 1);
    // The second tap may open the tile the closing uncovered, which commits nothing.
    EXPECT_LE(sheets(), 1u);
    closeSheets();
  }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// A tile's sheet slides up over the tiles beside it. A tap aimed at the neighbouring tile a moment
// after the first, where the person saw it, lands on the sheet's action: it has not stood a
// second, so it ends no session, and the sheet stays for a deliberate press. A second later "End
// Session" takes such a tap, but only asks: the session ends when the question is answered, never
// from the tap aimed at the next room. "Mark Available" asks nothing: a cleaning room's sheet lies
// clear of the row of the tile that opened it, so that tap meets its backdrop, and no room is freed
// however late it comes.
TEST_F(HotelDriftedTapTest, ATapAimedAtTheNeighbourOfATileTakesNothingItsSheetBrought) {
  openWholePage();
  const std::string session = startAriasSession();
  ASSERT_FALSE(session.empty());
  struct Case {
    const char* tile;
    const char* action;
    bool clear;  // the sheet lies clear of the tile's row
    std::vector<int> gaps;
  };
  for (const Case& c :
       {Case{"ktv-card-ktv-3", "ktv-mark-available", true, {300, 800, 1200, 1700, 2500}},
        Case{"ktv-card-ktv-1", "ktv-end", false, {300, 500, 800, 1200}}}) {
    for (const int gap : c.gaps) {
      for (const int placedAt : c.clear ? std::vector<int>{250, 424, 550} : std::vector<int>{0}) {
        const bool asks = gap >= 1200 && !c.clear;
        SCOPED_TRACE(std::string(c.tile) + " then its neighbour " + std::to_string(gap) +
                     " ms later" + (c.clear ? ", the tile at " + std::to_string(placedAt) : ""));
        // A sheet that keeps clear of the tile's row cannot be lined up under it: the tile is
        // tapped high, in the middle and low on the screen, wherever the sheet would come.
        if (c.clear) {
          placeTileAt(c.tile, placedAt);
        } else {
          lineUpUnderItsSheet(c.tile, c.action);
        }
        // The neighbour in the tile's row, where the person saw it before the sheet came.
        Gtk::Widget* tile = drawn(c.tile);
        ASSERT_NE(tile, nullptr);
        const Gdk::Point at = testing::screenCentreOf(*tile);
        Gdk::Point aimed;
        for (const char* other :
             {"ktv-card-ktv-1", "ktv-card-ktv-2", "ktv-card-ktv-3", "ktv-card-ktv-4"}) {
          Gtk::Widget* neighbour = drawn(other);
          if (other == std::string(c.tile) || neighbour == nullptr) continue;
          const Gdk::Point centre = testing::screenCentreOf(*neighbour);
          if (std::abs(centre.get_y() - at.get_y()) <= 2)
            aimed = Gdk::Point(centre.get_x(), centre.get_y());
        }
        ASSERT_NE(aimed.get_x(), 0) << "no tile beside " << c.tile;
        tap(c.tile);
        ASSERT_NE(drawn(c.action), nullptr);
        testing::waitNextFrame(*app_);
        clock_->advance(std::chrono::milliseconds(gap));
        secondTap_ = Gdk::Point(aimed.get_x(), aimed.get_y());
        testing::displayTapAt(aimed);
        testing::waitNextFrame(*app_);
        // (Asked, the question lies over the action: its showing says where the tap landed.)
        if (c.clear) {
          // Within the second the backdrop holds the tap; after it, the tap closes the sheet.
          EXPECT_FALSE(secondTapLandedOn(c.action)) << "the action lies where the neighbour was";
          EXPECT_LE(sheets(), 1u);
        } else if (asks) {
          ASSERT_TRUE(waitFor([&] { return pressable("dialog-action-confirm"); }));
          EXPECT_EQ(labelText("dialog-title"), "End the session?");
          EXPECT_EQ(sheets(), 2u);
        } else {
          EXPECT_TRUE(secondTapLandedOn(c.action)) << "the neighbour does not lie under the action";
          EXPECT_EQ(sheets(), 1u);
        }
        EXPECT_EQ(ktvCalls("end_session"), 0u);
        EXPECT_EQ(text("SELECT status FROM ktv_sessions WHERE id = '" + session + "'"), "active");
        EXPECT_EQ(text("SELECT status FROM ktv_rooms WHERE id = 'ktv-3'"), "cleaning");
        if (gap == 500)
          expectLaidOut(std::string(c.tile) + "'s sheet after a tap at its neighbour");
        if (asks) {
          expectLaidOut("the question of End Session, brought by a tap at the neighbour");
          // Answered on purpose, the session ends once, billed from then.
          tap("dialog-action-confirm");
          ASSERT_TRUE(waitFor([&] { return ktvCalls("end_session") == 1u; }));
          EXPECT_EQ(text("SELECT status FROM ktv_sessions WHERE id = '" + session + "'"), "ended");
        }
        closeSheets();
      }
    }
  }
}

}  // namespace
}  // namespace morvane
