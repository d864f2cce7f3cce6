/*
 * Turns the stored currency setting into the list of notes to count, in a chain of three
 * providers. The first watches the setting and normalises it, the second passes the code on as a
 * plain async value, and the third maps the code to its denominations. A changed setting runs down
 * the chain through the listeners, while a reload starts again from the first provider.
 */
#include "app/providers/shifts/cash_count_providers.h"

#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/services/shifts/cash_count.h"

namespace morvane {
namespace {

using CurrencyStream = FollowingNotifier<std::optional<std::string>, std::string>;

struct DatabaseHold {
  std::shared_ptr<AppDatabase> db;
};

// The watched query refers to the database, which is therefore released only after it (bases are
// destroyed in the reverse order of their declaration).
class SettingCurrencyStream : private DatabaseHold, public CurrencyStream {
 public:
  // The hold is the first base, so `db` is already set when the argument of the second base reads
  // it; `database` itself has been moved from by then.
  explicit SettingCurrencyStream(std::shared_ptr<AppDatabase> database)
      : DatabaseHold{std::move(database)},
        CurrencyStream(
            db->syncDao().watchBusinessSetting("currency"),
            [](const std::optional<std::string>& value) {
              // A missing setting is normalised exactly like an empty one.
              return normalizeCurrencyCode(value.value_or(""));
            },
            true) {}
};

}  // namespace

const Provider<CurrencyStream> businessCurrencyStreamProvider(
    "businessCurrencyStreamProvider", [](Ref& ref) -> std::shared_ptr<CurrencyStream> {
      return std::make_shared<SettingCurrencyStream>(ref.watch(databaseProvider));
    });

const Provider<AsyncNotifier<std::string>> businessCurrencyProvider(
    "businessCurrencyProvider", [](Ref& ref) -> std::shared_ptr<AsyncNotifier<std::string>> {
      // The distinct flag stays off, because the stream already holds back a code equal to the one
      // it shows.
      return std::make_shared<FollowingNotifier<std::string, std::string>>(
          ref.watch(businessCurrencyStreamProvider), [](const std::string& code) { return code; });
    });

const Provider<AsyncNotifier<std::vector<int>>> denominationListProvider(
    "denominationListProvider", [](Ref& ref) -> std::shared_ptr<AsyncNotifier<std::vector<int>>> {
      return std::make_shared<FollowingNotifier<std::string, std::vector<int>>>(
          ref.watch(businessCurrencyProvider),
          [](const std::string& code) { return denominationsFor(code); });
    });

void reloadBusinessCurrency(ProviderContainer& container) {
  // Invalidating the stream takes the two that watch it along.
  container.invalidate(businessCurrencyStreamProvider);
}

}  // namespace morvane
