#include "app/ui/widgets/auth/manager_pin_entry.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/services/auth/manager_authorizer.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

// The fourth digit shows before the dialog's check starts.
constexpr auto kPinSettle = std::chrono::milliseconds(200);

Task<bool> notShown() { co_return false; }

// `open` turns false as the dialog closes: a check still waiting for the fourth digit to settle
// is not started for a dialog no one sees.
Task<bool> acceptedIn(Task<std::optional<std::string>> closing, std::shared_ptr<bool> open) {
  const auto result = co_await std::move(closing);
  *open = false;
  co_return result == "accepted";
}

}  // namespace

ManagerPinEntry::ManagerPinEntry(std::shared_ptr<ManagerAuthorizer> authorizer,
                                 std::function<void()> onChange,
                                 std::function<void(const std::string&)> onAccepted)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      authorizer_(std::move(authorizer)),
      onChange_(std::move(onChange)),
      onAccepted_(std::move(onAccepted)),
      guard_(*this),
      keypad_([this](const std::string& d) { digit(d); },
              [this] {
                if (checking_ || digits_.empty()) return;
                digits_.pop_back();
                changed();
              },
              [this] {
                if (checking_) return;
                digits_.clear();
                changed();
              }) {
  set_name("manager-pin-entry");
  AppTheme::installSheet(*this, "manager-pin-entry", [] {
    return fmt::format(
        ".manager-pin-dot {{ min-width: 16px; min-height: 16px; border-radius: 8px; "
        "background-color: {}; }}\n"
        ".manager-pin-dot.filled {{ background-color: {}; }}\n"
        // Room for two lines whether or not a refusal is shown (see the constructor).
        ".manager-pin-error {{ color: {}; min-height: 2.6em; }}\n",
        AppColors::surfaceVariant.css(), AppColors::primary.css(), AppColors::error.css());
  });
  dots_.set_halign(Gtk::ALIGN_CENTER);
  for (int i = 0; i < kPinLength; ++i) {
    dot_[i].set_name("manager-pin-dot-" + std::to_string(i));
    dot_[i].get_style_context()->add_class("manager-pin-dot");
    dots_.pack_start(dot_[i], Gtk::PACK_SHRINK);
  }
  pack_start(dots_, Gtk::PACK_SHRINK);
  keypad_.set_halign(Gtk::ALIGN_CENTER);
  pack_start(keypad_, Gtk::PACK_SHRINK);
  error_.set_name("manager-pin-error");
  error_.get_style_context()->add_class("manager-pin-error");
  error_.set_justify(Gtk::JUSTIFY_CENTER);
  error_.set_line_wrap(true);
  error_.set_max_width_chars(1);  // wraps within the dialog rather than widening it
  // The line keeps its place, two lines high, while empty: a refusal appearing beneath the keypad
  // would grow a centred dialog and move the keys under the finger that types the next PIN.
  pack_start(error_, Gtk::PACK_SHRINK);
  show_all_children();
}

void ManagerPinEntry::digit(const std::string& d) {
  if (checking_ || complete()) return;  // a fifth digit changes nothing
  digits_ += d;
  changed();
}

void ManagerPinEntry::changed() {
  for (int i = 0; i < kPinLength; ++i) {
    setStyleClass(dot_[i], "filled", i < static_cast<int>(digits_.size()));
  }
  if (onChange_) onChange_();
}

void ManagerPinEntry::setError(const std::string& text) {
  error_.set_text(text);
}

void ManagerPinEntry::reset() {
  digits_.clear();
  setError("");
  changed();
}

void ManagerPinEntry::authorize() {
  if (checking_ || !complete()) return;
  checking_ = true;
  changed();
  spawn(check(this, guard_, digits_), "manager PIN check");
}

Task<void> ManagerPinEntry::check(ManagerPinEntry* self, AliveGuard guard, std::string pin) {
  // The check outlives the entry when the dialog or the terminal closes while it runs: it keeps
  // the authorizer it runs on, which its provider may release meanwhile.
  std::shared_ptr<ManagerAuthorizer> authorizer = self->authorizer_;
  ManagerPinCheck result;
  try {
    auto checking = authorizer->check(pin);
    result = co_await std::move(checking);
  } catch (...) {
    // Refused, as a PIN that could not be checked must be.
    logf("AUTH", "Manager PIN check failed: {}", errorText(std::current_exception()));
  }
  if (!guard.alive()) co_return;
  self->checking_ = false;
  // The digits are forgotten once answered, accepted or not: a check runs only on digits a person
  // typed since. Kept, an accepted PIN would be checked again by every later change, and each
  // acceptance would wipe the count of wrong PINs typed in between.
  self->digits_.clear();
  if (result.accepted()) {
    self->setError("");
    self->changed();
    if (self->onAccepted_) self->onAccepted_(pin);
    co_return;
  }
  self->setError(result.operatorText());
  self->changed();
}

Task<bool> askManagerPin(Gtk::Widget& anchor, std::shared_ptr<ManagerAuthorizer> authorizer,
                         std::string prompt) {
  auto* host = OverlayHost::of(anchor);
  if (host == nullptr) return notShown();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_name("manager-pin-dialog");
  box->get_style_context()->add_class("dialog");
  auto* lock = Gtk::make_managed<Gtk::Image>();
  lock->set_from_icon_name("changes-prevent-symbolic", Gtk::ICON_SIZE_DIALOG);
  box->pack_start(*lock, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>("Manager Authorization Required");
  title->get_style_context()->add_class("dialog-title");
  box->pack_start(*title, Gtk::PACK_SHRINK);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(prompt), Gtk::PACK_SHRINK);
  auto entryGuard = std::make_shared<ManagerPinEntry*>(nullptr);
  auto open = std::make_shared<bool>(true);
  auto* entry = Gtk::make_managed<ManagerPinEntry>(
      std::move(authorizer),
      [entryGuard, open] {
        ManagerPinEntry* pin = *entryGuard;
        if (pin == nullptr || !*open || !pin->complete() || pin->checking()) return;
        auto alive = std::make_shared<AliveGuard>(*pin);
        Glib::signal_timeout().connect_once(
            [pin, alive, open] {
              if (alive->alive() && *open) pin->authorize();
            },
            static_cast<unsigned>(kPinSettle.count()));
      },
      [box](const std::string&) { closeModal(*box, "accepted"); });
  *entryGuard = entry;
  box->pack_start(*entry, Gtk::PACK_SHRINK);
  auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
  nameWidget(*cancel, "manager-pin-cancel", "Cancel");
  cancel->get_style_context()->add_class("text");
  cancel->signal_clicked().connect([box] { closeModal(*box, std::nullopt); });
  box->pack_start(*cancel, Gtk::PACK_SHRINK);
  for (Gtk::Widget* part : box->get_children()) part->show();  // the entry shows its own parts
  // Laid clear of the button that asked for it: the keys' bottom row is never where that press's
  // box is.
  return acceptedIn(showModal(anchor, *box, false), std::move(open));
}

}  // namespace morvane
