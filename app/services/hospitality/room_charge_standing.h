// Whether a charge to a guest's room already stands for a bill or an order, asked before anything
// else settles it: a charge the server has not confirmed may be on the folio, so the bill's other
// tenders, and a second charge of the same lines, wait until it is confirmed or cancelled.
#ifndef MORVANE_APP_SERVICES_HOSPITALITY_ROOM_CHARGE_STANDING_H_
#define MORVANE_APP_SERVICES_HOSPITALITY_ROOM_CHARGE_STANDING_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "database/tables/pending_room_charges.h"

namespace morvane {

class AppDatabase;
class ApiClient;
enum class FolioHolding;
struct FolioMatch;

// The charge lines as a charge stores and sends them: a JSON array in the given order.
std::string roomChargeItemsText(const std::vector<nlohmann::ordered_json>& items);

// The charge of exactly these lines, outlet and total to the stay that the server has not
// confirmed (posted online, no answer naming it), if any.
Task<std::optional<PendingRoomCharge>> unconfirmedRoomCharge(
    AppDatabase& db, std::string reservationId, std::vector<nlohmann::ordered_json> items,
    std::string outletType, double total);
// The newest charge of exactly these lines, outlet and total to the stay that the server
// confirmed: posting them again is a second charge, which staff are asked about first.
Task<std::optional<PendingRoomCharge>> confirmedRoomCharge(
    AppDatabase& db, std::string reservationId, std::vector<nlohmann::ordered_json> items,
    std::string outletType, double total);
// The room charge among a stored order's payments that the server has not confirmed, if any.
Task<std::optional<PendingRoomCharge>> unconfirmedRoomChargeOfOrder(AppDatabase& db,
                                                                    std::string transactionId);

// Reads the server's folio of the charge's stay and judges whether it holds the charge
// (matchFolioCharge, with this terminal's other charges of the stay as rivals); unknown when it
// cannot be read. Changes nothing.
Task<FolioMatch> readFolioMatch(AppDatabase& db, ApiClient client, PendingRoomCharge charge);

// Asks the server's folio of the charge's stay whether it holds the charge: the one answer that
// settles a charge whose post or resend got no answer of its own. One it holds is confirmed here
// (with the folio's charge id when it names one); what else to do is the caller's. A folio that
// cannot be read says nothing (unknown).
Task<FolioHolding> settleFromFolio(AppDatabase& db, ApiClient client, PendingRoomCharge charge);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_HOSPITALITY_ROOM_CHARGE_STANDING_H_
