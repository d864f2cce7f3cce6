#include "app/database/daos/room_charge_dao.h"

#include "app/database/app_database.h"
#include "app/database/daos/pending_rows.h"

namespace morvane {

ChargeStanding standingOf(const std::optional<PendingRoomCharge>& charge) {
  if (!charge || charge->syncStatus == "failed") return ChargeStanding::none;
  if (charge->syncStatus == "pending" && charge->transactionId == charge->id) {
    return ChargeStanding::unconfirmed;
  }
  return ChargeStanding::posted;
}

DateTime RoomChargeDao::currentTime() const { return DateTime::fromTimePoint(db_.clock().now()); }

void RoomChargeDao::insertCharge(Connection& c, const PendingRoomChargesCompanion& charge) const {
  c.insert(db_.pendingRoomCharges(), charge);
}

Task<void> RoomChargeDao::insertCharge(PendingRoomChargesCompanion charge) {
  return db_.run([this, charge = std::move(charge)](Connection& c) { insertCharge(c, charge); });
}

Task<std::vector<PendingRoomCharge>> RoomChargeDao::getPendingCharges() {
  const DateTime now = currentTime();
  return db_.run([db = &db_, now](Connection& c) {
    return selectDuePending(c, db->pendingRoomCharges(), now, "\"created_at\"");
  });
}

Task<std::optional<PendingRoomCharge>> RoomChargeDao::getCharge(std::string id) {
  return db_.run([db = &db_, id = std::move(id)](Connection& c) {
    return c.selectFirstRow(db->pendingRoomCharges(), "\"id\" = ?", {id});
  });
}

std::optional<PendingRoomCharge> RoomChargeDao::getCharge(Connection& c,
                                                          const std::string& id) const {
  return c.selectFirstRow(db_.pendingRoomCharges(), "\"id\" = ?", {id});
}

Task<std::optional<PendingRoomCharge>> RoomChargeDao::newestOfLines(std::string condition,
                                                                    std::vector<SqlValue> args,
                                                                    std::string outletType,
                                                                    std::string items,
                                                                    double total) {
  args.insert(args.end(), {SqlValue(std::move(outletType)), SqlValue(std::move(items)), total});
  return db_.run([db = &db_, condition = std::move(condition), args = std::move(args)](
                     Connection& c) {
    return c.selectFirstRow(
        db->pendingRoomCharges(),
        condition + " AND \"outlet_type\" = ? AND \"items\" = ? AND \"total_amount\" = ?", args,
        "\"created_at\" DESC, rowid DESC");
  });
}

Task<std::optional<PendingRoomCharge>> RoomChargeDao::findConfirmed(std::string reservationId,
                                                                    std::string outletType,
                                                                    std::string items,
                                                                    double total) {
  return newestOfLines("\"sync_status\" = 'synced' AND \"reservation_id\" = ?",
                       {std::move(reservationId)}, std::move(outletType), std::move(items), total);
}

Task<std::optional<PendingRoomCharge>> RoomChargeDao::findUnconfirmed(std::string reservationId,
                                                                      std::string outletType,
                                                                      std::string items,
                                                                      double total) {
  return newestOfLines(
      "\"sync_status\" = 'pending' AND \"transaction_id\" = \"id\" AND \"reservation_id\" = ?",
      {std::move(reservationId)}, std::move(outletType), std::move(items), total);
}

Task<bool> RoomChargeDao::removeUnsent(std::string id) {
  return db_.run([db = &db_, id = std::move(id)](Connection& c) {
    return c.deleteWhere(db->pendingRoomCharges(), "\"id\" = ? AND \"sync_status\" = 'pending'",
                         {id}) > 0;
  });
}

Task<void> RoomChargeDao::markSynced(PendingRoomCharge sent, std::string serverChargeId) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, sent = std::move(sent), serverChargeId = std::move(serverChargeId),
                  now](Connection& c) {
    c.update(db->pendingRoomCharges(),
             PendingRoomChargesCompanion{
                 .syncStatus = "synced", .syncedAt = now, .serverChargeId = serverChargeId},
             "\"id\" = ? AND \"sync_status\" = ?", {sent.id, "pending"});
  });
}

Task<void> RoomChargeDao::markFailed(std::string id) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, id = std::move(id), now](Connection& c) {
    c.update(db->pendingRoomCharges(),
             PendingRoomChargesCompanion{.syncStatus = "failed",
                                         .lastSyncError = "reservation checked out",
                                         .lastAttemptAt = now},
             "\"id\" = ?", {id});
  });
}

}  // namespace morvane
