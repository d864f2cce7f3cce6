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
#include "app/utils/app_colors.h"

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
// Label and icon text in `color`.
std::string settingsColorCss(Color color);
// A name in the fixed-width column of a card, and `value` taking the rest.
Gtk::Box& settingsInfoRow(const char* label, Gtk::Label& value);
// The fixed-width name of a row whose value is a button's content.
Gtk::Label& settingsRowName(const char* text);
Gtk::Separator& settingsDivider();

// A spinner while something runs, a mark otherwise. The two are alternatives of one stack, so a
// holder that shows all its children never shows both.
class SettingsBusyMark : public Gtk::Stack {
 public:
  SettingsBusyMark();
  void setBusy(bool busy);
  Gtk::Spinner& spinner() { return spinner_; }
  Gtk::Image& mark() { return mark_; }

 private:
  Gtk::Spinner spinner_;
  Gtk::Image mark_;
};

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

// The device's enrolment and the app version. The activation code enrols another terminal into
// the business, so only a manager, admin or owner sees it.
class SettingsDeviceCard : public SettingsCard {
 public:
  explicit SettingsDeviceCard(ProviderContainer& container);
  void setAppVersion(const std::string& text) { appVersion_.set_text(text); }

 private:
  void render();

  std::shared_ptr<DeviceRegistrationNotifier> registration_;
  std::shared_ptr<AuthNotifier> auth_;
  Subscription subscription_;
  Subscription authSubscription_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label appVersion_;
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
  SettingsBusyMark updateMark_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SETTINGS_SETTINGS_CARDS_H_
