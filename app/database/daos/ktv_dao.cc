/*
 * Stores KTV sessions from their start until their bill is closed. Where an operation has two
 * forms, the Task form queues the work and calls the Connection form, which holds the SQL and can
 * join a caller's transaction. Ending a session takes it out of the active queries; if its bill
 * was kept, it then appears among the open bills until closeBill stamps it.
 */
#include "app/database/daos/ktv_dao.h"

#include "app/database/app_database.h"

namespace morvane {

void KtvDao::insertSession(Connection& c, const KtvSessionsCompanion& session) const {
  c.insert(db_.ktvSessions(), session);
}

Task<void> KtvDao::insertSession(KtvSessionsCompanion session) {
  // The work takes ownership of the record but only borrows this DAO, which must live until the
  // work has run. The other Task forms here that capture this follow the same rule.
  return db_.run(
      [this, session = std::move(session)](Connection& c) { insertSession(c, session); });
}

std::optional<KtvSession> KtvDao::getSession(Connection& c, const std::string& id) const {
  return c.selectFirstRow(db_.ktvSessions(), kById, {id});
}

Task<std::optional<KtvSession>> KtvDao::getSession(std::string id) {
  return db_.run([this, id = std::move(id)](Connection& c) { return getSession(c, id); });
}

std::optional<KtvSession> KtvDao::getActiveSessionForRoom(Connection& c,
                                                          const std::string& roomId) const {
  // Ended sessions of the room are filtered out, so an empty result means that no session is
  // running there, not that there never was one.
  return c.selectFirstRow(db_.ktvSessions(), "\"room_id\" = ? AND \"status\" = ?",
                          {roomId, "active"});
}

Task<std::optional<KtvSession>> KtvDao::getActiveSessionForRoom(std::string roomId) {
  return db_.run([this, roomId = std::move(roomId)](Connection& c) {
    return getActiveSessionForRoom(c, roomId);
  });
}

std::shared_ptr<AsyncNotifier<std::vector<KtvSession>>> KtvDao::watchActiveSessions() {
  return db_.watch<std::vector<KtvSession>>([db = &db_](Connection& c) {
    return c.selectRows(db->ktvSessions(), "\"status\" = ?", {"active"}, "\"started_at\"");
  });
}

void KtvDao::extendSession(Connection& c, const std::string& id, std::int64_t additionalMinutes,
                           DateTime newEndsAt) const {
  // The addition happens inside the database, with no read beforehand: 60 planned minutes extended
  // by 30 and by 15 become 105 in either order. The end is replaced, not added to, so it is the
  // one passed by the last call.
  c.execute(
      "UPDATE \"ktv_sessions\" SET \"planned_minutes\" = \"planned_minutes\" + ?, "
      "\"ends_at\" = ? WHERE \"id\" = ?",
      {additionalMinutes, newEndsAt, id});
}

Task<void> KtvDao::extendSession(std::string id, std::int64_t additionalMinutes,
                                 DateTime newEndsAt) {
  return db_.run([this, id = std::move(id), additionalMinutes, newEndsAt](Connection& c) {
    extendSession(c, id, additionalMinutes, newEndsAt);
  });
}

void KtvDao::addFbCharge(Connection& c, const std::string& id, const std::string& fbChargesJson,
                         double newFbTotal) const {
  // Both totals are replaced, not increased, so newFbTotal must cover the whole list: after lines
  // of 80 and 40 the caller passes 120, and passing it twice changes nothing more.
  c.update(db_.ktvSessions(),
           KtvSessionsCompanion{
               .fbCharges = fbChargesJson, .fbTotal = newFbTotal, .grandTotal = newFbTotal},
           // An ended session keeps its bill: its grand total also holds the time charges.
           "\"id\" = ? AND \"status\" = 'active'", {id});
}

Task<void> KtvDao::addFbCharge(std::string id, std::string fbChargesJson, double newFbTotal) {
  return db_.run([this, id = std::move(id), fbChargesJson = std::move(fbChargesJson),
                  newFbTotal](Connection& c) { addFbCharge(c, id, fbChargesJson, newFbTotal); });
}

void KtvDao::endSession(Connection& c, const std::string& id, DateTime endedAt, double timeCharges,
                        double grandTotal) const {
  // The sums are stored as given: with 120 of food and drink and 200 for time, the caller must
  // pass 320 as grandTotal. The status changes in the same update, so no reader sees an ended
  // session without its charges, and addFbCharge no longer matches the row.
  c.update(db_.ktvSessions(),
           KtvSessionsCompanion{.endedAt = endedAt,
                                .timeCharges = timeCharges,
                                .grandTotal = grandTotal,
                                .status = "ended"},
           kById, {id});
}

Task<void> KtvDao::endSession(std::string id, DateTime endedAt, double timeCharges,
                              double grandTotal) {
  return db_.run([this, id = std::move(id), endedAt, timeCharges, grandTotal](Connection& c) {
    endSession(c, id, endedAt, timeCharges, grandTotal);
  });
}

void KtvDao::updatePendingOps(Connection& c, const std::string& id,
                              const std::string& pendingOpsJson) const {
  // Replaces the whole log. A caller that appends must read it in the same transaction: if two
  // callers both read one entry and each wrote back two, one of the new entries would be lost.
  c.update(db_.ktvSessions(), KtvSessionsCompanion{.pendingOps = pendingOpsJson}, kById, {id});
}

Task<void> KtvDao::updatePendingOps(std::string id, std::string pendingOpsJson) {
  return db_.run([this, id = std::move(id), pendingOpsJson = std::move(pendingOpsJson)](
                     Connection& c) { updatePendingOps(c, id, pendingOpsJson); });
}

namespace {

// Pairs a session with the charge it links to. The charge stays empty when there is no session,
// when none is linked, or when the linked row is not found.
KtvStoredBill billOf(AppDatabase& db, Connection& c, std::optional<KtvSession> session) {
  // The session is moved into the bill here, so the lines below read bill.session and not the
  // parameter.
  KtvStoredBill bill{.session = std::move(session), .charge = std::nullopt};
  if (bill.session && bill.session->roomChargeId) {
    bill.charge =
        c.selectFirstRow(db.pendingRoomCharges(), "\"id\" = ?", {*bill.session->roomChargeId});
  }
  return bill;
}

}  // namespace

void KtvDao::keepBill(Connection& c, const std::string& id, const std::string& billJson) const {
  // getOpenBills skips a session whose bill is NULL, so an ended session is listed there only once
  // this was written.
  c.update(db_.ktvSessions(), KtvSessionsCompanion{.bill = billJson}, kById, {id});
}

void KtvDao::linkRoomCharge(Connection& c, const std::string& id,
                            const std::string& chargeId) const {
  // Only the id is stored. billOf looks the charge up on each read, so later changes to the
  // charge's row show without touching the session.
  c.update(db_.ktvSessions(), KtvSessionsCompanion{.roomChargeId = chargeId}, kById, {id});
}

Task<void> KtvDao::closeBill(std::string id, DateTime at) {
  return db_.run([this, id = std::move(id), at](Connection& c) {
    // Only the closing time is set. The bill text and the charge link stay, so getBill and
    // watchBill still return them.
    c.update(db_.ktvSessions(), KtvSessionsCompanion{.billClosedAt = at}, kById, {id});
  });
}

std::shared_ptr<AsyncNotifier<KtvStoredBill>> KtvDao::watchBill(std::string id) {
  // Goes through db->ktvDao() instead of this, so the watched query depends on the database and
  // not on the DAO object that created it.
  return db_.watch<KtvStoredBill>(
      [db = &db_, id](Connection& c) { return billOf(*db, c, db->ktvDao().getSession(c, id)); });
}

Task<KtvStoredBill> KtvDao::getBill(std::string id) {
  return db_.run(
      [this, id = std::move(id)](Connection& c) { return billOf(db_, c, getSession(c, id)); });
}

Task<std::vector<KtvStoredBill>> KtvDao::getOpenBills() {
  // All reads share one run: one query for the sessions, then at most one per linked charge, so
  // five open bills take up to six queries.
  return db_.run([this](Connection& c) {
    std::vector<KtvStoredBill> bills;
    // The reference is not const because each row is moved into its bill; the row is not read
    // again afterwards.
    for (KtvSession& session : c.selectRows(db_.ktvSessions(),
                                            "\"status\" = 'ended' AND \"bill\" IS NOT NULL AND "
                                            "\"bill_closed_at\" IS NULL",
                                            {}, "\"ended_at\"")) {
      bills.push_back(billOf(db_, c, std::move(session)));
    }
    return bills;
  });
}

}  // namespace morvane
