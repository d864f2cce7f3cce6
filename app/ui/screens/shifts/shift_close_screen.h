// Route "/shift/close": the operator counts the drawer, note by note or as a typed total, sees it
// against the cash the terminal expects from its own sales, and closes the shift on the server.
// Only the server's confirmation closes the shift here; after any failure the count stays for a
// second try.
#ifndef MORVANE_APP_UI_SCREENS_SHIFTS_SHIFT_CLOSE_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_SHIFTS_SHIFT_CLOSE_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/models/sales_summary.h"
#include "app/services/shifts/cash_count.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/shifts/shift_cash_workspace.h"
#include "app/ui/widgets/shifts/shift_close_parts.h"
#include "app/ui/widgets/shifts/shift_mode_selector.h"

namespace morvane {

struct KeptOrder;
template <typename T>
class WatchedQuery;

class ShiftCloseScreen : public Gtk::Box {
 public:
  static constexpr const char* kSavedNote =
      "Z-report saved to Shift History — view or print it from there.";
  static constexpr int kNarrowWidth = 600;
  static constexpr int kWideWidth = 900;
  static constexpr int kCashColumnWidth = 420;

  explicit ShiftCloseScreen(ScreenContext context);
  ~ShiftCloseScreen() override;

  // The state the screen shows (tests).
  bool closing() const { return closing_; }
  bool summaryLoading() const { return summaryLoading_; }
  bool canEditCash() const;
  CashCountMode mode() const { return mode_; }
  const std::string& amountText() const { return amountText_; }
  const DenominationCountController& count() const { return count_; }
  double expectedCash() const;

 private:
  void onCurrency(const AsyncValue<std::string>& value);
  void changeMode(CashCountMode mode);
  void select(int denomination);
  void nextNote();
  void onKey(const std::string& key);
  double closingAmount() const;
  double paymentAmount(const char* method) const;
  Task<void> loadSummary();
  void retrySummary();
  Task<void> closeShift();
  Task<void> showCloseSummaryDialog(std::string shiftId, std::string currency,
                                    double closingBalance, double variance);
  void onAllocated(Gtk::Allocation& allocation);
  void packCashColumn();
  // Three columns (summary, counting, keypad) when `wide`, else the summary and one cash column.
  void arrangeColumns(bool wide);
  void refresh();
  void refreshSummary();
  void refreshVariance(const std::string& currency);

  ScreenContext context_;
  DenominationCountController count_;
  Subscription countSubscription_;
  std::shared_ptr<AsyncNotifier<std::string>> currencyNotifier_;
  std::shared_ptr<AsyncNotifier<std::vector<int>>> notes_;
  std::vector<Subscription> subscriptions_;
  void showKeptOrders();

  bool summaryLoading_ = true;
  std::optional<SalesSummary> summary_;
  std::optional<std::string> summaryError_;
  std::string amountText_ = "0";
  bool closing_ = false;
  std::optional<std::string> closedShiftId_;
  std::optional<double> closedExpected_;
  std::optional<std::string> currency_;
  std::optional<std::string> currencyNotice_;
  CashCountMode mode_ = CashCountMode::notes;
  bool replaceNext_ = true;
  std::optional<std::string> hint_;

  ShiftCloseHeader header_;
  // Orders holding money taken outside the till whose sales are not stored: named before the
  // shift is closed over them ("close-kept-orders"), above the summary. It comes once the orders
  // are read, after the first frame: there it moves no key nor "Close Shift".
  Gtk::Label keptWarning_;
  std::shared_ptr<WatchedQuery<std::vector<KeptOrder>>> kept_;
  // Body: the summary beside (or above) the cash column.
  // Holds the body without its side-by-side width as a minimum: a window narrower than the
  // columns shrinks the screen, which then stacks them.
  Gtk::ScrolledWindow bodyWidth_;
  Gtk::Box body_{Gtk::ORIENTATION_HORIZONTAL, 0};
  // The kept-money notice over the summary, which scrolls to make room for it.
  Gtk::Box summaryColumn_{Gtk::ORIENTATION_VERTICAL, 0};
  ShiftSummaryPane summaryPane_;
  Gtk::Separator rule_;
  Gtk::Box cash_{Gtk::ORIENTATION_VERTICAL, 10};
  // The wide layout's counting panel and keypad column; declared before the workspace, whose
  // keypad may stand in the keypad column.
  Gtk::Box counting_{Gtk::ORIENTATION_VERTICAL, 10};
  ShiftManualHint manualHint_;
  Gtk::Separator countingRule_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box keypadColumn_{Gtk::ORIENTATION_VERTICAL, 10};
  bool wide_ = false;
  Gtk::Label notice_;
  ShiftModeSelector modeSelector_;
  Gtk::Label amount_;
  ShiftCashWorkspace workspace_;
  ShiftVarianceRow variance_;
  ShiftCloseButton close_;
  int width_ = 0;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_SHIFTS_SHIFT_CLOSE_SCREEN_H_
