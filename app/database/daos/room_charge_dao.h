// Charges to a guest's room that the server has not confirmed: made while the terminal was
// offline, or posted online and not answered yet. The sync posts them until it is.
#ifndef MORVANE_APP_DATABASE_DAOS_ROOM_CHARGE_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_ROOM_CHARGE_DAO_H_

#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/relational/connection.h"
#include "database/tables/pending_room_charges.h"

namespace morvane {

class AppDatabase;

// Where a charge stands for the order it pays: on the folio (confirmed, or queued while offline,
// which the sync books), possibly on it (posted online and not answered), or not at all (refused,
// cancelled by staff, given up).
enum class ChargeStanding { posted, unconfirmed, none };
ChargeStanding standingOf(const std::optional<PendingRoomCharge>& charge);

class RoomChargeDao {
 public:
  explicit RoomChargeDao(AppDatabase& db) : db_(db) {}

  // A plain insert; an existing id is refused. The connection form lets the payment store the sale
  // and queue its charge in one transaction.
  Task<void> insertCharge(PendingRoomChargesCompanion charge);
  void insertCharge(Connection& c, const PendingRoomChargesCompanion& charge) const;
  // The pending charges that the retry policy makes due now, oldest first.
  Task<std::vector<PendingRoomCharge>> getPendingCharges();
  Task<std::optional<PendingRoomCharge>> getCharge(std::string id);
  std::optional<PendingRoomCharge> getCharge(Connection& c, const std::string& id) const;
  // The newest charge of exactly this folio, outlet, items and total that the server confirmed.
  Task<std::optional<PendingRoomCharge>> findConfirmed(std::string reservationId,
                                                       std::string outletType, std::string items,
                                                       double total);
  // The newest charge posted online (its transaction id is its own id) that the server has not
  // confirmed yet, for exactly this folio, outlet, items and total.
  Task<std::optional<PendingRoomCharge>> findUnconfirmed(std::string reservationId,
                                                         std::string outletType, std::string items,
                                                         double total);
  // A charge that never reached the folio (refused, or given up by staff) leaves the queue; one
  // the sync has settled meanwhile stays. True when it was removed.
  Task<bool> removeUnsent(std::string id);
  // After the server accepted `sent`: "synced", synced_at now and the server's charge id (written
  // even when empty), while the charge still waits.
  Task<void> markSynced(PendingRoomCharge sent, std::string serverChargeId);
  // The reservation is no longer checked in: "failed" with "reservation checked out" and the time;
  // the attempts stay as they are.
  Task<void> markFailed(std::string id);

 private:
  DateTime currentTime() const;
  // The newest charge of exactly these lines, outlet and total that also meets `condition` (over
  // `args`).
  Task<std::optional<PendingRoomCharge>> newestOfLines(std::string condition,
                                                       std::vector<SqlValue> args,
                                                       std::string outletType, std::string items,
                                                       double total);

  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_ROOM_CHARGE_DAO_H_
