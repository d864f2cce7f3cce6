// The void of a paid sale, asked step by step: a reason; a manager's PIN unless the signed-in
// user is a manager; a last confirmation; then the caller's void action. The dialog decides
// nothing about the sale: it gathers the reason, makes sure a manager approved, and reports
// whether the action succeeded.
#ifndef MORVANE_APP_UI_WIDGETS_POS_VOID_DIALOG_H_
#define MORVANE_APP_UI_WIDGETS_POS_VOID_DIALOG_H_

#include <gtkmm.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/ui/widgets/auth/manager_pin_entry.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

class ManagerAuthorizer;

class VoidDialog : public Gtk::Box {
 public:
  // Takes the reason and the approving manager's PIN (none when no approval was needed); true
  // when the void was carried out.
  using VoidAction =
      std::function<Task<bool>(std::string reason, std::optional<std::string> managerPin)>;

  enum class Step { reason = 0, managerPin = 1, confirm = 2 };

  static constexpr std::array<const char*, 5> kReasons = {
      "Wrong order", "Customer changed mind", "Duplicate transaction", "Staff error", "Other"};
  static constexpr const char* kOther = "Other";
  static constexpr const char* kFailed = "Failed to void transaction. Please try again.";

  // A user without a role is taken as a cashier.
  VoidDialog(std::optional<std::string> userRole, VoidAction onConfirm,
             std::shared_ptr<ManagerAuthorizer> authorizer);

  // Shows the dialog over the screen of `anchor`; a tap outside does not close it. True when the
  // void was carried out, false when the dialog was closed without one.
  static Task<bool> show(Gtk::Widget& anchor, std::optional<std::string> userRole,
                         VoidAction onConfirm, std::shared_ptr<ManagerAuthorizer> authorizer);

  Step step() const { return step_; }
  bool needsManagerPin() const { return needsManagerPin_; }
  bool canProceedFromReason() const;
  // "Other": the text as typed; any other reason: its label; none chosen: empty.
  std::string effectiveReason() const;
  Glib::ustring title() const { return title_.get_text(); }
  Glib::ustring error() const { return error_.get_text(); }

 private:
  void buildReasonStep();
  void buildManagerPinStep();
  void buildConfirmStep();
  void choose(int index);
  void goTo(Step step);
  void refresh();
  void setError(const std::string& text);
  static Task<void> confirmVoid(VoidDialog* self, AliveGuard guard);

  bool needsManagerPin_;
  VoidAction onConfirm_;
  AliveGuard guard_;

  Step step_ = Step::reason;
  std::optional<int> chosen_;
  std::string otherText_;
  std::optional<std::string> approvedPin_;
  bool voiding_ = false;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Button close_;
  Gtk::Stack stack_;

  Gtk::Box reasonPage_{Gtk::ORIENTATION_VERTICAL, 8};
  std::array<Gtk::Button, kReasons.size()> reasonButtons_;
  Gtk::Entry otherEntry_;
  Gtk::Button cancel_;
  Gtk::Button next_;

  Gtk::Box pinPage_{Gtk::ORIENTATION_VERTICAL, 12};
  ManagerPinEntry pin_;
  Gtk::Button back_;
  Gtk::Button authorize_;

  Gtk::Box confirmPage_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label confirmReason_;
  Gtk::Button confirmCancel_;
  Gtk::Button confirm_;
  Gtk::Box confirmContent_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label confirmLabel_;
  Gtk::Spinner confirmSpinner_;

  Gtk::Label error_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_VOID_DIALOG_H_
