// A manager's word on a room charge that no answer of the server settled: staff look at the
// guest's folio at the front desk and say whether the charge is on it. What the order may do
// next follows the stored word.
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_ROOM_CHARGE_SETTLEMENT_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_ROOM_CHARGE_SETTLEMENT_H_

#include <gtkmm.h>

#include <string>

#include "app/core/task.h"

namespace morvane {

class ProviderContainer;

enum class StaffSettlement {
  none,        // not settled: put off, no manager, or the charge was settled meanwhile
  onFolio,     // confirmed: the order is paid by it
  notOnFolio,  // kept cancelled: the order takes another payment
};

// Asks, under `why` (what stopped the cancel), whether the charge of `amount` to Room `roomName`
// is on the guest's folio ("room-charge-settle-dialog": "It is on the folio", "It is not on the
// folio", "Not Now"), then a manager's PIN unless a manager is signed in, and stores the word
// with that manager. `anchor` must outlive the call.
Task<StaffSettlement> settleRoomChargeByManager(Gtk::Widget& anchor, ProviderContainer& container,
                                                std::string chargeId, double amount,
                                                std::string roomName, std::string why);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_ROOM_CHARGE_SETTLEMENT_H_
