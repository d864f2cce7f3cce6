// A morning at the demo gym's front desk against the fake server: today's figures, a member found
// and checked in, a refused check-in, a class enrolment, a new member with a tier sent to the sale
// screen, a renewal and a freeze.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/utils/formatters.h"
#include "tests/ui/screens/gym/gym_fixture.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::findAs;
using testing::findByName;

class GymReceptionWalkthroughTest : public testing::GymFixture {
 protected:
  void SetUp() override {
    GymFixture::SetUp();
    openShift("2026-03-01T08:00:00.000", "50000.0");
  }
  void pause() { clock_->advance(std::chrono::milliseconds(300)); }
  // A press at the centre of `spot` of the window `gap` after the last one, whatever is drawn
  // there by then, as a finger that goes on without waiting.
  void tapSoon(const Gdk::Rectangle& spot, std::chrono::milliseconds gap, const std::string& what) {
    testing::waitNextFrame(*app_);
    clock_->advance(gap);
    testing::pump();
    testing::pressAt(*app_->get_toplevel(), spot, what);
    testing::pump();
  }
  void backToReception() { openReception(); }
};

TEST_F(GymReceptionWalkthroughTest, AMorningAtTheDesk) {
  openReception();
  ASSERT_TRUE(waitFor([&] { return labelText("today-occupancy") == "23 / 80"; }));
  EXPECT_EQ(labelText("today-check-ins"), "41 check-ins today");
  EXPECT_EQ(labelText("today-class-enrolled-1"), "20 / 20 enrolled");
  EXPECT_TRUE(hasClass("today-class-enrolled-1", "gym-amber"));
  EXPECT_TRUE(hasClass("today-class-enrolled-0", "gym-grey"));
  EXPECT_EQ(labelText("recent-check-in-name-0"), "Thandar Aye");
  EXPECT_TRUE(shows("gym-no-selection"));
  expectLaidOut("today at the gym");

  // The Check In button finds a member by name and opens the check-in.
  clickOn("gym-check-in-button");
  ASSERT_TRUE(shows("member-sheet-search"));
  ASSERT_TRUE(shows("member-gym-m6"));  // the empty search lists every member
  typeInto("member-sheet-search", "thandar");
  pause();
  ASSERT_TRUE(gone("member-gym-m6"));
  ASSERT_TRUE(shows("member-gym-m1"));
  EXPECT_NEAR(testing::sheetHeightShare(*app_), 0.7, 0.01);
  expectLaidOut("member search");
  clickOn("member-gym-m1");
  ASSERT_TRUE(shows("check-in-panel"));
  EXPECT_EQ(labelText("member-name"), "Thandar Aye");
  expectLaidOut("check-in panel");
  clickOn("check-in-action");
  ASSERT_TRUE(toastReads("Thandar Aye checked in")) << toast();
  EXPECT_FALSE(overlap("toast", "gym-check-in-button"));  // both readable, both reachable
  pressOver();
  ASSERT_TRUE(shows("gym-no-selection"));
  ASSERT_TRUE(waitFor([&] { return labelText("today-occupancy") == "24 / 80"; }));
  EXPECT_EQ(labelText("recent-check-in-name-0"), "Thandar Aye");
  ASSERT_EQ(demo().checkIns.size(), 1u);
  EXPECT_EQ(demo().checkIns[0], json({{"entity_id", "gym-m1"}}));
  expectLaidOut("checked in");

  // An expired member is refused: the check-in stays open with the member for another try.
  gym().selectMemberForCheckIn(demoMember("gym-m3"));
  clickWhenShown("check-in-action");
  ASSERT_TRUE(toastReads("Check-in failed: Membership has expired")) << toast();
  EXPECT_FALSE(overlap("toast", "gym-check-in-button"));
  EXPECT_TRUE(shows("check-in-panel"));
  EXPECT_EQ(gym().state().selectedMember, demoMember("gym-m3"));
  pressOver();
  EXPECT_TRUE(sensitive("check-in-action"));
  expectLaidOut("check-in refused");

  // A class from the timetable, for the member still chosen.
  clickOn("tab-1");
  ASSERT_TRUE(showsClass("cls-3"));
  expectLaidOut("timetable");
  pressClass("cls-3");
  ASSERT_TRUE(shows("enrollment-panel"));
  EXPECT_TRUE(shows("enrolling-member"));
  expectLaidOut("enrolment panel");
  clickOn("enroll-action");
  ASSERT_TRUE(toastReads("Enrolled successfully")) << toast();
  ASSERT_EQ(demo().enrolments.size(), 1u);
  EXPECT_EQ(demo().enrolments[0], json({{"class_schedule_id", "cls-3"}, {"entity_id", "gym-m3"}}));
  EXPECT_TRUE(shows("today-panel"));  // back to the start
  pressOver();

  // A new member with a tier, sent on to the sale screen.
  clickOn("tab-2");
  clickWhenShown("new-member-button");
  ASSERT_TRUE(shows("registration-panel"));
  EXPECT_FALSE(sensitive("register-action"));
  typeInto("new-member-name", "Hla Hla");
  typeInto("new-member-phone", "09 777 000 111");
  EXPECT_TRUE(sensitive("register-action"));
  clickOn("tier-box");
  ASSERT_TRUE(shows("tier-gtier-gold"));
  EXPECT_NEAR(testing::sheetHeightShare(*app_), 0.5, 0.01);
  expectLaidOut("tier picker");
  clickOn("tier-gtier-gold");
  ASSERT_TRUE(gone("tier-picker-sheet"));
  EXPECT_TRUE(hasClass("tier-box", "gym-chosen"));
  expectLaidOut("new member with a tier");
  clickOn("register-action");
  // Nothing of the tier reaches the sale screen: the message names the fee to collect there.
  ASSERT_TRUE(toastReads("Member registered \u2014 collect 300,000 K for Gold at POS")) << toast();
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  ASSERT_EQ(demo().registrations.size(), 1u);
  EXPECT_EQ(demo().registrations[0], json({{"name", "Hla Hla"},
                                           {"phone", "09 777 000 111"},
                                           {"email", ""},
                                           {"membership_tier_id", "gtier-gold"}}));

  // A renewal from a member's profile.
  backToReception();
  clickOn("tab-2");
  clickWhenShown("member-gym-m2");
  ASSERT_TRUE(shows("profile-panel"));
  EXPECT_EQ(labelText("profile-status"), "EXPIRING");
  expectLaidOut("member profile");
  clickOn("profile-renew");
  pressOver();
  ASSERT_TRUE(shows("renewal-panel"));
  EXPECT_EQ(labelText("renewal-tier"), "N/A");  // the renewal reads "tier_name" alone
  EXPECT_EQ(labelText("renewal-expires"), "N/A");
  expectLaidOut("renewal");
  clickOn("renew-action");
  ASSERT_TRUE(toastReads("Membership renewed \u2014 collect 80,000 K for Silver at POS"))
      << toast();
  ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
  ASSERT_EQ(demo().renewals.size(), 1u);

  // A freeze leaves the profile open as it was.
  backToReception();
  clickOn("tab-2");
  clickWhenShown("member-gym-m1");
  ASSERT_TRUE(shows("profile-freeze"));
  clickOn("profile-freeze");
  ASSERT_TRUE(toastReads("Membership frozen")) << toast();
  EXPECT_TRUE(shows("profile-panel"));
  EXPECT_EQ(labelText("profile-status"), "ACTIVE");
  ASSERT_EQ(demo().freezes.size(), 1u);
  EXPECT_EQ(demoMember("gym-m1")["membership_status"], "frozen");
  expectLaidOut("frozen");

  // A deliberate second freeze: the demo server refuses it, and staff read the state it is in,
  // in blue, not a failure.
  pressOver();
  clickOn("profile-freeze");
  ASSERT_TRUE(toastReads("Membership is already frozen")) << toast();
  EXPECT_TRUE(hasClass("toast", "progress"));
  EXPECT_EQ(requests("POST", "gym_reception/freeze_membership"), 2u);
  EXPECT_EQ(demo().freezes.size(), 1u);
  EXPECT_TRUE(shows("profile-panel"));
  expectLaidOut("frozen again");
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// The tier row that came under the finger is tapped right after the tier box (0.3, 0.5, 0.8 s),
// where it lies nearest the spot of that press, and REGISTER 0.4 s later: the picker lies clear of
// the tier box and of REGISTER, so the tier tapped is the one stored and registered. REGISTER lay
// in plain sight under the picker's backdrop all along, so it registers at once.
TEST_F(GymReceptionWalkthroughTest, TheFirstTierTappedRightAfterThePickerOpensIsTheOneRegistered) {
  const char* names[] = {"Thu Zar", "Hla Hla", "Ko Lin"};
  int run = 0;
  for (const std::chrono::milliseconds gap :
       {std::chrono::milliseconds(300), std::chrono::milliseconds(500),
        std::chrono::milliseconds(800)}) {
    SCOPED_TRACE(gap.count());
    openReception();
    clickOn("tab-2");
    clickWhenShown("new-member-button");
    ASSERT_TRUE(shows("registration-panel"));
    typeInto("new-member-name", names[run]);
    moveOn();  // the form has been in sight a while when the tier box is pressed
    Gtk::Widget& window = *app_->get_toplevel();
    const Gdk::Rectangle box = spotOf("tier-box", window);
    const Gdk::Rectangle registerSpot = spotOf("register-action", window);
    clickOn("tier-box");
    ASSERT_TRUE(shows("tier-gtier-basic"));
    const Gdk::Rectangle first = spotOf("tier-gtier-basic", window);
    const Gdk::Rectangle gold = spotOf("tier-gtier-gold", window);
    EXPECT_FALSE(gold.intersects(registerSpot)) << "the last tier lies over REGISTER";
    if (run == 0) expectLaidOut("the tier picker clear of the tier box and REGISTER");
    // The point of the first row nearest where the tier box was pressed.
    const int x = std::clamp(box.get_x() + box.get_width() / 2, first.get_x() + 2,
                             first.get_x() + first.get_width() - 3);
    const int y = std::clamp(box.get_y() + box.get_height() / 2, first.get_y() + 2,
                             first.get_y() + first.get_height() - 3);
    tapSoon(Gdk::Rectangle(x - 1, y - 1, 2, 2), gap, "the first tier");
    ASSERT_TRUE(gone("tier-picker-sheet")) << "the first tier was not taken";
    EXPECT_EQ(labelText("tier-box-text"), "Basic  " + Formatters::currency(30000));
    tapSoon(registerSpot, std::chrono::milliseconds(400), "REGISTER");
    ASSERT_TRUE(waitFor([&] { return demo().registrations.size() == std::size_t(run) + 1; }));
    EXPECT_EQ(demo().registrations[run]["membership_tier_id"], "gtier-basic");
    EXPECT_EQ(demo().registrations[run]["name"], names[run]);
    ASSERT_TRUE(waitFor([&] { return screenName() == "pos-screen"; })) << screenName();
    ++run;
    moveOn();
  }
}

}  // namespace
}  // namespace morvane
