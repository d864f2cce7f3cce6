// The record of a registration or renewal kept until its answer, and what the next sign-in tells
// of one whose answer never came.
#include "app/providers/gym/gym_pending_action.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "tests/support/fake_secure_store.h"

namespace morvane {
namespace {

const char* kFee = "If it was, collect 40,000 K for Basic Monthly at POS.";

TEST(GymPendingActionTest, AnActionIsWrittenDownUntilItsAnswerAndOnlyAnEarlierRunsIsTold) {
  auto store = std::make_shared<testing::FakeSecureStore>();
  store->values["jwt"] = "token";  // the store's other keys are left alone
  const std::string key =
      runUntilDone(rememberGymAction(store, GymAction::renewal, "Su Myat", kFee));
  ASSERT_EQ(key.rfind(kPendingGymActionKey, 0), 0u);
  EXPECT_EQ(store->values.size(), 2u);
  // Still awaited in this run: a sign-in meanwhile says nothing of it.
  EXPECT_TRUE(runUntilDone(takeUnansweredGymActions(store)).empty());
  runUntilDone(forgetGymAction(store, key));
  EXPECT_EQ(store->values.count(key), 0u);

  // Left by a run that stopped before the answer: told once, then struck off; a record that
  // cannot be read is struck off too.
  store->values[std::string(kPendingGymActionKey) + "a"] =
      R"({"action":"Renewal","member":"Su Myat","fee_if_recorded":")" + std::string(kFee) + "\"}";
  store->values[std::string(kPendingGymActionKey) + "b"] =
      R"({"action":"Registration","member":"Walk Three","fee_if_recorded":""})";
  store->values[std::string(kPendingGymActionKey) + "c"] = "{not json";
  EXPECT_EQ(runUntilDone(takeUnansweredGymActions(store)),
            (std::vector<std::string>{
                "No answer came for the renewal for Su Myat before the terminal stopped: it may "
                "have been recorded. " + std::string(kFee),
                "No answer came for the registration of Walk Three before the terminal stopped: "
                "it may have been recorded."}));
  EXPECT_EQ(store->values.size(), 1u);
  EXPECT_TRUE(runUntilDone(takeUnansweredGymActions(store)).empty());
}

TEST(GymPendingActionTest, AStoreThatCannotBeWrittenStillLetsTheActionGo) {
  auto store = std::make_shared<testing::FakeSecureStore>();
  store->failWith("The keyring is locked");
  EXPECT_EQ(runUntilDone(rememberGymAction(store, GymAction::registration, "Walk", "")), "");
  runUntilDone(forgetGymAction(store, ""));
  EXPECT_TRUE(runUntilDone(takeUnansweredGymActions(store)).empty());
}

}  // namespace
}  // namespace morvane
