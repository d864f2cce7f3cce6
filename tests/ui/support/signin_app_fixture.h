// The running app over the sign-in test world: the root view with its router, a container whose
// database, key store, clock and first data load are the test's, and the demo business's server.
#ifndef MORVANE_TESTS_UI_SUPPORT_SIGNIN_APP_FIXTURE_H_
#define MORVANE_TESTS_UI_SUPPORT_SIGNIN_APP_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/provider.h"
#include "app/ui/morvane_pos_app.h"
#include "tests/support/signin_world.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane::testing {

class SignInAppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The API client pointed at the world's server, and the container over the world's database,
  // key store and clock: all but the stand-in for the first data load, which SetUp adds. A test
  // whose terminal loads its data from the demo server itself calls only this.
  void connectToWorld();

  // The screen on top, after the loop settled.
  Gtk::Widget& screen();
  // The widget name of the screen on top, or the class name of a "not available yet" page.
  std::string screenName();
  // Waits until the screen on top is `name`; fails the test after a while.
  bool waitForScreen(const std::string& name);
  void waitRegistrationRead();
  // Taps the keys of `pin` on the sign-in screen.
  void typePin(const std::string& pin);
  void setText(const Glib::ustring& entryName, const Glib::ustring& text);
  // On the screen on top first (screens beneath stay built), then over it (dialogs).
  Gtk::Widget* find(const Glib::ustring& name);
  Glib::ustring labelText(const Glib::ustring& name);
  bool shown(const Glib::ustring& name);
  bool sensitive(const Glib::ustring& name);
  void tap(const Glib::ustring& name);
  // The layout check and picture of the whole window at `state` (tests/ui/support/layout_check.h).
  void expectLaidOut(const std::string& state);
  // An enrolled terminal: the activation through the demo code, done before the app starts.
  void enrolBeforeStart();

  SignInWorld w;
  ProviderContainer container;
  std::unique_ptr<TestWindow> window_;
  std::unique_ptr<MorvanePosApp> app_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SUPPORT_SIGNIN_APP_FIXTURE_H_
