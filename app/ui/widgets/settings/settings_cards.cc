/*
 * Builds the settings page's cards and the small rows they are made of. The row helpers return
 * managed widgets by reference, so the caller has to pack each one to give it an owner. Cards that
 * follow providers lay out their widgets once, subscribe, and then draw from the notifiers'
 * current state, so a notification only says that something changed. The drawer card also writes
 * its preference back, and the app card follows no provider: its owner pushes the update state in
 * through setUpdateCheck.
 */
#include "app/ui/widgets/settings/settings_cards.h"

#include <fmt/format.h>

#include <utility>

#include "app/providers/stock/material_providers.h"
#include "app/services/auth/manager_authorizer.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

// Shared by settingsInfoRow and settingsRowName, so plain rows and button rows keep their names in
// one column. Change it here and both stay aligned.
constexpr int kLabelWidth = 140;

// Doubled braces are fmt's escape for a literal brace: the result reads "label { color: ...;
// font-size: 12px; }".
std::string subtitleCss() {
  return fmt::format("label {{ color: {}; font-size: 12px; }}", AppColors::textSecondary.css());
}

}  // namespace

// Both selectors are named so that the same sheet colours a label or an image, whichever widget it
// is painted on.
std::string settingsColorCss(Color c) {
  return fmt::format("label, image {{ color: {}; }}", c.css());
}

// The row and its name are managed, but `value` stays the caller's: a card passes a member it
// updates later, or a managed label that goes with the row. A widget has one parent, so the same
// `value` cannot be put into two rows.
Gtk::Box& settingsInfoRow(const char* label, Gtk::Label& value) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* name = Gtk::make_managed<Gtk::Label>(label);
  name->set_size_request(kLabelWidth, -1);
  name->set_xalign(0);
  AppTheme::paint(*name, fmt::format("label {{ color: {}; }}", AppColors::textSecondary.css()));
  value.set_xalign(0);
  // A long value wraps onto further lines instead of forcing the card wider.
  value.set_line_wrap(true);
  row->pack_start(*name, Gtk::PACK_SHRINK);
  row->pack_start(value, Gtk::PACK_EXPAND_WIDGET);
  return *row;
}

// A new separator on each call, because one widget cannot be packed in two places.
Gtk::Separator& settingsDivider() { return *Gtk::make_managed<Gtk::Separator>(); }

// Same width as the name in settingsInfoRow but left unpainted, so it keeps the colour it
// inherits.
Gtk::Label& settingsRowName(const char* text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_size_request(kLabelWidth, -1);
  label->set_xalign(0);
  return *label;
}

Gtk::Image& settingsIcon(const char* iconName) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  return *image;
}

SettingsBusyMark::SettingsBusyMark() {
  add(mark_, "mark");
  add(spinner_, "busy");
  // A stack switches only to a child that is itself visible, so both are shown here, before the
  // first setBusy.
  show_all_children();
}

// The spinner is stopped as well as hidden, so that no animation keeps running behind the mark.
void SettingsBusyMark::setBusy(bool busy) {
  set_visible_child(busy ? "busy" : "mark");
  if (busy) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
}

SettingsCard::SettingsCard() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10) {
  get_style_context()->add_class("settings-card");
}

// The title is shown as passed: the sheet sets colour, size, weight and spacing, and nothing here
// changes the case.
SettingsSectionHeader::SettingsSectionHeader(const char* title) : Gtk::Label(title) {
  set_halign(Gtk::ALIGN_START);
  set_margin_top(16);
  AppTheme::paint(*this, fmt::format("label {{ color: {}; font-size: 12px; font-weight: 600; "
                                     "letter-spacing: 1px; }}",
                                     AppColors::textSecondary.css()));
}

// `subtitle` is taken by reference so that a card can pass its own label and change the text
// later; its alignment and paint are set here, so callers only supply text. `trailing` may be
// null, and the row then ends with the texts.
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

// Codes are matched exactly, case included. "spa" gives "Spa & Salon", an unlisted code such as
// "cafe" comes back unchanged rather than blank, and no code gives "-". The result goes into
// set_text, which reads no markup, so the ampersand needs no escaping.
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
  pack_start(settingsDivider(), Gtk::PACK_SHRINK);
  signedInAs_.set_name("settings-signed-in-as");
  session_.set_name("settings-session");
  pack_start(settingsInfoRow("Signed in as", signedInAs_), Gtk::PACK_SHRINK);
  pack_start(settingsInfoRow("Session", session_), Gtk::PACK_SHRINK);
  // The callback captures `this`, so the subscription is held as a member beside the labels it
  // redraws. Its argument is ignored because render() reads the state itself.
  subscription_ = auth_->listen([this](const AuthState&) { render(); });
  show_all_children();
  // Drawn once by hand, so the labels have text without waiting for the first change.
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

// The card follows two notifiers because the activation code depends on both: the registration
// holds it, and the signed-in role decides whether it shows. Without the second subscription a
// change of user would leave the code as the previous user saw it.
SettingsDeviceCard::SettingsDeviceCard(ProviderContainer& container)
    : registration_(container.read(deviceRegistrationProvider)),
      auth_(container.read(authProvider)) {
  rows_.set_name("settings-registration");
  pack_start(rows_, Gtk::PACK_SHRINK);
  pack_start(settingsDivider(), Gtk::PACK_SHRINK);
  appVersion_.set_name("settings-app-version");
  // An ellipsis stands here until setAppVersion replaces it; render() never touches this label.
  appVersion_.set_text("\u2026");
  pack_start(settingsInfoRow("App version", appVersion_), Gtk::PACK_SHRINK);
  subscription_ = registration_->listen([this](const auto&) { render(); });
  authSubscription_ = auth_->listen([this](const AuthState&) { render(); });
  show_all_children();
  render();
}

// The rows are rebuilt from nothing each time, since their number changes with the state. The
// version row sits outside `rows_` and so survives.
void SettingsDeviceCard::render() {
  // get_children() returns its own vector, so removing while looping is sound. The rows are
  // managed, so nothing else has to free them.
  for (Gtk::Widget* child : rows_.get_children()) rows_.remove(*child);
  const auto& reg = registration_->state();
  auto message = [this](const char* text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_name("settings-registration-message");
    label->set_xalign(0);
    rows_.pack_start(*label, Gtk::PACK_SHRINK);
  };
  // The order of the cases matters. An error wins even over a value still held; loading shows only
  // while there is no earlier value, so a reload keeps the rows standing; the outer optional empty
  // or the inner value empty both read as not registered.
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
      rows_.pack_start(settingsInfoRow(label, *value), Gtk::PACK_SHRINK);
    };
    add("Device name", "settings-device-name", data.deviceName);
    add("Device ID", "settings-device-id", data.deviceId);
    // Both must hold: a code in the registration and a manager role at this moment. Otherwise the
    // row is not created at all, rather than created and hidden.
    if (data.activationCode && isManagerRole(auth_->state().userRole)) {
      add("Activation code", "settings-activation-code", *data.activationCode);
    }
  }
  // These widgets are made after the constructor's show_all_children, and new GTK widgets start
  // hidden, so each rebuild has to show them.
  rows_.show_all();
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
  // Set before the handler is connected, so that taking over the stored preference does not write
  // it back.
  switch_.set_active(autoDrawer_->state());
  switch_.property_active().signal_changed().connect(
      [this] { autoDrawer_->set(switch_.get_active()); });
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(switch_, Gtk::PACK_SHRINK);
  pack_start(*row, Gtk::PACK_SHRINK);
  // The comparison ends the round trip. A tap to on calls set(true); when true comes back here the
  // switch is already on and nothing follows. A change from elsewhere moves the switch, whose
  // handler then stores the same value again.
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
  // no_show_all is set on the card alone. Its children are shown here, so render() has only the
  // card's own visibility to switch.
  show_all_children();
  render();
}

// Both listeners end here, so the count and the visibility are always worked out together, even
// while the card is hidden.
void SettingsWasteCard::render() {
  const int count = pendingWaste_->state();
  // 0 gives the invitation to record, 1 the singular, and 3 "3 entries waiting to sync".
  subtitle_.set_text(count < 1    ? std::string("Record spoilage and spillage")
                     : count == 1 ? std::string("1 entry waiting to sync")
                                  : std::to_string(count) + " entries waiting to sync");
  // While the setting has no value yet, value_or(false) keeps the card hidden.
  set_visible(recipeConsumption_->state().value.value_or(false));
}

// Each tap calls straight through to a handler without checking it, so all three must be set:
// calling an empty std::function throws.
SettingsAppCard::SettingsAppCard(Handlers handlers) : handlers_(std::move(handlers)) {
  auto* updateTrailing = Gtk::make_managed<Gtk::Box>();
  updateMark_.mark().set_from_icon_name("software-update-available-symbolic",
                                        Gtk::ICON_SIZE_BUTTON);
  updateMark_.spinner().set_name("settings-update-spinner");
  updateTrailing->pack_start(updateMark_, Gtk::PACK_SHRINK);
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
  // Gives the first row its text and the idle mark before the version is known.
  setUpdateCheck(std::nullopt, false);
}

// The two arguments are independent: a known version stays readable while the spinner turns, and
// an unknown one shows as an ellipsis whether or not a check runs.
void SettingsAppCard::setUpdateCheck(const std::optional<std::string>& version, bool running) {
  updateSubtitle_.set_text("Version " + version.value_or("\u2026"));
  updateMark_.setBusy(running);
}

}  // namespace morvane
