// Route "/shift/open": the operator counts the opening float, note by note or as a typed total,
// and opens the shift on the server. Without the server's confirmation no shift is open here; the
// count stays on screen after every failure so it can be sent again at once.
#ifndef MORVANE_APP_UI_SCREENS_SHIFTS_SHIFT_OPEN_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_SHIFTS_SHIFT_OPEN_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/date_time.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/services/shifts/cash_count.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/shifts/shift_cash_workspace.h"
#include "app/ui/widgets/shifts/shift_mode_selector.h"
#include "app/ui/widgets/shifts/shift_open_parts.h"

namespace morvane {

class ShiftOpenScreen : public Gtk::Box {
 public:
  static constexpr const char* kNoAnswer = "Cannot open shift. Check connection; retry.";
  static constexpr const char* kNotConfirmed = "Shift not confirmed. Count kept; retry.";
  static constexpr const char* kPastCeiling =
      "Opening cash of 1,000,000,000 or more is not taken. Check the count.";
  static constexpr const char* kNotRemembered =
      "The shift is open on the server but this terminal could not remember it.";

  // What the server's answer must hold for the shift to count as open.
  struct Confirmation {
    std::string shiftId;
    double openingBalance = 0;
    DateTime openedAt;
  };
  // The shift is the answer's "shift" or the answer itself; its "id" must not be blank, its
  // "opening_balance" (the amount sent when absent) a finite number of at least 0, its
  // "opened_at" (`now` when absent) a readable time. Nothing when any of it fails.
  static std::optional<Confirmation> confirmOpening(const nlohmann::json& answer, double amountSent,
                                                    DateTime now);

  explicit ShiftOpenScreen(ScreenContext context);
  ~ShiftOpenScreen() override;

  // The state the screen shows (tests).
  bool busy() const { return busy_; }
  bool ready() const;
  CashCountMode mode() const { return mode_; }
  const std::string& amountText() const { return amountText_; }
  const DenominationCountController& count() const { return count_; }

 private:
  void packBody();
  void onCurrency();
  void applyCurrency(const std::string& code);
  void changeMode(CashCountMode mode);
  void selectNote(int denomination);
  void nextNote();
  void onKey(const std::string& key);
  double currentAmount() const;
  bool canSubmit() const { return ready() && !busy_; }
  void scrollToTopSoon();
  void retryCurrency();
  void subscribeCurrency();
  void refresh();
  void onAllocated(Gtk::Allocation& allocation);
  Task<void> openShift();
  Task<void> rememberFailed(std::string detail);

  ScreenContext context_;
  // Where to go once the shift is open: the sale asked for before it was, else the dashboard.
  std::string next_;
  DenominationCountController count_;
  Subscription countSubscription_;
  std::shared_ptr<AsyncNotifier<std::string>> currency_;
  std::shared_ptr<AsyncNotifier<std::vector<int>>> notes_;
  std::vector<Subscription> subscriptions_;

  CashCountMode mode_ = CashCountMode::notes;
  std::string amountText_ = "0";
  std::optional<std::string> appliedCurrency_;
  std::optional<std::string> pendingCurrency_;
  std::optional<std::string> error_;
  std::optional<std::string> notice_;
  std::optional<std::string> hint_;
  bool freshCount_ = true;
  bool busy_ = false;

  ShiftOpenTopBar topBar_;
  Gtk::ScrolledWindow bodyScroll_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label noticeLabel_;
  ShiftModeSelector modeSelector_;
  Gtk::Stack content_;
  ShiftCashWorkspace workspace_;
  Gtk::Box loading_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Spinner loadingSpinner_;
  Gtk::Box failed_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Button retry_{"Retry"};
  ShiftOpenFooter footer_{[this] { spawn(openShift(), "open shift"); }};
  sigc::connection pendingScroll_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_SHIFTS_SHIFT_OPEN_SCREEN_H_
