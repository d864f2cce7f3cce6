#include "app/ui/screens/settings/settings_screen.h"

#include <fmt/format.h>

#include <ctime>
#include <exception>
#include <string_view>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/providers/auth/registration_reset.h"
#include "app/providers/auth/sign_in_providers.h"
#include "app/providers/platform/platform_providers.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/providers/stock/material_providers.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/providers/sync/pending_sync_count_provider.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/api/app_constants.h"
#include "app/services/api/server_address.h"
#include "app/services/auth/device_activation_service.h"
#include "app/services/platform/update_service.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/auth/manager_pin_entry.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/sync/sync_indicator.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {

namespace {

constexpr const char* kMono = "JetBrains Mono";
constexpr int kLabelWidth = 140;

std::string colorCss(Color c) { return fmt::format("label, image {{ color: {}; }}", c.css()); }

Gtk::Label& sectionHeader(Gtk::Box& list, const char* title) {
  auto* header = Gtk::make_managed<Gtk::Label>(title);
  header->set_halign(Gtk::ALIGN_START);
  header->set_margin_top(16);
  AppTheme::paint(*header, fmt::format("label {{ color: {}; font-size: 12px; font-weight: 600; "
                                       "letter-spacing: 1px; }}",
                                       AppColors::textSecondary.css()));
  list.pack_start(*header, Gtk::PACK_SHRINK);
  return *header;
}

Gtk::Box& card(Gtk::Box& list) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  box->get_style_context()->add_class("settings-card");
  AppTheme::paint(*box, fmt::format("box {{ background-color: {}; border: 1px solid {}; "
                                    "border-radius: 12px; padding: 16px; }}",
                                    AppColors::surface.css(), AppColors::border.css()));
  list.pack_start(*box, Gtk::PACK_SHRINK);
  return *box;
}

// A label in the fixed-width column and `value` taking the rest.
Gtk::Box& infoRow(const char* label, Gtk::Label& value) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* name = Gtk::make_managed<Gtk::Label>(label);
  name->set_size_request(kLabelWidth, -1);
  name->set_xalign(0);
  AppTheme::paint(*name, fmt::format("label {{ color: {}; }}", AppColors::textSecondary.css()));
  value.set_xalign(0);
  value.set_line_wrap(true);
  row->pack_start(*name, Gtk::PACK_SHRINK);
  row->pack_start(value, Gtk::PACK_EXPAND_WIDGET);
  return *row;
}

Gtk::Separator& divider() { return *Gtk::make_managed<Gtk::Separator>(); }

// A tappable card row: title, subtitle, and a trailing widget (chevron, icon or spinner).
Gtk::Button& tapRow(const char* name, const char* title, Gtk::Label& subtitle,
                    Gtk::Widget* trailing) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  nameWidget(*button, name, title);
  button->set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->set_xalign(0);
  subtitle.set_xalign(0);
  AppTheme::paint(subtitle, fmt::format("label {{ color: {}; font-size: 12px; }}",
                                        AppColors::textSecondary.css()));
  texts->pack_start(*heading, Gtk::PACK_SHRINK);
  texts->pack_start(subtitle, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  if (trailing != nullptr) row->pack_end(*trailing, Gtk::PACK_SHRINK);
  button->add(*row);
  return *button;
}

Gtk::Image& icon(const char* name) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  return *image;
}

// Built outside the coroutines (GCC 12 and braced initialisers in coroutine bodies).
std::vector<DialogAction> okAction() { return {{"ok", "OK", DialogActionStyle::text}}; }
std::vector<DialogAction> serverActions() {
  return {{"cancel", "Cancel", DialogActionStyle::text},
          {"save", "Save", DialogActionStyle::filled}};
}
std::vector<DialogAction> releaseActions(bool forced) {
  std::vector<DialogAction> actions;
  if (!forced) actions.push_back({"later", "Later", DialogActionStyle::text});
  actions.push_back({"open", "Open download page", DialogActionStyle::filled});
  return actions;
}

Task<void> awaitAndIgnore(Task<std::optional<std::string>> dialog) { co_await std::move(dialog); }

Task<void> openDownloadPageAfter(Task<std::optional<std::string>> dialog,
                                 std::shared_ptr<UrlLauncher> launcher) {
  const auto choice = co_await std::move(dialog);
  if (choice == "open") co_await UpdateService::launchUpdate(launcher);
}

}  // namespace

std::string SettingsScreen::verticalLabel(const std::optional<std::string>& vertical) {
  if (!vertical) return "-";
  if (*vertical == "fnb") return "F&B";
  if (*vertical == "hotel") return "Hotel";
  if (*vertical == "spa") return "Spa & Salon";
  if (*vertical == "gym") return "Gym";
  if (*vertical == "retail") return "Retail";
  if (*vertical == "ktv") return "KTV";
  return *vertical;
}

SettingsScreen::SettingsScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(context.container),
      router_(context.router),
      guard_(*this),
      auth_(context.container.read(authProvider)),
      registration_(context.container.read(deviceRegistrationProvider)),
      sync_(context.container.read(syncProvider)),
      online_(context.container.read(isOnlineProvider)),
      autoDrawer_(context.container.read(shouldAutoOpenDrawerProvider)),
      pendingSales_(context.container.read(pendingSyncCountProvider)),
      failedSales_(context.container.read(failedSyncCountProvider)),
      recipeConsumption_(context.container.read(recipeConsumptionEnabledProvider)),
      pendingWaste_(context.container.read(pendingWasteCountProvider)),
      store_(context.container.read(secureStoreProvider)),
      topBar_("Settings", [router = &context.router] { router->back(); }),
      list_(Gtk::ORIENTATION_VERTICAL, 8),
      registrationRows_(Gtk::ORIENTATION_VERTICAL, 10) {
  set_name("settings-screen");
  get_style_context()->add_class("screen");
  pack_start(topBar_, Gtk::PACK_SHRINK);
  list_.set_margin_start(24);
  list_.set_margin_end(24);
  list_.set_margin_bottom(24);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);

  // BUSINESS
  sectionHeader(list_, "BUSINESS");
  auto& business = card(list_);
  auto* nameRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  businessName_.set_name("settings-business-name");
  businessName_.set_xalign(0);
  businessName_.set_ellipsize(Pango::ELLIPSIZE_END);
  AppTheme::paint(businessName_, "label { font-size: 20px; font-weight: 700; }");
  verticalChip_.set_name("settings-vertical-chip");
  AppTheme::paint(
      verticalChip_,
      fmt::format("label {{ color: {}; background-color: {}; "
                  "border-radius: 12px; padding: 2px 10px; font-size: 12px; }}",
                  AppColors::primary.css(), AppColors::primary.withOpacity(0.15).css()));
  nameRow->pack_start(businessName_, Gtk::PACK_EXPAND_WIDGET);
  nameRow->pack_end(verticalChip_, Gtk::PACK_SHRINK);
  business.pack_start(*nameRow, Gtk::PACK_SHRINK);
  business.pack_start(divider(), Gtk::PACK_SHRINK);
  signedInAs_.set_name("settings-signed-in-as");
  session_.set_name("settings-session");
  business.pack_start(infoRow("Signed in as", signedInAs_), Gtk::PACK_SHRINK);
  business.pack_start(infoRow("Session", session_), Gtk::PACK_SHRINK);

  // DEVICE
  sectionHeader(list_, "DEVICE");
  auto& device = card(list_);
  registrationRows_.set_name("settings-registration");
  device.pack_start(registrationRows_, Gtk::PACK_SHRINK);
  device.pack_start(divider(), Gtk::PACK_SHRINK);
  appVersionValue_.set_name("settings-app-version");
  device.pack_start(infoRow("App version", appVersionValue_), Gtk::PACK_SHRINK);

  // SYNC
  sectionHeader(list_, "SYNC");
  auto& syncCard = card(list_);
  auto* status = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  statusText_.set_name("settings-sync-status");
  statusSpinner_.set_name("settings-sync-status-spinner");
  status->pack_start(statusSpinner_, Gtk::PACK_SHRINK);
  status->pack_start(statusIcon_, Gtk::PACK_SHRINK);
  status->pack_start(statusText_, Gtk::PACK_SHRINK);
  syncCard.pack_start(*status, Gtk::PACK_SHRINK);
  syncCard.pack_start(divider(), Gtk::PACK_SHRINK);
  lastSync_.set_name("settings-last-sync");
  pending_.set_name("settings-pending");
  syncCard.pack_start(infoRow("Last sync", lastSync_), Gtk::PACK_SHRINK);
  syncCard.pack_start(infoRow("Pending uploads", pending_), Gtk::PACK_SHRINK);
  nameWidget(failedRow_, "settings-failed-row", "Failed");
  failedRow_.set_relief(Gtk::RELIEF_NONE);
  {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* label = Gtk::make_managed<Gtk::Label>("Failed");
    label->set_size_request(kLabelWidth, -1);
    label->set_xalign(0);
    label->set_valign(Gtk::ALIGN_START);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    failedText_.set_name("settings-failed-text");
    failedText_.set_xalign(0);
    AppTheme::paint(failedText_, colorCss(AppColors::error));
    failedError_.set_name("settings-failed-error");
    failedError_.set_xalign(0);
    failedError_.set_line_wrap(true);
    failedError_.set_lines(2);
    failedError_.set_ellipsize(Pango::ELLIPSIZE_END);
    AppTheme::paint(failedError_, fmt::format("label {{ color: {}; font-size: 12px; }}",
                                              AppColors::textMuted.css()));
    texts->pack_start(failedText_, Gtk::PACK_SHRINK);
    texts->pack_start(failedError_, Gtk::PACK_SHRINK);
    row->pack_start(*label, Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    row->pack_end(icon("go-next-symbolic"), Gtk::PACK_SHRINK);
    failedRow_.add(*row);
  }
  failedRow_.signal_clicked().connect(
      [this] { router_.push(SyncIndicator::kFailedSalesLocation); });
  syncCard.pack_start(failedRow_, Gtk::PACK_SHRINK);
  syncCard.pack_start(divider(), Gtk::PACK_SHRINK);
  nameWidget(serverRow_, "settings-server-row", "Server");
  serverRow_.set_relief(Gtk::RELIEF_NONE);
  {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* label = Gtk::make_managed<Gtk::Label>("Server");
    label->set_size_request(kLabelWidth, -1);
    label->set_xalign(0);
    serverValue_.set_name("settings-server-value");
    serverValue_.set_xalign(0);
    serverValue_.set_ellipsize(Pango::ELLIPSIZE_END);
    serverValue_.set_single_line_mode(true);
    AppTheme::paint(serverValue_, fmt::format("label {{ font-family: \"{}\"; }}", kMono));
    row->pack_start(*label, Gtk::PACK_SHRINK);
    row->pack_start(serverValue_, Gtk::PACK_EXPAND_WIDGET);
    row->pack_end(icon("document-edit-symbolic"), Gtk::PACK_SHRINK);
    serverRow_.add(*row);
  }
  serverRow_.signal_clicked().connect(
      [this] { spawn(editServerUrl(this, guard_, store_), "server url"); });
  syncCard.pack_start(serverRow_, Gtk::PACK_SHRINK);
  nameWidget(syncNow_, "settings-sync-now", "Sync Now");
  {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_halign(Gtk::ALIGN_CENTER);
    syncNowIcon_.set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
    row->pack_start(syncNowIcon_, Gtk::PACK_SHRINK);
    row->pack_start(syncNowSpinner_, Gtk::PACK_SHRINK);
    row->pack_start(*Gtk::make_managed<Gtk::Label>("Sync Now"), Gtk::PACK_SHRINK);
    syncNow_.add(*row);
  }
  syncNow_.get_style_context()->add_class("outlined");
  syncNow_.signal_clicked().connect([this] {
    if (!syncRunning_) spawn(forceSync(this, guard_), "sync now");
  });
  syncCard.pack_start(syncNow_, Gtk::PACK_SHRINK);

  // PREFERENCES
  sectionHeader(list_, "PREFERENCES");
  auto& prefs = card(list_);
  {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* title = Gtk::make_managed<Gtk::Label>("Auto-open Cash Drawer");
    auto* subtitle = Gtk::make_managed<Gtk::Label>("Open drawer on cash payment");
    title->set_xalign(0);
    subtitle->set_xalign(0);
    AppTheme::paint(*subtitle, fmt::format("label {{ color: {}; font-size: 12px; }}",
                                           AppColors::textSecondary.css()));
    texts->pack_start(*title, Gtk::PACK_SHRINK);
    texts->pack_start(*subtitle, Gtk::PACK_SHRINK);
    nameWidget(autoDrawerSwitch_, "settings-auto-drawer", "Auto-open Cash Drawer");
    autoDrawerSwitch_.set_valign(Gtk::ALIGN_CENTER);
    autoDrawerSwitch_.set_active(autoDrawer_->state());
    autoDrawerSwitch_.property_active().signal_changed().connect(
        [this] { autoDrawer_->set(autoDrawerSwitch_.get_active()); });
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    row->pack_end(autoDrawerSwitch_, Gtk::PACK_SHRINK);
    prefs.pack_start(*row, Gtk::PACK_SHRINK);
  }
  {
    wasteSubtitle_.set_name("settings-ingredient-waste-subtitle");
    auto& waste = tapRow("settings-ingredient-waste", "Ingredient Waste", wasteSubtitle_,
                         &icon("go-next-symbolic"));
    waste.signal_clicked().connect([this] { router_.push("/inventory/waste"); });
    auto& wasteCard = card(list_);
    wasteCard.pack_start(waste, Gtk::PACK_SHRINK);
    wasteCard_ = &wasteCard;
  }
  auto& printersSubtitle = *Gtk::make_managed<Gtk::Label>("Configure receipt printers");
  auto& printers =
      tapRow("settings-printers", "Printers", printersSubtitle, &icon("go-next-symbolic"));
  printers.signal_clicked().connect([this] { router_.push("/settings/printers"); });
  card(list_).pack_start(printers, Gtk::PACK_SHRINK);

  // APP
  sectionHeader(list_, "APP");
  auto& app = card(list_);
  auto* updateTrailing = Gtk::make_managed<Gtk::Box>();
  updateIcon_.set_from_icon_name("software-update-available-symbolic", Gtk::ICON_SIZE_BUTTON);
  updateSpinner_.set_name("settings-update-spinner");
  updateTrailing->pack_start(updateIcon_, Gtk::PACK_SHRINK);
  updateTrailing->pack_start(updateSpinner_, Gtk::PACK_SHRINK);
  updateSubtitle_.set_name("settings-update-subtitle");
  auto& checkUpdates =
      tapRow("settings-check-updates", "Check for updates", updateSubtitle_, updateTrailing);
  checkUpdates.signal_clicked().connect([this] {
    if (!updateCheckRunning_) spawn(checkForUpdate(this, guard_), "update check");
  });
  app.pack_start(checkUpdates, Gtk::PACK_SHRINK);
  auto& reactivateSubtitle = *Gtk::make_managed<Gtk::Label>("Switch to a different business");
  auto& reactivate = tapRow("settings-reactivate", "Re-activate Device", reactivateSubtitle,
                            &icon("view-refresh-symbolic"));
  reactivate.signal_clicked().connect(
      [this] { spawn(reactivateDevice(this, guard_), "re-activation"); });
  app.pack_start(reactivate, Gtk::PACK_SHRINK);
  auto& logoutSubtitle = *Gtk::make_managed<Gtk::Label>("");
  auto& logout =
      tapRow("settings-logout", "Logout", logoutSubtitle, &icon("system-log-out-symbolic"));
  logout.signal_clicked().connect([this] { auth_->logout(); });
  app.pack_start(logout, Gtk::PACK_SHRINK);

  subscriptions_.push_back(auth_->listen([this](const AuthState&) { rebuild(); }));
  subscriptions_.push_back(registration_->listen([this](const auto&) { rebuild(); }));
  subscriptions_.push_back(sync_->listen([this](const SyncState&) { rebuild(); }));
  subscriptions_.push_back(online_->listen([this](bool) { rebuild(); }));
  subscriptions_.push_back(pendingSales_->listen([this](const auto&) { rebuildSync(); }));
  subscriptions_.push_back(failedSales_->listen([this](const auto&) { rebuildSync(); }));
  subscriptions_.push_back(recipeConsumption_->listen([this](const auto&) { rebuildWaste(); }));
  subscriptions_.push_back(pendingWaste_->listen([this](int) { rebuildWaste(); }));
  subscriptions_.push_back(autoDrawer_->listen([this](bool on) {
    if (autoDrawerSwitch_.get_active() != on) autoDrawerSwitch_.set_active(on);
  }));
  show_all();
  rebuild();
  spawn(loadAppVersion(this, guard_, container_.read(packageInfoProvider)), "app version");
}

void SettingsScreen::rebuild() {
  const AuthState& auth = auth_->state();
  businessName_.set_text(auth.businessName.value_or("-"));
  verticalChip_.set_text(verticalLabel(auth.vertical));
  std::string who = auth.userName.value_or("-");
  if (auth.userRole && !auth.userRole->empty()) who += " \u00b7 " + *auth.userRole;
  signedInAs_.set_text(who);
  session_.set_text(auth.isOffline ? "Offline" : "Online");
  rebuildRegistration();
  appVersionValue_.set_text(appVersion_.value_or("\u2026"));
  const std::string version = appVersion_.value_or("\u2026");
  updateSubtitle_.set_text("Version " + version);
  updateSpinner_.set_visible(updateCheckRunning_);
  updateIcon_.set_visible(!updateCheckRunning_);
  if (updateCheckRunning_) updateSpinner_.start();
  rebuildSync();
  rebuildWaste();
  readServerUrl();
}

// Writing off ingredients matters only where sales consume recipes; whoever works the terminal
// records what was spilt, and the server judges the entry when it arrives.
void SettingsScreen::rebuildWaste() {
  const bool shown = recipeConsumption_->state().value.value_or(false);
  const int count = pendingWaste_->state();
  wasteSubtitle_.set_text(count < 1    ? std::string("Record spoilage and spillage")
                          : count == 1 ? std::string("1 entry waiting to sync")
                                       : std::to_string(count) + " entries waiting to sync");
  wasteCard_->set_visible(shown);
}

void SettingsScreen::rebuildRegistration() {
  for (Gtk::Widget* child : registrationRows_.get_children()) registrationRows_.remove(*child);
  const auto& reg = registration_->state();
  auto message = [this](const char* text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_name("settings-registration-message");
    label->set_xalign(0);
    registrationRows_.pack_start(*label, Gtk::PACK_SHRINK);
  };
  if (reg.hasError()) {
    message("Unavailable");
  } else if (reg.isLoading && !reg.value) {
    message("\u2026");
  } else if (!reg.value || !*reg.value) {
    message("This device is not registered.");
  } else {
    const DeviceRegistrationData& data = **reg.value;
    auto add = [this](const char* label, const char* name, const std::string& text) {
      auto* value = Gtk::make_managed<Gtk::Label>(text);
      value->set_name(name);
      registrationRows_.pack_start(infoRow(label, *value), Gtk::PACK_SHRINK);
    };
    add("Device name", "settings-device-name", data.deviceName);
    add("Device ID", "settings-device-id", data.deviceId);
    if (data.activationCode)
      add("Activation code", "settings-activation-code", *data.activationCode);
  }
  registrationRows_.show_all();
}

void SettingsScreen::rebuildSync() {
  const SyncState shown = SyncIndicator::withWatchedCounts(sync_->state(), pendingSales_->state(),
                                                           failedSales_->state());
  const bool online = online_->state();
  const bool syncing = shown.isSyncing || syncRunning_;
  statusSpinner_.set_visible(syncing);
  statusIcon_.set_visible(!syncing);
  if (syncing) {
    statusSpinner_.start();
    statusText_.set_text("Syncing\u2026");
  } else {
    statusSpinner_.stop();
    statusText_.set_text(online ? "Online" : "Offline \u2014 changes queue locally");
    statusIcon_.set_from_icon_name(online ? "emblem-ok-symbolic" : "network-offline-symbolic",
                                   Gtk::ICON_SIZE_BUTTON);
    AppTheme::paint(statusIcon_, colorCss(online ? AppColors::success : AppColors::warning));
  }
  AppTheme::paint(statusText_, online ? "label {}" : colorCss(AppColors::warning));
  lastSync_.set_text(shown.lastSyncTime ? Formatters::time(shown.lastSyncTime->toLocal().toTm())
                                        : std::string("Never"));
  pending_.set_text(std::to_string(shown.pendingCount));
  failedRow_.set_visible(shown.failedCount > 0);
  if (shown.failedCount > 0) {
    failedText_.set_text(fmt::format("{} \u2014 tap to review", shown.failedCount));
    failedText_.show();
    const bool hasMessage = shown.lastErrorMessage && !shown.lastErrorMessage->empty();
    failedError_.set_text(hasMessage ? *shown.lastErrorMessage : "");
    failedError_.set_visible(hasMessage);
    failedRow_.get_child()->show_all();
    if (!hasMessage) failedError_.hide();
  }
  syncNow_.set_sensitive(!syncRunning_);
  syncNowSpinner_.set_visible(syncRunning_);
  syncNowIcon_.set_visible(!syncRunning_);
  if (syncRunning_) {
    syncNowSpinner_.start();
  } else {
    syncNowSpinner_.stop();
  }
}

std::string SettingsScreen::defaultServerText() {
  const std::string url = AppConstants::defaultApiBaseUrl();
  std::string_view host = url;
  if (const auto scheme = host.find("://"); scheme != std::string_view::npos) {
    host.remove_prefix(scheme + 3);
  }
  host = host.substr(0, host.find('/'));
  return fmt::format("Default ({})", host);
}

void SettingsScreen::readServerUrl() {
  if (serverValue_.get_text().empty()) serverValue_.set_text(defaultServerText());
  spawn(showServerUrl(this, guard_, store_), "server url");
}

Task<void> SettingsScreen::showServerUrl(SettingsScreen* self, AliveGuard guard,
                                         std::shared_ptr<SecureStore> store) {
  std::optional<std::string> url;
  try {
    url = co_await store->read("server_url");
  } catch (const std::exception& e) {
    logf("SETTINGS", "server address not read: {}", e.what());
  }
  if (!guard.alive()) co_return;
  self->serverValue_.set_text(url && !url->empty() ? *url : defaultServerText());
}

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
  std::optional<std::string> current;
  try {
    current = co_await store->read("server_url");
  } catch (const std::exception& e) {
    logf("SETTINGS", "server address not read: {}", e.what());
  }
  if (!guard.alive()) co_return;
  auto text = std::make_shared<std::string>(current.value_or(""));
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  nameWidget(*entry, "server-url-entry", "Server URL");
  entry->set_text(*text);
  entry->set_placeholder_text("http://192.168.1.10:3200");
  entry->set_input_purpose(Gtk::INPUT_PURPOSE_URL);
  entry->set_activates_default(false);
  entry->signal_changed().connect([entry, text] { *text = entry->get_text(); });
  entry->signal_map().connect([entry] { entry->grab_focus(); });
  entry->show();
  const std::optional<std::string> choice =
      co_await showDialog(*self, "Server URL", "", serverActions(), entry);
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
  if (failure) {
    showToast(*self, "Server URL not saved: " + errorText(failure), ToastKind::error);
  } else if (const auto refusal = ServerAddress::refusalText(result)) {
    showToast(*self, std::string(*refusal), ToastKind::error);
  } else {
    showToast(*self, kServerSaved);
  }
  self->readServerUrl();
}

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
  if (!guard.alive()) co_return;
  // Say what the run came to: a run that failed or did not happen is not a success.
  if (failure) {
    showToast(*self, "Sync failed: " + errorText(failure), ToastKind::error);
  } else if (result->status == SyncStatus::error) {
    showToast(*self, "Sync failed: " + result->message.value_or("unknown error"), ToastKind::error);
  } else if (result->status == SyncStatus::skipped) {
    showToast(*self, kSyncAlreadyRunning, ToastKind::warning);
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
    spawn(awaitAndIgnore(showDialog(*self, "Update check failed",
                                    "Could not check for updates: " + errorText(failure),
                                    okAction())),
          "update dialog");
  } else if (!info || !info->isNewer) {
    spawn(awaitAndIgnore(
              showDialog(*self, "Up to date", "You are running the latest version.", okAction())),
          "update dialog");
  } else {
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

  ProviderContainer& container = self->container_;
  AppRouter& router = self->router_;
  DeviceActivationService service(container.read(databaseProvider), std::make_shared<ApiClient>(),
                                  self->store_);
  std::exception_ptr failure;
  try {
    co_await service.clearRegistration();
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
  router.go("/activate");
}

}  // namespace morvane
