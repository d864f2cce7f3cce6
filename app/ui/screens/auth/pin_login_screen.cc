/*
 * Collects a PIN on a keypad and signs the user in once the last digit is entered, with no
 * confirming key. The PIN itself is held in pin_, but loading, error and success live in the
 * shared auth state: onPinComplete writes them there, and the subscription brings them back to the
 * display through showAuth. The device registration is followed in the same way and also decides
 * whether changing the server or re-activating the terminal needs a manager's PIN first. The
 * longer operations are coroutines that may outlast the screen, so each asks an alive guard before
 * it touches members after a wait.
 */
#include "app/ui/screens/auth/pin_login_screen.h"

#include <memory>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/auth/registration_reset.h"
#include "app/providers/auth/sign_in_providers.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/services/api/api_client.h"
#include "app/services/api/server_address.h"
#include "app/services/auth/auth_service.h"
#include "app/services/auth/device_activation_service.h"
#include "app/ui/screens/auth/sign_in_look.h"
#include "app/ui/widgets/auth/manager_pin_entry.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

namespace {

// Only the entry's placeholder, to show the form of an address; it is not used as a default when
// the field is left empty.
constexpr const char* kServerHint = "http://192.168.1.100:3200";

}  // namespace

PinLoginScreen::PinLoginScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      keypad_([this](const std::string& digit) { onDigit(digit); }, [this] { onBackspace(); },
              [this] { onClear(); }) {
  set_name("pin-login-screen");
  get_style_context()->add_class("screen");
  SignInLook::install(*this);

  column_.pack_start(*SignInLook::brandTitle("pin-brand"), Gtk::PACK_SHRINK);
  column_.pack_start(buildRegistration(), Gtk::PACK_SHRINK);
  column_.pack_start(*SignInLook::text("pin-prompt", "Enter PIN", "title-medium"),
                     Gtk::PACK_SHRINK);
  column_.pack_start(buildDots(), Gtk::PACK_SHRINK);
  column_.pack_start(buildError(), Gtk::PACK_SHRINK);
  loading_.set_name("pin-loading");
  loading_.set_size_request(32, 32);
  loading_.set_halign(Gtk::ALIGN_CENTER);
  column_.pack_start(loading_, Gtk::PACK_SHRINK);
  column_.pack_start(keypad_, Gtk::PACK_SHRINK);
  column_.pack_start(buildDoors(), Gtk::PACK_SHRINK);
  column_.pack_start(buildServerHost(), Gtk::PACK_SHRINK);
  pack_start(*SignInLook::centredColumn(column_, kColumnWidth), Gtk::PACK_EXPAND_WIDGET);
  // Shows every child, including those that should start hidden, so the three show calls at the
  // end of the constructor must come after it.
  show_all_children();

  auto& container = context_.container;
  authSubscription_ =
      container.read(authProvider)->listen([this](const AuthState&) { showAuth(); });
  registrationSubscription_ =
      container.read(deviceRegistrationProvider)->listen([this](const auto&) {
        showRegistration();
      });
  // The two subscriptions report changes; these calls draw the state that already exists, such as
  // an error left in the auth state by an earlier screen.
  showPin();
  showAuth();
  showRegistration();
}

Gtk::Widget& PinLoginScreen::buildRegistration() {
  auto* registration = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  registrationLoading_.set_name("pin-registration-loading");
  registrationLoading_.set_size_request(20, 20);
  registrationLoading_.set_halign(Gtk::ALIGN_CENTER);
  businessName_.set_name("pin-business-name");
  businessName_.get_style_context()->add_class("title-large");
  deviceName_.set_name("pin-device-name");
  deviceName_.get_style_context()->add_class("body-medium");
  registration->pack_start(registrationLoading_, Gtk::PACK_SHRINK);
  registration->pack_start(businessName_, Gtk::PACK_SHRINK);
  registration->pack_start(deviceName_, Gtk::PACK_SHRINK);
  return *registration;
}

Gtk::Widget& PinLoginScreen::buildDots() {
  dots_.set_halign(Gtk::ALIGN_CENTER);
  for (int i = 0; i < kPinLength; ++i) {
    dot_[i].set_name("pin-dot-" + std::to_string(i));
    dot_[i].get_style_context()->add_class("signin-pin-dot");
    dot_[i].set_valign(Gtk::ALIGN_CENTER);
    dots_.pack_start(dot_[i], Gtk::PACK_SHRINK);
  }
  return dots_;
}

Gtk::Widget& PinLoginScreen::buildError() {
  error_.set_name("pin-error");
  error_.get_style_context()->add_class("signin-error-text");
  error_.set_justify(Gtk::JUSTIFY_CENTER);
  error_.set_line_wrap(true);
  error_.set_lines(3);
  error_.set_ellipsize(Pango::ELLIPSIZE_END);
  error_.set_max_width_chars(40);
  // Its room is kept while no error shows: "Invalid PIN" coming back with the keypad moves no key
  // from under the finger typing the PIN again.
  keepLines(error_, 2);
  // Switching child visibility leaves the label in the layout, whereas hiding it would give up its
  // space. show_all_children does not undo this, and showAuth uses the same switch.
  error_.set_child_visible(false);
  return error_;
}

Gtk::Widget& PinLoginScreen::buildDoors() {
  doors_.set_halign(Gtk::ALIGN_CENTER);
  nameWidget(server_, "pin-server-button", "Server");
  nameWidget(switchDevice_, "pin-switch-device-button", "Switch Device");
  for (auto* door : {&server_, &switchDevice_}) {
    door->get_style_context()->add_class("text");
    doors_.pack_start(*door, Gtk::PACK_SHRINK);
  }
  server_.signal_clicked().connect([this] { spawn(editServerUrl(), "server address"); });
  switchDevice_.signal_clicked().connect(
      [this] { spawn(reactivateDevice(), "device re-activation"); });
  return doors_;
}

// The server the PIN will go to, so that a changed address does not go unnoticed.
Gtk::Widget& PinLoginScreen::buildServerHost() {
  // This label and the button that edits the address share the accessible text "Server", so the
  // widget name is what tells them apart.
  nameWidget(serverHost_, "pin-server-host", "Server");
  serverHost_.get_style_context()->add_class("body-small");
  serverHost_.set_text(SignInLook::serverLabel(ApiClient::currentBaseUrl()));
  return serverHost_;
}

void PinLoginScreen::showPin() {
  for (int i = 0; i < kPinLength; ++i) {
    auto style = dot_[i].get_style_context();
    // The dots are redrawn as a whole from the length of pin_: with two digits entered, dots 0 and
    // 1 are filled and the others cleared. Each change of pin_ therefore has to be followed by
    // this call.
    if (i < static_cast<int>(pin_.size())) {
      style->add_class("filled");
    } else {
      style->remove_class("filled");
    }
  }
}

void PinLoginScreen::showAuth() {
  const AuthState& auth = context_.container.read(authProvider)->state();
  error_.set_text(auth.error.value_or(""));
  error_.set_child_visible(auth.error.has_value());
  loading_.set_visible(auth.isLoading);
  // Hiding the keypad while a sign-in runs leaves no keys to press, which keeps a second attempt
  // from being started with other digits.
  keypad_.set_visible(!auth.isLoading);
  if (auth.isLoading) {
    loading_.start();
  } else {
    loading_.stop();
  }
}

void PinLoginScreen::showRegistration() {
  const auto& state = context_.container.read(deviceRegistrationProvider)->state();
  // True only for the first read. A reload that still has an earlier value or error keeps showing
  // that instead of going back to the spinner.
  const bool reading = state.isLoading && !state.value && !state.error;
  registrationLoading_.set_visible(reading);
  if (reading) {
    registrationLoading_.start();
  } else {
    registrationLoading_.stop();
  }
  businessName_.set_visible(!reading);
  std::optional<DeviceRegistrationData> row;
  // state.value is an optional inside an optional: the outer one says that a read has delivered
  // something, the inner one whether there is a registration row. Assigning the inner one leaves
  // row empty on a terminal without a registration.
  if (!state.error && state.value) row = *state.value;
  businessName_.set_text(row ? row->businessName : "POS Terminal");
  deviceName_.set_text(row ? row->deviceName : "");
  deviceName_.set_visible(!reading && row.has_value());
}

void PinLoginScreen::onDigit(const std::string& digit) {
  // Further digits are dropped once the PIN is full, so the length test below becomes true once
  // per completed PIN and starts one attempt.
  if (static_cast<int>(pin_.size()) >= kPinLength) return;
  pin_ += digit;
  showPin();
  if (static_cast<int>(pin_.size()) == kPinLength) spawn(onPinComplete(pin_), "PIN sign-in");
}

void PinLoginScreen::onBackspace() {
  if (pin_.empty()) return;
  pin_.pop_back();
  showPin();
}

void PinLoginScreen::onClear() {
  pin_.clear();
  showPin();
}

// The PIN is taken by value: pin_ can be cleared, or the whole screen deleted, while the attempt
// is still waiting.
Task<void> PinLoginScreen::onPinComplete(std::string pin) {
  AliveGuard alive(*this);
  ProviderContainer& container = context_.container;
  const auto& registrationState = container.read(deviceRegistrationProvider)->state();
  std::optional<DeviceRegistrationData> registration;
  // Copied out of the shared state, because the row is needed after the waits below, when that
  // state may have changed.
  if (!registrationState.error && registrationState.value) registration = *registrationState.value;
  // The sign-in needs the business slug from the registration, so without a row the user is sent
  // to activation. This comes before setLoading, so that leaving here does not strand the shared
  // state in loading.
  if (!registration) {
    context_.router.go("/activate");
    co_return;
  }
  auto auth = container.read(authProvider);
  auth->setLoading();
  std::optional<std::string> failure;
  try {
    std::shared_ptr<AppDatabase> database = container.read(databaseProvider);
    std::shared_ptr<SecureStore> store = container.read(secureStoreProvider);
    AuthService service(database, store, container.read(offlineSignInGuardProvider));
    const std::optional<SignInRecord> record =
        co_await service.loginWithPin(pin, registration->businessSlug);
    if (!alive.alive()) {
      // The sign-in state outlives this screen: an abandoned attempt must not leave it loading.
      auth->setError(record ? "Sign-in interrupted" : "Invalid PIN");
      co_return;
    }
    // A missing record is reported as a wrong PIN, while other failures arrive as exceptions and
    // keep their own text. The digits are cleared so that the next try starts from an empty PIN.
    if (!record) {
      auth->setError("Invalid PIN");
      pin_.clear();
      showPin();
      co_return;
    }
    // An online sign-in counts only after the sync has finished: if the sync throws, the attempt
    // fails with that text although the PIN was accepted. An offline sign-in skips this step.
    if (!record->isOffline) {
      InitialSyncFactory factory = *container.read(initialSyncFactoryProvider);
      std::unique_ptr<InitialSync> sync = factory(std::make_shared<ApiClient>(), database, store);
      co_await sync->syncAll(registration->businessSlug);
      // The sync is a second wait during which the screen can go, so the check is made again and
      // the loading state is ended here too.
      if (!alive.alive()) {
        auth->setError("Sign-in interrupted");
        co_return;
      }
    }
    // Nothing after this navigates; a successful sign-in is announced through the shared state
    // alone.
    auth->setAuthenticated(record->businessId, registration->businessName, record->businessSlug,
                           record->userId, record->userName, record->userRole,
                           registration->vertical, record->isOffline);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) {
    // The shared state gets the error even if the screen is gone, as it would otherwise stay
    // loading; only the digits depend on the screen.
    auth->setError(*failure);
    if (alive.alive()) {
      pin_.clear();
      showPin();
    }
  }
}

bool PinLoginScreen::enrolled() const {
  const auto& state = context_.container.read(deviceRegistrationProvider)->state();
  // All three parts are needed: a failed read does not count, a read that has delivered nothing
  // yet does not either, and has_value() rules out a terminal that was read and found to have no
  // row.
  return !state.error && state.value && state.value->has_value();
}

Task<void> PinLoginScreen::editServerUrl() {
  AliveGuard alive(*this);
  // Pointing an enrolled terminal at another server lets that server sign anyone in: a manager
  // approves it here, on this terminal's own users, before anything changes.
  if (enrolled()) {
    const bool approved =
        co_await askManagerPin(*this, context_.container.read(managerAuthorizerProvider),
                               "Enter manager PIN to change the server address.");
    // Approval alone is not enough, since the screen that the next dialog is shown on may have
    // gone while the PIN was being asked.
    if (!approved || !alive.alive()) co_return;
  }
  std::shared_ptr<SecureStore> store = context_.container.read(secureStoreProvider);
  std::string stored;
  try {
    stored = (co_await store->read("server_url")).value_or("");
  } catch (const std::exception& e) {
    // A failed read is only logged: the dialog still opens, with an empty field, so the address
    // can be entered anew.
    logf("AUTH", "The server address could not be read: {}", e.what());
  }
  if (!alive.alive()) co_return;

  // Holds the typed text apart from the entry, because it is read after the dialog has answered,
  // when the entry may no longer exist. It starts as the stored address, so saving without an edit
  // passes that on unchanged.
  auto text = std::make_shared<std::string>(stored);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  nameWidget(*entry, "server-url-entry", "Server URL");
  entry->set_text(stored);
  entry->set_placeholder_text(kServerHint);
  entry->set_input_purpose(Gtk::INPUT_PURPOSE_URL);
  entry->set_activates_default(false);
  entry->signal_changed().connect([entry, text] { *text = entry->get_text(); });
  // Enter closes the dialog with the same id as the Save button, so both ways pass the one
  // comparison below.
  entry->signal_activate().connect([entry] { closeModal(*entry, std::string("save")); });
  // The focus is taken on map, since an entry that is not yet on screen cannot usefully receive
  // it.
  entry->signal_map().connect([entry] { entry->grab_focus(); });
  std::vector<DialogAction> actions = {
      {"cancel", "Cancel", DialogActionStyle::text},
      {"save", "Save", DialogActionStyle::filled, ActionCommits::yes}};
  Task<std::optional<std::string>> dialog =
      showDialog(*this, "Server URL", "", std::move(actions), entry);
  const std::optional<std::string> choice = co_await std::move(dialog);
  // An empty choice differs from "save" too, so a dialog closed without an answer changes nothing,
  // just like Cancel.
  if (choice != "save") co_return;

  ServerAddress::SaveResult result = ServerAddress::SaveResult::invalid;
  std::optional<std::string> failure;
  try {
    // Works on locals only, store and text, so the alive check can wait until the save is done and
    // the screen is needed again.
    result = co_await ServerAddress::save(store, *text);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!alive.alive()) co_return;
  if (failure) {
    showToast(*this, *failure, ToastKind::error);
  } else if (const auto refusal = ServerAddress::refusalText(result)) {
    showToast(*this, std::string(*refusal), ToastKind::error);
  } else {
    // The label is read back from ApiClient instead of taken from the typed text, so it names the
    // address that is in use.
    serverHost_.set_text(SignInLook::serverLabel(ApiClient::currentBaseUrl()));
    showToast(*this, "Server URL saved");
    // Digits entered before the change are dropped, so that a PIN for the new server is typed from
    // the start.
    pin_.clear();
    showPin();
  }
}

Task<void> PinLoginScreen::reactivateDevice() {
  AliveGuard alive(*this);
  if (enrolled()) {
    const bool approved =
        co_await askManagerPin(*this, context_.container.read(managerAuthorizerProvider),
                               "Enter manager PIN to re-activate this device.");
    if (!approved || !alive.alive()) co_return;
  }
  Task<bool> dialog =
      showConfirmDialog(*this, "Re-activate Device?",
                        "This will clear device registration and require a new activation code.",
                        "Re-activate", true);
  const bool confirmed = co_await std::move(dialog);
  if (!confirmed || !alive.alive()) co_return;
  ProviderContainer& container = context_.container;
  // Kept apart from failed because the two end differently: a refusal is shown to the user in its
  // own words, while another failure goes to the log. Either way the method returns before the
  // registration's dependents are invalidated.
  std::optional<std::string> refusal;
  bool failed = false;
  try {
    DeviceActivationService service(container.read(databaseProvider), std::make_shared<ApiClient>(),
                                    container.read(secureStoreProvider));
    co_await service.clearRegistration();
  } catch (const DeviceResetRefusedError& e) {
    // Handlers are tried in order, so this specific one has to stand before the general one.
    refusal = e.what();
  } catch (const std::exception& e) {
    logf("ACTIVATION", "Device reset failed: {}", e.what());
    failed = true;
  }
  if (refusal) {
    if (alive.alive()) showToast(*this, *refusal, ToastKind::error);
    co_return;
  }
  if (failed) co_return;
  // Runs even if the screen has gone, because the registration is already cleared and whatever was
  // derived from it is out of date. It comes before the navigation, so that the move to activation
  // starts from the cleared state.
  invalidateRegistrationDependents(container);
  if (alive.alive()) context_.router.go("/activate");
}

}  // namespace morvane
