// The bill of a KTV session just ended: the minutes (elapsed, grace, billable, overtime), the rate
// applied and the time charges, the food and drink, and the grand total. "Charge to Room" puts the
// bill on a checked-in guest's room (outlet "ktv") with lines that add up to the grand total;
// "Pay Now" only closes it: room time is no product of the catalog, so it cannot be a sale line.
//
// Names: "ktv-bill" (the sheet), "ktv-bill-title", "ktv-bill-elapsed", "ktv-bill-grace",
// "ktv-bill-billable", "ktv-bill-overtime", "ktv-bill-rate-title", "ktv-bill-rate",
// "ktv-bill-time", "ktv-bill-overtime-charge", "ktv-bill-fb-<n>", "ktv-bill-fb-total",
// "ktv-bill-grand", "ktv-bill-charge", "ktv-bill-pay".
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_KTV_END_BREAKDOWN_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_KTV_END_BREAKDOWN_H_

#include <gtkmm.h>

#include <string>

#include "app/core/provider.h"
#include "app/services/hospitality/ktv_session_service.h"

namespace morvane {

class KtvEndBreakdown : public Gtk::Box {
 public:
  static constexpr double kMaxHeight = 0.6;

  KtvEndBreakdown(ProviderContainer& container, KtvBillingBreakdown bill, std::string roomName);

  // Opens the bill as a bottom sheet over the screen held by `host` (an overlay host).
  static void open(Gtk::Widget& host, ProviderContainer& container, KtvBillingBreakdown bill,
                   std::string roomName);

 private:
  Gtk::Widget& buildHeader();
  Gtk::Widget& buildBody();
  void fillTime(Gtk::Box& time);
  void fillFood(Gtk::Box& food);
  Gtk::Widget& buildGrandTotal();
  Gtk::Widget& buildButtons();
  void chargeToRoom();

  ProviderContainer& container_;
  KtvBillingBreakdown bill_;
  std::string roomName_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_KTV_END_BREAKDOWN_H_
