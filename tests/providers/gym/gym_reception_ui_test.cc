// The reception's state: what each operation sets and keeps, and what only a reset empties.
#include "app/providers/gym/gym_reception_ui.h"

#include <gtest/gtest.h>

#include "app/providers/gym/gym_actions.h"

namespace morvane {
namespace {

using nlohmann::json;

const json kMember = {{"id", "gym-m1"}, {"name", "Thandar Aye"}};
const json kClass = {{"id", "cls-3"}, {"class_name", "Spin Express"}};
const json kTier = {{"id", "gtier-gold"}, {"name", "Gold"}};

TEST(GymReceptionUiTest, OperationsSetTheirFieldsAndKeepTheOthers) {
  GymReceptionUiNotifier gym;
  gym.setTab(GymTab::classes);
  gym.viewCrm(kMember);
  EXPECT_EQ(gym.state().activeContext, GymContext::crmView);
  EXPECT_EQ(gym.state().activeTab, GymTab::classes);
  gym.selectForEnrollment(kClass);
  EXPECT_EQ(gym.state().activeContext, GymContext::enrollment);
  // The member was set by viewCrm, and selectForEnrollment adds the class beside it instead of
  // starting from an empty state.
  EXPECT_EQ(gym.state().selectedMember, kMember);  // the member chosen first is enrolled
  EXPECT_EQ(gym.state().selectedSchedule, kClass);
  gym.startRegistration();
  gym.selectTier(kTier);
  EXPECT_EQ(gym.state().activeContext, GymContext::registration);
  EXPECT_EQ(gym.state().selectedTier, kTier);
  gym.startRenewal(kMember);
  EXPECT_EQ(gym.state().activeContext, GymContext::renewal);
  // The tier picked during the registration is still there: changing the context does not clear
  // selections.
  EXPECT_EQ(gym.state().selectedTier, kTier);
  gym.selectMemberForCheckIn(kMember);
  EXPECT_EQ(gym.state().activeContext, GymContext::checkIn);
  EXPECT_EQ(gym.state().selectedSchedule, kClass);
  gym.reset();
  // Comparing with a default state covers the tab as well, which was moved to classes at the
  // start.
  EXPECT_EQ(gym.state(), GymReceptionUiState{});
}

TEST(GymReceptionUiTest, CopyWithNeverEmptiesASelection) {
  const GymReceptionUiState full = GymReceptionUiState{}.copyWith(
      {.selectedMember = kMember, .selectedSchedule = kClass, .selectedTier = kTier});
  // A field left out of the argument means "keep", not "clear", so an empty argument gives back an
  // equal state. A selection therefore cannot be emptied this way.
  EXPECT_EQ(full.copyWith({}), full);
  const GymReceptionUiState moved =
      full.copyWith({.activeTab = GymTab::members, .activeContext = GymContext::checkIn});
  EXPECT_EQ(moved.selectedMember, kMember);
  EXPECT_EQ(moved.selectedSchedule, kClass);
  EXPECT_EQ(moved.selectedTier, kTier);
  EXPECT_EQ(moved.activeTab, GymTab::members);
}

TEST(GymReceptionUiTest, AnEnrolmentCarriesTheMemberOnlyUntilAReset) {
  GymReceptionUiNotifier gym;
  // The member picked for a check-in goes on into the enrolment body, with no second choice
  // needed.
  gym.selectMemberForCheckIn(kMember);
  gym.selectForEnrollment(kClass);
  EXPECT_EQ(enrollmentBody(*gym.state().selectedSchedule, gym.state().selectedMember).dump(),
            R"({"class_schedule_id":"cls-3","entity_id":"gym-m1"})");
  gym.reset();
  gym.selectForEnrollment(kClass);
  // The body is compared as text, so without a member "entity_id" has to be absent; a null under
  // that key would fail.
  EXPECT_EQ(enrollmentBody(*gym.state().selectedSchedule, gym.state().selectedMember).dump(),
            R"({"class_schedule_id":"cls-3"})");
}

}  // namespace
}  // namespace morvane
