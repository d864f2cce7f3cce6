// Wallet payments that wait for the gateway's confirmation, kept from the moment the gateway names
// them (wallet_payments). A payment still waiting when the terminal stopped is asked of the gateway
// at the next start: paid, it is kept with the order it was opened for (held when the payment
// started), for staff to complete the sale or refund it; not paid once its code has run out, it is
// cancelled with the gateway's word. None is ever forgotten.
#ifndef MORVANE_APP_SERVICES_SALES_WAITING_WALLET_H_
#define MORVANE_APP_SERVICES_SALES_WAITING_WALLET_H_

#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/task.h"
#include "app/services/api/api_client.h"
#include "database/tables/wallet_payments.h"

namespace morvane {

class AppDatabase;
class Connection;

// How long a wallet's code stays valid when the gateway names no end: a payment still "pending"
// after it will not be paid.
inline constexpr std::int64_t kWalletCodeMicros = 300LL * 1000 * 1000;

struct WaitingWallet {
  std::string provider;
  std::string reference;
  std::string referenceNumber;
  double amount = 0;
  std::optional<std::string> orderId;  // the stored order it pays for
};

// The row of a waiting payment, inside the caller's transaction (the order it pays for is stored
// in the same one). Its id.
std::string keepWaitingWallet(Connection& c, AppDatabase& db, const WaitingWallet& wallet,
                              DateTime at);
// A waiting payment settled on this terminal: "stored" (its sale is stored, paid by it) or "left"
// (staff closed the payment's screen). One settled already stays as it was.
Task<void> settleWaitingWallet(AppDatabase& db, std::string reference, std::string status,
                               std::string note);

// Asks the gateway after every payment still waiting that was started before `startedBefore`
// (this start: no screen of this run polls it). "confirmed": the payment is kept with its order as
// a payment taken outside the till ("paid"), so recalling the order completes its sale with it;
// an order paid or voided meanwhile takes nothing, and the payment is "paid" with words saying it
// is to be refunded. Any other status once the code has run out: "cancelled" with the gateway's
// word. No answer, or a code still running: left waiting, asked again at the next ask. Gives the
// payments it settled.
Task<std::vector<WalletPayment>> askAfterWaitingWallets(AppDatabase& db, ApiClient client,
                                                        DateTime startedBefore);

// Staff's words for a payment settled at a start ("paid" or "cancelled").
std::string walletSettledWords(const WalletPayment& payment);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SALES_WAITING_WALLET_H_
