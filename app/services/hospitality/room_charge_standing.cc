#include "app/services/hospitality/room_charge_standing.h"

#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/transaction_dao.h"

namespace morvane {

std::string roomChargeItemsText(const std::vector<nlohmann::ordered_json>& items) {
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const auto& item : items) lines.push_back(item);
  return lines.dump();
}

Task<std::optional<PendingRoomCharge>> unconfirmedRoomCharge(
    AppDatabase& db, std::string reservationId, std::vector<nlohmann::ordered_json> items,
    std::string outletType, double total) {
  auto finding = db.roomChargeDao().findUnconfirmed(std::move(reservationId), std::move(outletType),
                                                    roomChargeItemsText(items), total);
  co_return co_await std::move(finding);
}

Task<std::optional<PendingRoomCharge>> confirmedRoomCharge(
    AppDatabase& db, std::string reservationId, std::vector<nlohmann::ordered_json> items,
    std::string outletType, double total) {
  auto finding = db.roomChargeDao().findConfirmed(std::move(reservationId), std::move(outletType),
                                                  roomChargeItemsText(items), total);
  co_return co_await std::move(finding);
}

Task<std::optional<PendingRoomCharge>> unconfirmedRoomChargeOfOrder(AppDatabase& db,
                                                                    std::string transactionId) {
  const auto payments = co_await db.transactionDao().getPaymentsForTransaction(transactionId);
  for (const TransactionPayment& p : payments) {
    if (p.paymentMethod != "charge_to_room" || !p.reference) continue;
    std::optional<PendingRoomCharge> charge = co_await db.roomChargeDao().getCharge(*p.reference);
    if (standingOf(charge) == ChargeStanding::unconfirmed) co_return charge;
  }
  co_return std::nullopt;
}

}  // namespace morvane
