#include "tests/ui/support/signin_app_fixture.h"

#include "app/core/event_loop.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/auth/sign_in_providers.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/services/auth/device_activation_service.h"
#include "app/ui/screens/common/unavailable_screen.h"
#include "tests/ui/support/layout_check.h"

namespace morvane::testing {

void SignInAppTest::connectToWorld() {
  ApiClient::resetBaseUrl();
  ApiClient::setSecureStore(w.store);
  // The address goes into the store before configure() runs, so it is there for the client to
  // read.
  w.store->values["server_url"] = w.server.rootUrl();
  runUntilDone(ApiClient::configure());
  container.overrideWithValue(databaseProvider, w.db);
  container.overrideWithValue<SecureStore>(secureStoreProvider, w.store);
  container.overrideWithValue<Clock>(clockProvider, w.clock);
}

void SignInAppTest::SetUp() {
  connectToWorld();
  // Drops what connecting recorded, so a test's look at ops starts from an empty list.
  w.store->ops.clear();
  container.overrideWithValue(initialSyncFactoryProvider,
                              std::make_shared<InitialSyncFactory>(w.initialSync.factory()));
}

void SignInAppTest::TearDown() {
  // Every screen test also checks what its last state draws.
  if (window_ && app_ && !HasFatalFailure()) expectLaidOut("last state");
  // The view leaves the window before either is destroyed, and the container it was built from is
  // disposed of only after both are gone.
  if (window_) window_->window().remove();
  app_.reset();
  window_.reset();
  pump();
  container.dispose();
  ApiClient::setSecureStore(nullptr);
  ApiClient::resetBaseUrl();
}

Gtk::Widget& SignInAppTest::screen() {
  if (!app_) {
    app_ = std::make_unique<MorvanePosApp>(container, *w.clock);
    window_ = std::make_unique<TestWindow>();
    window_->present(*app_);
    // As at start-up, where the automatic sync's creation starts the registration read.
    container.read(deviceRegistrationProvider);
  }
  pump();
  return *app_->routerView().currentScreen();
}

std::string SignInAppTest::screenName() {
  Gtk::Widget& current = screen();
  if (auto* unavailable = dynamic_cast<UnavailableScreen*>(&current)) {
    return unavailable->screenName();
  }
  return current.get_name();
}

bool SignInAppTest::waitForScreen(const std::string& name) {
  // The condition goes through screen(), so checking it also builds the app if needed and pumps
  // the loop.
  const bool reached = waitUntil([&] { return screenName() == name; });
  EXPECT_TRUE(reached) << "still on " << screenName() << ", expected " << name;
  if (reached) waitLaidOut(screen());
  return reached;
}

void SignInAppTest::waitRegistrationRead() {
  screen();
  auto registration = container.read(deviceRegistrationProvider);
  // A failed ASSERT leaves only this helper; the calling test carries on unless it checks for the
  // failure.
  ASSERT_TRUE(waitUntil([&] { return !registration->state().isLoading; }));
  pump();
}

void SignInAppTest::typePin(const std::string& pin) {
  // A pin of "12" taps pin-key-1, then pin-key-2.
  for (char digit : pin) tap(std::string("pin-key-") + digit);
}

Gtk::Widget* SignInAppTest::find(const Glib::ustring& name) {
  if (auto* onScreen = findByName(screen(), name)) return onScreen;
  return findByName(*app_, name);
}

void SignInAppTest::tap(const Glib::ustring& name) {
  if (findByName(screen(), name) != nullptr) {
    click(screen(), name);
  } else {
    click(*app_, name);
  }
}

void SignInAppTest::setText(const Glib::ustring& entryName, const Glib::ustring& text) {
  auto* entry = dynamic_cast<Gtk::Entry*>(find(entryName));
  ASSERT_NE(entry, nullptr) << "no entry " << entryName.raw();
  ASSERT_TRUE(reachable(*entry)) << "typing into " << entryName.raw();
  entry->set_text(text);
  pump();
}

Glib::ustring SignInAppTest::labelText(const Glib::ustring& name) {
  auto* label = dynamic_cast<Gtk::Label*>(find(name));
  // A missing label yields a text holding its name, so a failed comparison shows which one was
  // sought.
  return label ? label->get_text() : "(no label " + name + ")";
}

bool SignInAppTest::shown(const Glib::ustring& name) {
  auto* widget = find(name);
  return widget != nullptr && widget->is_visible() && widget->get_mapped();
}

bool SignInAppTest::sensitive(const Glib::ustring& name) {
  auto* widget = find(name);
  // False too when the widget itself is enabled but a parent is not.
  return widget != nullptr && widget->is_sensitive();
}

void SignInAppTest::enrolBeforeStart() {
  DeviceActivationService service(w.db, w.api(), w.store, w.initialSync.factory());
  runUntilDone(service.activate("MV-FNB-DEMO01", "Front Till"));
  // Clears the traces of the activation, so what a test later finds there comes from the app's own
  // run.
  w.store->ops.clear();
  w.initialSync.slugs.clear();
}

void SignInAppTest::expectLaidOut(const std::string& state) {
  // The qualifier is needed: the member of the same name hides the free function. The window must
  // already exist, so screen() has to have run.
  testing::expectLaidOut(window_->window(), state);
}

}  // namespace morvane::testing
