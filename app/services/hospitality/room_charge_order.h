// What a charge to a guest's room pays for, written ahead: the order of a sale, or the bill of a
// KTV session, is stored with the queued charge in the one transaction that writes the charge's
// row, before the request leaves. A crash at any later point (the request sent, its answer read,
// the sale not yet completed) leaves the order or the bill holding its charge, so nothing after a
// restart sells the same items again while the sync books the charge.
#ifndef MORVANE_APP_SERVICES_HOSPITALITY_ROOM_CHARGE_ORDER_H_
#define MORVANE_APP_SERVICES_HOSPITALITY_ROOM_CHARGE_ORDER_H_

#include <functional>
#include <optional>
#include <string>

#include "app/core/date_time.h"
#include "app/core/task.h"

namespace morvane {

class AppDatabase;
class Connection;
struct NewOpenOrder;

struct RoomChargeWriteAhead {
  // What the charge is for ("order <id>", "ktv <session id>"): a post left unconfirmed is sent
  // again under its id only for the same target, never taken for another order's charge.
  std::string target;
  // Runs on the database worker inside the transaction that stores the charge's row.
  std::function<void(Connection&, const std::string& chargeId, DateTime at)> write;
  // Awaited on the main loop once that transaction has committed, before anything is sent.
  std::function<Task<void>()> written;
};

// A sale's order keeps the charge as a "charge_to_room" payment of `amount` naming it: the stored
// order `orderId` takes it among its payments; when there is none yet, `newOrder` is stored under
// that id as a held order with its lines (a later post for the same order then finds it). Neither
// is a TransactionNotFoundError, and the charge is not written either.
RoomChargeWriteAhead saleRoomChargeWrite(AppDatabase& db, std::string orderId,
                                         std::optional<NewOpenOrder> newOrder, double amount);

// The KTV session's bill keeps the charge: the session names it as its bill's charge.
RoomChargeWriteAhead ktvBillRoomChargeWrite(AppDatabase& db, std::string sessionId);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_HOSPITALITY_ROOM_CHARGE_ORDER_H_
