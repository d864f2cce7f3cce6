#include <gtest/gtest.h>

#include "app/database/app_database.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/auth/registration_status.h"
#include "app/providers/hospitality/event_providers.h"
#include "app/providers/platform/nfc_providers.h"
#include "app/providers/platform/platform_providers.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/shifts/shift_status.h"
#include "app/ui/morvane_pos_app.h"
#include "app/ui/screens/common/unavailable_screen.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/pin_keypad.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using testing::click;
using testing::findAs;
using testing::findByName;

// The running root view over a container whose shift state the test sets.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registration is what the test says (registerTerminal), never read from a database.
    container_.overrideWith(deviceRegistrationProvider,
                            [](Ref&) { return std::make_shared<DeviceRegistrationNotifier>(); });
    container_.overrideWith(shiftStatusProvider, [this](Ref&) {
      return std::make_shared<ShiftStatus>([this] {
        return ShiftStatus::Snapshot{shiftOpen_, std::string("s-42")};
      });
    });
    // The dashboard and settings read the database, the NFC reader and the release feed: keep
    // them on a scratch database, a reader that is absent and a server that is not there.
    container_.overrideWith(databaseProvider, [this](Ref&) {
      return std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir_.path()));
    });
    container_.overrideWithValue<NfcService>(nfcServiceProvider,
                                             std::make_shared<testing::FakeNfcService>());
    // The dashboard's update check ends before it asks the network: a lookup of the build's
    // server would still be failing, and logging, in the tests that follow.
    auto package = std::make_shared<testing::FakePackageInfo>();
    package->fail = true;
    container_.overrideWithValue<PackageInfo>(packageInfoProvider, package);
    app_ = std::make_unique<MorvanePosApp>(container_, clock_);
    window_.present(*app_);
  }
  void TearDown() override {
    window_.window().remove();
    app_.reset();
    testing::pump();
  }

  UnavailableScreen* screen() {
    testing::pump();
    return dynamic_cast<UnavailableScreen*>(app_->routerView().currentScreen());
  }
  // A page not built yet names the screen it stands for; a built screen is named itself.
  std::string screenName() {
    if (auto* s = screen()) return s->screenName();
    return app_->routerView().currentScreen()->get_name().raw();
  }
  std::string title() {
    auto* label = findAs<Gtk::Label>(*app_->routerView().currentScreen(), "top-bar-title");
    return label ? label->get_text().raw() : "(no title)";
  }
  void registerTerminal() {
    container_.read(registrationStatusProvider)->update(AsyncValue<bool>::data(true));
  }
  void signIn() {
    container_.read(authProvider)->setAuthenticated("b", "Cafe", "cafe", "u", "Aye", "cashier");
  }
  void backArrow() { click(*app_->routerView().currentScreen(), "back-button"); }

  testing::TempDir dir_;
  testing::FakeClock clock_;
  ProviderContainer container_;
  bool shiftOpen_ = false;
  testing::TestWindow window_;
  std::unique_ptr<MorvanePosApp> app_;
};

TEST_F(AppTest, StartsOnOnboardingAndFollowsRegistrationAndSignIn) {
  EXPECT_EQ(app_->get_accessible()->get_name(), MorvanePosApp::kTitle);
  EXPECT_EQ(screenName(), "onboarding-welcome-screen");
  auto* welcome = findAs<Gtk::Label>(*app_->routerView().currentScreen(), "onboarding-title");
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->get_text(), "Welcome to Morvane");

  registerTerminal();  // no navigation: the registration read moves the terminal
  EXPECT_EQ(screenName(), "pin-login-screen");
  signIn();
  EXPECT_EQ(screenName(), "dashboard-screen");
  container_.read(authProvider)->logout();
  EXPECT_EQ(screenName(), "pin-login-screen");
}

TEST_F(AppTest, GoPushBackAndParameters) {
  registerTerminal();
  signIn();
  auto& router = app_->router();

  router.go("/pos?table_id=T1");
  EXPECT_EQ(screenName(), "shift-open-screen");  // no shift yet
  shiftOpen_ = true;
  router.go("/POS?table_id=T1&table_name=Patio%20Left");
  testing::pump();
  ASSERT_EQ(app_->routerView().currentScreen()->get_name(), "pos-screen");
  const CartState& cart = container_.read(cartProvider)->state();
  EXPECT_EQ(cart.tableId, "T1");  // the sale screen seats its order at the table given
  EXPECT_EQ(cart.tableName, "Patio Left");
  EXPECT_EQ(cart.heldTxnId, std::nullopt);

  router.go("/chat");
  ASSERT_EQ(screenName(), "chat-screen");
  Gtk::Widget* beneath = app_->routerView().currentScreen();

  router.push("/chat/c-9", std::string("Kitchen"));
  ASSERT_EQ(screenName(), "channel-messages-screen");
  EXPECT_EQ(title(), "#Kitchen");  // the name handed along with the address
  router.push("/shift/report");
  EXPECT_EQ(screenName(), "shift-report-screen");

  backArrow();
  backArrow();
  testing::pump();
  EXPECT_EQ(app_->routerView().currentScreen(), beneath);  // the very screen, as it was left
  backArrow();                // nothing beneath: the dashboard
  EXPECT_EQ(screenName(), "dashboard-screen");
  EXPECT_FALSE(router.canPop());

  router.go("/ktv");
  EXPECT_EQ(screenName(), "hotel-screen");
  // The page asks for the events; those requests end within this test.
  for (const auto& events : {container_.read(eventsTodayProvider),
                             container_.read(eventsUpcomingProvider)}) {
    EXPECT_TRUE(pumpUntil([&] { return !events->state().isLoading; }));
  }
  router.push("/qr-transfer/send?txn_id=t-7");
  EXPECT_EQ(screenName(), "qr-send-screen");
  EXPECT_EQ(findAs<Gtk::Label>(*app_->routerView().currentScreen(), "qr-txn")->get_text(),
            "TXN: t-7...");
}

TEST_F(AppTest, UnknownLocationsAndBadExtrasShowTheErrorPage) {
  registerTerminal();
  signIn();
  app_->router().go("/reports");
  auto* page = app_->routerView().currentScreen();
  ASSERT_EQ(page->get_name(), "route-error-screen");
  EXPECT_EQ(findAs<Gtk::Label>(*page, "empty-message")->get_text(), "No page at /reports");
  click(*page, "back-button");
  EXPECT_EQ(screenName(), "dashboard-screen");

  app_->router().push("/chat/c1", 42);  // a channel name must be a text
  page = app_->routerView().currentScreen();
  ASSERT_EQ(page->get_name(), "route-error-screen");
  EXPECT_EQ(findAs<Gtk::Label>(*page, "empty-message")->get_text(),
            "The extra value of /chat/:channelId must be a text");
}

// What a screen does with the shared pieces: keypad taps, a toast and a dialog on top of the
// routed screen.
TEST_F(AppTest, SharedComponentsWorkOverRoutedScreens) {
  registerTerminal();
  signIn();
  app_->router().go("/shift/history");
  std::string pin;
  auto* keypad = Gtk::make_managed<PinKeypad>([&](const std::string& d) { pin += d; },
                                              [&] {
                                                if (!pin.empty()) pin.pop_back();
                                              },
                                              [&] { pin.clear(); });
  testing::pump();
  auto* host = dynamic_cast<Gtk::Box*>(app_->routerView().currentScreen());
  ASSERT_NE(host, nullptr);
  host->pack_start(*keypad, Gtk::PACK_SHRINK);
  keypad->show_all();
  testing::waitLaidOut(*keypad);
  for (const char* key :
       {"pin-key-1", "pin-key-2", "pin-key-3", "pin-key-backspace", "pin-key-9"}) {
    click(*app_, key);
  }
  EXPECT_EQ(pin, "129");

  showToast(*keypad, "Wrong PIN");
  testing::pump();
  EXPECT_TRUE(app_->toastShown());
  EXPECT_EQ(app_->toastText(), "Wrong PIN");

  std::optional<bool> answer;
  auto ask = [](Task<bool> t, std::optional<bool>* out) -> Task<void> {
    const bool confirmed = co_await std::move(t);
    out->emplace(confirmed);
  };
  spawn(ask(showConfirmDialog(*keypad, "Re-activate this terminal?", "", "Re-activate"), &answer));
  testing::pump();
  click(*app_, "dialog-action-confirm");
  EXPECT_EQ(answer, true);
  clock_.advance(OverlayHost::kToastDuration);
  EXPECT_FALSE(app_->toastShown());
}

// A screen whose page left the stack is freed with its timers and listeners; one only covered by
// a pushed page stays as it was.
TEST_F(AppTest, ScreensThatLeaveTheStackAreFreed) {
  registerTerminal();
  signIn();
  testing::pump();
  struct Watch {
    static void on(gpointer freed, GObject*) { *static_cast<bool*>(freed) = true; }
  };
  bool dashboardFreed = false;
  g_object_weak_ref(G_OBJECT(app_->routerView().currentScreen()->gobj()), &Watch::on,
                    &dashboardFreed);
  app_->router().go("/shift/history");
  testing::pump();
  bool historyFreed = false;
  GObject* history = G_OBJECT(app_->routerView().currentScreen()->gobj());
  g_object_weak_ref(history, &Watch::on, &historyFreed);
  app_->router().push("/shift/report");
  testing::pump();
  EXPECT_TRUE(dashboardFreed);
  EXPECT_FALSE(historyFreed);
  app_->router().pop();
  testing::pump();
  EXPECT_FALSE(historyFreed);
  EXPECT_EQ(screenName(), "shift-history-screen");
  g_object_weak_unref(history, &Watch::on, &historyFreed);
}
}  // namespace
}  // namespace morvane
