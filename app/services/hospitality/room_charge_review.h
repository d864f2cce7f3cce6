// A manager's answer to this terminal's review of a room charge and the sale it was posted for
// (room_charge_reviews), and the correction it makes, in one transaction.
//
// A sale the server may already hold is never changed and sent again under its id: the server
// keeps its first copy and answers "duplicates". "Give back" corrects it with records the server
// takes: the sale paid another way is voided with its reason (the reason names the hand-back, so
// the server's X and Z reports show it), and the same lines go out as a new sale of the chain,
// paid by the booked room charge (and by what of its cash the drawer keeps). The drawer then
// holds what the server expects: the voided sale's cash left it with the guest. A sale of a shift
// already closed is not touched, as that shift's count stands: the shift open now records the
// hand-back as a refund the server takes with the sales (the cash out of this drawer, the room
// charge in), so each drawer is counted by what left it.
#ifndef MORVANE_APP_SERVICES_HOSPITALITY_ROOM_CHARGE_REVIEW_H_
#define MORVANE_APP_SERVICES_HOSPITALITY_ROOM_CHARGE_REVIEW_H_

#include <functional>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/services/api/api_client.h"

namespace morvane {

class AppDatabase;

struct ReviewSettled {
  bool settled = false;
  // Why nothing was written, in staff's words (the review was answered meanwhile, "Give back"
  // does not hold for it).
  std::string refusal;
  double givenBack = 0;
  // The record the room charge now pays: the sale issued again, or, for a sale of an earlier
  // shift, the refund recorded in this one.
  std::optional<std::string> reissuedSaleId;
  // The sale was completed before the open shift: it stands as it was in the shift that counted
  // it, and the hand-back is a refund of this shift (TransactionChain::recordRefund).
  bool earlierShift = false;
};

// The void reason of a sale whose cash was handed back because its room charge pays it.
std::string givenBackReason(double amount);

// Stores `answer` for the open review of `transactionId` with the manager and the time, and its
// correction. Every check of giveBackOf is made again inside the transaction. A sale completed
// since `shiftOpenedAt` (the open shift's opening) is voided and issued again; one completed
// before it is never changed: a shift that was counted and closed keeps its count, and the money
// leaves the drawer open now, recorded there. With no shift open nothing is given back.
Task<ReviewSettled> settleRoomChargeReview(AppDatabase& db, std::string transactionId,
                                           ReviewAnswer answer, std::string managerId,
                                           std::optional<DateTime> shiftOpenedAt,
                                           std::function<std::string()> newId = {});

// The same answer, first held against the guest's folio as the server states it now, for the
// folio outranks a word: "Taken off the folio" while the folio still holds this very charge, or
// "Give back" while it holds nothing that could be the charge, is refused with what the folio
// shows, and the review stays open. "Taken off the folio" on a review raised because the folio
// named the charge needs the folio read: unread, it is refused too. Nothing is sent.
Task<ReviewSettled> answerRoomChargeReviewOnFolio(AppDatabase& db, ApiClient client,
                                                  std::string transactionId, ReviewAnswer answer,
                                                  std::string managerId,
                                                  std::optional<DateTime> shiftOpenedAt);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_HOSPITALITY_ROOM_CHARGE_REVIEW_H_
