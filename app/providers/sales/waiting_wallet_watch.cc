/*
 * Works in rounds a minute apart: ask the gateway, then count in the database what still waits.
 * That count alone ends the loop early. A round that throws is logged and the next one still
 * comes.
 */
#include "app/providers/sales/waiting_wallet_watch.h"

#include <chrono>
#include <exception>

#include "app/core/clock.h"
#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/core/provider.h"
#include "app/database/app_database.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/database_provider.h"
#include "app/services/sales/waiting_wallet.h"
#include "database/tables/wallet_payments.h"

namespace morvane {

Task<void> askAfterWaitingWalletsAtStart(ProviderContainer* container) {
  const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
  const std::shared_ptr<Clock> clock = container->read(clockProvider);
  // Fixed before the first round, so a payment begun during this run does not keep the loop going.
  const DateTime started = DateTime::fromTimePoint(clock->now());
  // An hour of asking: a code runs five minutes, and a till that starts offline gets its network.
  constexpr int kAsks = 60;
  for (int ask = 0; ask < kAsks; ++ask) {
    try {
      // Made anew each round, because the asking takes the client by move.
      ApiClient client({.clock = clock.get()});
      auto asking = askAfterWaitingWallets(*db, std::move(client), started);
      co_await std::move(asking);
      auto counting = db->run([db = db.get(), started](Connection& c) {
        return c.selectFirstRow(db->walletPayments(), "\"status\" = 'waiting' AND \"started_at\" < ?",
                                {started})
            .has_value();
      });
      const bool left = co_await std::move(counting);
      if (!left) co_return;
    } catch (...) {
      logf("GATEWAY", "waiting payments not asked after: {}", errorText(std::current_exception()));
    }
    // Outside the try, as a catch block cannot co_await: a failed round waits its minute too.
    auto pause = sleepFor(*clock, std::chrono::minutes(1));
    co_await pause;
  }
}

}  // namespace morvane
