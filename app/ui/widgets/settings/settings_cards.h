// The cards of the settings page. Each card renders what its own providers hold and keeps itself
// current; what a tap starts is handed to the page, which owns the work and its messages.
#ifndef MORVANE_APP_UI_WIDGETS_SETTINGS_SETTINGS_CARDS_H_
#define MORVANE_APP_UI_WIDGETS_SETTINGS_SETTINGS_CARDS_H_

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/printing/drawer_preference_provider.h"
#include "app/providers/sync/sync_notifier.h"

namespace morvane {

template <typename T>
class DerivedValue;

// A card of the page: a rounded box on the page's list.
class SettingsCard : public Gtk::Box {
 public:
  SettingsCard();
};

// The capital heading above a group of cards.
class SettingsSectionHeader : public Gtk::Label {
 public:
  explicit SettingsSectionHeader(const char* title);
};

// A managed image of the named icon at button size.
Gtk::Image& settingsIcon(const char* iconName);

// A tappable row of a card: title, subtitle, and a trailing widget (chevron, icon or spinner).
class SettingsTapRow : public Gtk::Button {
 public:
  SettingsTapRow(const char* name, const char* title, Gtk::Label& subtitle, Gtk::Widget* trailing);
};

// The signed-in business and user.
class SettingsBusinessCard : public SettingsCard {
 public:
  static std::string verticalLabel(const std::optional<std::string>& vertical);

  explicit SettingsBusinessCard(ProviderContainer& container);

 private:
  void render();

  std::shared_ptr<AuthNotifier> auth_;
  Subscription subscription_;
  Gtk::Label businessName_;
  Gtk::Label verticalChip_;
  Gtk::Label signedInAs_;
  Gtk::Label session_;
};

// The device's enrolment and the app version.
class SettingsDeviceCard : public SettingsCard {
 public:
  explicit SettingsDeviceCard(ProviderContainer& container);
  void setAppVersion(const std::string& text) { appVersion_.set_text(text); }

 private:
  void render();

  std::shared_ptr<DeviceRegistrationNotifier> registration_;
  Subscription subscription_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label appVersion_;
};

// The sync state, the failed sales, the server address and the manual sync.
class SettingsSyncCard : public SettingsCard {
 public:
  struct Handlers {
    std::function<void()> openFailed;
    std::function<void()> editServer;
    std::function<void()> syncNow;
  };
  SettingsSyncCard(ProviderContainer& container, Handlers handlers);

  // A sync started from this page runs: the card shows it whatever the sync state says.
  void setRunning(bool running);
  void setServer(const std::string& text) { serverValue_.set_text(text); }
  bool serverShown() const { return !serverValue_.get_text().empty(); }

 private:
  void render();
  void buildFailedRow();
  void buildServerRow();
  void buildSyncNow();

  Handlers handlers_;
  std::shared_ptr<SyncNotifier> sync_;
  std::shared_ptr<OnlineNotifier> online_;
  std::shared_ptr<AsyncNotifier<std::int64_t>> pendingSales_;
  std::shared_ptr<AsyncNotifier<std::int64_t>> failedSales_;
  std::vector<Subscription> subscriptions_;
  bool running_ = false;

  Gtk::Spinner statusSpinner_;
  Gtk::Image statusIcon_;
  Gtk::Label statusText_;
  Gtk::Label lastSync_;
  Gtk::Label pending_;
  Gtk::Button failedRow_;
  Gtk::Label failedText_;
  Gtk::Label failedError_;
  Gtk::Button serverRow_;
  Gtk::Label serverValue_;
  Gtk::Button syncNow_;
  Gtk::Spinner syncNowSpinner_;
  Gtk::Image syncNowIcon_;
};

// The cash drawer preference, on its own card.
class SettingsDrawerCard : public SettingsCard {
 public:
  explicit SettingsDrawerCard(ProviderContainer& container);

 private:
  std::shared_ptr<FlagNotifier> autoDrawer_;
  Subscription subscription_;
  Gtk::Switch switch_;
};

// Waste entry, shown while sales consume recipes.
class SettingsWasteCard : public SettingsCard {
 public:
  SettingsWasteCard(ProviderContainer& container, std::function<void()> open);

 private:
  void render();

  std::function<void()> open_;
  std::shared_ptr<AsyncNotifier<bool>> recipeConsumption_;
  std::shared_ptr<DerivedValue<int>> pendingWaste_;
  std::vector<Subscription> subscriptions_;
  Gtk::Label subtitle_;
};

// The update check, re-activation and sign-out.
class SettingsAppCard : public SettingsCard {
 public:
  struct Handlers {
    std::function<void()> checkUpdates;
    std::function<void()> reactivate;
    std::function<void()> logout;
  };
  explicit SettingsAppCard(Handlers handlers);

  // `version` is the installed one, or nothing while it is read.
  void setUpdateCheck(const std::optional<std::string>& version, bool running);

 private:
  Handlers handlers_;
  Gtk::Label updateSubtitle_;
  Gtk::Spinner updateSpinner_;
  Gtk::Image updateIcon_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SETTINGS_SETTINGS_CARDS_H_
