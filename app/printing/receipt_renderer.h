// The customer receipt of one stored sale, laid out for 48-column paper.
//
// A pure function of its inputs: no settings, clock or database. The receipt screen prints it
// through PrintService::printReceipt.
#ifndef MORVANE_APP_PRINTING_RECEIPT_RENDERER_H_
#define MORVANE_APP_PRINTING_RECEIPT_RENDERER_H_

#include <string>
#include <vector>

#include "app/printing/print_bytes.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"

namespace morvane {

class ReceiptRenderer {
 public:
  static PrintBytes render(const std::string& businessName,
                           const std::vector<TransactionItem>& items,
                           const std::vector<TransactionPayment>& payments,
                           const Transaction& transaction);

  // The names of the line's modifiers, from its stored JSON list: each object's non-null "name"
  // (as text), in order. Anything else (not JSON, not a list, an element without a name) gives
  // nothing for it.
  static std::vector<std::string> modifierNames(const TransactionItem& item);
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_RECEIPT_RENDERER_H_
