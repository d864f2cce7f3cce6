// The gate that holds back a change which would move what staff may be pressing: it waits for the
// window to have had no press for PressSettle::kStill, counted again from each press.
#include "app/ui/widgets/common/still_gate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/widgets/common/press_settle_fixture.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

class StillGateTest : public testing::PressSettleFixture {
 protected:
  void tap() { tapAt(spotOf(key_)); }
  // Whether the change asked for has run, and how often.
  std::vector<std::string> ran_;
  std::function<void()> change(std::string name) {
    return [this, name] { ran_.push_back(name); };
  }
};

TEST_F(StillGateTest, WithoutARecentPressTheChangeRunsAtOnce) {
  StillGate gate(page_);
  gate.run(change("before any press"));
  EXPECT_EQ(ran_, std::vector<std::string>{"before any press"});
  tap();
  wait(PressSettle::kStill);
  gate.run(change("after a still moment"));
  EXPECT_EQ(ran_, (std::vector<std::string>{"before any press", "after a still moment"}));
  EXPECT_FALSE(gate.waiting());
}

TEST_F(StillGateTest, AChangeWaitsUntilTheWindowHasHadNoPressForAMoment) {
  StillGate gate(page_);
  tap();
  wait(milliseconds(500));
  gate.run(change("regroup"));
  EXPECT_TRUE(ran_.empty());
  EXPECT_TRUE(gate.waiting());
  wait(milliseconds(999));  // 1.499 s after the press
  EXPECT_TRUE(ran_.empty());
  wait(milliseconds(1));
  EXPECT_EQ(ran_, std::vector<std::string>{"regroup"});
  EXPECT_FALSE(gate.waiting());
  wait(PressSettle::kWatch);
  EXPECT_EQ(ran_.size(), 1u);
}

// Staff still pressing put the change off again and again; a held press counts as one.
TEST_F(StillGateTest, EachPressPutsTheChangeOffAgain) {
  StillGate gate(page_);
  tap();
  gate.run(change("regroup"));
  for (int i = 0; i < 3; ++i) {
    wait(milliseconds(1000));
    tap();
    EXPECT_TRUE(ran_.empty()) << i;
  }
  wait(milliseconds(1499));
  EXPECT_TRUE(ran_.empty());
  wait(milliseconds(1));
  EXPECT_EQ(ran_, std::vector<std::string>{"regroup"});
}

TEST_F(StillGateTest, TheNewestChangeReplacesTheOneWaitingAndACancelledOneNeverRuns) {
  StillGate gate(page_);
  tap();
  gate.run(change("first read"));
  wait(milliseconds(300));
  gate.run(change("second read"));
  wait(PressSettle::kStill);
  EXPECT_EQ(ran_, std::vector<std::string>{"second read"});

  tap();
  gate.run(change("dropped"));
  gate.cancel();
  EXPECT_FALSE(gate.waiting());
  wait(PressSettle::kWatch);
  EXPECT_EQ(ran_, std::vector<std::string>{"second read"});

  // A gate that goes (its screen left) takes its change with it.
  tap();
  auto gone = std::make_unique<StillGate>(page_);
  gone->run(change("screen left"));
  gone.reset();
  wait(PressSettle::kWatch);
  EXPECT_EQ(ran_, std::vector<std::string>{"second read"});
}

TEST_F(StillGateTest, AWidgetInNoGuardedWindowChangesAtOnce) {
  tap();
  Gtk::Label loose("not shown anywhere");
  StillGate gate(loose);
  gate.run(change("loose"));
  EXPECT_EQ(ran_, std::vector<std::string>{"loose"});
}

}  // namespace
}  // namespace morvane
