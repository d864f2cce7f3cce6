/*
 * Enrols the terminal from two text fields and one button. Each edit of the code passes through
 * onCodeChanged, which rewrites it in upper case and within the length limit, and then through
 * refresh, which derives the button, the spinner and the error box from busy_, error_ and the
 * code. The button and the Enter key both start activate, a coroutine that waits for the
 * activation service and then either shows the failure or moves on to the sign-in page. The screen
 * may be deleted during that wait, so its members are touched afterwards only once the alive guard
 * has been asked.
 */
#include "app/ui/screens/auth/device_activation_screen.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "app/core/error_text.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/auth/sign_in_providers.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/services/api/api_client.h"
#include "app/services/api/api_exception.h"
#include "app/services/auth/device_activation_service.h"
#include "app/ui/screens/auth/sign_in_look.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/text.h"

namespace morvane {

UpperCaseTextFormatter::Value UpperCaseTextFormatter::formatEditUpdate(
    const Value&, const Value& newValue) const {
  // g_utf8_strup returns newly allocated memory that the caller owns, so the text is copied into
  // the result before g_free. The size is passed in bytes, not in characters.
  gchar* upper = g_utf8_strup(newValue.text.c_str(), static_cast<gssize>(newValue.text.size()));
  // Upper-casing can change the number of characters (a German sharp s becomes SS), while the
  // selection is passed on as it came. The caller therefore bounds the cursor by the length of the
  // final text.
  Value result{upper, newValue.selectionStart, newValue.selectionEnd};
  g_free(upper);
  return result;
}

DeviceActivationScreen::DeviceActivationScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context) {
  set_name("device-activation-screen");
  get_style_context()->add_class("screen");
  SignInLook::install(*this);

  column_.pack_start(*SignInLook::brandTitle("activation-brand"), Gtk::PACK_SHRINK);
  column_.pack_start(*SignInLook::text("activation-title", "Device Activation", "title-large"),
                     Gtk::PACK_SHRINK);
  buildCodeField();
  buildDeviceNameField();
  buildError();
  buildActivateButton();
  column_.pack_start(
      *SignInLook::text("activation-hint",
                        "Enter the activation code provided by your administrator", "body-medium"),
      Gtk::PACK_SHRINK);
  column_.pack_start(*SignInLook::text("activation-server",
                                       SignInLook::serverLabel(ApiClient::currentBaseUrl()), "body-small"),
                     Gtk::PACK_SHRINK);

  pack_start(*SignInLook::centredColumn(column_, kColumnWidth), Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  // Has to follow show_all_children, which makes the error box visible as well: with no error yet,
  // refresh hides it again, and it disables the button while the code is empty.
  refresh();
}

void DeviceActivationScreen::buildCodeField() {
  column_.pack_start(*SignInLook::fieldLabel("Activation Code"), Gtk::PACK_SHRINK);
  nameWidget(code_, "activation-code-entry", "Activation Code");
  code_.set_placeholder_text("MV-FNB-XXXXXX");
  code_.set_icon_from_icon_name("view-grid-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  code_.get_style_context()->add_class("signin-mono");
  code_.signal_changed().connect([this] { onCodeChanged(); });
  code_.signal_activate().connect([this] { spawn(activate(), "device activation"); });
  column_.pack_start(code_, Gtk::PACK_SHRINK);
}

void DeviceActivationScreen::buildDeviceNameField() {
  column_.pack_start(*SignInLook::fieldLabel("Device Name"), Gtk::PACK_SHRINK);
  nameWidget(deviceName_, "device-name-entry", "Device Name");
  deviceName_.set_placeholder_text("POS Terminal #1");
  deviceName_.set_icon_from_icon_name("computer-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  deviceName_.set_text("POS Terminal");
  column_.pack_start(deviceName_, Gtk::PACK_SHRINK);
}

void DeviceActivationScreen::buildError() {
  errorBox_.set_name("activation-error");
  errorBox_.get_style_context()->add_class("signin-error-box");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON);
  errorText_.set_name("activation-error-text");
  errorText_.set_line_wrap(true);
  errorText_.set_xalign(0);
  errorText_.set_max_width_chars(44);
  errorBox_.pack_start(*icon, Gtk::PACK_SHRINK);
  errorBox_.pack_start(errorText_, Gtk::PACK_EXPAND_WIDGET);
  column_.pack_start(errorBox_, Gtk::PACK_SHRINK);
}

void DeviceActivationScreen::buildActivateButton() {
  nameWidget(activate_, "activate-button", "Activate Device");
  PressSettle::kind(activate_, PressKind::Commits);
  activate_.get_style_context()->add_class("filled");
  auto* label = Gtk::make_managed<Gtk::Label>("Activate Device");
  busySpinner_.set_name("activation-busy");
  activateContent_.add(*label, "label");
  activateContent_.add(busySpinner_, "busy");
  activate_.add(activateContent_);
  activate_.signal_clicked().connect([this] { spawn(activate(), "device activation"); });
  column_.pack_start(activate_, Gtk::PACK_SHRINK);
}

void DeviceActivationScreen::onCodeChanged() {
  // The set_text further down fires the changed signal from inside this handler; the flag makes
  // that nested call return at once instead of formatting the text again.
  if (formatting_) return;
  const std::string current = code_.get_text();
  const int cursor = code_.get_position();
  UpperCaseTextFormatter::Value formatted =
      UpperCaseTextFormatter().formatEditUpdate({previousCode_, 0, 0}, {current, cursor, cursor});
  // The limit applies to what the formatter made of the edit: a full field refuses more, a
  // longer paste is cut.
  if (g_utf8_strlen(formatted.text.c_str(), -1) > kMaxCodeLength) {
    // With the limit of 14, a 15th letter typed into a full field brings back the previous 14,
    // whereas a paste that takes a field of 3 letters to 20 keeps the first 14.
    if (g_utf8_strlen(previousCode_.c_str(), -1) == kMaxCodeLength) {
      formatted.text = previousCode_;
    } else {
      // The limit counts characters but resize counts bytes, so the byte where the 14th character
      // ends is looked up first; cutting at byte 14 could split a multi-byte letter.
      const char* end = g_utf8_offset_to_pointer(formatted.text.c_str(), kMaxCodeLength);
      formatted.text.resize(end - formatted.text.c_str());
    }
  }
  previousCode_ = formatted.text;
  if (formatted.text != current) {
    formatting_ = true;
    code_.set_text(formatted.text);
    // set_text does not keep the cursor, so it is put back, at most at the end of the text: a
    // cursor at 20 in a paste cut to 14 goes to 14.
    code_.set_position(
        std::min(cursor, static_cast<int>(g_utf8_strlen(formatted.text.c_str(), -1))));
    formatting_ = false;
  }
  refresh();
}

void DeviceActivationScreen::refresh() {
  // The code is trimmed here just as in activate, so the button is not offered for a code that
  // activate would turn down as empty.
  activate_.set_sensitive(!busy_ && !trimmedText(code_.get_text()).empty());
  activateContent_.set_visible_child(busy_ ? "busy" : "label");
  if (busy_) {
    busySpinner_.start();
  } else {
    busySpinner_.stop();
  }
  errorText_.set_text(error_.value_or(""));
  errorBox_.set_visible(error_.has_value());
}

Task<void> DeviceActivationScreen::activate() {
  const std::string code = trimmedText(code_.get_text());
  const std::string name = trimmedText(deviceName_.get_text());
  // Enter in the code field comes here without passing the button, whose disabled state is then no
  // protection, so a running activation and empty input are checked again.
  if (busy_ || code.empty() || name.empty()) co_return;
  AliveGuard alive(*this);
  busy_ = true;
  error_.reset();
  refresh();
  // Taken out of context_ before the wait, because it is used afterwards at a point where the
  // screen, and context_ with it, may already be gone.
  ProviderContainer& container = context_.container;
  std::optional<std::string> failure;
  try {
    DeviceActivationService service(container.read(databaseProvider), std::make_shared<ApiClient>(),
                                    container.read(secureStoreProvider),
                                    *container.read(initialSyncFactoryProvider));
    co_await service.activate(code, name);
  } catch (const ApiException& e) {
    // Both handlers only store a text, so that either kind of failure goes through the same alive
    // check and the same display below.
    failure = e.message();
  } catch (const std::exception& e) {
    failure = withoutExceptionPrefix(e.what());
  }
  // Stands before the alive check because the terminal is enrolled whether or not this screen
  // still exists, and only the container is needed for it.
  if (!failure) refreshDeviceRegistration(container);  // the route table must see the new row
  if (!alive.alive()) co_return;
  if (failure) {
    error_ = failure;
    // Released on failure only, to allow another try. After a success busy_ stays set, so no
    // second activation can start while the page is being left.
    busy_ = false;
    refresh();
    co_return;
  }
  // Kept as the last step: navigating can take this page off the stack, and nothing of the screen
  // is used after it.
  context_.router.go("/login");
}

}  // namespace morvane
