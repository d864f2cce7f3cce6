// A long stay on the dashboard after the shift was opened, in every vertical, under the test
// build's sanitizers: the periodic sync pulls and pushes against the fake server again and again,
// and the staff come and go between the dashboard and the sale screen meanwhile. A timer, a
// subscription or a callback that outlives the screen or the run it belongs to is reported by
// AddressSanitizer as a use after free; a call through a function never bound crashes the test.
//
// Not part of `make test` (the suite is disabled); run it by hand (README), beside load if wanted:
//   GTEST_ALSO_RUN_DISABLED_TESTS=1 GTEST_FILTER='*DashboardSoak*' MORVANE_SOAK_SECONDS=120 \
//     CTEST_ARGS="-R ui_screens_dashboard_tests" scripts/run-tests build
// MORVANE_SOAK_SECONDS (default 60) is the real time each vertical stays on the dashboard; the
// terminal's clock moves a second per step, and the sync runs once a minute of it unless the run
// before is still under way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/providers/sync/sync_providers.h"
#include "app/ui/screens/shifts/shift_open_screen.h"
#include "tests/ui/support/terminal_fixture.h"
#include "tools/dev_server/demo_shifts.h"

namespace morvane {
namespace {

using testing::pump;

struct Staff {
  const char* vertical;
  const char* role;
};

class DISABLED_DashboardSoakTest : public testing::TerminalFixture,
                                   public ::testing::WithParamInterface<Staff> {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    shifts_ = dev::installDemoShifts(server_);
    storeIssuedTokens("u1");
    registerDevice(std::nullopt);  // the sync runs for an enrolled terminal, online
    online(true);
    // As the terminal's start-up does: the automatic sync starts with the sign-in.
    container_.read(syncAutoStartProvider);
  }
  // The sync runs the server has heard of: each pushes, then pulls.
  std::size_t syncRuns() const {
    std::size_t runs = 0;
    for (const auto& request : server_.received()) {
      if (request.path.starts_with(std::string(dev::DevServer::kApi) + "/sync/pull")) ++runs;
    }
    return runs;
  }
  static std::chrono::seconds stay() {
    const char* set = std::getenv("MORVANE_SOAK_SECONDS");
    return std::chrono::seconds(set != nullptr ? std::atoi(set) : 60);
  }
  std::shared_ptr<dev::DemoShifts> shifts_;
};

TEST_P(DISABLED_DashboardSoakTest, SignInOpenTheShiftAndStayOnTheDashboardWhileItSyncs) {
  signIn(std::string(GetParam().vertical), GetParam().role);
  app_->router().go("/shift/open");
  pump();
  auto* open = dynamic_cast<ShiftOpenScreen*>(&screen());
  ASSERT_NE(open, nullptr) << "shown: " << screenName();
  ASSERT_TRUE(waitFor([open] { return open->ready(); }));
  clickOn("denom-row-10000");
  clickOn("shift-key-5");
  clickOn("open-shift-submit");
  ASSERT_TRUE(waitFor([this] { return location() == "/dashboard"; }));

  const auto until = std::chrono::steady_clock::now() + stay();
  int step = 0;
  while (std::chrono::steady_clock::now() < until) {
    clock_->advance(std::chrono::seconds(1));
    pump();
    ++step;
    // Now and then to the sale screen and back, as staff do between syncs.
    if (step % 47 == 0) {
      app_->router().go("/pos");
      pump();
    } else if (step % 47 == 3) {
      app_->router().go("/dashboard");
      pump();
    }
  }
  // A run at sign-in, then one a minute of the terminal's clock unless one is still under way.
  EXPECT_GE(syncRuns(), 2u) << "the periodic sync did not run";
  std::fprintf(stderr, "[SOAK] %s, %s: %d s of the terminal's clock, %zu sync runs\n",
               GetParam().vertical, GetParam().role, step, syncRuns());
  app_->router().go("/dashboard");
  pump();
  EXPECT_EQ(location(), "/dashboard");
}

// The café twice: its waiter's dashboard shows other cards than its owner's.
INSTANTIATE_TEST_SUITE_P(EveryVertical, DISABLED_DashboardSoakTest,
                         ::testing::Values(Staff{"fnb", "waiter"}, Staff{"fnb", "owner"},
                                           Staff{"hotel", "owner"}, Staff{"spa", "owner"},
                                           Staff{"gym", "owner"}, Staff{"retail", "cashier"}),
                         [](const auto& info) {
                           return std::string(info.param.vertical) + "_" + info.param.role;
                         });

}  // namespace
}  // namespace morvane
