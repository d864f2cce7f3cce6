// The sheet in which the operator types or scans a voucher code, has the server price it for this
// bill, and applies it.
//
// Names: "voucher-bill", "voucher-code", "voucher-check", "voucher-result" with
// "voucher-result-title", "voucher-result-code", "voucher-result-amount" and "voucher-result-hint",
// "voucher-cancel", "voucher-apply".
#ifndef MORVANE_APP_UI_WIDGETS_POS_VOUCHER_APPLY_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_POS_VOUCHER_APPLY_SHEET_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/services/payments/voucher_api.h"
#include "app/ui/widgets/common/upper_case_formatter.h"

namespace morvane {

class VoucherApplySheet : public Gtk::Box {
 public:
  using OnApplied = std::function<void(std::string code, double discount,
                                       std::optional<std::string> templateName)>;

  VoucherApplySheet(double cartTotal, std::optional<std::string> customerId, VoucherApi api,
                    OnApplied onApplied);

  // The typed code without blanks around it, in capitals.
  std::string code() const;
  bool checking() const { return busy_; }

 private:
  Gtk::Widget& buildCodeRow();
  Gtk::Widget& buildResult();
  static Task<void> check(VoucherApplySheet* self);
  void apply();
  void showResult();
  void refocus();

  double cartTotal_;
  std::optional<std::string> customerId_;
  VoucherApi api_;
  OnApplied onApplied_;
  bool busy_ = false;
  std::optional<VoucherValidation> result_;

  Gtk::Entry field_;
  UpperCaseFormatter upperCase_{field_};
  Gtk::Button check_;
  Gtk::Spinner checkSpinner_;
  Gtk::Box resultArea_;
  Gtk::Box resultBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image resultIcon_;
  Gtk::Label resultTitle_;
  // The code of a valid voucher and the advice of a refusal take turns in one slot.
  Gtk::Stack resultDetail_;
  Gtk::Label resultCode_;
  Gtk::Label resultHint_;
  Gtk::Label resultAmount_;
  Gtk::Button apply_{"Apply"};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_VOUCHER_APPLY_SHEET_H_
