// The running root view over a signed-in terminal: a scratch database, fake platform ports, a
// connectivity the test drives, and the fake server as the configured server.
#ifndef MORVANE_TESTS_UI_SUPPORT_TERMINAL_FIXTURE_H_
#define MORVANE_TESTS_UI_SUPPORT_TERMINAL_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/database/app_database.h"
#include "app/ui/morvane_pos_app.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_connectivity.h"
#include "tests/support/fake_platform.h"
#include "tests/support/fake_label_reader.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support/ui_test_support.h"
#include "tools/dev_server/dev_server.h"

namespace morvane::testing {

class TerminalFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // As the terminal ends: the window's content goes, then every object of the container, then the
  // database closes. Once is enough; TearDown does it unless the test did.
  void closeTerminal();
  // As the terminal comes up again after it ended (killed, or restarted by its supervisor): all
  // it held in memory is gone; its database file, the key store and the server stay as they were.
  void restartTerminal();

  // Registered, then signed in (which leads to the dashboard).
  void signIn(std::optional<std::string> vertical = std::string("fnb"), std::string role = "owner");
  // The signed-in user's own row (id "u1"), as a pull would store it: the rights and the discount
  // limit read from it. Store it before signing in; without it the terminal knows no limit and
  // refuses every discount.
  void storeSignedInUser(std::string role, std::string permissions);
  // A member of staff of business "b1" whose PIN the terminal checks, as a pull stores them.
  void addUser(const std::string& id, const std::string& role, const std::string& pin,
               bool active = true);
  void online(bool yes);
  // Tokens the fake server issued to `userId`, stored as a sign-in against it would store them.
  void storeIssuedTokens(const std::string& userId);
  // Opens a shift the way a restart finds one: from the key store.
  void openShift(std::string openedAt, std::string balance);
  // Stores an enrolment row and reads the registration again.
  void registerDevice(std::optional<std::string> activationCode);
  // The business's "currency" setting.
  void setCurrency(std::string code);
  // One completed sale that has not reached the server.
  void addUnsentSale(std::string id);
  // The latest release the server offers.
  void offerRelease(const nlohmann::json& release);

  // The label reader the screens get: the scripted one unless a test wants the real engine.
  virtual std::shared_ptr<LabelOcrService> labelOcr() { return labelReader_; }
  // The layout check and picture of the whole window at `state` (tests/ui/support/layout_check.h).
  void expectLaidOut(const std::string& state);

  Gtk::Widget& screen();
  std::string screenName() const;  // the widget name of the screen shown
  std::string location() const { return app_->router().current().location; }
  std::size_t pageCount() const { return app_->router().pages().size(); }
  void clickOn(const Glib::ustring& name) { click(*app_, name); }
  Glib::ustring labelText(const Glib::ustring& name);
  // A tap on the dimmed area around the topmost dialog.
  void tapOutside();
  // Lets the loop run until `done` (false when it never held: see kWaitCeilingMs).
  bool waitFor(const std::function<bool()>& done);
  // Until the widget named `name` is drawn, or until it is no longer drawn.
  bool shows(const std::string& name);
  bool gone(const std::string& name);
  // Pays the cart on the sale screen at its due amount (Pay, the due chip, Complete Sale) and
  // waits for the receipt.
  void payDueAmount();
  // Where the widget `name` is drawn within the widget `within`, for a finger that taps that spot
  // again whatever is drawn there by then.
  Gdk::Rectangle spotOf(const std::string& name, Gtk::Widget& within);
  // Lets the press that ran a step settle, so the next press there is taken.
  void pressOver();
  // Staff turn to the next thing: what changes on the screen from now on is no longer the doing of
  // the last press (a test that opens a panel by hand stands in for a press elsewhere).
  void moveOn();
  // Two taps at the centre of where the widget `name` is drawn now, `gap` apart on the terminal's
  // clock, as a hurried finger gives them: the second lands on whatever the first put there.
  // `firstDone`: see testing::tapTwiceAt.
  void tapTwice(const std::string& name, std::chrono::milliseconds gap,
                const std::function<bool()>& firstDone = {});
  // The same at the centre of `spot` of the window, for a finger off the middle of a widget.
  void tapTwiceAt(const Gdk::Rectangle& spot, std::chrono::milliseconds gap,
                  const std::string& what, const std::function<bool()>& firstDone = {});

  TempDir dir_;
  dev::DevServer server_{dev::DevServer::Options{}};
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  std::shared_ptr<FakeSecureStore> store_ = std::make_shared<FakeSecureStore>();
  std::shared_ptr<FakeConnectivity> connectivity_ = std::make_shared<FakeConnectivity>();
  std::shared_ptr<FakeNfcService> nfc_ = std::make_shared<FakeNfcService>();
  std::shared_ptr<FakeUrlLauncher> launcher_ = std::make_shared<FakeUrlLauncher>();
  std::shared_ptr<FakePackageInfo> package_ = std::make_shared<FakePackageInfo>();
  // Product photos: the picker hands over files the test prepares; the documents directory (where
  // photos are staged) is the database's folder; the label reader answers what the test scripts.
  std::shared_ptr<FakeImagePicker> photos_ = std::make_shared<FakeImagePicker>();
  std::shared_ptr<FakeLabelOcrService> labelReader_ = std::make_shared<FakeLabelOcrService>();
  // The microphone and the voice-note players of the chat.
  std::shared_ptr<FakeAudioRecorder> microphone_ = std::make_shared<FakeAudioRecorder>();
  std::shared_ptr<FakeAudioPlayerFactory> players_ = std::make_shared<FakeAudioPlayerFactory>();
  std::shared_ptr<AppDatabase> db_;
  ProviderContainer container_;
  TestWindow window_;
  std::unique_ptr<MorvanePosApp> app_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SUPPORT_TERMINAL_FIXTURE_H_
