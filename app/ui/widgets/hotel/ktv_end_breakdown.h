// The bill of a KTV session just ended: the minutes (elapsed, grace, billable, overtime), the rate
// applied and the time charges, the food and drink, and the grand total, top to bottom.
//
// The bill stays until it is dealt with on purpose: a tap beside it does not close it. "Charge to
// Room" puts it on a checked-in guest's room (outlet "ktv") with lines that add up to the grand
// total; a bill of nothing is refused, and the bill comes back when the charge sheet is closed
// without charging. "Pay Now" records no payment (room time is no product of the catalog, so it
// cannot be a sale line): it says so and asks before it closes the bill. Either way the session's
// totals stay stored.
//
// The bill is kept with its session until it is dealt with, and shown again when it was not (see
// KtvSessionService::openBills). Its charge is the one the session names, read from the charge's
// row through a watched read: while it waits for the server's word, neither "Pay Now" nor "Charge
// to Room" runs, and the bill names the charge and offers "Retry" (that same charge, to the same
// guest) and "Cancel charge"; once the charge stands on the folio (confirmed by the sync while the
// bill is shown, say), both stay refused and the bill says so, with "Close". A post left
// unconfirmed closes the charge sheet, so no other guest can be chosen there.
//
// Names: "ktv-bill" (the sheet), "ktv-bill-title", "ktv-bill-elapsed", "ktv-bill-grace",
// "ktv-bill-billable", "ktv-bill-overtime", "ktv-bill-rate-title", "ktv-bill-rate",
// "ktv-bill-time", "ktv-bill-overtime-charge", "ktv-bill-fb-<n>", "ktv-bill-fb-total",
// "ktv-bill-grand", "ktv-bill-note", "ktv-bill-charge", "ktv-bill-pay", "ktv-bill-pending",
// "ktv-bill-retry", "ktv-bill-cancel-charge", "ktv-bill-done"; the Pay Now question's
// "dialog-action-cancel" and "dialog-action-confirm"; Cancel charge asks first
// ("dialog-action-cancel-charge").
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_KTV_END_BREAKDOWN_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_KTV_END_BREAKDOWN_H_

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/providers/hospitality/ktv_bill_reads.h"
#include "app/services/hospitality/ktv_session_service.h"

namespace morvane {

class KtvEndBreakdown : public Gtk::Box {
 public:
  static constexpr double kMaxHeight = 0.6;

  // The bill of the session `sessionId`, as kept with it.
  KtvEndBreakdown(ProviderContainer& container, KtvBillingBreakdown bill, std::string roomName,
                  std::string sessionId);
  ~KtvEndBreakdown() override;

  // Opens the bill as a bottom sheet over the screen held by `host` (an overlay host), unless the
  // session's bill is shown already.
  static void open(Gtk::Widget& host, ProviderContainer& container, KtvBillingBreakdown bill,
                   std::string roomName, std::string sessionId);
  // Opens every kept bill not yet dealt with (after a restart, or a bill left open elsewhere).
  static Task<void> openKept(Gtk::Widget* host, ProviderContainer* container);

  // What Pay Now asks before it closes the bill.
  static std::string payNowQuestion(double grandTotal);
  static constexpr char kNothingToCharge[] = "Nothing to charge: this bill is 0 K";
  static constexpr char kChargeCancelled[] =
      "Charge cancelled: the sync will not send it. If the server received it before, it stays on "
      "that folio. The bill can now be paid or charged.";

 private:
  Gtk::Widget& buildHeader();
  Gtk::Widget& buildBody();
  void fillTime(Gtk::Box& time);
  void fillFood(Gtk::Box& food);
  Gtk::Widget& buildGrandTotal();
  Gtk::Widget& buildButtons();
  Gtk::Widget& buildPending();
  static Task<void> chargeToRoom(KtvEndBreakdown* self);
  static Task<void> payNow(KtvEndBreakdown* self);
  // Reads the bill's charge from its row: true when one waits or stands on a folio, which
  // settles the bill by that charge alone.
  static Task<bool> settledByCharge(KtvEndBreakdown* self);
  static Task<void> retryPending(KtvEndBreakdown* self);
  static Task<void> cancelPending(KtvEndBreakdown* self);
  // Shows the charge's row as the watched read last gave it.
  void showCharge();
  // That row, as last read.
  std::optional<PendingRoomCharge> storedCharge() const;

  ProviderContainer& container_;
  KtvBillingBreakdown bill_;
  std::string roomName_;
  std::string sessionId_;
  std::shared_ptr<AsyncNotifier<KtvStoredBill>> stored_;  // the session and its charge's row
  Subscription storedChanges_;
  Gtk::Revealer pendingArea_;
  Gtk::Box pendingBox_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label pendingText_;
  Gtk::Box waitingButtons_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Button done_{"Close"};
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 12};  // "Charge to Room" and "Pay Now"
  Gtk::Revealer noteArea_;
  Gtk::Label note_;
  bool asking_ = false;    // a question or the charge sheet is on its way
  bool settling_ = false;  // a Retry or Cancel charge runs
  bool counted_ = true;    // among the bills on screen; a bill set aside leaves them at once
  void leaveShownBills();
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_KTV_END_BREAKDOWN_H_
