/*
 * Tracks what this terminal knows of each room charge as its row moves from "pending" to "synced",
 * "failed" or "cancelled", and puts before a manager the charges that may make a guest pay twice.
 * Sending marks the row first, and the server's answer then goes to markSynced or markFailed,
 * while staff act through cancelUnsent and settleByStaff. A charge cancelled after it was sent is
 * watched for a while, and a late confirmation or an unclear folio leads to raiseReview, which
 * writes a review row. That review is read back with its sale or bill by openReviewOfSale, weighed
 * by giveBackOf and closed by answerReview. Methods that read a row before changing it do both in
 * one transaction, so the status they judged is still the one they overwrite.
 */
#include "app/database/daos/room_charge_dao.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/sync_retry_policy.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/payment_state.h"
#include "app/utils/formatters.h"
#include "app/utils/uuid.h"
#include "database/tables/ktv_sessions.h"
#include "database/tables/room_charge_reviews.h"
#include "database/tables/room_charge_settlements.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"

namespace morvane {

// There are two marks because they have different lives: sent_at can be cleared again by
// markRefusedUnsent, while a transaction id equal to the charge's own id stays. An empty
// transaction id never equals the id, so a queued charge counts only through sent_at.
bool wasSent(const PendingRoomCharge& charge) {
  return charge.sentAt.has_value() || charge.transactionId == charge.id;
}

// last_attempt_at doubles as the closing mark of the watch. An attempt before cancelled_at plus
// ten minutes belongs to the posting and leaves the watch open; one at or after that moment ends
// it. Cancelled at 12:00 with a last attempt at 11:58, the charge is watched; once
// closeLateBookingWatch stamps 12:15, it is not.
bool lateBookingWatched(const PendingRoomCharge& charge) {
  if (charge.syncStatus != "cancelled" || !wasSent(charge) || !charge.cancelledAt) return false;
  const DateTime settledAfter = charge.cancelledAt->plusMicroseconds(kLateBookingWindowMicros);
  return !charge.lastAttemptAt || charge.lastAttemptAt->isBefore(settledAfter);
}

namespace {

// The trailing space is part of the prefix, which makes it six characters long. The SQL that uses
// substr("paid_for", 7), here and in kRefusedChargeOrders, counts from one and relies on that
// length, so the prefix and those queries must change together.
constexpr const char* kOrderTarget = "order ";
constexpr const char* kKtvBillTarget = "ktv ";

// The order a charge was posted for, from its paid_for ("order <id>").
std::optional<std::string> orderOf(const PendingRoomCharge& charge) {
  // rfind with position 0 matches at the very start only, so it is a prefix test. "order 42" gives
  // "42", while "ktv 42" and a charge without paid_for give nothing.
  if (!charge.paidFor || charge.paidFor->rfind(kOrderTarget, 0) != 0) return std::nullopt;
  return charge.paidFor->substr(std::string(kOrderTarget).size());
}

}  // namespace

// Review rows store a sale's bare id but a bill's whole target, so this prefix is also what tells
// the two apart when a review is read back: "ktv 7" gives "7", and an id without the prefix gives
// nothing.
std::optional<std::string> ktvBillOf(const std::string& target) {
  if (target.rfind(kKtvBillTarget, 0) != 0) return std::nullopt;
  return target.substr(std::string(kKtvBillTarget).size());
}

namespace {

// Looks for the give-back verdict alone; settlements with other verdicts moved no money and do not
// count.
bool handedBackBefore(Connection& c, const AppDatabase& db, const std::string& chargeId) {
  return c.selectFirstRow(db.roomChargeSettlements(), "\"charge_id\" = ? AND \"verdict\" = ?",
                          {chargeId, std::string(kVerdictHandedBack)})
      .has_value();
}

// Whether what `charge` was posted for was settled another way meanwhile, so that a charge on the
// folio makes the guest pay twice: a sale completed without it (or voided since, the folio then
// charging for goods returned), or a KTV bill closed at the till. A sale or bill the charge pays
// is not.
bool paidAnotherWay(Connection& c, const AppDatabase& db, const TransactionDao& sales,
                    const PendingRoomCharge& charge, const std::string& target) {
  // The session row does not name a charge that pays it, so a closed bill counts as paid another
  // way until a give-back is recorded for this charge. After that the cash is back with the guest
  // and the charge is what pays the bill.
  if (const std::optional<std::string> sessionId = ktvBillOf(target)) {
    const std::optional<KtvSession> session =
        c.selectFirstRow(db.ktvSessions(), "\"id\" = ?", {*sessionId});
    return session && session->billClosedAt && !handedBackBefore(c, db, charge.id);
  }
  // The target must start with "order " here, as it is cut without a test; raiseReview makes sure
  // of that by accepting order and KTV targets only.
  const std::string orderId = target.substr(std::string(kOrderTarget).size());
  const std::optional<Transaction> order = sales.getTransaction(c, orderId);
  // A missing sale, or one in some other status such as held or open, has not been settled yet, so
  // the charge can still be its payment and there is nothing to review.
  if (!order || (order->status != "completed" && order->status != "voided")) return false;
  for (const TransactionPayment& p : sales.getPaymentsForTransaction(c, orderId)) {
    if (p.paymentMethod == "charge_to_room" && p.reference == charge.id) return false;  // it pays
  }
  return true;
}

// What `charge` was posted for, when that was settled without it (paidAnotherWay) while the charge
// may be on the folio, so a person must look (room_charge_reviews, of `kind`; its transaction id
// is the sale's id, or the charge's target for a KTV bill). Every charge posted for a sale or a
// bill is watched by this one rule. Written from this terminal's rows only, once per charge.
bool raiseReview(Connection& c, const AppDatabase& db, const TransactionDao& sales,
                 const PendingRoomCharge& charge, const char* kind, DateTime at) {
  // For "order 42" the review is filed under "42", for "ktv 7" under the whole "ktv 7".
  // openReviewOfSale looks reviews up by the same value, so both forms must be kept. A charge with
  // no target, or one of another form, never gets a review.
  std::optional<std::string> reviewed = orderOf(charge);
  if (!reviewed && charge.paidFor && ktvBillOf(*charge.paidFor)) reviewed = charge.paidFor;
  if (!reviewed) return false;
  const std::string named = orderOf(charge) ? "sale " + *reviewed : "the bill of " + *reviewed;
  // The newest review decides, with rowid breaking a tie between two raised at the same time.
  const std::optional<RoomChargeReview> earlier = c.selectFirstRow(
      db.roomChargeReviews(), "\"charge_id\" = ?", {charge.id}, "\"raised_at\" DESC, rowid DESC");
  if (earlier) {
    // The folio outranks a word: once it names this very charge, whatever a manager said of a
    // line like it ("another till's", "taken off") is overtaken, and the give-back is offered
    // again. The earlier answer stays with its own review.
    const bool namedSince =
        std::string(kind) == kReviewBookedLate && earlier->kind != kReviewBookedLate;
    // With an earlier review, open or answered, only the step from another kind to booked late
    // goes further. A repeated "folio_unclear", or a second "booked_late", writes nothing and
    // still returns true, because the charge has its review.
    if (!namedSince) return true;
    // An open review is turned into a booked-late one in place, so the charge does not end up with
    // two open reviews. An answered one is left alone, and the code below adds a new row if the
    // sale or bill still counts as paid another way.
    if (!earlier->settledAt) {
      c.update(db.roomChargeReviews(),
               RoomChargeReviewsCompanion{.kind = std::string(kReviewBookedLate)}, "\"id\" = ?",
               {earlier->id});
      logf("ROOM", "{}: the folio now names its room charge {}", named, charge.id);
      return true;
    }
  }
  // Reading paidFor is valid here because `reviewed` is only ever filled from it.
  if (!paidAnotherWay(c, db, sales, charge, *charge.paidFor)) return false;
  c.insert(db.roomChargeReviews(),
           RoomChargeReviewsCompanion::insert(newUuidV4(), charge.id, *reviewed, kind, at,
                                              {.amount = charge.totalAmount}));
  logf("ROOM", "{} is put before a manager: its room charge {} {}", named, charge.id,
       std::string(kind) == kReviewBookedLate ? "was booked after it was cancelled here"
                                              : "may be on a folio that cannot tell");
  return true;
}

}  // namespace

// The order of the tests matters: given-up charges go first, then the pending ones posted online.
// A queued charge that was sent and lost its answer carries only sent_at, so it still reads as
// posted, as does a confirmed one.
ChargeStanding standingOf(const std::optional<PendingRoomCharge>& charge) {
  if (!charge || charge->syncStatus == "failed" || charge->syncStatus == "cancelled") {
    return ChargeStanding::none;
  }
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
    // Past the tenth attempt a charge that went out and was never answered is still asked
    // after, every half hour: it may be on the folio, and only the server can say it is not.
    const SyncRetryPolicy::Condition due = SyncRetryPolicy::dueCondition(now);
    // The placeholders are filled by position, so the arguments follow the SQL text: the status,
    // then those of the retry condition, then the cutoff. The outer brackets in the condition keep
    // the status test over both branches of the OR.
    SqlArgs args{"pending"};
    args.insert(args.end(), due.args.begin(), due.args.end());
    // The cutoff is 1800 seconds back: at 10:00, a sent charge last tried at 9:30 or earlier is
    // due whatever the retry policy says. A row without last_attempt_at fails this comparison and
    // is left to the policy alone.
    args.push_back(now.unixSeconds() - 1800);
    return c.selectRows(db->pendingRoomCharges(),
                        "\"sync_status\" = ? AND ((" + due.sql +
                            ") OR ((\"transaction_id\" = \"id\" OR \"sent_at\" IS NOT NULL) AND "
                            "\"last_attempt_at\" <= ?))",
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

// `condition` is pasted into the SQL in front of the other tests, so its placeholders must come
// first in `args`, and an OR in it would need its own brackets. Items are compared as text and the
// total as an exact number: the same goods written in another order do not match.
Task<std::optional<PendingRoomCharge>> RoomChargeDao::newestOfLines(std::string condition,
                                                                    std::vector<SqlValue> args,
                                                                    std::string outletType,
                                                                    std::string items,
                                                                    double total) {
  args.insert(args.end(), {SqlValue(std::move(outletType)), SqlValue(std::move(items)), total});
  return db_.run(
      [db = &db_, condition = std::move(condition), args = std::move(args)](Connection& c) {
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
    // The status test is part of the delete itself, so a charge confirmed just before keeps its
    // row, and the count of deleted rows, zero then, becomes the false result.
    return c.deleteWhere(db->pendingRoomCharges(), "\"id\" = ? AND \"sync_status\" = 'pending'",
                         {id}) > 0;
  });
}

Task<bool> RoomChargeDao::cancelUnsent(std::string id, std::string reason) {
  const DateTime now = currentTime();
  return db_.transaction(
      [db = &db_, id = std::move(id), reason = std::move(reason), now](Connection& c) {
        const std::optional<PendingRoomCharge> kept =
            c.selectFirstRow(db->pendingRoomCharges(), "\"id\" = ?", {id});
        // A missing row and a settled one give the same answer, false, and nothing is written.
        if (!kept || kept->syncStatus != "pending") return false;
        // Without a request that left, there is no late booking to wait for, so no "cancelled" row
        // is needed.
        if (!wasSent(*kept)) {
          c.deleteWhere(db->pendingRoomCharges(), "\"id\" = ?", {id});
          return true;
        }
        // cancelled_at starts the late-booking watch. last_attempt_at is left as it was, since a
        // stamp of ten minutes or more after the cancel would read as the end of that watch.
        c.update(db->pendingRoomCharges(),
                 PendingRoomChargesCompanion{
                     .syncStatus = "cancelled", .lastSyncError = reason, .cancelledAt = now},
                 "\"id\" = ?", {id});
        return true;
      });
}

Task<void> RoomChargeDao::markSent(std::string id) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, id = std::move(id), now](Connection& c) {
    // The test for NULL keeps the time of the first request; a retry that calls this again changes
    // nothing.
    c.update(db->pendingRoomCharges(), PendingRoomChargesCompanion{.sentAt = now},
             "\"id\" = ? AND \"sent_at\" IS NULL", {id});
  });
}

Task<void> RoomChargeDao::markRefusedUnsent(std::string id) {
  return db_.run([db = &db_, id = std::move(id)](Connection& c) {
    // The null is written explicitly, because a field left out of the companion leaves its column
    // untouched. The test for a NULL transaction id is needed too: in SQL, NULL <> id is not true,
    // so a queued charge without one would otherwise be skipped.
    c.update(db->pendingRoomCharges(),
             PendingRoomChargesCompanion{.sentAt = ColumnValue<DateTime>::null()},
             "\"id\" = ? AND (\"transaction_id\" IS NULL OR \"transaction_id\" <> \"id\")", {id});
  });
}

Task<std::vector<PendingRoomCharge>> RoomChargeDao::lateBookingsToAsk() {
  const DateTime now = currentTime();
  return db_.run([db = &db_, now](Connection& c) {
    std::vector<PendingRoomCharge> due;
    // The query limits the search to cancels of the last day, and the loop then drops charges that
    // were never sent, those whose watch was closed and those still inside the ten-minute window.
    // A charge older than a day simply stops being returned, without a closing stamp.
    for (PendingRoomCharge& charge : c.selectRows(
             db->pendingRoomCharges(), "\"sync_status\" = 'cancelled' AND \"cancelled_at\" >= ?",
             {now.plusMicroseconds(-kLateBookingWatchMicros)}, "\"cancelled_at\", rowid")) {
      if (!lateBookingWatched(charge)) continue;
      // A charge cancelled at 11:55 is skipped at 12:00 and due from 12:05 on, that moment
      // included.
      if (charge.cancelledAt->plusMicroseconds(kLateBookingWindowMicros).isAfter(now)) continue;
      due.push_back(std::move(charge));
    }
    return due;
  });
}

// Call this only once the window has passed: a stamp five minutes after the cancel would still lie
// inside it, and lateBookingWatched would go on returning true.
Task<void> RoomChargeDao::closeLateBookingWatch(std::string id) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, id = std::move(id), now](Connection& c) {
    c.update(db->pendingRoomCharges(), PendingRoomChargesCompanion{.lastAttemptAt = now},
             "\"id\" = ? AND \"sync_status\" = 'cancelled'", {id});
  });
}

Task<std::vector<PendingRoomCharge>> RoomChargeDao::otherChargesOfStay(std::string reservationId,
                                                                       std::string exceptId) {
  return db_.run([db = &db_, reservationId = std::move(reservationId),
                  exceptId = std::move(exceptId)](Connection& c) {
    std::vector<PendingRoomCharge> others;
    for (PendingRoomCharge& charge :
         c.selectRows(db->pendingRoomCharges(), "\"reservation_id\" = ? AND \"id\" <> ?",
                      {reservationId, exceptId}, "\"created_at\", rowid")) {
      // A pending charge that never left cannot have put a line on the folio, and counting it
      // would explain away a line that is not its own. Failed charges, and cancelled ones no
      // longer watched, are left out as well.
      const bool counts = charge.syncStatus == "synced" ||
                          (charge.syncStatus == "pending" && wasSent(charge)) ||
                          lateBookingWatched(charge);
      if (counts) others.push_back(std::move(charge));
    }
    return others;
  });
}

Task<bool> RoomChargeDao::markSynced(PendingRoomCharge sent, std::string serverChargeId) {
  const DateTime now = currentTime();
  const TransactionDao* sales = &db_.transactionDao();  // made on the main loop
  return db_.transaction([db = &db_, sales, sent = std::move(sent),
                          serverChargeId = std::move(serverChargeId), now](Connection& c) {
    const std::optional<PendingRoomCharge> kept =
        c.selectFirstRow(db->pendingRoomCharges(), "\"id\" = ?", {sent.id});
    // A second acceptance of the same charge stops here, so the first synced_at and server charge
    // id stay and no review is raised again.
    if (kept && kept->syncStatus == "synced") return false;
    if (!kept) {
      // The row is rebuilt from the caller's copy and given its "synced" state by the update
      // below. sent_at falls back to the creation time, so that wasSent holds for the restored row
      // even if the copy was read before the mark was set.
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
                                           .syncAttempts = sent.syncAttempts,
                                           .sentAt = sent.sentAt.value_or(sent.createdAt),
                                           .paidFor = sent.paidFor});
    }
    // A missing row counts as given up too. Only a row still pending gives false here, the
    // ordinary case in which staff need not be told.
    const bool broughtBack =
        !kept || kept->syncStatus == "failed" || kept->syncStatus == "cancelled";
    PendingRoomChargesCompanion confirmed{
        .syncStatus = "synced", .syncedAt = now, .serverChargeId = serverChargeId};
    if (broughtBack) confirmed.lastSyncError = std::string(kConfirmedAfterGivenUp);
    c.update(db->pendingRoomCharges(), confirmed, "\"id\" = ?", {sent.id});
    // The review comes after the update and uses the row as it was read, or `sent` when there was
    // none. Its outcome does not change the result: a charge whose order is still unpaid returns
    // true without getting a review.
    if (broughtBack) raiseReview(c, *db, *sales, kept.value_or(sent), kReviewBookedLate, now);
    return broughtBack;
  });
}

Task<void> RoomChargeDao::markFailed(std::string id, std::string reason) {
  const DateTime now = currentTime();
  return db_.run([db = &db_, id = std::move(id), reason = std::move(reason), now](Connection& c) {
    // The status test leaves a charge alone that was confirmed or cancelled in the meantime, so a
    // late refusal cannot overwrite either.
    c.update(db->pendingRoomCharges(),
             PendingRoomChargesCompanion{
                 .syncStatus = "failed", .lastSyncError = reason, .lastAttemptAt = now},
             "\"id\" = ? AND \"sync_status\" = 'pending'", {id});
  });
}

Task<std::optional<PendingRoomCharge>> RoomChargeDao::pendingPaying(std::string target) {
  // The target is compared whole with paid_for, so a KTV bill's "ktv <id>" works here as well as
  // an order's.
  return db_.run([db = &db_, target = std::move(target)](Connection& c) {
    return c.selectFirstRow(db->pendingRoomCharges(),
                            "\"paid_for\" = ? AND \"sync_status\" = 'pending'", {target},
                            "\"created_at\" DESC, rowid DESC");
  });
}

Task<std::vector<PendingRoomCharge>> RoomChargeDao::unconfirmedOfStay(std::string reservationId) {
  return db_.run([db = &db_, reservationId = std::move(reservationId)](Connection& c) {
    return c.selectRows(db->pendingRoomCharges(),
                        "\"reservation_id\" = ? AND \"sync_status\" = 'pending'", {reservationId},
                        "\"created_at\", rowid");
  });
}

namespace {

constexpr const char* kSettledOnFolio = "settled by a manager: on the guest's folio";
constexpr const char* kSettledNotOnFolio = "settled by a manager: not on the guest's folio";

// The defaults fit settleByStaff, where no money moves and no sale is named. answerReview inserts
// its settlement itself, because it needs the new id to link the review to it.
void recordSettlement(Connection& c, const AppDatabase& db, const std::string& chargeId,
                      const char* verdict, const std::string& managerId, DateTime at,
                      std::optional<std::string> transactionId = std::nullopt, double amount = 0) {
  c.insert(db.roomChargeSettlements(),
           RoomChargeSettlementsCompanion::insert(
               newUuidV4(), chargeId, verdict, managerId, at,
               {.transactionId = std::move(transactionId), .amount = amount}));
}

// The answers that closed earlier reviews of the charge, oldest first.
std::vector<RoomChargeSettlement> earlierAnswersOf(Connection& c, const AppDatabase& db,
                                                   const std::string& chargeId) {
  // The link runs through the review's settlement_id, so a word given through settleByStaff, which
  // no review points to, is not in this list.
  return c.selectRows(
      db.roomChargeSettlements(),
      "\"id\" IN (SELECT \"settlement_id\" FROM \"room_charge_reviews\" WHERE \"charge_id\" = ? "
      "AND \"settled_at\" IS NOT NULL)",
      {chargeId}, "\"settled_at\"");
}

}  // namespace

Task<bool> RoomChargeDao::settleByStaff(std::string id, bool onFolio, std::string managerId) {
  const DateTime now = currentTime();
  return db_.transaction([db = &db_, id = std::move(id), onFolio, managerId = std::move(managerId),
                          now](Connection& c) {
    const std::optional<PendingRoomCharge> kept =
        c.selectFirstRow(db->pendingRoomCharges(), "\"id\" = ?", {id});
    if (!kept || kept->syncStatus != "pending") return false;
    // The manager's word is stored only after the status test has passed, so a charge the sync
    // settled first leaves no settlement behind.
    recordSettlement(c, *db, id, onFolio ? "on_folio" : "not_on_folio", managerId, now);
    // "synced" set here carries no server charge id, as the manager and not the server confirmed
    // it. "cancelled" sets cancelled_at, which starts the late-booking watch if the charge had
    // been sent.
    const PendingRoomChargesCompanion settled =
        onFolio ? PendingRoomChargesCompanion{.syncStatus = "synced",
                                              .lastSyncError = std::string(kSettledOnFolio),
                                              .syncedAt = now}
                : PendingRoomChargesCompanion{.syncStatus = "cancelled",
                                              .lastSyncError = std::string(kSettledNotOnFolio),
                                              .cancelledAt = now};
    c.update(db->pendingRoomCharges(), settled, "\"id\" = ?", {id});
    return true;
  });
}

// Works on the rows in `open` alone and writes nothing. Each test can only withdraw the offer; the
// amount is always the charge's full total, never a part of it.
std::optional<double> giveBackOf(const ReviewCase& open) {
  const RoomChargeReview& review = open.review;
  const PendingRoomCharge& charge = open.charge;
  const std::string reviewed = open.bill ? kKtvBillTarget + open.bill->id : open.sale.id;
  if (review.settledAt || review.chargeId != charge.id || review.transactionId != reviewed) {
    return std::nullopt;
  }
  // cancelled_at survives a later confirmation, since markSynced does not clear it, so it shows
  // that the charge was once cancelled here even when its status is now "synced". A failed or
  // removed charge that was confirmed later has no such time and gets no offer.
  if (!charge.cancelledAt || !wasSent(charge)) return std::nullopt;
  if (open.bill ? charge.paidFor != reviewed : orderOf(charge) != open.sale.id) {
    return std::nullopt;
  }
  // Each kind goes with one status: booked late needs the charge confirmed, folio unclear needs it
  // still cancelled, because there the manager's answer is what confirms it. Any other pairing
  // gives nothing.
  const bool seenBooked = review.kind == kReviewBookedLate ? charge.syncStatus == "synced"
                                                           : review.kind == kReviewFolioUnclear &&
                                                                 charge.syncStatus == "cancelled";
  if (!seenBooked) return std::nullopt;
  double cashKept = 0;
  if (open.bill) {
    if (!open.bill->billClosedAt) return std::nullopt;
    cashKept = open.bill->grandTotal;
  } else {
    if (open.sale.status != "completed") return std::nullopt;
    for (const TransactionPayment& p : open.payments) {
      // If the sale itself lists this charge as a tender, the charge is its payment and was not
      // paid on top of it.
      if (p.paymentMethod == "charge_to_room" && p.reference == charge.id) return std::nullopt;
      if (p.gatewayStatus == kHandedBackFromDrawer || p.gatewayStatus == kTakenOnOtherTerminal) {
        continue;
      }
      // Cash counts net of change: an amount of 100 with 30 change adds 70. With 20 refunded
      // already, 50 is left, so a charge of 50 may be handed back and one of 60 may not.
      if (p.paymentMethod == "cash") cashKept += p.amount - p.changeAmount;
    }
    cashKept -= open.refunded;
  }
  const double amount = charge.totalAmount;
  // The finite test must stay, as NaN would pass both comparisons after it. The 0.005 absorbs
  // rounding in sums of doubles: with 49.998 kept, a charge of 50.00 passes, with 49.99 it does
  // not.
  if (!std::isfinite(amount) || amount <= 0 || amount > cashKept + 0.005) return std::nullopt;
  return amount;
}

Task<std::vector<RoomChargeReview>> RoomChargeDao::openReviews() {
  return db_.run([db = &db_](Connection& c) {
    return c.selectRows(db->roomChargeReviews(), "\"settled_at\" IS NULL", {},
                        "\"raised_at\", rowid");
  });
}

std::shared_ptr<WatchedQuery<std::vector<RoomChargeReview>>> RoomChargeDao::watchOpenReviews() {
  return db_.watch<std::vector<RoomChargeReview>>([db = &db_](Connection& c) {
    // Condition and order match openReviews, so the watched list and the one read once agree;
    // change both together.
    return c.selectRows(db->roomChargeReviews(), "\"settled_at\" IS NULL", {},
                        "\"raised_at\", rowid");
  });
}

std::shared_ptr<WatchedQuery<std::vector<PendingRoomCharge>>>
RoomChargeDao::watchChargesBeforeStaff() {
  return db_.watch<std::vector<PendingRoomCharge>>([db = &db_](Connection& c) {
    // Two sets are joined: charges with an open review, whatever their status, and failed ones
    // whose order is still held, open or recalled. A failed charge drops out once its order is
    // paid or voided, or when another charge for it is pending or confirmed.
    return c.selectRows(
        db->pendingRoomCharges(),
        std::string("\"id\" IN (SELECT \"charge_id\" FROM \"room_charge_reviews\" WHERE "
                    "\"settled_at\" IS NULL) OR (\"sync_status\" = 'failed' AND "
                    "substr(\"paid_for\", 7) IN (SELECT \"id\" FROM \"transactions\" WHERE "
                    "\"status\" IN ('held', 'open', 'recalled') AND \"id\" IN ") +
            kRefusedChargeOrders + "))",
        {}, "\"created_at\", rowid");
  });
}

// `transactionId` may also be a bill's "ktv <id>", as stored by raiseReview. If the charge,
// session or sale row is absent, the result is nothing, so a caller never gets a half-filled case.
std::optional<ReviewCase> RoomChargeDao::openReviewOfSale(Connection& c,
                                                          const std::string& transactionId) const {
  std::optional<RoomChargeReview> review =
      c.selectFirstRow(db_.roomChargeReviews(), "\"transaction_id\" = ? AND \"settled_at\" IS NULL",
                       {transactionId});
  if (!review) return std::nullopt;
  std::optional<PendingRoomCharge> charge = getCharge(c, review->chargeId);
  if (!charge) return std::nullopt;
  if (const std::optional<std::string> sessionId = ktvBillOf(transactionId)) {
    std::optional<KtvSession> session =
        c.selectFirstRow(db_.ktvSessions(), "\"id\" = ?", {*sessionId});
    if (!session) return std::nullopt;
    // For a bill the sale and payments stay empty and `refunded` stays 0; giveBackOf goes by
    // whether `bill` is set, so it must be filled for each KTV case.
    ReviewCase open{std::move(*review), std::move(*charge), Transaction{}, {}};
    open.bill = std::move(session);
    open.earlierAnswers = earlierAnswersOf(c, db_, open.charge.id);
    return open;
  }
  const TransactionDao& sales = db_.transactionDao();
  std::optional<Transaction> sale = sales.getTransaction(c, transactionId);
  if (!sale) return std::nullopt;
  ReviewCase open{std::move(*review), std::move(*charge), std::move(*sale),
                  sales.getPaymentsForTransaction(c, transactionId)};
  // What refunds of the sale (a void after its shift closed, a give-back) paid out of a drawer.
  const std::optional<SqlRow> out = c.selectFirst(
      "SELECT total(p.\"change_amount\" - p.\"amount\") FROM \"transactions\" t "
      "JOIN \"transaction_payments\" p ON p.\"transaction_id\" = t.\"id\" WHERE t.\"status\" "
      "= 'completed' AND t.\"txn_type\" = ? AND json_extract(t.\"custom_data\", '$.refund_of') "
      "= ? AND p.\"payment_method\" = 'cash'",
      {std::string(kRefundTxnType), transactionId});
  if (out && out->at(0).kind() == SqlValue::Kind::real) {
    // The floor of zero matters because giveBackOf subtracts this value: a negative one would
    // raise the cash the drawer is taken to hold.
    open.refunded = std::max(0.0, out->at(0).real());
  }
  open.earlierAnswers = earlierAnswersOf(c, db_, open.charge.id);
  return open;
}

Task<std::optional<ReviewCase>> RoomChargeDao::openReviewOfSale(std::string transactionId) {
  (void)db_.transactionDao();  // made on the main loop
  return db_.run([this, transactionId = std::move(transactionId)](Connection& c) {
    return openReviewOfSale(c, transactionId);
  });
}

Task<bool> RoomChargeDao::raiseFolioReview(std::string chargeId) {
  const DateTime now = currentTime();
  const TransactionDao* sales = &db_.transactionDao();  // made on the main loop
  return db_.transaction([db = &db_, sales, chargeId = std::move(chargeId), now](Connection& c) {
    const std::optional<PendingRoomCharge> charge =
        c.selectFirstRow(db->pendingRoomCharges(), "\"id\" = ?", {chargeId});
    // A charge confirmed since the folio was read is no longer in doubt, and markSynced has
    // already dealt with its review.
    if (!charge || charge->syncStatus != "cancelled") return false;
    return raiseReview(c, *db, *sales, *charge, kReviewFolioUnclear, now);
  });
}

std::string RoomChargeDao::answerReview(Connection& c, const ReviewCase& open, ReviewAnswer answer,
                                        const std::string& managerId, DateTime at,
                                        double amount) const {
  const char* verdict = answer == ReviewAnswer::giveBack        ? kVerdictHandedBack
                        : answer == ReviewAnswer::takenOffFolio ? "taken_off_folio"
                                                                : "other_till";
  const std::string settlementId = newUuidV4();
  // The settlement goes in first and the review then points to it by id, the link earlierAnswersOf
  // follows. Its "handed_back" verdict is also what paidAnotherWay looks for, so that a bill whose
  // cash went back is not put up for review again.
  c.insert(db_.roomChargeSettlements(), RoomChargeSettlementsCompanion::insert(
                                            settlementId, open.charge.id, verdict, managerId, at,
                                            {.transactionId = open.sale.id, .amount = amount}));
  c.update(db_.roomChargeReviews(),
           RoomChargeReviewsCompanion{.settledAt = at, .settlementId = settlementId}, "\"id\" = ?",
           {open.review.id});
  // On a folio without ids the manager's word is what says the charge is there. Any other word
  // leaves the late-booking watch as it was: a folio that later names this very charge outranks
  // it (raiseReview), and one that lacks it closes the watch.
  if (open.charge.syncStatus == "cancelled" && answer == ReviewAnswer::giveBack) {
    // cancelled_at is kept beside the new status, and no server charge id is set. A charge under a
    // booked-late review is already "synced" and needs no change here.
    c.update(
        db_.pendingRoomCharges(),
        PendingRoomChargesCompanion{
            .syncStatus = "synced", .lastSyncError = std::string(kSettledOnFolio), .syncedAt = at},
        "\"id\" = ?", {open.charge.id});
  }
  return settlementId;
}

}  // namespace morvane
