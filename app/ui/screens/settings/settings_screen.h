// The terminal's settings page: the signed-in business and user, the device's enrolment and app
// version, the sync state, the server address, a manual sync, the cash drawer preference, waste
// entry (while recipes are consumed), the printers, a manual update check, re-activation for
// another business, and sign-out. Each card keeps itself current; the page runs what they start.
// Changing the server address and re-activating both need a manager's PIN, whoever is signed in.
#ifndef MORVANE_APP_UI_SCREENS_SETTINGS_SETTINGS_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_SETTINGS_SETTINGS_SCREEN_H_

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/package_info.h"
#include "app/core/secure_store.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/settings/settings_cards.h"
#include "app/ui/widgets/settings/settings_sync_card.h"

namespace morvane {

class SettingsScreen : public Gtk::Box {
 public:
  // "Default (<host>)", naming the host of the address this build and environment fall back to.
  static std::string defaultServerText();
  static constexpr const char* kServerSaved = "Server URL saved. Restart app to apply.";
  static constexpr const char* kSyncOffline = "No connection \u2014 changes will sync when online";
  static constexpr const char* kSyncDone = "Sync completed successfully";
  static constexpr const char* kSyncAlreadyRunning =
      "A sync is already running \u2014 its results will show here when it ends";

  // The display name of a vertical key; "-" for none.
  static std::string verticalLabel(const std::optional<std::string>& vertical);

  explicit SettingsScreen(ScreenContext context);

  bool syncRunning() const { return syncRunning_; }
  bool updateCheckRunning() const { return updateCheckRunning_; }

 private:
  void readServerUrl();
  // The server address is read afresh whenever the session, the enrolment or the sync changes.
  void followServerAddress();
  // The sync card, and with it the update card, show what this page runs.
  void rebuildSync();
  void rebuild();

  static Task<void> loadAppVersion(SettingsScreen* self, AliveGuard guard,
                                   std::shared_ptr<PackageInfo> info);
  static Task<void> showServerUrl(SettingsScreen* self, AliveGuard guard,
                                  std::shared_ptr<SecureStore> store);
  static Task<void> editServerUrl(SettingsScreen* self, AliveGuard guard,
                                  std::shared_ptr<SecureStore> store);
  static Task<void> forceSync(SettingsScreen* self, AliveGuard guard);
  static Task<void> checkForUpdate(SettingsScreen* self, AliveGuard guard);
  static Task<void> reactivateDevice(SettingsScreen* self, AliveGuard guard);

  ProviderContainer& container_;
  AppRouter& router_;
  AliveGuard guard_;
  std::shared_ptr<OnlineNotifier> online_;
  std::shared_ptr<SecureStore> store_;
  std::vector<Subscription> subscriptions_;

  bool syncRunning_ = false;
  bool updateCheckRunning_ = false;
  std::optional<std::string> appVersion_;

  TopBar topBar_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 8};
  SettingsBusinessCard business_;
  SettingsDeviceCard device_;
  SettingsSyncCard sync_;
  SettingsDrawerCard drawer_;
  SettingsWasteCard waste_;
  SettingsCard printers_;
  SettingsAppCard app_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_SETTINGS_SETTINGS_SCREEN_H_
