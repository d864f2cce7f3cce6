/*
 * Builds the three pages of the void dialog up front in one stack and moves between them with
 * goTo, which sets the step, clears the error line and ends in refresh. Button states, the
 * highlighted reason, the summary and the spinner are redrawn by refresh from chosen_, otherText_,
 * voiding_ and the PIN entry, so a handler changes its field first and refreshes afterwards. An
 * approved PIN arrives through a callback that stores it and opens the confirm page. There
 * confirmVoid awaits the caller's action, then closes the modal with kVoided or stays open with a
 * message.
 */
#include "app/ui/widgets/pos/void_dialog.h"

#include <fmt/format.h>

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/services/auth/manager_authorizer.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"
#include "app/utils/text.h"

namespace morvane {

namespace {

// A minimum in pixels, not a cap: a size request never stops GTK from growing a widget, so long
// texts have to wrap to hold this width.
constexpr int kWidth = 400;
constexpr const char* kVoided = "voided";

// Turns the modal's closing result into the answer of show. Cancel and Close give nullopt, which
// compares unequal to kVoided, so they come out as false.
Task<bool> voided(Task<std::optional<std::string>> closing) {
  const auto result = co_await std::move(closing);
  co_return result == kVoided;
}

// Lets show, a plain function rather than a coroutine, return a Task when it has nothing to wait
// for.
Task<bool> notShown() { co_return false; }

const char* titleOf(VoidDialog::Step step) {
  switch (step) {
    case VoidDialog::Step::reason:
      return "Void Transaction";
    case VoidDialog::Step::managerPin:
      return "Manager Authorization Required";
    case VoidDialog::Step::confirm:
      break;
  }
  return "Confirm Void";
}

// The label is managed, so the box it is packed into owns it; the returned reference is good for
// further styling while that box holds it.
Gtk::Label& text(Gtk::Box& box, const Glib::ustring& content, const char* name = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(content);
  if (name != nullptr) label->set_name(name);
  label->set_xalign(0);
  label->set_line_wrap(true);
  box.pack_start(*label, Gtk::PACK_SHRINK);
  return *label;
}

void button(Gtk::Button& b, const char* name, const char* label, const char* style) {
  nameWidget(b, name, label);
  b.set_label(label);
  b.get_style_context()->add_class(style);
}

Gtk::Box& buttonRow(Gtk::Box& page, Gtk::Button& left, Gtk::Button& right) {
  // Each button shares the room left beside its words: two halves of "Void Transaction" would
  // widen the dialog past its width.
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // Default packing expands both buttons, so spare width is split evenly on top of what each asks
  // for: in a row of 400 with buttons wanting 80 and 160, the 152 left after the gap of 8 gives
  // 156 and 236.
  row->pack_start(left);
  row->pack_start(right);
  page.pack_start(*row, Gtk::PACK_SHRINK);
  return *row;
}

}  // namespace

// The callbacks given to pin_ reach refresh, which touches widgets declared after pin_, so they
// must not run before the members are constructed.
VoidDialog::VoidDialog(std::optional<std::string> userRole, VoidAction onConfirm,
                       std::shared_ptr<ManagerAuthorizer> authorizer)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      // Anyone who is not a manager needs one's approval; a user without a role is a cashier.
      needsManagerPin_(!isManagerRole(userRole)),
      onConfirm_(std::move(onConfirm)),
      guard_(*this),
      pin_(std::move(authorizer), [this] { refresh(); },
           [this](const std::string& pin) {
             // Held here until confirmVoid passes it on, so the void carries the PIN that was
             // approved.
             approvedPin_ = pin;
             goTo(Step::confirm);
           }) {
  set_name("void-dialog");
  get_style_context()->add_class("dialog");
  set_size_request(kWidth, -1);
  // CSS braces are doubled because fmt reads a single one as a placeholder. The numbers follow the
  // argument order: 0 primary, 1 error, 2 border, 3 surface variant, 4 text.
  AppTheme::installSheet(*this, "void-dialog", [] {
    return fmt::format(
        "button.void-reason {{ background-image: none; box-shadow: none; text-shadow: none; "
        "background-color: {3}; color: {4}; border: 1px solid {2}; border-radius: 8px; "
        "padding: 10px; }}\n"
        // Chosen, the border is drawn thicker inside it: its size does not change, so choosing
        // a reason moves none of the centred dialog's rows.
        "button.void-reason.selected {{ border-color: {0}; box-shadow: inset 0 0 0 1px {0}; "
        "color: {0}; }}\n"
        ".void-error {{ color: {1}; }}\n"
        ".void-warning {{ color: {1}; }}\n"
        ".void-confirm-box {{ border: 1px solid {2}; border-radius: 8px; padding: 12px; }}\n"
        // "Manager Authorization Required" in two lines beside the mark, within the width.
        "#void-title {{ font-size: 18px; }}\n",
        AppColors::primary.css(), AppColors::error.css(), AppColors::border.css(),
        AppColors::surfaceVariant.css(), AppColors::textPrimary.css());
  });

  icon_.set_from_icon_name("process-stop-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon_.get_style_context()->add_class("void-mark");
  icon_.set_valign(Gtk::ALIGN_CENTER);  // a round mark beside a title of two lines
  header_.pack_start(icon_, Gtk::PACK_SHRINK);
  title_.set_name("void-title");
  title_.get_style_context()->add_class("dialog-title");
  title_.set_xalign(0);
  // A long title wraps rather than widening the dialog past its width.
  title_.set_line_wrap(true);
  // Limits the width the label asks for: the 30 characters of "Manager Authorization Required"
  // break into two lines instead of asking for one long one.
  title_.set_max_width_chars(18);
  header_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  nameWidget(close_, "void-close", "Close");
  close_.set_image_from_icon_name("window-close-symbolic");
  close_.get_style_context()->add_class("icon");
  close_.set_valign(Gtk::ALIGN_CENTER);
  close_.signal_clicked().connect([this] { closeModal(*this, std::nullopt); });
  header_.pack_start(close_, Gtk::PACK_SHRINK);
  pack_start(header_, Gtk::PACK_SHRINK);

  buildReasonStep();
  buildManagerPinStep();
  buildConfirmStep();
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  // The stack takes the height of the visible page; by default it would keep that of the tallest.
  stack_.set_vhomogeneous(false);
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);

  error_.set_name("void-error");
  error_.get_style_context()->add_class("void-error");
  error_.set_justify(Gtk::JUSTIFY_CENTER);
  // Its lines are kept while empty: a failure shown under the buttons of a centred dialog would
  // otherwise grow it and move them from under the finger that presses again.
  keepRefusalLine(error_, 2);
  pack_start(error_, Gtk::PACK_SHRINK);

  // Has to come before the calls below: it shows the optional entry and the spinner, which they
  // hide again, and a stack only switches to a child that is visible.
  show_all_children();
  // Drawn once the reason Other is chosen, its room kept before: a centred dialog that grew would
  // move every reason and button from under the finger that chose it.
  showSteadyPart(otherEntry_, false);
  pin_.reset();
  goTo(Step::reason);
}

void VoidDialog::buildReasonStep() {
  text(reasonPage_, "Select a reason for voiding:");
  // The index ties button, reason and widget name together: "void-reason-0" is "Wrong order" and
  // "void-reason-4" is "Other".
  for (std::size_t i = 0; i < kReasons.size(); ++i) {
    Gtk::Button& b = reasonButtons_[i];
    nameWidget(b, "void-reason-" + std::to_string(i), kReasons[i]);
    b.set_label(kReasons[i]);
    b.get_style_context()->add_class("void-reason");
    b.signal_clicked().connect([this, i] { choose(static_cast<int>(i)); });
    reasonPage_.pack_start(b, Gtk::PACK_SHRINK);
  }
  nameWidget(otherEntry_, "void-other-text", "Other reason");
  otherEntry_.set_placeholder_text("Enter reason...");
  // Runs for typing and also when choose empties the entry, so otherText_ follows the field in
  // both cases.
  otherEntry_.signal_changed().connect([this] {
    otherText_ = otherEntry_.get_text();
    refresh();
  });
  reasonPage_.pack_start(otherEntry_, Gtk::PACK_SHRINK);
  button(cancel_, "void-cancel", "Cancel", "text");
  cancel_.signal_clicked().connect([this] { closeModal(*this, std::nullopt); });
  button(next_, "void-next", "Next", "filled");
  next_.signal_clicked().connect([this] {
    // refresh already greys the button out; testing again here keeps the step from advancing
    // without a usable reason, however the click was raised.
    if (!canProceedFromReason()) return;
    goTo(needsManagerPin_ ? Step::managerPin : Step::confirm);
  });
  buttonRow(reasonPage_, cancel_, next_);
  stack_.add(reasonPage_, "reason");
}

void VoidDialog::buildManagerPinStep() {
  text(pinPage_, "Enter manager PIN to authorize this void.");
  pinPage_.pack_start(pin_, Gtk::PACK_SHRINK);
  button(back_, "void-back", "Back", "text");
  back_.signal_clicked().connect([this] {
    // The constructor makes the same call, so a visit to the PIN page begins from a reset entry,
    // the first one included.
    pin_.reset();
    goTo(Step::reason);
  });
  button(authorize_, "void-authorize", "Authorize", "filled");
  // Does not turn the page itself: that happens in the approval callback given to pin_ in the
  // constructor.
  authorize_.signal_clicked().connect([this] { pin_.authorize(); });
  buttonRow(pinPage_, back_, authorize_);
  stack_.add(pinPage_, "pin");
}

void VoidDialog::buildConfirmStep() {
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  frame->get_style_context()->add_class("void-confirm-box");
  text(*frame, "Are you sure you want to void this transaction?");
  text(*frame, "This cannot be undone.").get_style_context()->add_class("void-warning");
  confirmReason_.set_name("void-confirm-reason");
  confirmReason_.set_xalign(0);
  confirmReason_.set_line_wrap(true);
  frame->pack_start(confirmReason_, Gtk::PACK_SHRINK);
  confirmPage_.pack_start(*frame, Gtk::PACK_SHRINK);
  button(confirmCancel_, "void-confirm-cancel", "Cancel", "text");
  confirmCancel_.signal_clicked().connect([this] { closeModal(*this, std::nullopt); });
  nameWidget(confirm_, "void-confirm", "Void Transaction");
  PressSettle::kind(confirm_, PressKind::Commits);
  confirm_.get_style_context()->add_class("filled");
  confirm_.get_style_context()->add_class("destructive");
  confirmLabel_.set_text("Void Transaction");
  confirmContent_.set_halign(Gtk::ALIGN_CENTER);
  confirmContent_.pack_start(confirmLabel_, Gtk::PACK_SHRINK);
  confirmContent_.pack_start(confirmSpinner_, Gtk::PACK_SHRINK);
  confirm_.add(confirmContent_);
  confirm_.signal_clicked().connect([this] {
    // Drops a second click while the first void is awaited, so the action is not started twice.
    if (voiding_) return;
    spawn(confirmVoid(this, guard_), "void");
  });
  buttonRow(confirmPage_, confirmCancel_, confirm_);
  stack_.add(confirmPage_, "confirm");
}

bool VoidDialog::canProceedFromReason() const {
  if (!chosen_) return false;
  // Wrapping in std::string compares the characters, not the pointers. "Staff error" passes at
  // once, while "Other" with only blanks typed does not.
  return kReasons[*chosen_] != std::string(kOther) || !trimmedText(otherText_).empty();
}

// Trimming serves the check above only: " spilled " typed under Other is passed on with its
// blanks.
std::string VoidDialog::effectiveReason() const {
  if (!chosen_) return "";
  if (kReasons[*chosen_] == std::string(kOther)) return otherText_;
  return kReasons[*chosen_];
}

void VoidDialog::choose(int index) {
  // Set before the entry is emptied below, because set_text raises signal_changed and its refresh
  // already reads chosen_.
  chosen_ = index;
  const bool other = kReasons[index] == std::string(kOther);
  if (!other) otherEntry_.set_text("");  // also empties the typed text
  showSteadyPart(otherEntry_, other);
  if (other) otherEntry_.grab_focus();
  refresh();
}

void VoidDialog::goTo(Step step) {
  step_ = step;
  setError("");
  // Indexed by the value of Step, so the order must match the enum and the names must match those
  // given to stack_.add: managerPin is 1 and opens "pin".
  static constexpr const char* kPages[] = {"reason", "pin", "confirm"};
  stack_.set_visible_child(kPages[static_cast<int>(step)]);
  title_.set_text(titleOf(step));
  refresh();
}

void VoidDialog::setError(const std::string& text) {
  error_.set_text(text);
}

// Safe to call repeatedly, since it only derives what is shown from the current fields. While
// voiding_ is set, the close, cancel and confirm buttons are locked and the spinner stands in for
// the label.
void VoidDialog::refresh() {
  for (std::size_t i = 0; i < kReasons.size(); ++i) {
    // With nothing chosen the empty optional equals no index, so no reason is highlighted.
    setStyleClass(reasonButtons_[i], "selected", chosen_ == static_cast<int>(i));
  }
  next_.set_sensitive(canProceedFromReason());
  authorize_.set_sensitive(pin_.complete() && !pin_.checking());
  confirmReason_.set_text("Reason: " + effectiveReason());
  close_.set_sensitive(!voiding_);
  confirmCancel_.set_sensitive(!voiding_);
  confirm_.set_sensitive(!voiding_);
  confirmLabel_.set_visible(!voiding_);
  confirmSpinner_.set_visible(voiding_);
  if (voiding_) {
    confirmSpinner_.start();
  } else {
    confirmSpinner_.stop();
  }
}

// Static, with the guard passed by value, so the coroutine keeps its own means of telling whether
// self still exists after the wait.
Task<void> VoidDialog::confirmVoid(VoidDialog* self, AliveGuard guard) {
  self->voiding_ = true;
  self->setError("");
  self->refresh();
  // A copy, so approvedPin_ is still there when a failed void is tried again. A manager's own void
  // sends none.
  std::optional<std::string> pin = self->needsManagerPin_ ? self->approvedPin_ : std::nullopt;
  bool done = false;
  std::string failure;
  try {
    done = co_await self->onConfirm_(self->effectiveReason(), std::move(pin));
    // A plain false gets the fixed message, while an exception shows its own text after "Error: ".
    if (!done) failure = kFailed;
  } catch (...) {
    failure = "Error: " + errorText(std::current_exception());
  }
  // The dialog may have gone during the wait; nothing of self may be touched before this test.
  if (!guard.alive()) co_return;
  if (done) {
    // voiding_ stays set and self is left alone from here on, as closing may release the dialog.
    closeModal(*self, kVoided);
    co_return;
  }
  self->voiding_ = false;
  self->refresh();
  // Stays on the confirm page without goTo, which would wipe the message; the operator can press
  // again with the same reason and PIN.
  self->setError(failure);
}

Task<bool> VoidDialog::show(Gtk::Widget& anchor, std::optional<std::string> userRole,
                            VoidAction onConfirm, std::shared_ptr<ManagerAuthorizer> authorizer) {
  // Without an overlay to show it in, no dialog is built and the action is never called.
  if (OverlayHost::of(anchor) == nullptr) return notShown();
  auto* dialog = Gtk::make_managed<VoidDialog>(std::move(userRole), std::move(onConfirm),
                                               std::move(authorizer));
  return voided(showModal(anchor, *dialog, false));
}

}  // namespace morvane
