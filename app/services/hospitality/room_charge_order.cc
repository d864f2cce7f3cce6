#include "app/services/hospitality/room_charge_order.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/database/app_database.h"
#include "app/database/daos/ktv_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/services/sales/transaction_chain.h"
#include "app/utils/uuid.h"

namespace morvane {

RoomChargeWriteAhead saleRoomChargeWrite(AppDatabase& db, std::string orderId,
                                         std::optional<NewOpenOrder> newOrder, double amount) {
  RoomChargeWriteAhead ahead;
  ahead.target = "order " + orderId;
  // Made here, on the main loop: the chain makes the stores it writes through.
  auto chain = std::make_shared<TransactionChain>(db);
  ahead.write = [db = &db, chain, orderId, newOrder = std::move(newOrder), amount](
                    Connection& c, const std::string& chargeId, DateTime at) {
    const std::vector<TakenPayment> payments{
        {.method = "charge_to_room", .amount = amount, .roomChargeId = chargeId}};
    const std::vector<std::string> paymentIds{newUuidV4()};
    // Stored by an earlier post of this order (one the server refused): the charge joins it.
    if (db->transactionDao().getTransaction(c, orderId) || !newOrder) {
      chain->addTakenPayments(c, orderId, payments, paymentIds);
    } else {
      chain->holdPaidOrder(c, *newOrder, payments, orderId, paymentIds, at);
    }
  };
  return ahead;
}

RoomChargeWriteAhead ktvBillRoomChargeWrite(AppDatabase& db, std::string sessionId) {
  RoomChargeWriteAhead ahead;
  ahead.target = "ktv " + sessionId;
  db.ktvDao();  // made on the main loop, not on the worker
  ahead.write = [db = &db, sessionId](Connection& c, const std::string& chargeId, DateTime) {
    db->ktvDao().linkRoomCharge(c, sessionId, chargeId);
  };
  return ahead;
}

}  // namespace morvane
