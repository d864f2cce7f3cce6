/*
 * Settles an open room charge in three steps, each waiting on the one before: staff say whether
 * the charge is on the folio, a manager's identity is established, and the charge provider stores
 * the answer with that identity. A step that ends early yields StaffSettlement::none, so a caller
 * sees onFolio or notOnFolio only after settleCharge reported success.
 */
#include "app/ui/widgets/hotel/room_charge_settlement.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/sign_in_providers.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/services/auth/manager_authorizer.h"
#include "app/ui/widgets/auth/manager_pin_entry.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/utils/formatters.h"

namespace morvane {

Task<StaffSettlement> settleRoomChargeByManager(Gtk::Widget& anchor, ProviderContainer& container,
                                                std::string chargeId, double amount,
                                                std::string roomName, std::string why) {
  const std::string message = why +
                              "\n\nLook at the guest's folio at the front desk: is the charge of " +
                              Formatters::currency(amount) + " to Room " + roomName + " on it?";
  const std::vector<DialogAction> actions = {
      {"not-now", "Not Now", DialogActionStyle::text},
      {"not-on-folio", "It is not on the folio", DialogActionStyle::destructive,
       ActionCommits::yes},
      {"on-folio", "It is on the folio", DialogActionStyle::filled, ActionCommits::yes}};
  // Taken before the first wait, because the widget can be destroyed while a dialog is open; it is
  // asked after both dialogs.
  const AliveGuard alive(anchor);
  auto asking = showDialog(anchor, "Settle room charge", message, actions);
  const std::optional<std::string> answer = co_await std::move(asking);
  if (!alive.alive()) co_return StaffSettlement::none;
  // An empty answer equals neither id, so a dialog closed without a choice ends here just as
  // "not-now" does.
  if (answer != "on-folio" && answer != "not-on-folio") co_return StaffSettlement::none;
  const bool onFolio = answer == "on-folio";
  // The word moves money (the order is paid by the folio, or asks for it again): a manager gives
  // it, and is stored with it.
  const AuthState auth = container.read(authProvider)->state();
  std::optional<std::string> manager;
  // A manager role without a user id is not enough, since the id is what gets stored; that case
  // goes through the PIN as well.
  if (isManagerRole(auth.userRole) && auth.userId) {
    manager = auth.userId;
  } else {
    const std::shared_ptr<ManagerAuthorizer> authorizer = container.read(managerAuthorizerProvider);
    auto approving =
        askManagerPin(anchor, authorizer, "Enter manager PIN to settle the room charge.");
    const bool approved = co_await std::move(approving);
    if (!approved || !alive.alive()) co_return StaffSettlement::none;
    manager = authorizer->lastApprover();
  }
  // Covers an approval that left no approver id: nothing is stored without one.
  if (!manager) co_return StaffSettlement::none;
  auto settling =
      container.read(chargeToRoomProvider)->settleCharge(std::move(chargeId), onFolio, *manager);
  const bool settled = co_await std::move(settling);
  // A false result must not look like an answer, or the order would go on from a word that was not
  // stored.
  if (!settled) co_return StaffSettlement::none;
  co_return onFolio ? StaffSettlement::onFolio : StaffSettlement::notOnFolio;
}

}  // namespace morvane
