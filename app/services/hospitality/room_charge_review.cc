#include "app/services/hospitality/room_charge_review.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/folio.h"
#include "app/models/payment_state.h"
#include "app/models/shift_span.h"
#include "app/services/hospitality/room_charge_standing.h"
#include "app/services/sales/transaction_chain.h"
#include "app/utils/formatters.h"
#include "app/utils/uuid.h"

namespace morvane {
namespace {

// The corrected sale's tenders: the charge for its amount, every other tender as it was, and of
// the cash only what the drawer keeps after the hand-back.
std::vector<TransactionPaymentsCompanion> paymentsAfterGiveBack(const ReviewCase& open,
                                                                double amount) {
  std::vector<TransactionPaymentsCompanion> payments;
  double cashLeft = -amount;
  for (const TransactionPayment& p : open.payments) {
    if (p.paymentMethod == "cash" && p.gatewayStatus != kTakenOnOtherTerminal) {
      if (p.gatewayStatus != kHandedBackFromDrawer) cashLeft += p.amount - p.changeAmount;
      continue;
    }
    payments.push_back(TransactionPaymentsCompanion::insert(newUuidV4(), "", p.paymentMethod,
                                                            p.amount,
                                                            {.changeAmount = p.changeAmount,
                                                             .tipAmount = p.tipAmount,
                                                             .reference = p.reference,
                                                             .gatewayStatus = p.gatewayStatus,
                                                             .gatewayReference = p.gatewayReference,
                                                             .acceptedBy = p.acceptedBy}));
  }
  if (cashLeft > 0.005) {
    payments.push_back(TransactionPaymentsCompanion::insert(newUuidV4(), "", "cash", cashLeft));
  }
  payments.push_back(TransactionPaymentsCompanion::insert(
      newUuidV4(), "", "charge_to_room", open.charge.totalAmount, {.reference = open.charge.id}));
  return payments;
}

// The sale was completed while the shift open now was: its void and reissue stay within this
// drawer's count. A sale of an earlier shift is left to the shift that counted it.
bool soldInThisShift(const Transaction& sale, const std::optional<DateTime>& shiftOpenedAt) {
  return shiftOpenedAt && sale.completedAt &&
         !completedBeforeShift(sale.completedAt, *shiftOpenedAt);
}

// What moves now for a sale of an earlier shift: the room charge comes in for it, and the same
// money leaves this drawer (a cash payment of nothing whose change is the amount, the form every
// shift report already takes out of the drawer's cash).
std::vector<TransactionPaymentsCompanion> handBackPayments(const ReviewCase& open, double amount) {
  return {
      TransactionPaymentsCompanion::insert(newUuidV4(), "", "charge_to_room",
                                           open.charge.totalAmount, {.reference = open.charge.id}),
      TransactionPaymentsCompanion::insert(
          newUuidV4(), "", "cash", 0.0,
          {.changeAmount = amount, .gatewayStatus = std::string(kHandedBackFromDrawer)})};
}

std::string handedBackReason(double amount, const Transaction& sale) {
  std::string reason = "Paid twice: " + Formatters::currency(amount) +
                       " given back from this drawer for a sale of an earlier shift";
  if (sale.serverTxnNumber && !sale.serverTxnNumber->empty()) {
    reason += " (" + *sale.serverTxnNumber + ")";
  }
  return reason + "; the guest's room charge pays it";
}

}  // namespace

std::string givenBackReason(double amount) {
  return "Paid twice: " + Formatters::currency(amount) +
         " given back from the drawer; the guest's room charge pays this sale";
}

Task<ReviewSettled> settleRoomChargeReview(AppDatabase& db, std::string transactionId,
                                           ReviewAnswer answer, std::string managerId,
                                           std::optional<DateTime> shiftOpenedAt,
                                           std::function<std::string()> newId) {
  const DateTime at = DateTime::fromTimePoint(db.clock().now());
  // Made on the main loop: the stores and the chain are read on the worker below.
  RoomChargeDao* charges = &db.roomChargeDao();
  TransactionDao* sales = &db.transactionDao();
  auto chain = std::make_shared<TransactionChain>(db, std::move(newId));
  AppDatabase* database = &db;
  auto settling = db.transaction([database, charges, sales, chain, transactionId, answer,
                                  managerId = std::move(managerId), shiftOpenedAt,
                                  at](Connection& c) {
    ReviewSettled outcome;
    const std::optional<ReviewCase> open = charges->openReviewOfSale(c, transactionId);
    if (!open) {
      outcome.refusal = "the sale has no open review of a room charge";
      return outcome;
    }
    if (answer == ReviewAnswer::otherTill && open->review.kind != kReviewFolioUnclear) {
      outcome.refusal = "the folio names this very charge";
      return outcome;
    }
    double amount = 0;
    if (answer == ReviewAnswer::giveBack) {
      const std::optional<double> back = giveBackOf(*open);
      if (!back) {
        outcome.refusal =
            "nothing is given back: the charge is not this sale's, was not cancelled here and "
            "then seen booked, or is more than the sale took in cash";
        return outcome;
      }
      if (!shiftOpenedAt) {
        // Money leaves a drawer only while its shift is open, to be counted at its close.
        outcome.refusal = "no shift is open: open one, and give it back from its drawer";
        return outcome;
      }
      amount = *back;
      const std::string reissued = newUuidV4();
      if (open->bill) {
        // "Pay Now" took the bill's cash at the till and recorded no sale, so no record of this
        // drawer counts it in: handed back, the drawer is as its records say. The settlement
        // keeps who gave what back, and a charge handed back once is never offered again.
      } else if (soldInThisShift(open->sale, shiftOpenedAt)) {
        chain->reissueSale(c, transactionId, reissued, paymentsAfterGiveBack(*open, amount), at);
        sales->voidTransaction(c, transactionId, givenBackReason(amount));
      } else {
        chain->recordRefund(c, transactionId, reissued, handBackPayments(*open, amount),
                            handedBackReason(amount, open->sale), at);
        outcome.earlierShift = true;
      }
      if (!open->bill) {
        c.update(database->pendingRoomCharges(),
                 PendingRoomChargesCompanion{.paidFor = "order " + reissued}, "\"id\" = ?",
                 {open->charge.id});
        outcome.reissuedSaleId = reissued;
      }
    }
    charges->answerReview(c, *open, answer, managerId, at, amount);
    outcome.settled = true;
    outcome.givenBack = amount;
    return outcome;
  });
  ReviewSettled outcome = co_await std::move(settling);
  if (outcome.settled) {
    logf("ROOM", "review of sale {} answered by {}{}", transactionId,
         answer == ReviewAnswer::giveBack        ? "give back"
         : answer == ReviewAnswer::takenOffFolio ? "taken off the folio"
                                                 : "another till's",
         !outcome.reissuedSaleId ? std::string()
         : outcome.earlierShift
             ? ": its shift is closed and keeps it; handed back in this shift as " +
                   *outcome.reissuedSaleId
             : ": voided, its lines sold again as " + *outcome.reissuedSaleId);
  }
  co_return outcome;
}

namespace {

// Why the folio read now refuses `answer`, in staff's words, or nothing when it does not.
std::optional<std::string> folioRefusal(const ReviewCase& open, ReviewAnswer answer,
                                        const FolioMatch& folio) {
  if (answer == ReviewAnswer::takenOffFolio && folio.holding == FolioHolding::holds) {
    return "the guest's folio still holds this charge: " + folio.line +
           ". Have the front desk take it off the folio, then answer again.";
  }
  if (answer == ReviewAnswer::takenOffFolio && folio.holding == FolioHolding::unknown &&
      open.review.kind == kReviewBookedLate) {
    return std::string(
        "the guest's folio could not be read to see that the charge is off it. Answer again "
        "once the server answers.");
  }
  if (answer == ReviewAnswer::giveBack && folio.holding == FolioHolding::lacks) {
    return std::string(
        "the guest's folio no longer holds this charge, so nothing is given back: the front desk "
        "took it off (answer \"Taken off the folio\").");
  }
  return std::nullopt;
}

}  // namespace

Task<ReviewSettled> answerRoomChargeReviewOnFolio(AppDatabase& db, ApiClient client,
                                                  std::string transactionId, ReviewAnswer answer,
                                                  std::string managerId,
                                                  std::optional<DateTime> shiftOpenedAt) {
  if (answer != ReviewAnswer::otherTill) {
    auto reading = db.roomChargeDao().openReviewOfSale(transactionId);
    const std::optional<ReviewCase> open = co_await std::move(reading);
    if (open) {
      auto matching = readFolioMatch(db, std::move(client), open->charge);
      const FolioMatch folio = co_await std::move(matching);
      if (std::optional<std::string> refusal = folioRefusal(*open, answer, folio)) {
        logf("ROOM", "review of {} not answered: {}", transactionId, *refusal);
        co_return ReviewSettled{.refusal = std::move(*refusal)};
      }
    }
  }
  auto settling = settleRoomChargeReview(db, std::move(transactionId), answer,
                                         std::move(managerId), shiftOpenedAt);
  co_return co_await std::move(settling);
}

}  // namespace morvane
