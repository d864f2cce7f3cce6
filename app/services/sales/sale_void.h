// Voiding a paid sale from its receipt.
//
// The status, the reason, the queued void and the return of the ingredient stock the sale used
// are one database transaction: a failure at any step leaves the sale, its lines, payments and
// stock exactly as they were, so a void is never half done. A sale the server already holds has
// its void queued; one that has not reached it yet stays queued as the sale it was, so the
// server's chain of the day has no hole, and its void follows once the sale is in.
#ifndef MORVANE_APP_SERVICES_SALES_SALE_VOID_H_
#define MORVANE_APP_SERVICES_SALES_SALE_VOID_H_

#include <string>

#include "app/core/task.h"

namespace morvane {

class AppDatabase;

// False, writing nothing, when there is no such sale or it is not a completed one (already
// voided, still open, moved away). Throws when the database fails; nothing is then written.
Task<bool> voidSale(AppDatabase& db, std::string transactionId, std::string reason);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SALES_SALE_VOID_H_
