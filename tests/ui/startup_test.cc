#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/providers/registration_status.h"
#include "app/ui/app_main.h"
#include "app/ui/morvane_pos_app.h"
#include "app/ui/screens/common/startup_error_screen.h"
#include "app/ui/screens/common/unavailable_screen.h"
#include "tests/ui/ui_test_support.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.set_name("engine-view");
    window_.show(host_);
    previousSink_ = setLogSink([this](const std::string& line) { logged_.push_back(line); });
  }
  void TearDown() override {
    setLogSink(previousSink_);
    window_.window().remove();
    testing::pump();
  }

  static Task<void> wait() {
    co_await background([] {});
  }

  testing::TestWindow window_;
  Gtk::Box host_;
  LogSink previousSink_;
  std::vector<std::string> logged_;
};

TEST_F(StartupTest, StepsCompleteBeforeTheRootViewWhichOpensOnOnboarding) {
  bool rootDuringSteps = false;
  StartupSequence steps;
  steps.beforeContainer("read the server address", [] { return wait(); });
  steps.withContainer("restore the open shift", [this, &rootDuringSteps](ProviderContainer*) {
    rootDuringSteps = !host_.get_children().empty();
    return wait();
  });
  auto container = runUntilDone(startApp(&host_, std::move(steps)));
  ASSERT_NE(container, nullptr);
  EXPECT_FALSE(rootDuringSteps);
  auto* app = findAs<MorvanePosApp>(host_, "morvane-pos-app");
  ASSERT_NE(app, nullptr);
  testing::waitLaidOut(*app);
  auto* first = dynamic_cast<UnavailableScreen*>(app->routerView().currentScreen());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->screenName(), "OnboardingWelcomeScreen");
  EXPECT_TRUE(logged_.empty());

  // The registration read arrives later, without any navigation.
  container->read(registrationStatusProvider)->update(AsyncValue<bool>::data(true));
  testing::pump();
  first = dynamic_cast<UnavailableScreen*>(app->routerView().currentScreen());
  EXPECT_EQ(first->screenName(), "PinLoginScreen");
  window_.window().remove();  // the root goes before the container it reads
}

TEST_F(StartupTest, AFailedStepIsLoggedAndShownInsteadOfTheRootView) {
  bool printerStepRan = false;
  StartupSequence steps;
  steps.withContainer("restore the open shift", [](ProviderContainer*) -> Task<void> {
    co_await background([] {});
    throw std::runtime_error("Cannot create an item in a locked collection");
  });
  steps.withContainer("apply the printer", [&printerStepRan](ProviderContainer*) {
    printerStepRan = true;
    return wait();
  });
  auto container = runUntilDone(startApp(&host_, std::move(steps)));
  EXPECT_EQ(container, nullptr);
  EXPECT_FALSE(printerStepRan);
  EXPECT_EQ(findByName(host_, "morvane-pos-app"), nullptr);
  auto* screen = findAs<StartupErrorScreen>(host_, "startup-error-screen");
  ASSERT_NE(screen, nullptr);
  testing::waitLaidOut(*screen);
  EXPECT_TRUE(screen->is_visible());
  EXPECT_EQ(screen->reason(),
            "restore the open shift: Cannot create an item in a locked collection");
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0],
            "[STARTUP] start-up failed: restore the open shift: Cannot create an item in a locked "
            "collection");
  // Shown in the theme's colours.
  EXPECT_EQ(testing::hex(testing::pixelAt(*screen, 5, 5)), testing::hex(AppColors::scaffold));
}

}  // namespace
}  // namespace morvane
