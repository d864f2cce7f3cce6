// Charges to a guest's room that the server has not confirmed: made while the terminal was
// offline, or posted online and not answered yet. The sync posts them until it is.
#ifndef MORVANE_APP_DATABASE_DAOS_ROOM_CHARGE_DAO_H_
#define MORVANE_APP_DATABASE_DAOS_ROOM_CHARGE_DAO_H_

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/database/relational/connection.h"
#include "app/database/relational/database.h"
#include "database/tables/ktv_sessions.h"
#include "database/tables/pending_room_charges.h"
#include "database/tables/room_charge_reviews.h"
#include "database/tables/room_charge_settlements.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"

namespace morvane {

class AppDatabase;

// Where a charge stands for the order it pays: on the folio (confirmed, or queued while offline,
// which the sync books), possibly on it (posted online and not answered), or not at all (refused,
// cancelled by staff, given up).
enum class ChargeStanding { posted, unconfirmed, none };

// A charge staff cancelled after its request had gone out may still be booked by that request,
// late. The folio is asked once this long after the cancel (longer than any request is waited
// for), and asked again on each run while it cannot tell, for a day at most.
inline constexpr std::int64_t kLateBookingWindowMicros = 10LL * 60 * 1000 * 1000;
inline constexpr std::int64_t kLateBookingWatchMicros = DateTime::kMicrosecondsPerDay;

// Whether a request of the charge left this terminal that no answer settled (posted online, or a
// queued one sent with its answer lost): it may be on the folio, whatever this terminal did with
// it later.
bool wasSent(const PendingRoomCharge& charge);
// A charge cancelled after it was sent whose late booking the folio has not yet ruled out.
bool lateBookingWatched(const PendingRoomCharge& charge);

// This terminal's reviews of a room charge and the sale it was posted for, which that sale then
// paid another way (room_charge_reviews). Booked late: the folio names the charge after it was
// cancelled here, so the guest paid twice. Folio unclear: a folio without ids shows, after the
// cancel, a line like the charge that this terminal's own charges do not account for; a late
// booking of it reads so, and so does another till's charge of the same lines.
inline constexpr const char* kReviewBookedLate = "booked_late";
inline constexpr const char* kReviewFolioUnclear = "folio_unclear";

// A manager's answer to a review. Give back: the charge is on the folio and pays the sale, and
// what it paid is handed back from the drawer. Taken off the folio: the front desk removed it, the
// sale stands as paid. Another till's (folio unclear only): the line is not this charge.
enum class ReviewAnswer { giveBack, takenOffFolio, otherTill };
// The settlement's verdict of a give-back: the money left the drawer, once per charge.
inline constexpr const char* kVerdictHandedBack = "handed_back";

// One open review with the rows it is judged by, read together: the sale the charge was posted
// for, or, for a KTV bill's charge, the session whose bill was closed at the till (`sale` then
// empty).
struct ReviewCase {
  RoomChargeReview review;
  PendingRoomCharge charge;
  Transaction sale;
  std::vector<TransactionPayment> payments;
  // Cash of the sale that already went back to the guest by refunds of it (a void of a sale of a
  // closed shift), which the drawer no longer holds for it.
  double refunded = 0;
  std::optional<KtvSession> bill;
  // The answers that closed earlier reviews of the same charge, oldest first: a folio that named
  // the charge after a manager's word reopens it, and whoever answers now sees what was said.
  std::vector<RoomChargeSettlement> earlierAnswers;
};

// What "Give back" may hand back for a review, from this terminal's rows alone, or nothing when it
// may not be offered: the charge was posted for this sale (its paid_for), was cancelled here and
// then seen booked (confirmed by the folio naming it, or, on a folio without ids, a manager says
// it is there), the sale is completed without it, and the amount, the charge's own total, is no
// more than the cash the drawer still holds for the sale: what it kept, less what any refund of
// it already handed back. Only money that came in goes back, once: a sale voided since gave its
// cash back with the void, so nothing more leaves the drawer for it (the folio's line is then
// the front desk's to take off). For a KTV bill closed at the till ("Pay Now" takes the bill's
// total in cash, which no sale records), the charge's total up to the bill's, once per charge.
std::optional<double> giveBackOf(const ReviewCase& open);

// The last sync note of a charge given up or removed here that the server then confirmed: staff
// are told of it, as the order it pays may have been paid another way meanwhile.
inline constexpr const char* kConfirmedAfterGivenUp =
    "confirmed by the server after this terminal had given it up";
ChargeStanding standingOf(const std::optional<PendingRoomCharge>& charge);

// The orders whose room charge will not be booked ("failed": refused, and not on the folio) and
// that no other charge of theirs is paying: a subquery of order ids. While such an order is unpaid
// it is before staff (the failed-sales review lists it, the sync pill counts it); once paid another
// way, or voided, it is not, and its refused charge is told nowhere else.
inline constexpr const char kRefusedChargeOrders[] =
    "(SELECT substr(f.\"paid_for\", 7) FROM \"pending_room_charges\" f WHERE f.\"sync_status\" = "
    "'failed' AND f.\"paid_for\" LIKE 'order %' AND NOT EXISTS (SELECT 1 FROM "
    "\"pending_room_charges\" n WHERE n.\"paid_for\" = f.\"paid_for\" AND n.\"sync_status\" IN "
    "('pending', 'synced')))";

// The open reviews of KTV bills' charges (their transaction id is "ktv <session id>"): no sale
// stands for them, so the failed-sales review lists them beside the sales, and the sync pill
// counts them with the sales (a WHERE clause on "room_charge_reviews").
inline constexpr const char kOpenBillReviews[] =
    "\"settled_at\" IS NULL AND \"transaction_id\" LIKE 'ktv %'";
// The KTV session whose bill a charge or review is of, from its target ("ktv <session id>"), or
// nothing for a sale's.
std::optional<std::string> ktvBillOf(const std::string& target);

class RoomChargeDao {
 public:
  explicit RoomChargeDao(AppDatabase& db) : db_(db) {}

  // A plain insert; an existing id is refused. The connection form lets the payment store the sale
  // and queue its charge in one transaction.
  Task<void> insertCharge(PendingRoomChargesCompanion charge);
  void insertCharge(Connection& c, const PendingRoomChargesCompanion& charge) const;
  // The pending charges that the retry policy makes due now, oldest first; one that went out and
  // was never answered stays due every half hour after its tenth attempt.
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
  // Staff give up a pending charge. One whose request went out is kept as "cancelled", with the
  // time and `reason`, so that a late booking of it can still be seen; one that never left is
  // removed. One the sync has settled meanwhile stays. True when it was given up.
  Task<bool> cancelUnsent(std::string id, std::string reason = "cancelled by staff");
  // Before a request of the charge leaves: sent_at, once. Committed before the request goes, so
  // that an answer lost, or a crash, never reads as "never sent".
  Task<void> markSent(std::string id);
  // A refusal answered the only request of a queued charge that had gone out unanswered: no
  // request of it can have booked it, so sent_at is cleared. (One posted online keeps its mark.)
  Task<void> markRefusedUnsent(std::string id);
  // The charges cancelled after they were sent whose folio is due to be asked now (see
  // kLateBookingWindowMicros), oldest first.
  Task<std::vector<PendingRoomCharge>> lateBookingsToAsk();
  // The folio, read after the window, does not hold the cancelled charge: it is settled as
  // cancelled.
  Task<void> closeLateBookingWatch(std::string id);
  // The stay's other charges that the folio's lines may answer for: confirmed, pending, or
  // cancelled and still watched (lateBookingWatched).
  Task<std::vector<PendingRoomCharge>> otherChargesOfStay(std::string reservationId,
                                                          std::string exceptId);
  // After the server accepted `sent`: "synced", synced_at now and the server's charge id (written
  // even when empty). The server's word wins over what this terminal did meanwhile: a charge
  // given up here ("failed", "cancelled") is confirmed all the same, and one that left the queue
  // is written back from `sent`, so that the order naming it holds it again. True when it had
  // been given up or removed here: its note is then kConfirmedAfterGivenUp, for staff to hear of
  // it. When the order it paid for was completed meanwhile without it, the guest has paid twice:
  // that sale is held for review in the same transaction (kPaidTwiceCode), with both tenders.
  Task<bool> markSynced(PendingRoomCharge sent, std::string serverChargeId);
  // The charge will not be booked: "failed" with `reason` and the time; the attempts stay as they
  // are.
  Task<void> markFailed(std::string id, std::string reason = "reservation checked out");
  // The newest charge paying `target` (its paid_for, "order <id>") that is still pending: posted
  // or queued and not confirmed. While there is one, no other charge may pay the same order.
  Task<std::optional<PendingRoomCharge>> pendingPaying(std::string target);
  // The charges of this stay that the server has not confirmed, oldest first.
  Task<std::vector<PendingRoomCharge>> unconfirmedOfStay(std::string reservationId);

  // A manager's word on a pending charge that no answer settled, after looking at the guest's
  // folio: on it, the charge is confirmed ("synced"); not on it, it is kept "cancelled" (a late
  // booking of it is still watched), and the order it paid for takes another payment. The word is
  // stored (room_charge_settlements) with who gave it and when, in the transaction that settles
  // the row. False, writing nothing, when the charge is no longer pending (the sync settled it
  // meanwhile).
  Task<bool> settleByStaff(std::string id, bool onFolio, std::string managerId);
  // The charges the failed-sales review names beside its sales: those of open reviews, and the
  // refused ones of unpaid orders (kRefusedChargeOrders), oldest first, watched.
  std::shared_ptr<WatchedQuery<std::vector<PendingRoomCharge>>> watchChargesBeforeStaff();
  // The open reviews, oldest first, and a watch of them (the failed-sales review lists them).
  Task<std::vector<RoomChargeReview>> openReviews();
  std::shared_ptr<WatchedQuery<std::vector<RoomChargeReview>>> watchOpenReviews();
  // The open review of a sale with its rows, if any.
  Task<std::optional<ReviewCase>> openReviewOfSale(std::string transactionId);
  std::optional<ReviewCase> openReviewOfSale(Connection& c, const std::string& transactionId) const;
  // A folio without ids shows, after the cancel, a line like this cancelled charge that this
  // terminal's charges do not account for: its sale, if paid another way, comes before a manager
  // (kReviewFolioUnclear). One such review per charge, ever; a folio that later names the charge
  // itself opens a booked-late one whatever was answered (markSynced). True when it has one.
  Task<bool> raiseFolioReview(std::string chargeId);
  // The manager's answer, stored with who and when (room_charge_settlements, with the sale and
  // `amount` handed back), closes the review; the charge follows it: given back on a folio
  // without ids, it is confirmed by the manager's word; taken off or another till's, its late
  // booking stays watched for its day, so that a folio naming it later reopens the review. The
  // caller writes the sale's correction in the same
  // transaction. The settlement's id.
  std::string answerReview(Connection& c, const ReviewCase& open, ReviewAnswer answer,
                           const std::string& managerId, DateTime at, double amount) const;

  // Charges being sent right now, by the sync or by a post, and charges staff are cancelling:
  // a charge in flight is never removed until its answer is in (it may be on the folio by then),
  // and one being cancelled is not sent meanwhile. On the main loop only.
  bool isSending(const std::string& id) const { return sending_.count(id) != 0; }
  bool isCancelling(const std::string& id) const { return cancelling_.count(id) != 0; }
  class Mark {
   public:
    enum Kind { sending, cancelling };
    Mark(RoomChargeDao& dao, std::string id, Kind kind = sending)
        : set_(kind == sending ? &dao.sending_ : &dao.cancelling_), id_(std::move(id)) {
      set_->insert(id_);
    }
    ~Mark() { set_->erase(set_->find(id_)); }
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

   private:
    std::multiset<std::string>* set_;
    std::string id_;
  };

 private:
  DateTime currentTime() const;
  // The newest charge of exactly these lines, outlet and total that also meets `condition` (over
  // `args`).
  Task<std::optional<PendingRoomCharge>> newestOfLines(std::string condition,
                                                       std::vector<SqlValue> args,
                                                       std::string outletType, std::string items,
                                                       double total);

  AppDatabase& db_;
  std::multiset<std::string> sending_;
  std::multiset<std::string> cancelling_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_ROOM_CHARGE_DAO_H_
