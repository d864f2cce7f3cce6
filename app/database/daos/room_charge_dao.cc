#include "app/database/daos/room_charge_dao.h"

#include "app/database/app_database.h"
#include "app/database/daos/sync_retry_policy.h"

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
    // Past the tenth attempt a charge posted online and never answered is still asked after,
    // every half hour: it may be on the folio, and only the server can say it is not.
    const SyncRetryPolicy::Condition due = SyncRetryPolicy::dueCondition(now);
    SqlArgs args{"pending"};
    args.insert(args.end(), due.args.begin(), due.args.end());
    args.push_back(now.unixSeconds() - 1800);
    return c.selectRows(db->pendingRoomCharges(),
                        "\"sync_status\" = ? AND ((" + due.sql +
                            ") OR (\"transaction_id\" = \"id\" AND \"last_attempt_at\" <= ?))",
                        args, "\"created_at\"");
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

Task<bool> RoomChargeDao::markSynced(PendingRoomCharge sent, std::string serverChargeId) {
  const DateTime now = currentTime();
  return db_.transaction([db = &db_, sent = std::move(sent),
                          serverChargeId = std::move(serverChargeId), now](Connection& c) {
    const std::optional<PendingRoomCharge> kept =
        c.selectFirstRow(db->pendingRoomCharges(), "\"id\" = ?", {sent.id});
    if (kept && kept->syncStatus == "synced") return false;
    if (!kept) {
      c.insert(db->pendingRoomCharges(),
               PendingRoomChargesCompanion{.id = sent.id,
                                           .reservationId = sent.reservationId,
                                           .guestName = sent.guestName,
                                           .roomName = sent.roomName,
                                           .outletType = sent.outletType,
                                           .items = sent.items,
                                           .totalAmount = sent.totalAmount,
                                           .transactionId = sent.transactionId,
                                           .createdAt = sent.createdAt,
                                           .syncAttempts = sent.syncAttempts});
    }
    const bool broughtBack = !kept || kept->syncStatus == "failed";
    PendingRoomChargesCompanion confirmed{
        .syncStatus = "synced", .syncedAt = now, .serverChargeId = serverChargeId};
    if (broughtBack) confirmed.lastSyncError = std::string(kConfirmedAfterGivenUp);
    c.update(db->pendingRoomCharges(), confirmed, "\"id\" = ?", {sent.id});
    return broughtBack;
  });
}

Task<void> RoomChargeDao::markFailed(std::string id, std::string reason) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, id = std::move(id), reason = std::move(reason), now](Connection& c) {
    c.update(db->pendingRoomCharges(),
             PendingRoomChargesCompanion{
                 .syncStatus = "failed", .lastSyncError = reason, .lastAttemptAt = now},
             "\"id\" = ? AND \"sync_status\" = 'pending'", {id});
  });
}

Task<std::vector<PendingRoomCharge>> RoomChargeDao::unconfirmedOfStay(std::string reservationId) {
  return db_.run([db = &db_, reservationId = std::move(reservationId)](Connection& c) {
    return c.selectRows(db->pendingRoomCharges(),
                        "\"reservation_id\" = ? AND \"sync_status\" = 'pending'", {reservationId},
                        "\"created_at\", rowid");
  });
}

}  // namespace morvane
