// KTV sessions: one row per session billed by time, with its food and drink lines, its charges
// and the log of its operations. Sessions stay on the terminal; nothing pushes them.
//
// Every operation has a form that runs on a given connection. A session service that changes a
// session, appends to its operation log and updates the room runs them in one transaction, so that
// the log and the food and drink list are never read and written back around another change.
#ifndef MORVANE_APP_DATABASE_DAOS_KTV_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_KTV_DAO_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/task.h"
#include "app/database/relational/connection.h"
#include "database/tables/ktv_sessions.h"
#include "database/tables/pending_room_charges.h"

namespace morvane {

class AppDatabase;

// An ended session's bill as stored, with the charge that pays it (as its row stands now).
struct KtvStoredBill {
  std::optional<KtvSession> session;
  std::optional<PendingRoomCharge> charge;
};

class KtvDao {
 public:
  explicit KtvDao(AppDatabase& db) : db_(db) {}

  // A plain insert; an existing id, or a record without id, room_id or started_at, is refused.
  Task<void> insertSession(KtvSessionsCompanion session);
  void insertSession(Connection& c, const KtvSessionsCompanion& session) const;
  Task<std::optional<KtvSession>> getSession(std::string id);
  std::optional<KtvSession> getSession(Connection& c, const std::string& id) const;
  // One "active" session of the room (any one when there are several).
  Task<std::optional<KtvSession>> getActiveSessionForRoom(std::string roomId);
  std::optional<KtvSession> getActiveSessionForRoom(Connection& c, const std::string& roomId) const;
  // Status "active", by start, ascending.
  std::shared_ptr<AsyncNotifier<std::vector<KtvSession>>> watchActiveSessions();

  // One statement: planned_minutes grows by additionalMinutes and ends_at becomes newEndsAt, so
  // two extensions that overlap both count.
  Task<void> extendSession(std::string id, std::int64_t additionalMinutes, DateTime newEndsAt);
  void extendSession(Connection& c, const std::string& id, std::int64_t additionalMinutes,
                     DateTime newEndsAt) const;
  // The whole new food and drink list, and its total as both fb_total and grand_total; only on
  // a session still "active" (an ended one is left as it was).
  Task<void> addFbCharge(std::string id, std::string fbChargesJson, double newFbTotal);
  void addFbCharge(Connection& c, const std::string& id, const std::string& fbChargesJson,
                   double newFbTotal) const;
  // ended_at, time_charges, grand_total and status "ended".
  Task<void> endSession(std::string id, DateTime endedAt, double timeCharges, double grandTotal);
  void endSession(Connection& c, const std::string& id, DateTime endedAt, double timeCharges,
                  double grandTotal) const;
  // The bill shown at the end (JSON), written with the end.
  void keepBill(Connection& c, const std::string& id, const std::string& billJson) const;
  // The charge that pays the bill, written with the charge's row.
  void linkRoomCharge(Connection& c, const std::string& id, const std::string& chargeId) const;
  // Staff closed the bill (paid at the till): it is not shown again.
  Task<void> closeBill(std::string id, DateTime at);
  // The session and its bill's charge, read again on every change of either.
  std::shared_ptr<AsyncNotifier<KtvStoredBill>> watchBill(std::string id);
  Task<KtvStoredBill> getBill(std::string id);
  // Ended sessions whose bill is kept and was not closed, by end; with their charges.
  Task<std::vector<KtvStoredBill>> getOpenBills();
  // The whole new operation log.
  Task<void> updatePendingOps(std::string id, std::string pendingOpsJson);
  void updatePendingOps(Connection& c, const std::string& id,
                        const std::string& pendingOpsJson) const;

 private:
  AppDatabase& db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_KTV_DAO_H_
