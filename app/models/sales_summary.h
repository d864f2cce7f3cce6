// What the completed sales of a period took, for the cash count at the close of a shift.
#ifndef MORVANE_APP_MODELS_SALES_SUMMARY_H_
#define MORVANE_APP_MODELS_SALES_SUMMARY_H_

#include <cstdint>
#include <map>
#include <string>

namespace morvane {

struct SalesSummary {
  double totalSales = 0.0;  // the sum of the sales' grand totals
  std::int64_t totalTransactions = 0;
  // Method id in lower case to the money taken by it. Cash is the tendered amount less the change
  // handed back: only what stayed in the drawer.
  std::map<std::string, double> paymentBreakdown;
  // Taken by the terminal that sent an order received here: counted in the sales, in no method
  // above and in no drawer of this terminal.
  double paidOnOtherTerminals = 0.0;
  // Cash handed back from the drawer during the period for a sale paid twice that still stands:
  // a sale of a shift closed before (its refund is recorded in this one), or one with the hand-back
  // written into it as a payment (the form of an earlier version). It leaves this drawer now,
  // whenever the sale was made.
  double paidOut = 0.0;
  std::int64_t paidOutSales = 0;
  // Cash handed back during the period for a sale paid twice that was voided for it (its room
  // charge pays the sale issued in its place): the voided sale's cash is in no row above, as on
  // the server's report, and this names where it went.
  double givenBack = 0.0;
  std::int64_t givenBackSales = 0;
  // Cash handed back from the drawer during the period for sales of an earlier, closed shift that
  // were voided after its close: each is a refund of this period (kRefundedFromDrawer), and the
  // closed shift keeps what it counted.
  double refunded = 0.0;
  std::int64_t refundedSales = 0;
};

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_SALES_SUMMARY_H_
