#include "app/ui/widgets/settings/settings_cards.h"

#include <fmt/format.h>

#include <utility>

#include "app/providers/stock/material_providers.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/providers/sync/pending_sync_count_provider.h"
#include "app/providers/sync/sync_providers.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/sync/sync_indicator.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

constexpr const char* kMono = "JetBrains Mono";
constexpr int kLabelWidth = 140;

std::string colorCss(Color c) { return fmt::format("label, image {{ color: {}; }}", c.css()); }

std::string subtitleCss() {
  return fmt::format("label {{ color: {}; font-size: 12px; }}", AppColors::textSecondary.css());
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

// The fixed-width name of a row whose value is a button's content.
Gtk::Label& rowName(const char* text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_size_request(kLabelWidth, -1);
  label->set_xalign(0);
  return *label;
}

}  // namespace

Gtk::Image& settingsIcon(const char* iconName) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  return *image;
}

SettingsCard::SettingsCard() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10) {
  get_style_context()->add_class("settings-card");
  AppTheme::paint(*this, fmt::format("box {{ background-color: {}; border: 1px solid {}; "
                                     "border-radius: 12px; padding: 16px; }}",
                                     AppColors::surface.css(), AppColors::border.css()));
}

SettingsSectionHeader::SettingsSectionHeader(const char* title) : Gtk::Label(title) {
  set_halign(Gtk::ALIGN_START);
  set_margin_top(16);
  AppTheme::paint(*this, fmt::format("label {{ color: {}; font-size: 12px; font-weight: 600; "
                                     "letter-spacing: 1px; }}",
                                     AppColors::textSecondary.css()));
}

SettingsTapRow::SettingsTapRow(const char* name, const char* title, Gtk::Label& subtitle,
                               Gtk::Widget* trailing) {
  nameWidget(*this, name, title);
  set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->set_xalign(0);
  subtitle.set_xalign(0);
  AppTheme::paint(subtitle, subtitleCss());
  texts->pack_start(*heading, Gtk::PACK_SHRINK);
  texts->pack_start(subtitle, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  if (trailing != nullptr) row->pack_end(*trailing, Gtk::PACK_SHRINK);
  add(*row);
  show_all_children();
}

std::string SettingsBusinessCard::verticalLabel(const std::optional<std::string>& vertical) {
  if (!vertical) return "-";
  if (*vertical == "fnb") return "F&B";
  if (*vertical == "hotel") return "Hotel";
  if (*vertical == "spa") return "Spa & Salon";
  if (*vertical == "gym") return "Gym";
  if (*vertical == "retail") return "Retail";
  if (*vertical == "ktv") return "KTV";
  return *vertical;
}

SettingsBusinessCard::SettingsBusinessCard(ProviderContainer& container)
    : auth_(container.read(authProvider)) {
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
  pack_start(*nameRow, Gtk::PACK_SHRINK);
  pack_start(divider(), Gtk::PACK_SHRINK);
  signedInAs_.set_name("settings-signed-in-as");
  session_.set_name("settings-session");
  pack_start(infoRow("Signed in as", signedInAs_), Gtk::PACK_SHRINK);
  pack_start(infoRow("Session", session_), Gtk::PACK_SHRINK);
  subscription_ = auth_->listen([this](const AuthState&) { render(); });
  show_all_children();
  render();
}

void SettingsBusinessCard::render() {
  const AuthState& auth = auth_->state();
  businessName_.set_text(auth.businessName.value_or("-"));
  verticalChip_.set_text(verticalLabel(auth.vertical));
  std::string who = auth.userName.value_or("-");
  if (auth.userRole && !auth.userRole->empty()) who += " \u00b7 " + *auth.userRole;
  signedInAs_.set_text(who);
  session_.set_text(auth.isOffline ? "Offline" : "Online");
}

SettingsDeviceCard::SettingsDeviceCard(ProviderContainer& container)
    : registration_(container.read(deviceRegistrationProvider)) {
  rows_.set_name("settings-registration");
  pack_start(rows_, Gtk::PACK_SHRINK);
  pack_start(divider(), Gtk::PACK_SHRINK);
  appVersion_.set_name("settings-app-version");
  appVersion_.set_text("\u2026");
  pack_start(infoRow("App version", appVersion_), Gtk::PACK_SHRINK);
  subscription_ = registration_->listen([this](const auto&) { render(); });
  show_all_children();
  render();
}

void SettingsDeviceCard::render() {
  for (Gtk::Widget* child : rows_.get_children()) rows_.remove(*child);
  const auto& reg = registration_->state();
  auto message = [this](const char* text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_name("settings-registration-message");
    label->set_xalign(0);
    rows_.pack_start(*label, Gtk::PACK_SHRINK);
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
      rows_.pack_start(infoRow(label, *value), Gtk::PACK_SHRINK);
    };
    add("Device name", "settings-device-name", data.deviceName);
    add("Device ID", "settings-device-id", data.deviceId);
    if (data.activationCode) {
      add("Activation code", "settings-activation-code", *data.activationCode);
    }
  }
  rows_.show_all();
}

SettingsSyncCard::SettingsSyncCard(ProviderContainer& container, Handlers handlers)
    : handlers_(std::move(handlers)),
      sync_(container.read(syncProvider)),
      online_(container.read(isOnlineProvider)),
      pendingSales_(container.read(pendingSyncCountProvider)),
      failedSales_(container.read(failedSyncCountProvider)) {
  auto* status = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  statusText_.set_name("settings-sync-status");
  statusSpinner_.set_name("settings-sync-status-spinner");
  statusSpinner_.set_no_show_all(true);  // one of spinner and mark, chosen by render()
  statusIcon_.set_no_show_all(true);
  status->pack_start(statusSpinner_, Gtk::PACK_SHRINK);
  status->pack_start(statusIcon_, Gtk::PACK_SHRINK);
  status->pack_start(statusText_, Gtk::PACK_SHRINK);
  pack_start(*status, Gtk::PACK_SHRINK);
  pack_start(divider(), Gtk::PACK_SHRINK);
  lastSync_.set_name("settings-last-sync");
  pending_.set_name("settings-pending");
  pack_start(infoRow("Last sync", lastSync_), Gtk::PACK_SHRINK);
  pack_start(infoRow("Pending uploads", pending_), Gtk::PACK_SHRINK);
  buildFailedRow();
  pack_start(divider(), Gtk::PACK_SHRINK);
  buildServerRow();
  buildSyncNow();
  subscriptions_.push_back(sync_->listen([this](const SyncState&) { render(); }));
  subscriptions_.push_back(online_->listen([this](bool) { render(); }));
  subscriptions_.push_back(pendingSales_->listen([this](const auto&) { render(); }));
  subscriptions_.push_back(failedSales_->listen([this](const auto&) { render(); }));
  show_all_children();
  render();
}

void SettingsSyncCard::buildFailedRow() {
  nameWidget(failedRow_, "settings-failed-row", "Failed");
  failedRow_.set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  Gtk::Label& label = rowName("Failed");
  label.set_valign(Gtk::ALIGN_START);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  failedText_.set_name("settings-failed-text");
  failedText_.set_xalign(0);
  AppTheme::paint(failedText_, colorCss(AppColors::error));
  failedError_.set_name("settings-failed-error");
  failedError_.set_xalign(0);
  failedError_.set_line_wrap(true);
  failedError_.set_lines(2);
  failedError_.set_ellipsize(Pango::ELLIPSIZE_END);
  failedError_.set_no_show_all(true);  // only with a message
  AppTheme::paint(failedError_, fmt::format("label {{ color: {}; font-size: 12px; }}",
                                            AppColors::textMuted.css()));
  texts->pack_start(failedText_, Gtk::PACK_SHRINK);
  texts->pack_start(failedError_, Gtk::PACK_SHRINK);
  row->pack_start(label, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(settingsIcon("go-next-symbolic"), Gtk::PACK_SHRINK);
  failedRow_.add(*row);
  failedRow_.set_no_show_all(true);  // only while sales failed
  failedRow_.signal_clicked().connect([this] { handlers_.openFailed(); });
  pack_start(failedRow_, Gtk::PACK_SHRINK);
}

void SettingsSyncCard::buildServerRow() {
  nameWidget(serverRow_, "settings-server-row", "Server");
  serverRow_.set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  serverValue_.set_name("settings-server-value");
  serverValue_.set_xalign(0);
  serverValue_.set_ellipsize(Pango::ELLIPSIZE_END);
  serverValue_.set_single_line_mode(true);
  AppTheme::paint(serverValue_, fmt::format("label {{ font-family: \"{}\"; }}", kMono));
  row->pack_start(rowName("Server"), Gtk::PACK_SHRINK);
  row->pack_start(serverValue_, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(settingsIcon("document-edit-symbolic"), Gtk::PACK_SHRINK);
  serverRow_.add(*row);
  serverRow_.signal_clicked().connect([this] { handlers_.editServer(); });
  pack_start(serverRow_, Gtk::PACK_SHRINK);
}

void SettingsSyncCard::buildSyncNow() {
  nameWidget(syncNow_, "settings-sync-now", "Sync Now");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_CENTER);
  syncNowIcon_.set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  syncNowIcon_.set_no_show_all(true);  // one of mark and spinner, chosen by render()
  syncNowSpinner_.set_no_show_all(true);
  row->pack_start(syncNowIcon_, Gtk::PACK_SHRINK);
  row->pack_start(syncNowSpinner_, Gtk::PACK_SHRINK);
  row->pack_start(*Gtk::make_managed<Gtk::Label>("Sync Now"), Gtk::PACK_SHRINK);
  syncNow_.add(*row);
  syncNow_.get_style_context()->add_class("outlined");
  syncNow_.signal_clicked().connect([this] {
    if (!running_) handlers_.syncNow();
  });
  pack_start(syncNow_, Gtk::PACK_SHRINK);
}

void SettingsSyncCard::setRunning(bool running) {
  running_ = running;
  render();
}

void SettingsSyncCard::render() {
  const SyncState shown = SyncIndicator::withWatchedCounts(sync_->state(), pendingSales_->state(),
                                                           failedSales_->state());
  const bool online = online_->state();
  const bool syncing = shown.isSyncing || running_;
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
  syncNow_.set_sensitive(!running_);
  syncNowSpinner_.set_visible(running_);
  syncNowIcon_.set_visible(!running_);
  if (running_) {
    syncNowSpinner_.start();
  } else {
    syncNowSpinner_.stop();
  }
}

SettingsDrawerCard::SettingsDrawerCard(ProviderContainer& container)
    : autoDrawer_(container.read(shouldAutoOpenDrawerProvider)) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<Gtk::Label>("Auto-open Cash Drawer");
  auto* subtitle = Gtk::make_managed<Gtk::Label>("Open drawer on cash payment");
  title->set_xalign(0);
  subtitle->set_xalign(0);
  AppTheme::paint(*subtitle, subtitleCss());
  texts->pack_start(*title, Gtk::PACK_SHRINK);
  texts->pack_start(*subtitle, Gtk::PACK_SHRINK);
  nameWidget(switch_, "settings-auto-drawer", "Auto-open Cash Drawer");
  switch_.set_valign(Gtk::ALIGN_CENTER);
  switch_.set_active(autoDrawer_->state());
  switch_.property_active().signal_changed().connect(
      [this] { autoDrawer_->set(switch_.get_active()); });
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(switch_, Gtk::PACK_SHRINK);
  pack_start(*row, Gtk::PACK_SHRINK);
  subscription_ = autoDrawer_->listen([this](bool on) {
    if (switch_.get_active() != on) switch_.set_active(on);
  });
  show_all_children();
}

// Writing off ingredients matters only where sales consume recipes; whoever works the terminal
// records what was spilt, and the server judges the entry when it arrives.
SettingsWasteCard::SettingsWasteCard(ProviderContainer& container, std::function<void()> open)
    : open_(std::move(open)),
      recipeConsumption_(container.read(recipeConsumptionEnabledProvider)),
      pendingWaste_(container.read(pendingWasteCountProvider)) {
  subtitle_.set_name("settings-ingredient-waste-subtitle");
  auto* waste = Gtk::make_managed<SettingsTapRow>("settings-ingredient-waste", "Ingredient Waste",
                                                  subtitle_, &settingsIcon("go-next-symbolic"));
  waste->signal_clicked().connect([this] { open_(); });
  pack_start(*waste, Gtk::PACK_SHRINK);
  set_no_show_all(true);  // only while sales consume recipes
  subscriptions_.push_back(recipeConsumption_->listen([this](const auto&) { render(); }));
  subscriptions_.push_back(pendingWaste_->listen([this](int) { render(); }));
  show_all_children();
  render();
}

void SettingsWasteCard::render() {
  const int count = pendingWaste_->state();
  subtitle_.set_text(count < 1    ? std::string("Record spoilage and spillage")
                     : count == 1 ? std::string("1 entry waiting to sync")
                                  : std::to_string(count) + " entries waiting to sync");
  set_visible(recipeConsumption_->state().value.value_or(false));
}

SettingsAppCard::SettingsAppCard(Handlers handlers) : handlers_(std::move(handlers)) {
  auto* updateTrailing = Gtk::make_managed<Gtk::Box>();
  updateIcon_.set_from_icon_name("software-update-available-symbolic", Gtk::ICON_SIZE_BUTTON);
  updateIcon_.set_no_show_all(true);  // one of mark and spinner, chosen by setUpdateCheck()
  updateSpinner_.set_no_show_all(true);
  updateSpinner_.set_name("settings-update-spinner");
  updateTrailing->pack_start(updateIcon_, Gtk::PACK_SHRINK);
  updateTrailing->pack_start(updateSpinner_, Gtk::PACK_SHRINK);
  updateSubtitle_.set_name("settings-update-subtitle");
  auto* check = Gtk::make_managed<SettingsTapRow>("settings-check-updates", "Check for updates",
                                                  updateSubtitle_, updateTrailing);
  check->signal_clicked().connect([this] { handlers_.checkUpdates(); });
  pack_start(*check, Gtk::PACK_SHRINK);
  auto& reactivateSubtitle = *Gtk::make_managed<Gtk::Label>("Switch to a different business");
  auto* reactivate =
      Gtk::make_managed<SettingsTapRow>("settings-reactivate", "Re-activate Device",
                                        reactivateSubtitle, &settingsIcon("view-refresh-symbolic"));
  reactivate->signal_clicked().connect([this] { handlers_.reactivate(); });
  pack_start(*reactivate, Gtk::PACK_SHRINK);
  auto& logoutSubtitle = *Gtk::make_managed<Gtk::Label>("");
  auto* logout = Gtk::make_managed<SettingsTapRow>("settings-logout", "Logout", logoutSubtitle,
                                                   &settingsIcon("system-log-out-symbolic"));
  logout->signal_clicked().connect([this] { handlers_.logout(); });
  pack_start(*logout, Gtk::PACK_SHRINK);
  show_all_children();
  setUpdateCheck(std::nullopt, false);
}

void SettingsAppCard::setUpdateCheck(const std::optional<std::string>& version, bool running) {
  updateSubtitle_.set_text("Version " + version.value_or("\u2026"));
  updateSpinner_.set_visible(running);
  updateIcon_.set_visible(!running);
  if (running) updateSpinner_.start();
}

}  // namespace morvane
