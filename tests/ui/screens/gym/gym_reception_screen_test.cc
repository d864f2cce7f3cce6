// The reception's left side against what the server answers: today's figures and their fallbacks,
// the week's timetable, the 30-second refresh that runs only on the Today tab, and the state that
// survives leaving the screen.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/event_loop.h"
#include "app/providers/auth/auth_provider.h"
#include "tests/ui/screens/gym/gym_fixture.h"
#include "tests/ui/support/layout_check.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::findAs;
using testing::findByName;

// Drives the gym reception in the running app against the fake server and reads the outcome back
// from named widgets, from the notifier's state and from the requests the server received. Where a
// test needs special data, it is put in place before the reception opens, because opening it sends
// the first summary read; an answer changed later shows after the next read. Panels are reached by
// clicks, or straight through `gym()` when the way there is not what is tested. The polling timer
// and the search pause follow `clock_`, so tests step them with `advance` instead of waiting.
class GymReceptionScreenTest : public testing::GymFixture {
 protected:
  // Replaces the answer for the reads that follow. A summary already drawn stays until the next
  // one, so a second call needs a refresh, a pull or the timer before it shows.
  void serveSummary(const json& summary) {
    server_.answerAlways("GET", "/api/v1/gym_reception/today_summary", DevReply::json(summary));
  }
  // A progress bar's fraction lies between 0 and 1, so -1 for a missing bar fails a comparison
  // with either end instead of passing for an empty bar.
  double barFraction() {
    auto* bar = findAs<Gtk::ProgressBar>(*app_, "today-occupancy-bar");
    return bar != nullptr ? bar->get_fraction() : -1;
  }
  // Counted at the server, so a repeated read is noticed even when its answer changes nothing on
  // the screen.
  std::size_t summaryReads() { return requests("GET", "gym_reception/today_summary"); }
};

TEST_F(GymReceptionScreenTest, AnUnreachableServerShowsTheEmptyDay) {
  // Stopped before the reception opens, so that the very first read fails. The fixture's client
  // makes one attempt, so the fallbacks appear without any pauses between tries.
  server_.stop();
  openReception();
  ASSERT_TRUE(waitFor([&] { return labelText("today-occupancy") == "0 / 100"; }));
  EXPECT_EQ(labelText("today-check-ins"), "0 check-ins today");
  EXPECT_EQ(labelText("today-no-check-ins"), "No check-ins yet today");
  // An empty day has no class list at all, not a hidden one: the lookup by name finds nothing.
  EXPECT_EQ(findByName(*app_, "today-classes"), nullptr);
  EXPECT_EQ(barFraction(), 0);
  expectLaidOut("server unreachable");
}

TEST_F(GymReceptionScreenTest, OccupancyAndClassCountsReadAsSent) {
  // Entries that cannot be read are left out, never drawn as a made-up "Class" or "Member"; the
  // rest is shown.
  serveSummary({{"current_occupancy", 5},
                {"capacity", 0},
                {"today_classes", json::array({{{"name", "Spin"}, {"enrolled_count", 20}},
                                               {{"name", 7}, {"start_time", 7}},
                                               "not a class",
                                               {{"start_time", "09:00"}},
                                               {{"name", "Box"}, {"capacity", 10}}})},
                {"recent_check_ins", json::array({17,
                                                  {{"member_name", json::array({"a"})}},
                                                  {{"checked_in_at", "07:05"}}})}});
  openReception();
  // A capacity sent as 0 is shown as 0; the fallback of 100 is for a summary that carries none.
  ASSERT_TRUE(waitFor([&] { return labelText("today-occupancy") == "5 / 0"; }));
  // 5 people over a capacity of 0 cannot be divided; the bar stays empty.
  EXPECT_EQ(barFraction(), 0);
  // "Spin" came without a capacity, which reads as 20, so its 20 enrolled fill it and turn the
  // count amber. "Box" came without a count, which reads as 0.
  EXPECT_EQ(labelText("today-class-enrolled-0"), "20 / 20 enrolled");
  EXPECT_TRUE(hasClass("today-class-enrolled-0", "gym-amber"));
  EXPECT_EQ(labelText("today-class-enrolled-1"), "0 / 10 enrolled");
  EXPECT_TRUE(hasClass("today-class-enrolled-1", "gym-grey"));
  // Rows are numbered after the unreadable entries are dropped: five were sent, "Spin" is row 0,
  // "Box", sent last, is row 1, and there is no row 2.
  EXPECT_EQ(findByName(*app_, "today-class-enrolled-2"), nullptr);
  // Three check-ins were sent and one row is left. It reads "Member", as none of the three carries
  // a name as text.
  EXPECT_EQ(labelText("recent-check-in-name-0"), "Member");
  EXPECT_EQ(findByName(*app_, "recent-check-in-name-1"), nullptr);
  expectLaidOut("odd summary");

  serveSummary({{"current_occupancy", 130}, {"capacity", 100}});
  clickOn("gym-refresh");
  ASSERT_TRUE(waitFor([&] { return labelText("today-occupancy") == "130 / 100"; }));
  // 130 / 100 would be 1.3; the bar stops at full while the label still tells the real number.
  EXPECT_EQ(barFraction(), 1);
}

TEST_F(GymReceptionScreenTest, PullingTheListDownReadsTheSummaryAgain) {
  openReception();
  // The opening read must have arrived before the answer is changed. Otherwise that read could
  // already bring the 31, and the pull would prove nothing.
  ASSERT_TRUE(waitFor([&] { return summaryReads() == 1; }));
  serveSummary({{"current_occupancy", 31}});
  auto* scroll = findAs<Gtk::ScrolledWindow>(*app_, "today-scroll");
  ASSERT_NE(scroll, nullptr);
  // GTK emits this signal when a scrolled area is pulled past its end. Emitting it for the top
  // edge stands for the gesture without a touch device.
  g_signal_emit_by_name(scroll->gobj(), "edge-overshot", GTK_POS_TOP);
  EXPECT_TRUE(waitFor([&] { return labelText("today-occupancy") == "31 / 100"; }));
  // One read from opening and one from the pull; a pull handled twice would give 3.
  EXPECT_EQ(summaryReads(), 2u);
}

TEST_F(GymReceptionScreenTest, ASummaryOfTheWrongShapeShowsItsError) {
  // The request itself succeeds here and it is the reading of the answer that fails. That is shown
  // as an error, unlike an unreachable server, which gives the empty day.
  serveSummary(json::array());
  openReception();
  ASSERT_TRUE(shows("today-status"));
  // The first 7 characters are exactly "Error: "; the wording after them is left open.
  EXPECT_EQ(labelText("today-status").substr(0, 7), "Error: ");
}

TEST_F(GymReceptionScreenTest, TheTimetableSortsEachDayAndSkipsUnknownDays) {
  openReception();
  clickOn("tab-1");
  ASSERT_TRUE(showsClass("cls-1"));
  // "9:00" is compared as text, so it follows "10:00".
  EXPECT_EQ(classesOn("monday"), (std::vector<std::string>{"cls-1", "cls-3", "cls-2"}));
  EXPECT_EQ(classesOn("friday"), (std::vector<std::string>{"cls-5"}));
  // `dayOf` searches the days of the week, so null means that none of them took the class in.
  EXPECT_EQ(dayOf("cls-7"), nullptr);  // "Funday"
  const TimetableDay::Card* full = classCard("cls-2");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->count, "20/20");
  EXPECT_TRUE(full->full);
  ASSERT_NE(classCard("cls-3"), nullptr);
  EXPECT_FALSE(classCard("cls-3")->full);
  EXPECT_TRUE(shows("timetable-empty-tuesday"));
  EXPECT_EQ(findByName(*app_, "timetable-empty-monday"), nullptr);
}

// A busy week shows every class once, each day in the order of its start times, and the last of a
// long day is pressed once the timetable is scrolled to it.
TEST_F(GymReceptionScreenTest, ABusyWeekShowsEveryClassOnceAndScrollsToTheLast) {
  json classes = json::array();
  std::vector<std::string> monday;
  for (int i = 0; i < 40; ++i) {  // sent latest first
    const std::string id = fmt::format("busy-{:02}", i);
    // Each class goes in at the front, so the server sends "busy-39" first while `monday` grows in
    // time order; a timetable that kept the sent order would fail. The times run from 06:00 (i =
    // 0) to 15:45 (i = 39: hour 6 + 9, minute 3 * 15). Zero-padded, they sort the same as text and
    // as times.
    classes.insert(classes.begin(),
                   json{{"id", id},
                        {"day_of_week", "Monday"},
                        {"class_name", fmt::format("Class {}", i)},
                        {"start_time", fmt::format("{:02}:{:02}", 6 + i / 4, (i % 4) * 15)}});
    monday.push_back(id);
  }
  // The day is written in lower case here and as "Monday" above, and both find their column. The
  // class has no name and still gets a card.
  classes.push_back({{"id", "busy-tue"}, {"day_of_week", "tuesday"}, {"start_time", "07:00"}});
  server_.answerAlways("GET", "/api/v1/class_schedules", DevReply::json({{"data", classes}}));
  openReception();
  clickOn("tab-1");
  ASSERT_TRUE(showsClass("busy-00"));
  EXPECT_EQ(classesOn("monday"), monday);
  EXPECT_EQ(classesOn("tuesday"), std::vector<std::string>{"busy-tue"});
  EXPECT_TRUE(shows("timetable-empty-wednesday"));
  TimetableDay* day = dayOf("busy-39");
  ASSERT_NE(day, nullptr);
  // A non-empty answer says why the spot cannot be pressed. Without this check the press below
  // might succeed without any scrolling.
  EXPECT_NE(testing::unreachableAt(*day, *day->cardArea("busy-39")), "");  // below the fold
  pressClass("busy-39");
  ASSERT_TRUE(shows("enrollment-panel"));
  EXPECT_EQ(labelText("enrollment-class"), "Class 39");
}

TEST_F(GymReceptionScreenTest, AFailedTimetableFetchShowsNoClassesOnEveryDay) {
  // A refused fetch leaves the same note on each day as a week without classes would.
  server_.answerAlways("GET", "/api/v1/class_schedules", DevReply::error(503, "Down for upkeep"));
  openReception();
  clickOn("tab-1");
  for (const char* day :
       {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"}) {
    EXPECT_TRUE(shows(std::string("timetable-empty-") + day)) << day;
  }
  expectLaidOut("no classes");
}

TEST_F(GymReceptionScreenTest, TheSummaryIsReadEveryThirtySecondsOnlyOnTheTodayTab) {
  openReception();
  ASSERT_TRUE(waitFor([&] { return summaryReads() == 1; }));
  // One interval after the opening read: 1 + 1 = 2.
  clock_->advance(std::chrono::seconds(30));
  ASSERT_TRUE(waitFor([&] { return summaryReads() == 2; }));
  // Today is left, opened briefly and left again, so a timer surviving either visit would fire
  // during the 90 seconds that follow.
  clickOn("tab-1");
  clickOn("tab-0");
  clickOn("tab-1");
  // Three intervals pass on the timetable tab, and the count has to stay at 2.
  clock_->advance(std::chrono::seconds(90));
  testing::pump();
  EXPECT_EQ(summaryReads(), 2u);
  // Coming back does not itself read: the count goes from 2 to 3 after one interval and to 4 after
  // the next. A read on return would end at 5.
  clickOn("tab-0");
  clock_->advance(std::chrono::seconds(30));
  ASSERT_TRUE(waitFor([&] { return summaryReads() == 3; }));
  // One timer, however often the tab was opened.
  clock_->advance(std::chrono::seconds(30));
  ASSERT_TRUE(waitFor([&] { return summaryReads() == 4; }));
  // Lets a second timer's read, if there were one, reach the server before the final count.
  testing::pump();
  EXPECT_EQ(summaryReads(), 4u);
}

TEST_F(GymReceptionScreenTest, LeavingAndComingBackKeepsTabPanelAndSelections) {
  openReception();
  clickOn("tab-2");
  clickWhenShown("member-gym-m4");
  ASSERT_TRUE(shows("profile-panel"));
  // The member picked on the previous tab stays chosen while a class is picked, so the enrolment
  // panel has both. The checks after the return rely on the two selections.
  clickOn("tab-1");
  pressClass("cls-4");
  ASSERT_TRUE(shows("enrollment-panel"));
  EXPECT_EQ(labelText("info-fee"), "5,000 K");
  clickOn("back-button");
  ASSERT_TRUE(waitFor([&] { return screenName() == "dashboard-screen"; })) << screenName();
  // The screen is opened anew; the tab, the panel and both selections come from the notifier,
  // which lives in the container and outlasts the screen.
  openReception();
  EXPECT_TRUE(shows("class-timetable"));
  EXPECT_TRUE(shows("enrollment-panel"));
  EXPECT_TRUE(shows("enrolling-member"));
  EXPECT_EQ(labelText("member-name"), "Nay Lin");
  expectLaidOut("back at the desk");

  // The close cross starts over: no selection, the Today tab.
  clickOn("enrollment-panel-close");
  EXPECT_TRUE(shows("gym-no-selection"));
  EXPECT_TRUE(shows("today-panel"));
  // Compared as a whole with a fresh state, so a selection left behind fails even if no widget
  // shows it.
  EXPECT_EQ(gym().state(), GymReceptionUiState{});
}

TEST_F(GymReceptionScreenTest, LongTextsKeepTheSidePanelAtItsWidthAndEveryButtonFree) {
  // A reference into the demo gym's own list, so the long texts are in place before the reception
  // opens and reads the members.
  json& long1 = demo().members[0];
  long1["name"] = "Aung Kyaw Thant Zin Oo Htet Naing Win Myint Myat Thu";
  long1["last_visit"] = "2026-12-15T07:10:00.000+06:30";
  long1["tier_name"] = "Platinum Quarterly Unlimited Classes And Sauna";
  long1["expiry_date"] = "2027-03-31T23:59:59.999+06:30";
  openReception();
  clickOn("tab-2");
  ASSERT_TRUE(shows("member-gym-m6"));
  auto* side = findByName(*app_, "two-panel-side");
  ASSERT_NE(side, nullptr);
  // `demoMember` returns a copy, so it is taken after the texts above have been set.
  const json member = demoMember("gym-m1");
  const std::vector<std::pair<const char*, std::function<void()>>> panels = {
      {"profile-panel", [&] { gym().viewCrm(member); }},
      {"check-in-panel", [&] { gym().selectMemberForCheckIn(member); }},
      {"renewal-panel", [&] { gym().startRenewal(member); }},
  };
  for (const auto& [name, open] : panels) {
    SCOPED_TRACE(name);
    open();
    ASSERT_TRUE(shows(name));
    // Widths are settled when GTK lays the panel out, so the new panel needs a frame before it is
    // measured.
    testing::waitNextFrame(*side);
    EXPECT_EQ(side->get_allocated_width(), 380);
    // `overlap` is false when either widget is missing or not drawn, so this also holds for panels
    // without that button.
    EXPECT_FALSE(overlap("gym-check-in-button", "profile-check-in"));
    if (std::string(name) == "profile-panel") {
      // The whole last visit is read, its time and zone too.
      auto* lastVisit = findAs<Gtk::Label>(*app_, "profile-last-visit");
      ASSERT_NE(lastVisit, nullptr);
      EXPECT_FALSE(lastVisit->get_layout()->is_ellipsized());
    }
    expectLaidOut(std::string(name) + " of a long name");
  }

  // A message never covers the panel's buttons, nor the floating button the last member.
  gym().viewCrm(member);
  ASSERT_TRUE(shows("profile-freeze"));
  // The refusal is long on purpose: the message then takes up more room over the panel.
  server_.script("POST", "/api/v1/gym_reception/freeze_membership",
                 {DevReply::error(422,
                                  "An expired or cancelled membership cannot be frozen; "
                                  "renew it first and then freeze it")});
  clickOn("profile-freeze");
  ASSERT_TRUE(waitFor([&] { return toast().find("Freeze failed") == 0; })) << toast();
  auto* message = findByName(*app_, "toast");
  ASSERT_NE(message, nullptr);
  testing::waitNextFrame(*message);
  // Compared as a list of names, so a failure tells which buttons are covered.
  EXPECT_EQ(testing::buttonsUnder(*message, *side), std::vector<std::string>{});
  EXPECT_FALSE(overlap("toast", "gym-check-in-button"));
  expectLaidOut("a long message over the profile");
  // At the far end of the list there must be room left below the last row, or the floating button
  // would lie on it with no way to scroll it clear.
  scrollToEnd("member-gym-m6");
  testing::waitNextFrame(*side);
  EXPECT_FALSE(overlap("gym-check-in-button", "member-gym-m6"));
  expectLaidOut("the last member scrolled clear");
}

TEST_F(GymReceptionScreenTest, EveryQuietStateIsLaidOut) {
  openReception();
  // The states are walked in this order on one open reception, so each starts from what the one
  // before it left behind.
  const std::vector<std::pair<const char*, std::function<void()>>> states = {
      {"gym-no-selection", [] {}},
      {"manage-tab", [&] { gym().setTab(GymTab::manage); }},
      {"registration-panel", [&] { gym().startRegistration(); }},
      {"enrollment-panel",
       [&] {
         // Clears the registration and any selection, so that the class is picked with no member
         // chosen; the check after the loop depends on it.
         gym().reset();
         gym().selectForEnrollment(demoSchedule("cls-5"));
       }},
  };
  for (const auto& [name, reach] : states) {
    SCOPED_TRACE(name);
    reach();
    ASSERT_TRUE(shows(name));
    expectLaidOut(name);
  }
  EXPECT_TRUE(gone("enrolling-member"));
}

// Kept outside the test because GLib calls a plain function, which cannot capture a local counter.
int gtkCriticals = 0;

void countCritical(const gchar*, GLogLevelFlags, const gchar*, gpointer) { ++gtkCriticals; }

// GTK fades a scrolled area's indicator on a timer 2 s long; the timetable, scrolled and then
// taken off the screen by the enrolment's return to Today, once left that timer acting on it.
TEST_F(GymReceptionScreenTest, AnEnrolmentAfterScrollingTheWeekLeavesNothingRunning) {
  gtkCriticals = 0;
  // For this log domain and level the handler takes the place of GLib's default one. The returned
  // id is needed to remove it again.
  const guint gtk = g_log_set_handler("Gtk", G_LOG_LEVEL_CRITICAL, countCritical, nullptr);
  const guint gdk = g_log_set_handler("Gdk", G_LOG_LEVEL_CRITICAL, countCritical, nullptr);
  openReception();
  // Chosen first, so that pressing the class later opens an enrolment that already has its member.
  gym().selectMemberForCheckIn(demoMember("gym-m3"));
  clickOn("tab-1");
  ASSERT_TRUE(showsClass("cls-3"));
  Gtk::Widget* week = findByName(*app_, "timetable-day-monday");
  // Climbs to the nearest scrolled area around Monday, the one that moves the week sideways.
  while (week != nullptr && dynamic_cast<Gtk::ScrolledWindow*>(week) == nullptr) {
    week = week->get_parent();
  }
  ASSERT_NE(week, nullptr);
  auto across = dynamic_cast<Gtk::ScrolledWindow*>(week)->get_hadjustment();
  across->set_value(across->get_value() + 50);  // its indicator shows
  testing::pump();
  pressClass("cls-3");
  ASSERT_TRUE(shows("enrollment-panel"));
  clickOn("enroll-action");
  // Success also returns the reception to Today, which takes the timetable off the screen while
  // its indicator may still be fading.
  ASSERT_TRUE(toastReads("Enrolled successfully")) << toast();
  ASSERT_TRUE(shows("today-panel"));
  // Waits up to 3 s, longer than the 2 s fade, and ends early at the first critical message.
  pumpUntil([] { return gtkCriticals > 0; }, 3000);
  EXPECT_EQ(gtkCriticals, 0);
  // Left in place, the handlers would go on counting messages from later tests in the same
  // program.
  g_log_remove_handler("Gtk", gtk);
  g_log_remove_handler("Gdk", gdk);
}

TEST_F(GymReceptionScreenTest, TheTitleFollowsTheBusinessName) {
  openReception();
  EXPECT_EQ(labelText("gym-business"), "Harbour Cafe");
  auto auth = container_.read(authProvider);
  // A copy, because `setAuthenticated` changes the state and the other values must be handed back
  // unchanged both times.
  const AuthState before = auth->state();
  auth->setAuthenticated(*before.businessId, "Harbour Fitness", *before.businessSlug,
                         *before.userId, *before.userName, *before.userRole, before.vertical);
  // Read without waiting: the title has to change within the call itself.
  EXPECT_EQ(labelText("gym-business"), "Harbour Fitness");
  // An empty name takes the title away instead of leaving a blank label.
  auth->setAuthenticated(*before.businessId, "", *before.businessSlug, *before.userId,
                         *before.userName, *before.userRole, before.vertical);
  EXPECT_TRUE(gone("gym-business"));
}

// A receptionist types a name in the Check In sheet and taps the top row at once. Until the rows
// for that name are drawn, the rows of the previous list take no press and look it: the tap opens
// no one of them. Once drawn, the top row is the member typed.
TEST_F(GymReceptionScreenTest, AMemberRowTappedRightAfterTypingOpensAMatchOrNoOne) {
  using std::chrono::milliseconds;
  openReception();
  clickOn("gym-check-in-button");
  ASSERT_TRUE(shows("member-sheet-search"));
  ASSERT_TRUE(shows("member-gym-m1"));  // the empty search lists every member, Thandar Aye first
  Gtk::Widget& window = *app_->get_toplevel();
  testing::waitNextFrame(*app_);
  // The place is kept in window coordinates, because the presses below aim at where the top row
  // was, whatever is drawn there by then.
  const Gdk::Rectangle top = spotOf("member-gym-m1", window);
  moveOn();
  typeInto("member-sheet-search", "Min K");
  // The gaps add up: 100 ms, then 290 ms after typing, both short of the 300 ms at which the
  // search runs.
  for (const milliseconds gap : {milliseconds(100), milliseconds(190)}) {
    testing::waitNextFrame(*app_);
    clock_->advance(gap);  // 0.1 s, then 0.29 s after the last key: the search has not run
    testing::pump();
    EXPECT_FALSE(findByName(*app_, "member-gym-m1")->is_sensitive());
    testing::pressAt(window, top, "the top row of the previous list");
    testing::waitNextFrame(*app_);
    testing::pump();
    // The press must have no effect at all: no member is opened, and the sheet stays up with its
    // search.
    EXPECT_TRUE(gone("check-in-panel"));
    EXPECT_TRUE(shows("member-sheet-search"));
  }
  expectLaidOut("the previous list, inert while its text is typed over");
  clock_->advance(milliseconds(10));  // the pause ends: the search for "Min K"
  // Both halves matter: the new row must be drawn and take presses, and the old top row must be
  // gone, or the tap could still land on the previous list.
  ASSERT_TRUE(waitFor([&] {
    auto* row = findByName(*app_, "member-gym-m6");
    Gtk::Widget* first = findByName(*app_, "member-gym-m1");
    return row != nullptr && row->get_mapped() && row->is_sensitive() &&
           (first == nullptr || !first->get_mapped());
  }));
  testing::waitNextFrame(*app_);
  // The next tap comes a moment after the last one: within half a second of it, in its place, it
  // would be a double tap's tail, which reaches nothing drawn since.
  clock_->advance(milliseconds(600));
  testing::pump();
  testing::pressAt(window, top, "the top row, once drawn for the name typed");
  ASSERT_TRUE(shows("check-in-panel"));
  EXPECT_EQ(labelText("member-name"), "Min Khant");
  // Picking a member opens the panel and no more; no check-in has been recorded on the server.
  EXPECT_TRUE(demo().checkIns.empty());
}

TEST_F(GymReceptionScreenTest, DismissingTheMemberSearchChangesNothing) {
  openReception();
  // A profile is open first, so that there is something for the search to disturb.
  gym().viewCrm(demoMember("gym-m1"));
  ASSERT_TRUE(shows("profile-panel"));
  clickOn("gym-check-in-button");
  ASSERT_TRUE(shows("member-sheet-search"));
  clickOn("member-search-close");
  ASSERT_TRUE(gone("member-search-sheet"));
  EXPECT_TRUE(shows("profile-panel"));
  EXPECT_EQ(gym().state().activeContext, GymContext::crmView);
}

TEST_F(GymReceptionScreenTest, RefreshReadsTheSummaryTimetableAndTiersAgain) {
  openReception();
  clickOn("tab-1");
  ASSERT_TRUE(showsClass("cls-1"));
  gym().startRegistration();
  // Opening the tier picker makes sure the tiers have been loaded once before the counts are
  // taken.
  clickWhenShown("tier-box");
  ASSERT_TRUE(shows("tier-gtier-gold"));
  clickOn("tier-picker-close");
  ASSERT_TRUE(gone("tier-picker-sheet"));
  // Counted after the timetable and tiers have arrived, so that a first load is not taken for the
  // refresh. Today is not the open tab, so its timer adds no summary read.
  const std::size_t schedules = requests("GET", "class_schedules");
  const std::size_t tiers = requests("GET", "membership_tiers");
  const std::size_t today = summaryReads();
  clickOn("gym-refresh");
  // The three requests may arrive in any order, so one wait covers them all. The summary is read
  // again although its tab is not in view.
  EXPECT_TRUE(waitFor([&] {
    return requests("GET", "class_schedules") == schedules + 1 &&
           requests("GET", "membership_tiers") == tiers + 1 && summaryReads() == today + 1;
  }));
}

}  // namespace
}  // namespace morvane
