// Voiding a paid sale from its receipt.
//
// The status, the reason, the queued void and the return of the ingredient stock the sale used
// are one database transaction: a failure at any step leaves the sale, its lines, payments and
// stock exactly as they were, so a void is never half done. A sale the server already holds has
// its void queued; one that has not reached it yet stays queued as the sale it was, so the
// server's chain of the day has no hole, and its void follows once the sale is in.
//
// A sale completed before the open shift opened was counted by a shift that has closed: voiding
// it would take its money out of that shift after its count. Its void is instead a refund of the
// open shift (TransactionChain::recordRefund): the sale stays as its shift counted it, and the cash
// it kept leaves this drawer now, recorded here and sent as a record the server files under the
// shift open now. Only cash taken at this terminal is handed back so; a sale paid otherwise (card,
// wallet, room) is refused with words, as its money did not come from this drawer.
#ifndef MORVANE_APP_SERVICES_SALES_SALE_VOID_H_
#define MORVANE_APP_SERVICES_SALES_SALE_VOID_H_

#include <functional>
#include <optional>
#include <string>

#include "app/core/date_time.h"
#include "app/core/task.h"

namespace morvane {

class AppDatabase;

// What a void of a sale does, or did.
struct SaleVoid {
  enum class Outcome {
    voided,    // the sale is voided
    refunded,  // a sale of a closed shift: refunded from this drawer in the open shift
    refused,   // nothing written; `refusal` says why
  };
  Outcome outcome = Outcome::refused;
  double refunded = 0;  // the cash handed back from this drawer, when refunded
  std::string refusal;
  bool done() const { return outcome != Outcome::refused; }
};

// What voiding `transactionId` would do now, read without writing (the receipt asks before the
// manager is): as voidSale below.
Task<SaleVoid> judgeVoid(AppDatabase& db, std::string transactionId,
                         std::optional<DateTime> shiftOpenedAt);

// Refused, writing nothing, when there is no such sale or it is not a completed one (already
// voided, still open, moved away), or as the head comment says for a sale of a closed shift.
// `shiftOpenedAt`: when the open shift opened (none: the sale is voided as a sale of it). Throws
// when the database fails; nothing is then written.
Task<SaleVoid> voidSale(AppDatabase& db, std::string transactionId, std::string reason,
                        std::optional<DateTime> shiftOpenedAt = std::nullopt,
                        std::function<std::string()> newId = {});

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SALES_SALE_VOID_H_
