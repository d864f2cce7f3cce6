/*
 * Asks the server about a typed or scanned voucher code and hands an accepted voucher to the
 * caller. Enter and the Check button both start check, which records its progress in busy_ and the
 * answer in result_; showResult redraws the sheet from these two, so a change to either is
 * followed by a call to it. Editing the code while an answer is shown discards that answer and
 * greys Apply out again. Applying closes the sheet first and reports the voucher afterwards.
 */
#include "app/ui/widgets/pos/voucher_apply_sheet.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/optional_part.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/payment_look.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

constexpr int kVoucherRowGap = 12;  // between the sheet's rows

}  // namespace

VoucherApplySheet::VoucherApplySheet(double cartTotal, std::optional<std::string> customerId,
                                     VoucherApi api, OnApplied onApplied)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kVoucherRowGap),
      cartTotal_(cartTotal),
      customerId_(std::move(customerId)),
      api_(std::move(api)),
      onApplied_(std::move(onApplied)) {
  set_name("voucher-sheet");
  set_border_width(16);
  installPaymentLook(*this);
  pack_start(*sheetFigureRow("bookmark-new-symbolic", "Apply Voucher", "voucher-bill",
                           "Bill " + Formatters::currency(cartTotal_)),
             Gtk::PACK_SHRINK);
  // The answer comes under the code, in room the sheet keeps from its first frame: a bottom sheet
  // that grew when it came would lift the code and "Check" from under a finger pressing again.
  auto* codeAndResult = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  codeAndResult->pack_start(buildCodeRow(), Gtk::PACK_SHRINK);
  codeAndResult->pack_start(buildResult(), Gtk::PACK_SHRINK);
  pack_start(*codeAndResult, Gtk::PACK_SHRINK);
  pack_start(*sheetActionRow(*this, "voucher-cancel", apply_, "voucher-apply", "Apply",
                             [this] { apply(); }),
             Gtk::PACK_SHRINK);
  // Comes before showResult, which hides the still empty answer and disables Apply; the other way
  // round, this call could bring the box back into view.
  show_all_children();
  showResult();
  // The field takes the focus once shown, so that a wedge scanner types into it.
  signal_map().connect([this] { field_.grab_focus(); });
}

Gtk::Widget& VoucherApplySheet::buildCodeRow() {
  auto* entryRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  nameWidget(field_, "voucher-code", "Voucher code");
  field_.set_placeholder_text("Enter or scan code");
  field_.set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_UPPERCASE_CHARS);
  field_.set_activates_default(false);
  field_.signal_changed().connect([this] {
    // An answer belongs to the code it was asked for.
    if (!result_) return;
    result_.reset();
    showResult();
  });
  // Enter does the same as Check, which suits a scanner that ends its code with it. A press of
  // both starts one request, since check leaves at once while busy_ is set.
  field_.signal_activate().connect([this] { spawn(check(this), "voucher check"); });
  entryRow->pack_start(field_, Gtk::PACK_EXPAND_WIDGET);
  nameWidget(check_, "voucher-check", "Check");
  check_.set_label("Check");
  check_.get_style_context()->add_class("outlined");
  check_.signal_clicked().connect([this] { spawn(check(this), "voucher check"); });
  entryRow->pack_start(check_, Gtk::PACK_SHRINK);
  return *entryRow;
}

Gtk::Widget& VoucherApplySheet::buildResult() {
  resultBox_.set_name("voucher-result");
  // Framed as an answer from the first frame (the frames of every answer are one size), so that
  // the room kept for it is the room it takes.
  resultBox_.get_style_context()->add_class("success-box");
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  resultTitle_.set_name("voucher-result-title");
  resultCode_.set_name("voucher-result-code");
  resultCode_.get_style_context()->add_class("mono");
  resultHint_.set_name("voucher-result-hint");
  for (Gtk::Label* l : {&resultTitle_, &resultCode_, &resultHint_}) {
    l->set_xalign(0);
    l->set_yalign(0);
    l->set_line_wrap(true);
  }
  lines->pack_start(resultTitle_, Gtk::PACK_SHRINK);
  // Room for two lines of advice, whichever answer comes.
  keepLines(resultHint_, 2);
  // Code and advice share one slot. A stack is homogeneous by default, so it keeps the room of the
  // larger child, at least the advice's two lines, and does not resize when they swap.
  resultDetail_.add(resultCode_, "code");
  resultDetail_.add(resultHint_, "hint");
  resultDetail_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  lines->pack_start(resultDetail_, Gtk::PACK_SHRINK);
  resultAmount_.set_name("voucher-result-amount");
  resultBox_.pack_start(resultIcon_, Gtk::PACK_SHRINK);
  resultBox_.pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
  resultBox_.pack_start(resultAmount_, Gtk::PACK_SHRINK);
  holdSteadyPart(resultArea_, resultBox_, kVoucherRowGap);
  return resultArea_;
}

// Typing " ab12 " gives "AB12"; a field of blanks gives an empty code, which check ignores.
std::string VoucherApplySheet::code() const { return trimmedText(field_.get_text().uppercase()); }

Task<void> VoucherApplySheet::check(VoucherApplySheet* self) {
  // A local copy: the log line after the wait uses it, when the sheet may already be gone.
  const std::string code = self->code();
  if (code.empty() || self->busy_) co_return;
  const AliveGuard alive(*self);
  self->busy_ = true;
  // Takes the previous answer away before asking, so Apply is off while the new one is on its way.
  self->result_.reset();
  self->showResult();
  std::optional<VoucherValidation> result;
  try {
    result = co_await self->api_.validate(code, self->customerId_, self->cartTotal_);
  } catch (...) {
    // Only logged here, and without touching self; result stays empty and becomes a refusal below.
    logf("PAYMENT", "voucher {} not checked: {}", code, errorText(std::current_exception()));
  }
  // Closing the sheet during the request ends the coroutine here, before a member is used.
  if (!alive.alive()) co_return;
  self->busy_ = false;
  self->result_ = result.value_or(
      VoucherValidation::refusal("unexpected_error", "Could not check this voucher — try again"));
  self->showResult();
  if (!self->result_->valid && VoucherErrorAdvice::forCode(self->result_->errorCode).retryable) {
    // The next scan or keystroke replaces the code.
    self->refocus();
  }
}

void VoucherApplySheet::refocus() {
  field_.grab_focus();
  // An end of -1 selects to the last character, so the next input overwrites the old code, and
  // that change also drops the refusal shown.
  field_.select_region(0, -1);
}

void VoucherApplySheet::apply() {
  if (!result_ || !result_->valid) return;
  // Voucher and callback are copied to locals because the callback runs after closeModal, when the
  // members may no longer exist.
  const VoucherValidation valid = *result_;
  OnApplied onApplied = onApplied_;
  closeModal(*this, "apply");  // last but one: closing releases the sheet
  onApplied(valid.code.value_or(""), valid.discount.value_or(0), valid.templateName);
}

// Draws four states: checking, no answer, valid and refused. The button part runs in each of them;
// the answer part needs a result.
void VoucherApplySheet::showResult() {
  check_.set_sensitive(!busy_);
  if (busy_) {
    checkSpinner_.start();
    check_.set_image(checkSpinner_);
    check_.set_always_show_image(true);
    check_.set_label("");
  } else {
    check_.set_always_show_image(false);
    check_.set_label("Check");
  }
  apply_.set_sensitive(result_ && result_->valid);
  showSteadyPart(resultBox_, result_.has_value());
  // The old texts stay in the hidden box; a later answer overwrites them before it is shown to the
  // operator.
  if (!result_) return;
  const VoucherValidation& r = *result_;
  // All three colours are cleared first, as the last answer may have set a different one from the
  // one added below.
  for (const char* c : {"success-text", "warning-text", "error-text"}) {
    setStyleClass(resultTitle_, c, false);
  }
  // The three conditions exclude each other, so the box carries exactly one frame: success,
  // warning for an offline refusal, error for the rest.
  setStyleClass(resultBox_, "success-box", r.valid);
  setStyleClass(resultBox_, "warning-box", !r.valid && r.isOffline());
  setStyleClass(resultBox_, "error-box", !r.valid && !r.isOffline());
  if (r.valid) {
    resultIcon_.set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_BUTTON);
    // Falls back from the template's name to the code, and to an empty title if neither came.
    resultTitle_.set_text(r.templateName.value_or(r.code.value_or("")));
    setStyleClass(resultTitle_, "success-text", true);
    resultCode_.set_text(r.code.value_or(""));
    resultDetail_.set_visible_child(resultCode_);
    resultAmount_.set_text("-" + Formatters::currency(r.discount.value_or(0)));
    return;
  }
  resultIcon_.set_from_icon_name(
      r.isOffline() ? "network-offline-symbolic" : "dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON);
  resultTitle_.set_text(r.error.value_or("This voucher cannot be used"));
  setStyleClass(resultTitle_, r.isOffline() ? "warning-text" : "error-text", true);
  resultHint_.set_text(VoucherErrorAdvice::forCode(r.errorCode).hint);
  resultDetail_.set_visible_child(resultHint_);
  // Clears the amount that an earlier valid voucher may have left.
  resultAmount_.set_text("");
}

}  // namespace morvane
