// The sheet that puts a purchase on a checked-in guest's room: find the guest, confirm, post.
// The guest chosen stays chosen while the sheet opens again for the same bill and the stay is
// checked in; a new bill's sheet opens with nobody chosen. While a charge posts, the search and
// the guests take no press.
//
// Names: "room-outlet", "room-close", "room-search", "room-selected" with "room-selected-name",
// "room-selected-room" and "room-selected-amount", "room-list-status", rows
// "room-guest-<reservation id>" with "room-guest-room-<reservation id>" (the chosen one also
// "room-guest-check-<reservation id>"), "room-error", "room-charge" (reading "Retry" while the
// last post is not confirmed). The confirmation: "confirm-guest", "confirm-room",
// "confirm-outlet", "confirm-item-<n>", "confirm-more", "confirm-total", and the dialog's
// "dialog-action-cancel" and "dialog-action-post".
#ifndef MORVANE_APP_UI_WIDGETS_POS_CHARGE_TO_ROOM_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_POS_CHARGE_TO_ROOM_SHEET_H_

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/services/hospitality/room_charge_order.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/answered_rows.h"

namespace morvane {

class ChargeToRoomNotifier;
class OverlayHost;
template <typename T>
class AsyncNotifier;
struct HotelReservation;

// Asks before an unconfirmed charge of `amount` to `roomName` is cancelled: if the server booked it
// anyway, it stays on the guest's folio and must be removed there. True when staff cancel it.
// Actions "dialog-action-keep" and "dialog-action-cancel-charge".
Task<bool> askCancelRoomCharge(Gtk::Widget& anchor, double amount, std::string roomName);

class ChargeToRoomSheet : public Gtk::Box {
 public:
  // `ahead` writes what the charge pays for with the charge's row, before the request leaves.
  ChargeToRoomSheet(ProviderContainer& container, double amount,
                    std::vector<nlohmann::ordered_json> lines, std::string outletType,
                    std::function<void()> onCharged, RoomChargeWriteAhead ahead = {});
  ~ChargeToRoomSheet() override;

  // Shows the sheet over the screen of `anchor`; completes when it closes ("charged" after a
  // posted charge).
  static Task<std::optional<std::string>> show(Gtk::Widget& anchor, ProviderContainer& container,
                                               double amount,
                                               std::vector<nlohmann::ordered_json> lines,
                                               std::string outletType,
                                               std::function<void()> onCharged,
                                               RoomChargeWriteAhead ahead = {});
  // Opens the sheet over the screen of `anchor`.
  static void open(Gtk::Widget& anchor, ProviderContainer& container, double amount,
                   std::vector<nlohmann::ordered_json> lines, std::string outletType,
                   std::function<void()> onCharged);

 private:
  Gtk::Widget& buildHeader();
  Gtk::Widget& buildSearch();
  Gtk::Widget& buildSelected();
  Gtk::Widget& buildError();
  void buildCharge();
  static Task<void> confirmAndPost(ChargeToRoomSheet* self);
  static Task<void> announceUnconfirmed(OverlayHost* host, AliveGuard hostAlive,
                                        std::shared_ptr<ChargeToRoomNotifier> notifier,
                                        std::string chargeId, double amount,
                                        std::optional<std::string> guest);
  Gtk::Widget& confirmation();
  void showGuests();
  void showState();

  double amount_;
  std::vector<nlohmann::ordered_json> lines_;
  std::string outletType_;
  std::function<void()> onCharged_;
  RoomChargeWriteAhead ahead_;
  std::shared_ptr<ChargeToRoomNotifier> notifier_;
  std::shared_ptr<AsyncNotifier<std::vector<HotelReservation>>> guests_;
  std::vector<Subscription> subscriptions_;
  std::string search_;  // lower case

  Gtk::Entry searchField_;
  Gtk::Box selectedArea_;
  Gtk::Box selected_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Label selectedInitial_;
  Gtk::Label selectedName_;
  Gtk::Label selectedRoom_;
  Gtk::Label selectedAmount_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 4};
  // The guests listed answer the search at once (filtered in place); said so on each draw.
  AnsweredRows answered_{searchField_, scroll_};
  Gtk::Box errorArea_;
  Gtk::Widget* errorBanner_ = nullptr;  // inside errorArea_, drawn while a reason shows
  Gtk::Label error_;
  Gtk::Button charge_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_CHARGE_TO_ROOM_SHEET_H_
