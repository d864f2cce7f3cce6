// The service desk page: the schedule's sections and cards as staff read them, its refresh on the
// clock, the conflict badge, the tabs and the CRM tab.
#include "app/ui/screens/service_desk/service_desk_screen.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/database/app_database.h"
#include "app/database/daos/service_desk_dao.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/widgets/service_desk/check_in_panel.h"
#include "app/ui/widgets/service_desk/schedule_panel.h"
#include "tests/database/sales_test_support.h"
#include "tests/ui/screens/service_desk/service_desk_fixture.h"
#include "tests/ui/support/layout_check.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::findAs;
using testing::findByName;

class ServiceDeskScreenTest : public testing::ServiceDeskFixture {
 protected:
  testing::LocalZone zone_{"Asia/Yangon"};  // +06:30
};

TEST_F(ServiceDeskScreenTest, CardsShowTimeLengthCustomerServiceAndStaffAsTheyAre) {
  serveAppointments(json::array({
      {{"id", "a1"},
       {"status", "waiting"},
       {"scheduled_at", "2024-05-01T14:05:00"},
       {"duration", 60},
       {"entity", {{"name", "Hnin Wai"}}},
       {"service_name", "Facial"},
       {"staff_name", "Thiri"}},
      {{"id", "a2"},
       {"status", "waiting"},
       {"scheduled_at", "2024-05-01T14:05:00Z"},
       {"staff_name", ""},
       {"notes", "Bring own oil"}},
      {{"id", "a3"},
       {"status", "waiting"},
       {"scheduled_at", "after lunch"},
       {"entity", {{"phone", "09 1"}}}},
      {{"id", "a4"}, {"status", "waiting"}},
  }));
  openDesk();
  ASSERT_TRUE(shows("appointment-card-a1"));
  EXPECT_EQ(shownChildren("schedule-sections"), std::vector<std::string>{"status-section-waiting"});
  EXPECT_EQ(labelText("status-label-waiting"), "Waiting");
  EXPECT_EQ(labelText("status-count-waiting"), "4");
  struct Card {
    const char* id;
    const char* time;
    const char* customer;
    const char* service;  // none: no such line
    const char* staff;
    const char* duration;
  };
  const std::vector<Card> cards = {
      {"a1", "14:05", "Hnin Wai", "Facial", "Thiri", "60min"},
      {"a2", "20:35", "Walk-In", "Bring own oil", nullptr, nullptr},
      {"a3", "after lunch", "Walk-In", nullptr, nullptr, nullptr},
      {"a4", "--:--", "Walk-In", nullptr, nullptr, nullptr},
  };
  for (const Card& c : cards) {
    SCOPED_TRACE(c.id);
    const std::string id = c.id;
    EXPECT_EQ(labelText("appointment-time-" + id), c.time);
    EXPECT_EQ(labelText("appointment-customer-" + id), c.customer);
    EXPECT_EQ(labelText("appointment-status-" + id), "Waiting");
    auto optional = [&](const std::string& name, const char* expected) {
      if (expected == nullptr) {
        EXPECT_EQ(findByName(*app_, name), nullptr) << name;
      } else {
        EXPECT_EQ(labelText(name), expected);
      }
    };
    optional("appointment-service-" + id, c.service);
    optional("appointment-staff-" + id, c.staff);
    optional("appointment-duration-" + id, c.duration);
  }
  expectLaidOut("waiting appointments");

  // A card opens its appointment in the session panel.
  clickOn("appointment-card-a1");
  ASSERT_TRUE(shows("appointment-panel"));
  EXPECT_EQ(labelText("appointment-customer"), "Hnin Wai");
}

// Steps taken here that the server has not had yet are what the card shows: its status is the
// row's, marked as waiting to sync, and its panel offers the step after them, never the one the
// server's copy would offer again.
TEST_F(ServiceDeskScreenTest, ACardWhoseStepsWaitToSyncShowsWhereStaffLeftIt) {
  serveAppointments(json::array({
      {{"id", "a1"},
       {"status", "upcoming"},
       {"scheduled_at", "2024-05-01T14:05:00"},
       {"entity", {{"name", "Daw Thandar Aung Kyaw Zin"}}},
       {"service_name", "Hot Stone Therapy"}},
      {{"id", "a2"}, {"status", "upcoming"}, {"entity", {{"name", "U Tin"}}}},
  }));
  exec(
      "INSERT INTO appointments (id, business_id, start_time, end_time, status, sync_status, "
      "checked_in_at, started_at, server_status) VALUES ('a1', 'b1', 1714550700, 1714553400, "
      "'in_progress', 'pending', 1714550000, 1714550100, 'upcoming')");
  openDesk();
  ASSERT_TRUE(shows("appointment-card-a1"));
  EXPECT_EQ(shownChildren("schedule-sections"),
            (std::vector<std::string>{"status-section-in_progress", "status-section-upcoming"}));
  EXPECT_EQ(labelText("appointment-status-a1"), "In Progress");
  EXPECT_EQ(labelText("appointment-waiting-a1"), "Waiting to sync");
  EXPECT_EQ(findByName(*app_, "appointment-waiting-a2"), nullptr);
  expectLaidOut("a card whose steps wait to sync");

  clickOn("appointment-card-a1");
  ASSERT_TRUE(shows("appointment-panel"));
  EXPECT_EQ(labelText("appointment-badge"), "In Progress");
  EXPECT_TRUE(shows("appointment-complete"));
  EXPECT_EQ(findByName(*app_, "appointment-check-in"), nullptr);
  expectLaidOut("its panel offers the step after them");
}

// The card's words follow its stored row: once the sync has sent the step kept here, the card no
// longer says it waits, without waiting for the next read of the schedule.
TEST_F(ServiceDeskScreenTest, ACardStopsWaitingToSyncAsSoonAsTheSyncSendsItsStep) {
  serveAppointments(json::array({
      {{"id", "a1"}, {"status", "upcoming"}, {"entity", {{"name", "Hnin Wai"}}}},
      {{"id", "a2"}, {"status", "upcoming"}, {"entity", {{"name", "U Tin"}}}},
  }));
  // Stored as lasting from long before today to long after it: today's, whatever the day.
  const std::int64_t now = DateTime::fromTimePoint(clock_->now()).unixSeconds();
  const std::int64_t year = 366 * 24 * 3600;
  exec(fmt::format(
      "INSERT INTO appointments (id, business_id, start_time, end_time, status, sync_status, "
      "checked_in_at, server_status) VALUES ('a1', 'b1', {}, {}, 'checked_in', 'pending', {}, "
      "'upcoming')",
      now - year, now + year, now));
  openDesk();
  ASSERT_TRUE(shows("appointment-card-a1"));
  EXPECT_EQ(labelText("appointment-status-a1"), "Checked In");
  EXPECT_EQ(labelText("appointment-waiting-a1"), "Waiting to sync");
  const std::size_t reads = requests("GET", "appointments");

  auto& dao = db_->serviceDeskDao();
  const std::optional<Appointment> kept = runUntilDone(dao.getAppointment("a1"));
  ASSERT_TRUE(kept);
  ASSERT_EQ(runUntilDone(dao.markAppointmentStepsSent(*kept, std::string("checked_in"))), 1);
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "appointment-waiting-a1") == nullptr; }));
  EXPECT_EQ(labelText("appointment-status-a1"), "Checked In");
  EXPECT_EQ(requests("GET", "appointments"), reads);  // the row, not a read, changed the words
  expectLaidOut("a card whose step was sent");

  // A step kept again is said at once too.
  ASSERT_EQ(runUntilDone(dao.startService("a1")), 1);
  ASSERT_TRUE(waitFor([&] { return labelText("appointment-status-a1") == "In Progress"; }));
  EXPECT_EQ(labelText("appointment-waiting-a1"), "Waiting to sync");
  EXPECT_EQ(findByName(*app_, "appointment-waiting-a2"), nullptr);
}

// A server already past the steps kept here (started at another terminal) is where the
// appointment is: the card shows the server's status, still marked as waiting, and its panel
// offers the step from there. A step the server refuses reads the appointment again: the panel
// and the card (where it stands) show where the server has it, and the panel says so under its
// buttons.
TEST_F(ServiceDeskScreenTest, TheDeskShowsWhereTheServerIsWhenItIsAheadOrRefusesAStep) {
  serveAppointments(json::array({
      {{"id", "a1"}, {"status", "in_progress"}, {"entity", {{"name", "Guest 141"}}}},
      {{"id", "a2"}, {"status", "checked_in"}, {"entity", {{"name", "U Tin"}}}},
  }));
  exec(
      "INSERT INTO appointments (id, business_id, start_time, end_time, status, sync_status, "
      "checked_in_at, server_status) VALUES ('a1', 'b1', 1714550700, 1714553400, "
      "'checked_in', 'pending', 1714550000, 'upcoming')");
  openDesk();
  ASSERT_TRUE(shows("appointment-card-a1"));
  EXPECT_EQ(shownChildren("schedule-sections"),
            (std::vector<std::string>{"status-section-checked_in", "status-section-in_progress"}));
  EXPECT_EQ(labelText("appointment-status-a1"), "In Progress");
  EXPECT_EQ(labelText("appointment-waiting-a1"), "Waiting to sync");
  expectLaidOut("a card the server is ahead of");
  clickOn("appointment-card-a1");
  ASSERT_TRUE(shows("appointment-complete"));
  EXPECT_EQ(labelText("appointment-badge"), "In Progress");
  EXPECT_EQ(findByName(*app_, "appointment-start"), nullptr);

  // U Tin was started elsewhere after the list was read: the start is refused for it.
  server_.script("POST", "/api/v1/appointments/a2/start",
                 {DevReply::error(409, "Appointment is already in progress")});
  serveAppointments(json::array({
      {{"id", "a1"}, {"status", "in_progress"}, {"entity", {{"name", "Guest 141"}}}},
      {{"id", "a2"}, {"status", "in_progress"}, {"entity", {{"name", "U Tin"}}}},
  }));
  clickOn("appointment-card-a2");
  ASSERT_TRUE(shows("appointment-start"));
  clickOn("appointment-start");
  ASSERT_TRUE(waitFor([&] { return !panelMessage().empty(); }));
  EXPECT_EQ(panelMessage(),
            "Appointment is already in progress. The server lists the appointment as in "
            "progress.");
  ASSERT_TRUE(waitFor([&] { return labelText("appointment-badge") == "In Progress"; }));
  EXPECT_TRUE(shows("appointment-complete"));
  ASSERT_TRUE(waitFor([&] { return labelText("appointment-status-a2") == "In Progress"; }));
  // Redrawn where it stands; the schedule's own next read puts it in its section.
  EXPECT_EQ(shownChildren("schedule-sections"),
            (std::vector<std::string>{"status-section-checked_in", "status-section-in_progress"}));
  EXPECT_EQ(requests("POST", "appointments/a2/start"), 1u);
  clickOn("service-desk-refresh");
  ASSERT_TRUE(waitFor([&] {
    return shownChildren("schedule-sections") ==
           std::vector<std::string>{"status-section-in_progress"};
  }));
  expectLaidOut("a refused start, shown where the server has it");
}

// Staff take a step for one guest and go on, at their own pace, to the next card they saw. The
// step's own read of the schedule redraws the guest's card where it stands and moves no other: the
// cards regroup only on the schedule's own reads (here Refresh). So a card tapped half a second or
// two seconds after the step opens the appointment drawn there at the step, and the step pressed
// next is that appointment's, or is held: never another's.
TEST_F(ServiceDeskScreenTest, ACardTappedAfterAStepOpensTheAppointmentDrawnThere) {
  using std::chrono::milliseconds;
  auto appointment = [](const std::string& id, const char* status, const std::string& name) {
    return json{{"id", id}, {"status", status}, {"entity", {{"name", name}}}};
  };
  const json phyu = appointment("a", "checked_in", "Ma Ei Phyu");
  const json carter = appointment("b", "in_progress", "John Carter");
  const json thandar = appointment("d", "upcoming", "Daw Thandar");
  struct Trial {
    const char* step;      // the guest's step: its button and its request
    const char* request;
    const char* before;    // the guest's status before and after it
    const char* after;
    const char* aimedId;   // the card staff go on to, as drawn at the step
    const char* aimed;
    const char* aimedStep;  // that card's own step, the only one the next press may send
    milliseconds gap;
  };
  const std::vector<Trial> trials = {
      // The checked-in guest would take John Carter's place.
      {"appointment-check-in", "check_in", "upcoming", "checked_in", "b", "John Carter", "complete",
       milliseconds(500)},
      {"appointment-check-in", "check_in", "upcoming", "checked_in", "b", "John Carter", "complete",
       milliseconds(1700)},
      {"appointment-check-in", "check_in", "upcoming", "checked_in", "b", "John Carter", "complete",
       milliseconds(2200)},
      // The started guest would leave Ma Ei Phyu's section and Ma Ei Phyu would rise.
      {"appointment-start", "start", "checked_in", "in_progress", "a", "Ma Ei Phyu", "start",
       milliseconds(1700)},
      {"appointment-start", "start", "checked_in", "in_progress", "a", "Ma Ei Phyu", "start",
       milliseconds(2200)},
      // The completed guest would leave, John Carter rise, and Daw Thandar take his place.
      {"appointment-complete", "complete", "in_progress", "completed", "b", "John Carter",
       "complete", milliseconds(1700)},
      {"appointment-complete", "complete", "in_progress", "completed", "b", "John Carter",
       "complete", milliseconds(2200)},
  };
  int number = 0;
  for (const Trial& trial : trials) {
    const std::string guest = "g" + std::to_string(++number);
    SCOPED_TRACE(guest + " " + trial.request + " then a tap " + std::to_string(trial.gap.count()) +
                 " ms later");
    const json before = appointment(guest, trial.before, "Guest " + guest);
    const json after = appointment(guest, trial.after, "Guest " + guest);
    // The guest's card comes first in its section, above the card aimed at or in its place.
    serveAppointments(json::array({before, phyu, carter, thandar}));
    // Left and opened again, the schedule's 30 s read comes nowhere near the trial.
    app_->router().go("/dashboard");
    openDesk();
    if (number > 1) clickOn("service-desk-refresh");
    ASSERT_TRUE(shows("appointment-card-" + guest));
    moveOn();
    Gtk::Widget& window = *app_->get_toplevel();
    const Gdk::Rectangle aimedCard = spotOf(std::string("appointment-card-") + trial.aimedId, window);
    clickOn("appointment-card-" + guest);
    ASSERT_TRUE(shows(trial.step));
    const Gdk::Rectangle step = spotOf(trial.step, window);
    server_.script("POST", "/api/v1/appointments/" + guest + "/" + trial.request,
                   {DevReply::json(after)});
    // The server's list once the step is taken: the guest belongs to another section.
    serveAppointments(json::array({phyu, after, carter, thandar}));
    const std::size_t reads = requests("GET", "appointments");
    testing::letItBeRead(window);
    testing::pressAt(window, step, trial.step);
    ASSERT_TRUE(waitFor([&] {
      return requests("GET", "appointments") > reads &&
             labelText("appointment-status-" + guest) == appointmentStatusLook(trial.after).label;
    })) << panelMessage();
    testing::waitNextFrame(*app_);
    EXPECT_EQ(spotOf(std::string("appointment-card-") + trial.aimedId, window), aimedCard);
    if (number == 1) expectLaidOut("the step's card changed where it stands");

    clock_->advance(trial.gap);
    testing::pump();
    testing::pressAt(window, aimedCard, std::string(trial.aimed) + "'s card as drawn at the step");
    testing::waitNextFrame(*app_);
    testing::pump();
    EXPECT_EQ(labelText("appointment-customer"), trial.aimed);
    // The next step pressed where the step was, as staff do, and again after its veil.
    for (const milliseconds again : {milliseconds(600), milliseconds(700)}) {
      clock_->advance(again);
      testing::pump();
      testing::pressAt(window, step, "the step button");
      testing::waitNextFrame(*app_);
      testing::pump();
    }
    // A step taken is answered before anything is counted.
    EXPECT_TRUE(waitFor([&] {
      auto* panel = findAs<CheckInPanel>(*app_, "appointment-panel");
      return panel == nullptr || !panel->busy();
    }));
    for (const json& other : {phyu, carter, thandar}) {
      const std::string id = other["id"];
      for (const char* any : {"check_in", "start", "complete", "cancel"}) {
        const std::size_t sent = requests("POST", "appointments/" + id + "/" + any);
        if (id == trial.aimedId && std::string(any) == trial.aimedStep) {
          EXPECT_LE(sent, 1u) << id << " " << any;
        } else {
          EXPECT_EQ(sent, 0u) << id << " " << any;
        }
      }
    }
    EXPECT_EQ(requests("POST", "appointments/" + guest + "/" + trial.request), 1u);
    for (const char* next : {"start", "complete", "cancel"}) {
      if (std::string(next) != trial.request) {
        EXPECT_EQ(requests("POST", "appointments/" + guest + "/" + next), 0u) << next;
      }
    }
    server_.clearReceived();

    // Refresh, the schedule's own read, puts the guest's card in its section.
    desk().reset();
    moveOn();
    clickOn("service-desk-refresh");
    EXPECT_TRUE(waitFor([&] {
      auto section = shownChildren(std::string("status-section-") + trial.after);
      return std::find(section.begin(), section.end(), "appointment-card-" + guest) != section.end();
    }));
    if (number == 1) expectLaidOut("regrouped by Refresh");
  }
}

// The desk's own reading every 30 s brings what another till did, and the cards take their
// sections at once, as the schedule's own reads do. A press aimed at a card as drawn before that
// read opens that card's appointment or nothing (the window's press rule holds a press on a spot
// that changed by itself), never the appointment that came there.
TEST_F(ServiceDeskScreenTest, TheTimersReadRegroupsAndAPressAimedBeforeItReachesNoOther) {
  const json first = {{"id", "a1"}, {"status", "upcoming"}, {"entity", {{"name", "Hnin Wai"}}}};
  const json second = {{"id", "a2"}, {"status", "upcoming"}, {"entity", {{"name", "Zaw Min"}}}};
  serveAppointments(json::array({first, second}));
  openDesk();
  ASSERT_TRUE(shows("appointment-card-a2"));
  Gtk::Widget& window = *app_->get_toplevel();
  const Gdk::Rectangle zawMin = spotOf("appointment-card-a2", window);
  json started = first;
  started["status"] = "in_progress";
  serveAppointments(json::array({started, second}));  // started at another till
  const std::size_t reads = requests("GET", "appointments");
  clock_->advance(SchedulePanel::kRefreshInterval);
  ASSERT_TRUE(waitFor([&] {
    return requests("GET", "appointments") == reads + 1 &&
           shownChildren("schedule-sections") ==
               std::vector<std::string>{"status-section-in_progress", "status-section-upcoming"};
  }));
  testing::waitNextFrame(*app_);
  clock_->advance(std::chrono::milliseconds(300));
  testing::pump();
  testing::pressAt(window, zawMin, "Zaw Min's card as drawn before the read");
  testing::waitNextFrame(*app_);
  testing::pump();
  EXPECT_NE(labelText("appointment-customer"), "Hnin Wai");
  expectLaidOut("regrouped by the timer's read");
}

// Refresh and a pull read the schedule again, and its answer regroups the cards a little later,
// after staff who saw the list unchanged have gone back to the card they wanted. A card tapped
// where it was drawn, and its step pressed after, act on that appointment or on nothing: never on
// another that the regrouping brought to that place.
TEST_F(ServiceDeskScreenTest, ACardTappedAsRefreshRegroupsTheListActsOnTheOneAimedAt) {
  using std::chrono::milliseconds;
  auto appointment = [](const std::string& id, const char* status, const std::string& name) {
    return json{{"id", id}, {"status", status}, {"entity", {{"name", name}}}};
  };
  const json phyu = appointment("k", "checked_in", "Ma Ei Phyu");
  const json ahead = appointment("a", "in_progress", "Guest 247");
  const json carter = appointment("b", "in_progress", "John Carter");
  // Wheeled up at the list's top: the pull of a touch list.
  auto pull = [&] {
    auto* scroll = findAs<Gtk::ScrolledWindow>(*app_, "schedule-scroll");
    ASSERT_NE(scroll, nullptr);
    ASSERT_EQ(scroll->get_vadjustment()->get_value(), 0);
    auto* viewport = dynamic_cast<Gtk::Viewport*>(scroll->get_child());
    ASSERT_NE(viewport, nullptr);
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    GdkWindow* window = gtk_viewport_get_bin_window(viewport->gobj());
    event->scroll.window = GDK_WINDOW(g_object_ref(window));
    event->scroll.send_event = TRUE;
    event->scroll.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
    event->scroll.direction = GDK_SCROLL_UP;
    event->scroll.x = 40;
    event->scroll.y = 40;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
    gdk_event_put(event);
    gdk_event_free(event);
    testing::pump();
  };
  struct Trial {
    bool pulled;            // by a pull, else by Refresh
    milliseconds regroup;   // when the answer is drawn after the press that asked for it
  };
  int number = 0;
  for (const Trial trial : {Trial{false, milliseconds(600)}, Trial{false, milliseconds(900)},
                            Trial{true, milliseconds(600)}, Trial{true, milliseconds(900)}}) {
    ++number;
    const std::string other = "c" + std::to_string(number);
    SCOPED_TRACE(std::string(trial.pulled ? "a pull" : "Refresh") + " answered " +
                 std::to_string(trial.regroup.count()) + " ms later");
    serveAppointments(
        json::array({phyu, ahead, carter, appointment(other, "upcoming", "Guest " + other)}));
    app_->router().go("/dashboard");
    openDesk();
    if (number > 1) clickOn("service-desk-refresh");
    ASSERT_TRUE(shows("appointment-card-" + other));
    Gtk::Widget& window = *app_->get_toplevel();
    // Where John Carter's step is, learnt from his panel, then the panel closed.
    clickOn("appointment-card-b");
    ASSERT_TRUE(shows("appointment-complete"));
    const Gdk::Rectangle step = spotOf("appointment-complete", window);
    desk().reset();
    ASSERT_TRUE(gone("appointment-complete"));
    moveOn();
    const Gdk::Rectangle aimed = spotOf("appointment-card-b", window);
    server_.clearReceived();

    // Another till checks the other guest in: the read puts a card above John Carter's, and
    // Guest 247's card comes where his was.
    const json regrouped =
        json::array({appointment(other, "checked_in", "Guest " + other), phyu, ahead, carter});
    serve("appointments", DevReply::json({{"data", regrouped}}).held());
    testing::letItBeRead(window);
    if (trial.pulled) {
      pull();
    } else {
      testing::pressAt(window, spotOf("service-desk-refresh", window), "Refresh");
    }
    clock_->advance(trial.regroup);
    testing::pump();
    ASSERT_TRUE(server_.answerDelayedNow());
    serveAppointments(regrouped);  // later reads answered at once
    ASSERT_TRUE(waitFor([&] { return shownChildren("status-section-upcoming").empty(); }));
    testing::waitNextFrame(*app_);
    const Gdk::Rectangle risen = spotOf("appointment-card-a", window);
    ASSERT_TRUE(risen.get_y() == aimed.get_y() && risen.get_height() == aimed.get_height())
        << "Guest 247's card did not come where John Carter's was";
    if (number == 1) expectLaidOut("regrouped by a late answer to Refresh");

    // John Carter's card as it was drawn, 1.2 s after the press; his step 1.3 s after that.
    clock_->advance(milliseconds(1200) - trial.regroup);
    testing::pump();
    testing::pressAt(window, aimed, "John Carter's card as drawn before the regrouping");
    testing::waitNextFrame(*app_);
    testing::pump();
    Gtk::Widget* customer = findByName(*app_, "appointment-customer");
    const Glib::ustring opened = customer != nullptr && customer->get_mapped()
                                     ? labelText("appointment-customer")
                                     : Glib::ustring();
    EXPECT_TRUE(opened.empty() || opened == "John Carter") << opened << "'s panel opened";
    clock_->advance(milliseconds(1300));
    testing::pump();
    testing::pressAt(window, step, "the step button");
    testing::waitNextFrame(*app_);
    EXPECT_TRUE(waitFor([&] {
      auto* panel = findAs<CheckInPanel>(*app_, "appointment-panel");
      return panel == nullptr || !panel->busy();
    }));
    for (const std::string& id : {std::string("a"), std::string("k"), other}) {
      for (const char* any : {"check_in", "start", "complete", "cancel"}) {
        EXPECT_EQ(requests("POST", "appointments/" + id + "/" + any), 0u) << id << " " << any;
      }
    }
    EXPECT_LE(requests("POST", "appointments/b/complete"), 1u);
    desk().reset();
    moveOn();
  }
}

TEST_F(ServiceDeskScreenTest, SectionsFollowTheStatusOrderAndAnEmptyDayCanBePulled) {
  serveAppointments(json::array({{{"id", "c"}, {"status", "completed"}},
                                 {{"id", "u"}},
                                 {{"id", "i"}, {"status", "in_progress"}},
                                 {{"id", "k"}, {"status", "checked_in"}}}));
  openDesk();
  ASSERT_TRUE(shows("appointment-card-c"));
  EXPECT_EQ(shownChildren("schedule-sections"),
            (std::vector<std::string>{"status-section-checked_in", "status-section-in_progress",
                                      "status-section-upcoming", "status-section-completed"}));
  EXPECT_TRUE(gone("schedule-empty"));
  expectLaidOut("four sections");

  // A day with nothing: the server's empty list and no local rows.
  serveAppointments(json::array());
  clickOn("service-desk-refresh");
  ASSERT_TRUE(shows("schedule-empty"));
  EXPECT_TRUE(shownChildren("schedule-sections").empty());
  expectLaidOut("no appointments");
  const std::size_t before = requests("GET", "appointments");
  auto* scroll = findAs<Gtk::ScrolledWindow>(*app_, "schedule-scroll");
  g_signal_emit_by_name(scroll->gobj(), "edge-overshot", GTK_POS_TOP);
  EXPECT_TRUE(waitFor([&] { return requests("GET", "appointments") == before + 1; }));
}

// A long day opens with the cards that fit and the rest follow as the list is scrolled down; the
// sections count every appointment, and none is missing or shown twice once all are built.
TEST_F(ServiceDeskScreenTest, ALongDayIsBuiltAsTheListIsScrolled) {
  json day = json::array();
  for (int i = 0; i < 60; ++i) {
    day.push_back({{"id", fmt::format("w{:02d}", i)},
                   {"status", i < 40 ? "waiting" : "completed"},
                   {"entity", {{"name", fmt::format("Guest {}", i)}}},
                   {"service_name", "Facial"}});
  }
  serveAppointments(day);
  openDesk();
  ASSERT_TRUE(shows("appointment-card-w00"));
  EXPECT_EQ(labelText("status-count-waiting"), "40");
  EXPECT_EQ(findByName(*app_, "appointment-card-w39"), nullptr);
  EXPECT_EQ(findByName(*app_, "status-section-completed"), nullptr);
  expectLaidOut("the first cards of a long day");

  auto* scroll = findAs<Gtk::ScrolledWindow>(*app_, "schedule-scroll");
  const bool allBuilt = waitFor([&] {
    const auto shown = scroll->get_vadjustment();
    shown->set_value(shown->get_upper() - shown->get_page_size());
    return findByName(*app_, "appointment-card-w59") != nullptr;
  });
  ASSERT_TRUE(allBuilt);
  EXPECT_EQ(shownChildren("schedule-sections"),
            (std::vector<std::string>{"status-section-waiting", "status-section-completed"}));
  EXPECT_EQ(labelText("status-count-completed"), "20");
  auto* waiting = findAs<Gtk::Box>(*app_, "status-section-waiting");
  EXPECT_EQ(waiting->get_children().size(), 41u);  // the header and every card, once
  for (int i = 0; i < 60; ++i) {
    EXPECT_NE(findByName(*app_, fmt::format("appointment-card-w{:02d}", i)), nullptr) << i;
  }
  expectLaidOut("the end of a long day");
}

TEST_F(ServiceDeskScreenTest, TheScheduleRefreshesEveryThirtySecondsOnlyWhileItsTabIsShown) {
  serveAppointments(json::array({{{"id", "a1"}, {"status", "waiting"}}}));
  openDesk();
  ASSERT_TRUE(shows("appointment-card-a1"));
  const std::size_t first = requests("GET", "appointments");
  clock_->advance(std::chrono::seconds(29));
  testing::pump();
  EXPECT_EQ(requests("GET", "appointments"), first);
  serveAppointments(json::array({{{"id", "a1"}, {"status", "checked_in"}}}));
  clock_->advance(std::chrono::seconds(1));
  ASSERT_TRUE(shows("status-section-checked_in"));
  EXPECT_EQ(requests("GET", "appointments"), first + 1);

  // The tab selected (drawn semi-bold) keeps its width and its neighbours their places.
  Gtk::Widget& services = *findByName(*app_, "tab-1");
  testing::expectStillAround(services, "selected the services tab",
                             [&services] { testing::pointerTap(services); });
  ASSERT_TRUE(shows("service-grid"));
  clock_->advance(std::chrono::seconds(90));
  testing::pump();
  EXPECT_EQ(requests("GET", "appointments"), first + 1);
  // Back on the schedule the cached sections show at once and a new period starts.
  clickOn("tab-0");
  EXPECT_TRUE(findByName(*app_, "status-section-checked_in") != nullptr);
  clock_->advance(std::chrono::seconds(30));
  EXPECT_TRUE(waitFor([&] { return requests("GET", "appointments") == first + 2; }));
}

TEST_F(ServiceDeskScreenTest, RefreshReadsTheListsAgainButNotTheConflictCount) {
  exec(
      "INSERT INTO pending_appointments (id, business_id, start_time, end_time, sync_status, "
      "created_at) VALUES ('p1', 'b1', 0, 60, 'pending', 0), ('p2', 'b1', 0, 60, 'conflict', 0), "
      "('p3', 'b1', 0, 60, 'conflict', 0), ('p4', 'b1', 0, 60, 'synced', 0)");
  serveAppointments(json::array());
  openDesk();
  ASSERT_TRUE(shows("conflict-count"));
  EXPECT_EQ(labelText("conflict-count"), "3");
  EXPECT_EQ(findByName(*app_, "conflict-badge")->get_tooltip_text(),
            "3 booking conflict(s) to review");
  expectLaidOut("conflict badge");

  // The services grid and the staff picker read their lists; Refresh reads all three again.
  container_.read(servicesListProvider);
  container_.read(staffListProvider);
  ASSERT_TRUE(waitFor([&] { return requests("GET", "users") == 1; }));
  ASSERT_TRUE(waitFor([&] { return requests("GET", "products") == 1; }));
  const std::size_t schedule = requests("GET", "appointments");
  exec("DELETE FROM pending_appointments");
  clickOn("service-desk-refresh");
  EXPECT_TRUE(waitFor([&] {
    return requests("GET", "appointments") == schedule + 1 && requests("GET", "users") == 2 &&
           requests("GET", "products") == 2;
  }));
  EXPECT_EQ(labelText("conflict-count"), "3");
}

TEST_F(ServiceDeskScreenTest, NoConflictsShowNoBadgeAndAFailedLocalReadOffersRetry) {
  serve("appointments", DevReply::error(500, "down"));
  exec("ALTER TABLE appointments RENAME TO appointments_away");
  openDesk();
  ASSERT_TRUE(shows("schedule-error"));
  EXPECT_NE(labelText("schedule-error-text").raw().find("appointments"), std::string::npos)
      << labelText("schedule-error-text");
  EXPECT_TRUE(gone("conflict-badge"));
  expectLaidOut("schedule failed");

  exec("ALTER TABLE appointments_away RENAME TO appointments");
  clickOn("schedule-retry");
  EXPECT_TRUE(shows("schedule-empty"));
}

TEST_F(ServiceDeskScreenTest, TheDeskKeepsItsTabAndPanelAcrossVisitsAndWalkInEmptiesThePicks) {
  serveAppointments(json::array({{{"id", "a1"}, {"status", "waiting"}}}));
  openDesk();
  // The CRM tab shows the customer picked anywhere on the desk.
  clickOn("tab-2");
  ASSERT_TRUE(shows("crm-tab"));
  EXPECT_EQ(labelText("crm-search-text"), "Search by name, phone, or email...");
  desk().selectCustomer({{"id", "cust-1"},
                         {"name", "hnin Wai"},
                         {"phone", "09 222"},
                         {"email", "hnin@mail.test"},
                         {"visit_count", 7}});
  ASSERT_TRUE(shows("customer-info-card"));
  EXPECT_EQ(labelText("crm-search-text"), "hnin Wai");
  EXPECT_EQ(labelText("customer-info-avatar"), "H");
  EXPECT_EQ(labelText("customer-info-visits"), "7 visits");
  EXPECT_EQ(labelText("customer-info-email"), "hnin@mail.test");
  EXPECT_TRUE(shows("crm-view-profile"));
  expectLaidOut("crm with a customer");

  desk().addService({{"id", "svc-1"}});
  clickOn("walk-in-button");
  ASSERT_TRUE(shows("walk-in-panel"));
  EXPECT_TRUE(desk().state().selectedServices.empty());
  EXPECT_TRUE(gone("customer-info-card"));
  expectLaidOut("walk-in");

  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return location() == "/dashboard"; }));
  openDesk();
  EXPECT_TRUE(shows("crm-tab"));
  EXPECT_TRUE(shows("walk-in-panel"));
  clickOn("walk-in-close");
  EXPECT_TRUE(shows("session-empty"));
  EXPECT_TRUE(shows("schedule-panel"));  // closing a panel returns to the schedule
  // The day has an appointment: the empty day's placeholder stays away, whichever way the
  // schedule came back.
  ASSERT_TRUE(shows("appointment-card-a1"));
  EXPECT_TRUE(gone("schedule-empty"));
  clickOn("tab-1");
  ASSERT_TRUE(shows("service-grid"));
  clickOn("tab-0");
  ASSERT_TRUE(shows("appointment-card-a1"));
  EXPECT_TRUE(gone("schedule-empty"));
  expectLaidOut("the schedule again");
}

TEST_F(ServiceDeskScreenTest, EveryQuietStateIsLaidOut) {
  serveAppointments(json::array({{{"id", "a1"}, {"status", "waiting"}}}));
  openDesk();
  ASSERT_TRUE(shows("appointment-card-a1"));
  const std::vector<std::pair<const char*, std::function<void()>>> states = {
      {"session-empty", [] {}},
      {"crm-search-text", [&] { desk().setTab(ServiceDeskTab::crm); }},
      {"crm-view-panel",
       [&] {
         desk().viewCrm({{"id", "c1"}, {"name", "Hnin"}});
         desk().clearCustomer();  // the profile of no one
       }},
  };
  for (const auto& [name, reach] : states) {
    SCOPED_TRACE(name);
    reach();
    ASSERT_TRUE(shows(name));
    expectLaidOut(name);
  }
  EXPECT_TRUE(gone("crm-view-book"));
}

TEST_F(ServiceDeskScreenTest, LongTextsKeepTheSidePanelAtItsWidthAndEveryButtonFree) {
  const std::string longName = "Daw Thandar Hnin Wai Phyu Phyu Khin Myat Noe Oo Yadanar";
  const json appointment = {
      {"id", "a1"},
      {"status", "upcoming"},
      {"scheduled_at", "2026-12-16T14:00:00"},
      {"duration", 180},
      {"price", 123456789},
      {"entity", {{"name", longName}}},
      {"service_name",
       "Traditional Thai Massage, Traditional Thai Massage, Manicure, Hot Stone Therapy"},
      {"staff_name", "Ma Nilar Aung Aung Kyaw Kyaw Soe Soe"}};
  serveAppointments(json::array({appointment}));
  server_.script("POST", "/api/v1/appointments/a1/check_in",
                 {DevReply::error(422,
                                  "This appointment cannot be checked in before the customer "
                                  "has arrived at the front desk and signed the form")});
  openDesk();
  ASSERT_TRUE(shows("appointment-card-a1"));
  auto* side = findByName(*app_, "two-panel-side");
  ASSERT_NE(side, nullptr);
  const json customer = {{"id", "c1"},
                         {"name", longName},
                         {"phone", "09 5551234567 ext 2345678"},
                         {"email", "daw.thandar.hnin.wai.phyu.phyu@a-very-long-mail-domain.test"},
                         {"visit_count", 12},
                         {"created_at", "2024-01-05T10:00:00"},
                         {"notes", "Prefers the quiet room; last visit 2026-12-15T07:10:00+06:30"}};
  // A record kept for years: notes and an appointment's remarks of many lines.
  std::string remarks;
  for (int i = 0; i < 14; ++i) {
    remarks += "Allergic to lavender oil, prefers firm pressure on the shoulders, ";
  }
  json longNotes = customer;
  longNotes["notes"] = remarks;
  json longRemarks = appointment;
  longRemarks.erase("service_name");
  longRemarks["notes"] = remarks;
  const std::vector<std::pair<const char*, std::function<void()>>> panels = {
      {"appointment-panel", [&] { desk().startCheckIn(appointment); }},
      {"walk-in-panel",
       [&] {
         desk().startWalkIn();
         desk().selectCustomer(customer);
         desk().addService({{"id", "s1"}, {"name", appointment["service_name"]}, {"price", 9e8}});
       }},
      {"crm-view-panel", [&] { desk().viewCrm(customer); }},
      {"appointment-panel", [&] { desk().startCheckIn(longRemarks); }},
      {"crm-view-panel", [&] { desk().viewCrm(longNotes); }},
  };
  for (const auto& [name, open] : panels) {
    SCOPED_TRACE(name);
    open();
    ASSERT_TRUE(shows(name));
    testing::waitNextFrame(*side);
    EXPECT_EQ(side->get_allocated_width(), 380);
    expectLaidOut(std::string(name) + " with long texts");
  }

  // A long refusal wraps inside the panel, under its buttons: the panel keeps its width, no
  // button moves, and nothing is drawn over the panel nor the Walk-In button.
  desk().startCheckIn(appointment);
  ASSERT_TRUE(shows("appointment-check-in"));
  testing::waitNextFrame(*side);
  const auto placeIn = [this, side](const std::string& name) {
    Gtk::Widget* widget = findByName(*app_, name);
    int x = -1;
    int y = -1;
    if (widget != nullptr) widget->translate_coordinates(*side, 0, 0, x, y);
    return std::pair(x, y);
  };
  const auto checkInBefore = placeIn("appointment-check-in");
  clickOn("appointment-check-in");
  ASSERT_TRUE(waitFor([&] { return panelMessage().find("This appointment") == 0; }))
      << panelMessage();
  EXPECT_EQ(panelMessage(),
            "This appointment cannot be checked in before the customer has arrived at the front "
            "desk and signed the form. The server lists the appointment as upcoming.");
  auto* message = findByName(*app_, "appointment-message");
  testing::waitNextFrame(*message);
  EXPECT_EQ(side->get_allocated_width(), 380);
  EXPECT_EQ(placeIn("appointment-check-in"), checkInBefore);
  const auto [messageX, messageY] = placeIn("appointment-message");
  EXPECT_GE(messageX, 0);
  EXPECT_LE(messageX + message->get_allocated_width(), side->get_allocated_width());
  const auto cancelAt = placeIn("appointment-cancel");
  EXPECT_GE(messageY,
            cancelAt.second + findByName(*app_, "appointment-cancel")->get_allocated_height());
  EXPECT_GT(message->get_allocated_height(), 40);  // wrapped over several lines
  auto* toastShown = findByName(*app_, "toast");
  EXPECT_TRUE(toastShown == nullptr || !toastShown->get_mapped());
  expectLaidOut("a long refusal");
}

}  // namespace
}  // namespace morvane
