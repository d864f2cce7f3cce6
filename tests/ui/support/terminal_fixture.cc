#include "tests/ui/support/terminal_fixture.h"

#include "tests/ui/support/accessibility_reader.h"

#include "app/core/event_loop.h"
#include "app/core/pin_hash.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/database/relational/connection.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/auth/registration_status.h"
#include "app/providers/catalog/label_ocr_providers.h"
#include "app/providers/platform/audio_providers.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/platform/nfc_providers.h"
#include "app/providers/platform/platform_providers.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/providers/shifts/shift_provider.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_client.h"
#include "app/ui/router/router_view.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/press_settle.h"
#include "database/tables/business_settings.h"
#include "database/tables/transactions.h"
#include "database/tables/users_table.h"
#include "tests/ui/support/layout_check.h"

namespace morvane::testing {

void TerminalFixture::SetUp() {
  server_.start();
  // The fake server is the configured server of every client the screens build.
  runUntilDone(store_->write("server_url", server_.rootUrl()));
  ApiClient::setSecureStore(store_);
  runUntilDone(ApiClient::configure());

  auto documents = std::make_shared<FixedDocumentsDir>(dir_.path());
  db_ = std::make_shared<AppDatabase>(documents);
  container_.overrideWithValue<DocumentsDir>(documentsDirProvider, documents);
  container_.overrideWithValue<ImagePicker>(imagePickerProvider, photos_);
  container_.overrideWithValue<LabelOcrService>(labelOcrServiceProvider, labelOcr());
  container_.overrideWithValue<Clock>(clockProvider, clock_);
  container_.overrideWithValue<Connectivity>(connectivityMonitorProvider, connectivity_);
  container_.overrideWithValue<SecureStore>(secureStoreProvider, store_);
  container_.overrideWithValue(databaseProvider, db_);
  container_.overrideWithValue<NfcService>(nfcServiceProvider, nfc_);
  container_.overrideWithValue<UrlLauncher>(urlLauncherProvider, launcher_);
  container_.overrideWithValue<PackageInfo>(packageInfoProvider, package_);
  microphone_->folder = dir_.path();
  container_.overrideWithValue<AudioRecorder>(audioRecorderProvider, microphone_);
  container_.overrideWithValue<AudioPlayerFactory>(audioPlayerFactoryProvider, players_);
  app_ = std::make_unique<MorvanePosApp>(container_, *clock_);
  window_.present(*app_);
  testing::setPressClock(clock_.get());
}

void TerminalFixture::restartTerminal() {
  closeTerminal();
  db_ = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir_.path()));
  container_.overrideWithValue(databaseProvider, db_);
  // The steps the terminal's start-up runs before its first screen: the open shift comes back
  // from the key store, and the automatic sync starts (it reads the enrolment).
  runUntilDone(container_.read(shiftProvider)->restoreFromStorage());
  container_.read(syncAutoStartProvider);
  app_ = std::make_unique<MorvanePosApp>(container_, *clock_);
  window_.present(*app_);
  pump();
}

void TerminalFixture::expectLaidOut(const std::string& state) {
  testing::expectLaidOut(window_.window(), state);
}

void TerminalFixture::TearDown() {
  // Every screen test also checks what its last state draws.
  if (app_ && !HasFatalFailure()) expectLaidOut("last state");
  closeTerminal();
  // What the close took apart is off the bridge's list too.
  EXPECT_TRUE(testing::readAccessibilityTree()) << "after the terminal closed";
  testing::setPressClock(nullptr);
  ApiClient::resetBaseUrl();
  ApiClient::setSecureStore(nullptr);
}

void TerminalFixture::closeTerminal() {
  if (!db_) return;
  window_.window().remove();
  if (app_) readyForRelease(*app_);
  // Freed once the bridge's idle work on what was just shown (a spinner of a step still under
  // way) has run, as the app's own releases wait for it; a closed terminal's process ends there.
  pump();
  app_.reset();
  pump();
  container_.dispose();
  // As the app's own database provider does at its end: a task still holding the database may
  // outlive the test, but nothing of it reaches the file after the folder is gone.
  db_->close();
  // What the close still ran answers its callers now, and whatever they ask next fails with
  // DatabaseClosedError: their work ends here, not in a later test, and holds nothing past it.
  pump();
  db_.reset();
}

void TerminalFixture::signIn(std::optional<std::string> vertical, std::string role) {
  container_.read(registrationStatusProvider)->update(AsyncValue<bool>::data(true));
  container_.read(authProvider)
      ->setAuthenticated("b1", "Harbour Cafe", "harbour", "u1", "Mina", role, vertical);
  pump();
}

void TerminalFixture::storeSignedInUser(std::string role, std::string permissions) {
  auto job = db_->run([db = db_, role = std::move(role), permissions = std::move(permissions)](
                          Connection& c) {
    auto row = UsersTableCompanion::insert("u1", "b1", "Mina", role);
    row.permissions = permissions;
    c.upsert(db->usersTable(), row);
  });
  runUntilDone(std::move(job));
}

void TerminalFixture::addUser(const std::string& id, const std::string& role,
                              const std::string& pin, bool active) {
  runUntilDone(db_->syncDao().upsertMasterRecord("users", {{"id", id},
                                                            {"business_id", "b1"},
                                                            {"name", id},
                                                            {"role", role},
                                                            {"is_active", active},
                                                            {"pin", PinHash::digest(pin)}}));
}

bool TerminalFixture::shows(const std::string& name) {
  return waitFor([&] {
    auto* widget = testing::findByName(*app_, name);
    return widget != nullptr && widget->get_mapped();
  });
}

bool TerminalFixture::gone(const std::string& name) {
  return waitFor([&] {
    auto* widget = testing::findByName(*app_, name);
    return widget == nullptr || !widget->get_mapped();
  });
}

Gdk::Rectangle TerminalFixture::spotOf(const std::string& name, Gtk::Widget& within) {
  // Where it is drawn once it is: a widget just shown is laid out on a later frame. Whatever lies
  // over it (a page it is measured beneath) and wherever it is scrolled stay as they are.
  Gtk::Widget* widget = nullptr;
  EXPECT_TRUE(waitFor([&] {
    widget = testing::findByName(*app_, name);
    return widget != nullptr && widget->get_mapped() && widget->get_allocated_width() > 1 &&
           widget->get_allocated_height() > 1;
  })) << name << " is not laid out";
  if (widget == nullptr) return {};
  int x = 0, y = 0;
  widget->translate_coordinates(within, 0, 0, x, y);
  return {x, y, widget->get_allocated_width(), widget->get_allocated_height()};
}

void TerminalFixture::pressOver() {
  // What the press brought is drawn first: the settle counts from when it appears, and a person
  // waits for it before pressing again.
  if (app_ && app_->get_mapped()) testing::waitNextFrame(*app_);
  clock_->advance(PressSettle::kSettle);
  testing::pump();
}

void TerminalFixture::moveOn() {
  if (app_ && app_->get_mapped()) testing::waitNextFrame(*app_);
  clock_->advance(PressSettle::kWatch);
  testing::pump();
}

void TerminalFixture::tapTwice(const std::string& name, std::chrono::milliseconds gap,
                               const std::function<bool()>& firstDone) {
  Gtk::Widget* widget = testing::findByName(*app_, name);
  ASSERT_NE(widget, nullptr) << name;
  ASSERT_TRUE(testing::reachable(*widget));  // scrolled into view, as a person does first
  // A person aims once the screen holds still: content that is still arriving (a list read again
  // above the button) moves it, and a loaded machine draws that late.
  Gdk::Rectangle spot = spotOf(name, *widget->get_toplevel());
  int still = 0;
  ASSERT_TRUE(waitFor([&] {
    testing::waitNextFrame(*widget);
    const Gdk::Rectangle now = spotOf(name, *widget->get_toplevel());
    still = now == spot ? still + 1 : 0;
    spot = now;
    return still >= 3;
  })) << name << " never held still";
  tapTwiceAt(spot, gap, name, firstDone);
}

void TerminalFixture::tapTwiceAt(const Gdk::Rectangle& spot, std::chrono::milliseconds gap,
                                 const std::string& what, const std::function<bool()>& firstDone) {
  testing::tapTwiceAt(*app_->get_toplevel(), spot, *clock_, gap, what, firstDone);
}

void TerminalFixture::payDueAmount() {
  ASSERT_TRUE(waitFor([&] {
    auto* pay = testing::findAs<Gtk::Button>(*app_, "cart-pay");
    return pay != nullptr && pay->get_sensitive();
  }));
  clickOn("cart-pay");
  ASSERT_TRUE(waitFor([&] { return location() == "/pos/payment"; }));
  ASSERT_TRUE(shows("payment-chip-due"));
  clickOn("payment-chip-due");
  clickOn("payment-complete");
  ASSERT_TRUE(waitFor([&] { return location().rfind("/pos/receipt", 0) == 0; })) << location();
}

void TerminalFixture::storeIssuedTokens(const std::string& userId) {
  const auto tokens = server_.issueTokens(userId);
  store_->values["jwt"] = tokens.access;
  store_->values["refresh_token"] = tokens.refresh;
  store_->values["token_origin"] = ApiClient::originOf(server_.apiUrl());
}

void TerminalFixture::online(bool yes) {
  connectivity_->report({yes ? ConnectivityKind::wifi : ConnectivityKind::none});
  pump();
}

void TerminalFixture::openShift(std::string openedAt, std::string balance) {
  runUntilDone(store_->write("shift_id", "s-1"));
  runUntilDone(store_->write("shift_opened_at", openedAt));
  runUntilDone(store_->write("shift_opening_balance", balance));
  runUntilDone(container_.read(shiftProvider)->restoreFromStorage());
  pump();
}

void TerminalFixture::registerDevice(std::optional<std::string> activationCode) {
  DeviceRegistrationCompanion::InsertOptions options;
  options.activationCode = std::move(activationCode);
  runUntilDone(db_->syncDao().saveDeviceRegistration(
      DeviceRegistrationCompanion::insert("dev-7", "Front till", "b1", "harbour", "Harbour Cafe",
                                          DateTime::local(2026, 3, 1), std::move(options))));
  refreshDeviceRegistration(container_);
  auto registration = container_.read(deviceRegistrationProvider);
  ASSERT_TRUE(waitFor([&] { return !registration->state().isLoading; }));
}

void TerminalFixture::setCurrency(std::string code) {
  runUntilDone(db_->run([this, code](Connection& c) {
    c.upsert(db_->businessSettings(), BusinessSettingsCompanion::insert("currency", code));
  }));
}

void TerminalFixture::addUnsentSale(std::string id) {
  TransactionsCompanion::InsertOptions options;
  options.status = "completed";
  runUntilDone(db_->transactionDao().insertTransaction(TransactionsCompanion::insert(
      std::move(id), "b1", "u1", "dev-7", DateTime::local(2026, 3, 1, 10), 1, "c0ffee",
      std::move(options))));
}

void TerminalFixture::offerRelease(const nlohmann::json& release) {
  server_.answerAlways("GET", "/api/v1/app_releases/latest", dev::DevReply::json(release));
}

Gtk::Widget& TerminalFixture::screen() {
  pump();
  return *app_->routerView().currentScreen();
}

std::string TerminalFixture::screenName() const {
  auto* current = app_->routerView().currentScreen();
  return current ? current->get_name().raw() : "(none)";
}

Glib::ustring TerminalFixture::labelText(const Glib::ustring& name) {
  auto* label = findAs<Gtk::Label>(*app_, name);
  return label ? label->get_text() : "(no label " + name + ")";
}

void TerminalFixture::tapOutside() {
  Gtk::Widget* barrier = nullptr;
  for (auto* child : app_->get_children()) {
    if (child->get_name() == "modal-barrier") barrier = child;
  }
  ASSERT_NE(barrier, nullptr);
  // The top left corner of the dimmed screen, beside any sheet or dialog, as a finger taps it
  // once the sheet has been seen.
  testing::letItBeRead(*barrier);
  pressAt(*barrier, Gdk::Rectangle(0, 0, 10, 10), "the dimmed screen");
}

bool TerminalFixture::waitFor(const std::function<bool()>& done) {
  const bool ok = waitUntil(done);
  pump();
  return ok;
}

}  // namespace morvane::testing
