// The payment screen at "/pos/payment": the method picker, the voucher, reward and split controls,
// cash tendering on the keypad with quick amounts, and the cash completion. Card and wallet
// payments open their own pages above it. The due is what the sale's completion will store (see
// payableTotals), so the tendered amount, the change and the stored total agree.
#ifndef MORVANE_APP_UI_SCREENS_POS_PAYMENT_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_POS_PAYMENT_SCREEN_H_

#include <gtkmm.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/models/bill_totals.h"
#include "app/models/payment_state.h"
#include "app/providers/sales/sale_completion.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/pos/cash_numpad.h"
#include "app/ui/widgets/pos/payment_method_selector.h"
#include "app/ui/widgets/pos/payment_panels.h"

namespace morvane {

class ScannerInputListener;

struct CartPayment;

class BoundOrderNotifier;
class CartNotifier;
class PaymentNotifier;

class PaymentScreen : public Gtk::Box {
 public:
  static constexpr std::array<int, 4> kNotes = PaymentQuickAmounts::kNotes;

  // `splitMode` "equal" with `splitCount` N above 1 shows each guest's share of the total; the
  // amount taken stays the whole due.
  PaymentScreen(ScreenContext context, std::optional<std::string> splitMode,
                std::optional<std::string> splitCount);
  ~PaymentScreen() override;

  // The typed tender, and the amount it reads as (0 when it is no number).
  const std::string& tendered() const { return tendered_; }
  double enteredAmount() const;
  // Nothing until the stored order's due has been read.
  std::optional<double> due() const;
  bool processing() const { return processing_; }

 private:
  static Task<void> refreshTotals(PaymentScreen* self);
  static Task<void> processPayment(PaymentScreen* self);
  static Task<void> openRoomCharge(PaymentScreen* self, double due);
  static Task<void> processRoomCharge(PaymentScreen* self);
  // The order's room charge the server has not confirmed: sent again, or given up.
  static Task<void> retryHeldCharge(PaymentScreen* self);
  static Task<void> cancelHeldCharge(PaymentScreen* self);
  // A charge whose cancel was refused as its answer is unknown: a manager's word settles it.
  static Task<void> settleHeldCharge(PaymentScreen* self, UnconfirmedRoomCharge held,
                                     std::string why);
  // True, with the reason shown, while an unconfirmed room charge holds the order's tenders.
  bool tendersHeld();
  // Stores the sale with `payment` and settles the page: the one ending of cash and room payments.
  static Task<void> completeWith(PaymentScreen* self, CartPayment payment);
  void packBillColumn();
  void packTenderColumn();
  void setTendered(std::string text);
  // A voucher or reward on the cart is removed; without one its sheet opens.
  void tapVoucher();
  void tapRewards();
  void openVoucherSheet();
  void openStampCardSheet();
  void onMethodSelected(const std::string& id);
  void openOrderSummary();
  void quickAmount(std::optional<int> note);
  void toggleSplit(bool on);
  void setNarrow(bool narrow);
  void update();
  // What was paid before for the order, and what that leaves to do.
  std::string paidBeforeText() const;
  // The units of the order being paid: a bound order's stored lines and the cart's new ones.
  int itemCount() const;
  // Whether the bound order, as stored, holds the room charge `chargeId` no longer unconfirmed.
  bool chargeSettledInStore(const std::string& chargeId) const;

  ScreenContext context_;
  std::optional<int> splitCount_;
  std::shared_ptr<CartNotifier> cart_;
  std::shared_ptr<PaymentNotifier> payment_;
  std::shared_ptr<BoundOrderNotifier> bound_;
  std::vector<Subscription> subscriptions_;
  std::optional<BillTotals> totals_;
  // Paid already for the order (a refused sale opened for correction, an order received with
  // accepted payments): only the difference is due.
  EarlierPayments paidBefore_;
  // The payment state as last seen, to notice money taken outside the till moving.
  PaymentState seenTaken_;
  std::uint64_t totalsRequest_ = 0;
  std::string tendered_;
  bool processing_ = false;
  bool narrow_ = false;

  TopBar bar_;
  Gtk::Button summaryAction_;
  // Holds the body without its side-by-side width as a minimum: a window narrower than the two
  // columns shrinks the screen, which then stacks them.
  Gtk::ScrolledWindow bodyWidth_;
  Gtk::Box body_{Gtk::ORIENTATION_HORIZONTAL, 16};
  Gtk::Box billColumn_{Gtk::ORIENTATION_VERTICAL, 12};
  PaymentTotalCard totalCard_;
  Gtk::ScrolledWindow optionsScroll_;
  Gtk::Box options_{Gtk::ORIENTATION_VERTICAL, 12};
  PaymentMethodSelector selector_;
  PaymentAdjustRow adjustRow_;
  PaymentQuickAmounts chips_;
  PaymentColumn tenderColumn_;
  Gtk::Label eachPays_;
  Gtk::Label paidBeforeNote_;
  // Why the last completion was not stored, until the next one: a toast alone goes unseen.
  Gtk::Label refusal_;
  PaymentTenderDisplay tender_;
  CashNumpad numpad_;
  Gtk::Button complete_;
  PaymentNonCashPanel nonCash_;
  // Takes the wedge scans made while paying, so that their Enter presses nothing on this page.
  std::unique_ptr<ScannerInputListener> scanner_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_POS_PAYMENT_SCREEN_H_
