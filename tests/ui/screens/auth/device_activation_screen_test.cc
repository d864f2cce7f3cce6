/*
 * Runs the activation form inside the whole app, against a local server and a database that the
 * tests can query. The fixture leaves its tests on the activation screen once the stored
 * registration has been read; a test then types into named entries, taps the button and checks the
 * screen, the requests the server received or the saved row. The two plain cases at the end need
 * no app and call the server label and the text formatter directly.
 */
#include "app/ui/screens/auth/device_activation_screen.h"
#include "app/ui/screens/auth/sign_in_look.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "tests/ui/support/signin_app_fixture.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using testing::findAs;
using testing::pump;
using testing::SignInAppTest;

class DeviceActivationScreenTest : public SignInAppTest {
 protected:
  // The registration read is waited for before the route changes, so a test starts from a settled
  // answer instead of one that could still arrive while it types.
  void SetUp() override {
    SignInAppTest::SetUp();
    waitRegistrationRead();
    app_->router().go("/activate");
    ASSERT_TRUE(waitForScreen("device-activation-screen"));
  }
  Glib::ustring code() {
    return dynamic_cast<Gtk::Entry*>(find("activation-code-entry"))->get_text();
  }
};

TEST_F(DeviceActivationScreenTest, ActivatesWithTheDemoCodeAndMovesOnToSignIn) {
  EXPECT_EQ(labelText("activation-brand"), "MORVANE");
  EXPECT_EQ(labelText("activation-title"), "Device Activation");
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(find("device-name-entry"))->get_text(), "POS Terminal");
  EXPECT_EQ(labelText("activation-server"), "Server: 127.0.0.1");
  EXPECT_FALSE(sensitive("activate-button"));
  EXPECT_FALSE(shown("activation-error"));

  // The leading space counts towards the field's limit of 14: one space and the 13 characters of
  // the code just fit. The field keeps that space, while the saved row further down holds the code
  // without it, so trimming happens on submission and not while typing.
  setText("activation-code-entry", " mv-fnb-demo01");
  expectLaidOut("the activation form");
  EXPECT_EQ(code(), " MV-FNB-DEMO01");
  setText("device-name-entry", " Bar Till ");
  tap("activate-button");
  ASSERT_TRUE(waitForScreen("pin-login-screen"));
  EXPECT_EQ(labelText("pin-business-name"), "Morvane Demo Cafe");
  EXPECT_EQ(labelText("pin-device-name"), "Bar Till");
  expectLaidOut("sign-in after the activation");
  EXPECT_EQ(w.scalar("SELECT activation_code FROM device_registration"), "MV-FNB-DEMO01");
  EXPECT_THAT(w.initialSync.slugs, ElementsAre("demo-cafe"));
}

TEST_F(DeviceActivationScreenTest, AWrongCodeShowsTheServersTextAndKeepsTheFields) {
  setText("activation-code-entry", "MV-FNB-WRONG");
  tap("activate-button");
  ASSERT_TRUE(pumpUntil([&] { return shown("activation-error"); }, 10000));
  EXPECT_EQ(labelText("activation-error-text"), "Invalid activation code");
  expectLaidOut("a refused activation code");
  EXPECT_EQ(code(), "MV-FNB-WRONG");
  EXPECT_TRUE(sensitive("activate-button"));
  EXPECT_EQ(screenName(), "device-activation-screen");
  // A new attempt clears the old text.
  setText("activation-code-entry", "MV-FNB-DEMO01");
  tap("activate-button");
  // Asked before waiting for the next screen, so the old text has to go when the attempt starts
  // and not when it succeeds.
  EXPECT_FALSE(shown("activation-error"));
  ASSERT_TRUE(waitForScreen("pin-login-screen"));
}

TEST_F(DeviceActivationScreenTest, TheCodeFieldUpperCasesLimitsAndEnablesTheButton) {
  struct Case {
    const char* typed;
    const char* shows;
    bool enabled;
  };
  // Blanks are kept in the field but do not enable the button. The long paste has 16 characters,
  // and the first 14 of them, upper-cased, remain.
  const std::vector<Case> cases = {
      {"abc", "ABC", true},
      {"   ", "   ", false},
      {"mv-fnb-123456789", "MV-FNB-1234567", true},  // a long paste is cut at 14
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    setText("activation-code-entry", c.typed);
    EXPECT_EQ(code(), c.shows);
    EXPECT_EQ(sensitive("activate-button"), c.enabled);
  }
  setText("activation-code-entry", "ABCDEFGHIJKLMN");
  auto* entry = dynamic_cast<Gtk::Entry*>(find("activation-code-entry"));
  int position = entry->get_text_length();
  // insert_text takes the position by reference and moves it, which is why it needs a variable.
  // The text is inserted at the end, where typing would put it.
  entry->insert_text("o", 1, position);  // a 15th character is refused
  pump();
  EXPECT_EQ(code(), "ABCDEFGHIJKLMN");
}

TEST_F(DeviceActivationScreenTest, AnEmptyDeviceNameMakesTheButtonDoNothing) {
  setText("activation-code-entry", "MV-FNB-DEMO01");
  setText("device-name-entry", "   ");
  // The button's state follows the code alone; a blank name is caught when the button is tapped,
  // before a request goes out.
  EXPECT_TRUE(sensitive("activate-button"));
  tap("activate-button");
  pump();
  EXPECT_TRUE(w.server.received("POST", "/api/v1/auth/activate_device").empty());
  EXPECT_FALSE(shown("activation-error"));
}

TEST(ActivationServerLabelTest, ShowsTheHostOrTheWholeUrl) {
  EXPECT_EQ(SignInLook::serverLabel("http://192.168.1.5:3200/api/v1"),
            "Server: 192.168.1.5");
  EXPECT_EQ(SignInLook::serverLabel("https://pos.example.com/api/v1"),
            "Server: pos.example.com");
  EXPECT_EQ(SignInLook::serverLabel("not a url"), "Server: not a url");
}

TEST(UpperCaseTextFormatterTest, UpperCasesAndKeepsTheSelection) {
  // The first value is the text before the edit and the second the text after it. The result takes
  // its selection, 2 to 3, from the second.
  const auto out = UpperCaseTextFormatter().formatEditUpdate({"a", 1, 1}, {"ab-c", 2, 3});
  EXPECT_EQ(out.text, "AB-C");
  EXPECT_EQ(out.selectionStart, 2);
  EXPECT_EQ(out.selectionEnd, 3);
}

}  // namespace
}  // namespace morvane
