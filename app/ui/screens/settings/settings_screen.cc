/*
 * Builds the settings page as a scrolled column of titled cards and runs the longer work those
 * cards start. A card callback spawns one of the static coroutines, which is handed the screen
 * pointer, an AliveGuard and, where needed, shared services, so it can outlast the page. After a
 * wait the guard is tested before the screen is touched again. Results go into appVersion_,
 * updateCheckRunning_ and syncRunning_, and the rebuild methods push them into the cards. The
 * server address is held in no field here: it is read from the secure store again whenever
 * something may have changed it.
 */
#include "app/ui/screens/settings/settings_screen.h"

#include <fmt/format.h>

#include <exception>
#include <string_view>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/auth/registration_reset.h"
#include "app/providers/auth/sign_in_providers.h"
#include "app/providers/platform/platform_providers.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/api/app_constants.h"
#include "app/services/api/server_address.h"
#include "app/services/platform/update_service.h"
#include "app/ui/widgets/auth/manager_pin_entry.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/sync/sync_indicator.h"

namespace morvane {

namespace {

// Built outside the coroutines (GCC 12 and braced initialisers in coroutine bodies).
std::vector<DialogAction> okAction() { return {{"ok", "OK", DialogActionStyle::text}}; }
std::vector<DialogAction> serverActions() {
  return {{"cancel", "Cancel", DialogActionStyle::text},
          {"save", "Save", DialogActionStyle::filled, ActionCommits::yes}};
}
// A forced release gets no "later" button, which leaves opening the download page as the single
// action offered.
std::vector<DialogAction> releaseActions(bool forced) {
  std::vector<DialogAction> actions;
  if (!forced) actions.push_back({"later", "Later", DialogActionStyle::text});
  actions.push_back({"open", "Open download page", DialogActionStyle::filled});
  return actions;
}

// Turns a dialog's task into a Task<void> that can be spawned, dropping the answer. It suits
// dialogs with one button, where the choice decides nothing.
Task<void> awaitAndIgnore(Task<std::optional<std::string>> dialog) { co_await std::move(dialog); }

// Takes the launcher by value and never touches the screen, so the page may be closed while the
// dialog is still open.
Task<void> openDownloadPageAfter(Task<std::optional<std::string>> dialog,
                                 std::shared_ptr<UrlLauncher> launcher) {
  // A dialog that ends without a choice yields an empty optional, which is unequal to "open", so
  // nothing is launched.
  const auto choice = co_await std::move(dialog);
  if (choice == "open") co_await UpdateService::launchUpdate(launcher);
}

}  // namespace

std::string SettingsScreen::verticalLabel(const std::optional<std::string>& vertical) {
  return SettingsBusinessCard::verticalLabel(vertical);
}

SettingsScreen::SettingsScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(context.container),
      router_(context.router),
      guard_(*this),
      online_(context.container.read(isOnlineProvider)),
      store_(context.container.read(secureStoreProvider)),
      topBar_("Settings", [router = &context.router] { router->back(); }),
      business_(context.container),
      device_(context.container),
      sync_(context.container,
            {.openFailed = [this](const std::string& location) { router_.push(location); },
             .editServer = [this] { spawn(editServerUrl(this, guard_, store_), "server url"); },
             .syncNow = [this] { spawn(forceSync(this, guard_), "sync now"); }}),
      drawer_(context.container),
      waste_(context.container, [this] { router_.push("/inventory/waste"); }),
      app_({.checkUpdates =
                [this] {
                  // The flag is tested here to avoid spawning a pointless task; checkForUpdate
                  // tests it again for itself.
                  if (!updateCheckRunning_) spawn(checkForUpdate(this, guard_), "update check");
                },
            .reactivate = [this] { spawn(reactivateDevice(this, guard_), "re-activation"); },
            .logout = [this] { container_.read(authProvider)->logout(); }}) {
  set_name("settings-screen");
  get_style_context()->add_class("screen");
  pack_start(topBar_, Gtk::PACK_SHRINK);
  list_.set_margin_start(24);
  list_.set_margin_end(24);
  list_.set_margin_bottom(24);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);

  auto section = [this](const char* title) {
    list_.pack_start(*Gtk::make_managed<SettingsSectionHeader>(title), Gtk::PACK_SHRINK);
  };
  section("BUSINESS");
  list_.pack_start(business_, Gtk::PACK_SHRINK);
  section("DEVICE");
  list_.pack_start(device_, Gtk::PACK_SHRINK);
  section("SYNC");
  list_.pack_start(sync_, Gtk::PACK_SHRINK);
  section("PREFERENCES");
  list_.pack_start(drawer_, Gtk::PACK_SHRINK);
  list_.pack_start(waste_, Gtk::PACK_SHRINK);
  auto& printersSubtitle = *Gtk::make_managed<Gtk::Label>("Configure receipt printers");
  auto* printers = Gtk::make_managed<SettingsTapRow>(
      "settings-printers", "Printers", printersSubtitle, &settingsIcon("go-next-symbolic"));
  printers->signal_clicked().connect([this] { router_.push("/settings/printers"); });
  printers_.pack_start(*printers, Gtk::PACK_SHRINK);
  list_.pack_start(printers_, Gtk::PACK_SHRINK);
  section("APP");
  list_.pack_start(app_, Gtk::PACK_SHRINK);

  // Listening starts before rebuild() makes the first read, so a change that arrives in between
  // still leads to a fresh read. The version is loaded last: rebuild() shows an ellipsis for it,
  // and loadAppVersion calls rebuild() again once the text is known.
  followServerAddress();
  show_all_children();
  rebuild();
  spawn(loadAppVersion(this, guard_, container_.read(packageInfoProvider)), "app version");
}

void SettingsScreen::followServerAddress() {
  subscriptions_.push_back(
      container_.read(authProvider)->listen([this](const AuthState&) { readServerUrl(); }));
  subscriptions_.push_back(container_.read(deviceRegistrationProvider)->listen([this](const auto&) {
    readServerUrl();
  }));
  subscriptions_.push_back(
      container_.read(syncProvider)->listen([this](const SyncState&) { readServerUrl(); }));
  subscriptions_.push_back(online_->listen([this](bool) { readServerUrl(); }));
}

// Safe to repeat, since it only copies the current fields into the cards. It also reads the server
// address again, so the start and end of an update check refresh that line too.
void SettingsScreen::rebuild() {
  device_.setAppVersion(appVersion_.value_or("\u2026"));
  app_.setUpdateCheck(appVersion_, updateCheckRunning_);
  rebuildSync();
  readServerUrl();
}

void SettingsScreen::rebuildSync() { sync_.setRunning(syncRunning_); }

std::string SettingsScreen::defaultServerText() {
  const std::string url = AppConstants::defaultApiBaseUrl();
  std::string_view host = url;
  if (const auto scheme = host.find("://"); scheme != std::string_view::npos) {
    host.remove_prefix(scheme + 3);
  }
  host = host.substr(0, host.find('/'));
  return fmt::format("Default ({})", host);
}

// Fills the line with the default the first time, so it isn't blank while the store is being read.
// Later reads leave the previous address in place until the new one arrives, which avoids a
// flicker back to the default.
void SettingsScreen::readServerUrl() {
  if (!sync_.serverShown()) sync_.setServer(defaultServerText());
  spawn(showServerUrl(this, guard_, store_), "server url");
}

// The coroutine holds its own reference to the store, so the read can finish after the screen is
// gone. A failed read is logged and then treated like a missing address.
Task<void> SettingsScreen::showServerUrl(SettingsScreen* self, AliveGuard guard,
                                         std::shared_ptr<SecureStore> store) {
  std::optional<std::string> url;
  try {
    url = co_await store->read("server_url");
  } catch (const std::exception& e) {
    logf("SETTINGS", "server address not read: {}", e.what());
  }
  if (!guard.alive()) co_return;
  // An empty stored string counts as no address, just as an absent one does, and shows the
  // default.
  self->sync_.setServer(url && !url->empty() ? *url : defaultServerText());
}

// Joins version and build number, so version "2.4.1" with build "57" reads "2.4.1 (57)". If the
// read throws, the text becomes "Unknown", which still replaces the ellipsis because appVersion_
// is then set.
Task<void> SettingsScreen::loadAppVersion(SettingsScreen* self, AliveGuard guard,
                                          std::shared_ptr<PackageInfo> info) {
  std::string text;
  try {
    const PackageVersion version = co_await info->read();
    text = version.version + " (" + version.buildNumber + ")";
  } catch (const std::exception&) {
    text = "Unknown";
  }
  if (!guard.alive()) co_return;
  self->appVersion_ = text;
  self->rebuild();
}

Task<void> SettingsScreen::editServerUrl(SettingsScreen* self, AliveGuard guard,
                                         std::shared_ptr<SecureStore> store) {
  // The server a terminal follows sets its users, roles, prices and discount limits: a manager
  // approves a change, with the same check and lock as the sign-in screen's door.
  const bool approved =
      co_await askManagerPin(*self, self->container_.read(managerAuthorizerProvider),
                             "Enter manager PIN to change the server address.");
  if (!approved || !guard.alive()) co_return;
  std::optional<std::string> current;
  try {
    current = co_await store->read("server_url");
  } catch (const std::exception& e) {
    logf("SETTINGS", "server address not read: {}", e.what());
  }
  if (!guard.alive()) co_return;
  // The typed text lives in a shared string that the changed handler keeps up to date. After the
  // dialog has ended it can be read without touching the entry, a managed widget whose life is
  // tied to its container.
  auto text = std::make_shared<std::string>(current.value_or(""));
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  nameWidget(*entry, "server-url-entry", "Server URL");
  entry->set_text(*text);
  entry->set_placeholder_text("http://192.168.1.10:3200");
  entry->set_input_purpose(Gtk::INPUT_PURPOSE_URL);
  entry->set_activates_default(false);
  entry->signal_changed().connect([entry, text] { *text = entry->get_text(); });
  // Focus is requested on map because the entry is not yet on screen while it is being built here.
  entry->signal_map().connect([entry] { entry->grab_focus(); });
  entry->show();
  const std::optional<std::string> choice =
      co_await showDialog(*self, "Server URL", "", serverActions(), entry);
  // Covers "cancel" as well as a dialog that ended without a choice. From here to the next guard
  // test the code uses just the store and the text, which this coroutine keeps alive, so a save
  // already chosen goes through even if the page is left; only the message is skipped.
  if (choice != "save") co_return;

  // Only an http or https address with a host is stored: anything else would send the stored
  // tokens to wherever the text points, or leave the terminal unable to reach any server.
  ServerAddress::SaveResult result = ServerAddress::SaveResult::invalid;
  std::exception_ptr failure;
  try {
    result = co_await ServerAddress::save(store, *text);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard.alive()) co_return;
  // Three outcomes are told apart: the save threw, the address was refused with a reason, or it
  // was stored. The start value of result matters in none of them, because an exception is tested
  // first.
  if (failure) {
    showToast(*self, "Server URL not saved: " + errorText(failure), ToastKind::error);
  } else if (const auto refusal = ServerAddress::refusalText(result)) {
    showToast(*self, std::string(*refusal), ToastKind::error);
  } else {
    showToast(*self, kServerSaved);
  }
  // Reads the store again after a refusal or failure too, so the card shows what is really stored
  // and not what was typed.
  self->readServerUrl();
}

// Runs one sync and reports how it ended. The offline test comes before syncRunning_ is set, so
// that early return leaves no running state behind.
Task<void> SettingsScreen::forceSync(SettingsScreen* self, AliveGuard guard) {
  if (!self->online_->state()) {
    showToast(*self, kSyncOffline, ToastKind::warning);
    co_return;
  }
  self->syncRunning_ = true;
  self->rebuildSync();
  auto service = self->container_.read(syncServiceProvider);
  std::optional<SyncResult> result;
  std::exception_ptr failure;
  try {
    result = co_await service->runSync();
  } catch (...) {
    failure = std::current_exception();
  }
  // If the page is gone, its flag is gone with it, so leaving without resetting syncRunning_ does
  // no harm.
  if (!guard.alive()) co_return;
  // Say what the run came to: a run that failed or did not happen is not a success.
  if (failure) {
    showToast(*self, "Sync failed: " + errorText(failure), ToastKind::error);
  } else if (result->stoppedAt) {
    showToast(*self, result->message.value_or("Sync stopped at " + *result->stoppedAt),
              ToastKind::error);
  } else if (result->status == SyncStatus::error) {
    showToast(*self, "Sync failed: " + result->message.value_or("unknown error"), ToastKind::error);
  } else if (result->status == SyncStatus::skipped) {
    showToast(*self, kSyncAlreadyRunning, ToastKind::warning);
  } else if (!result->isComplete()) {
    showToast(*self, *result->message, ToastKind::warning);
  } else {
    showToast(*self, kSyncDone, ToastKind::success);
  }
  self->syncRunning_ = false;
  self->rebuildSync();
}

Task<void> SettingsScreen::checkForUpdate(SettingsScreen* self, AliveGuard guard) {
  if (self->updateCheckRunning_) co_return;
  self->updateCheckRunning_ = true;
  self->rebuild();
  // Both services are fetched before the first wait, so nothing has to be read through self while
  // the check is in flight.
  auto packageInfo = self->container_.read(packageInfoProvider);
  auto launcher = self->container_.read(urlLauncherProvider);
  std::optional<UpdateInfo> info;
  std::exception_ptr failure;
  try {
    const PackageVersion installed = co_await packageInfo->read();
    UpdateService service(ApiClient(), installed.version);
    info = co_await service.checkForUpdate();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard.alive()) co_return;
  if (failure) {
    // The dialogs are spawned, not awaited. This lets the coroutine go on to clear
    // updateCheckRunning_ at once, instead of showing a running check for as long as the dialog
    // stays open.
    spawn(awaitAndIgnore(showDialog(*self, "Update check failed",
                                    "Could not check for updates: " + errorText(failure),
                                    okAction())),
          "update dialog");
  } else if (!info || !info->isNewer) {
    spawn(awaitAndIgnore(
              showDialog(*self, "Up to date", "You are running the latest version.", okAction())),
          "update dialog");
  } else {
    // With notes the text is "Version 2.5.0", a blank line and the notes; with absent or empty
    // notes it is "Version 2.5.0 is available."
    const std::string text = info->releaseNotes && !info->releaseNotes->empty()
                                 ? "Version " + info->versionName + "\n\n" + *info->releaseNotes
                                 : "Version " + info->versionName + " is available.";
    spawn(openDownloadPageAfter(
              showDialog(*self, info->forceUpdate ? "Update Required" : "Update Available", text,
                         releaseActions(info->forceUpdate)),
              launcher),
          "update dialog");
  }
  self->updateCheckRunning_ = false;
  self->rebuild();
}

// Goes through PIN, confirmation, wipe and sign-out in that order, and a refusal at either
// question ends it before anything is changed. The sign-out waits for the wipe to succeed, so a
// failed wipe leaves the session as it was.
Task<void> SettingsScreen::reactivateDevice(SettingsScreen* self, AliveGuard guard) {
  // Whoever is signed in, the wipe needs a manager's PIN.
  const bool approved =
      co_await askManagerPin(*self, self->container_.read(managerAuthorizerProvider),
                             "Enter manager PIN to re-activate this device.");
  if (!approved || !guard.alive()) co_return;
  const bool confirmed = co_await showConfirmDialog(
      *self, "Re-activate Device?",
      "This will clear device registration, log you out, and require a new activation code.",
      "Re-activate", true);
  if (!confirmed || !guard.alive()) co_return;

  // Taken as plain references now because self must not be used after the sign-out below.
  ProviderContainer& container = self->container_;
  AppRouter& router = self->router_;
  std::exception_ptr failure;
  try {
    auto clearing = clearDeviceRegistration(container);
    co_await std::move(clearing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard.alive()) co_return;
  if (failure) {
    // Refused while work is unsent (the message names it), or the wipe failed: nothing is lost
    // and the user stays signed in.
    showToast(*self, errorText(failure), ToastKind::error);
    co_return;
  }
  // Signing out takes this screen down at once (the redirect leaves it), so everything after
  // uses the container and the router, which outlive it.
  container.read(authProvider)->logout();
  invalidateRegistrationDependents(container);
  // Comes last so that the activation page, and not the target of the sign-out's redirect, is
  // where the user ends up.
  router.go("/activate");
}

}  // namespace morvane
