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
// While a charge of this bill waits for the server's word (found by what the charge stores, so a
// bill shown again, or after a restart, knows it too), neither "Pay Now" nor "Charge to Room" runs:
// the bill names the charge and offers "Retry" (that same charge, to the same guest) and "Cancel
// charge". A post left unconfirmed closes the charge sheet, so no other guest can be chosen there.
//
// Names: "ktv-bill" (the sheet), "ktv-bill-title", "ktv-bill-elapsed", "ktv-bill-grace",
// "ktv-bill-billable", "ktv-bill-overtime", "ktv-bill-rate-title", "ktv-bill-rate",
// "ktv-bill-time", "ktv-bill-overtime-charge", "ktv-bill-fb-<n>", "ktv-bill-fb-total",
// "ktv-bill-grand", "ktv-bill-note", "ktv-bill-charge", "ktv-bill-pay", "ktv-bill-retry",
// "ktv-bill-cancel-charge"; the Pay Now question's "dialog-action-cancel" and
// "dialog-action-confirm"; Cancel charge asks first ("dialog-action-cancel-charge").
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_KTV_END_BREAKDOWN_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_KTV_END_BREAKDOWN_H_

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/core/date_time.h"
#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/services/hospitality/ktv_session_service.h"
#include "database/tables/pending_room_charges.h"

namespace morvane {

class KtvEndBreakdown : public Gtk::Box {
 public:
  static constexpr double kMaxHeight = 0.6;

  // `since`: when the bill was first shown (the clock's now when none); its charges are made after.
  KtvEndBreakdown(ProviderContainer& container, KtvBillingBreakdown bill, std::string roomName,
                  std::optional<DateTime> since = std::nullopt);

  // Opens the bill as a bottom sheet over the screen held by `host` (an overlay host).
  static void open(Gtk::Widget& host, ProviderContainer& container, KtvBillingBreakdown bill,
                   std::string roomName, std::optional<DateTime> since = std::nullopt);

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
  // Reads whether a charge of this bill waits, and shows it (or no longer) with its two buttons.
  // True when one waits.
  static Task<bool> checkPending(KtvEndBreakdown* self);
  static Task<void> retryPending(KtvEndBreakdown* self);
  static Task<void> cancelPending(KtvEndBreakdown* self);
  void showPending(const std::optional<std::string>& text);

  ProviderContainer& container_;
  KtvBillingBreakdown bill_;
  std::string roomName_;
  DateTime since_;
  std::optional<PendingRoomCharge> pending_;  // the charge that waits, as last read
  Gtk::Revealer pendingArea_;
  Gtk::Box pendingBox_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label pendingText_;
  Gtk::Revealer noteArea_;
  Gtk::Label note_;
  bool asking_ = false;  // a question or the charge sheet is on its way
  bool settling_ = false;  // a Retry or Cancel charge runs
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_KTV_END_BREAKDOWN_H_
