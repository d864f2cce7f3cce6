/*
 * Judges a cart's discounts against what the signed-in cashier may give. A notifier loads the
 * ceiling from the local database and loads it again when the sign-in state changes. The refusal
 * checks use its current state without waiting, so a ceiling not yet known counts as 0. A line
 * change is tried on a copy of the cart and goes through the same check as the whole bill.
 * Discounts accepted for a stored order are fetched separately, for the caller to pass in.
 */
#include "app/providers/sales/discount_ceiling_provider.h"

#include <optional>
#include <string>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/relational/connection.h"
#include "app/providers/auth/auth_provider.h"
#include "database/tables/transfer_revisions.h"
#include "database/tables/users_table.h"

namespace morvane {
namespace {

class LocalDiscountCeilingSource : public DiscountCeilingSource {
 public:
  explicit LocalDiscountCeilingSource(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {
    db_->syncDao();
  }
  Task<std::optional<std::string>> businessSetting(std::string key) override {
    return db_->syncDao().getBusinessSetting(std::move(key));
  }
  Task<std::optional<CashierPermissionsRecord>> cashier(std::string userId) override {
    return read(db_, std::move(userId));
  }

 private:
  // Static, with its own shared_ptr: the suspended coroutine keeps the database alive and does not
  // touch the source, which may be gone by the time the row arrives.
  static Task<std::optional<CashierPermissionsRecord>> read(std::shared_ptr<AppDatabase> db,
                                                            std::string userId) {
    auto job = db->run([db, userId](Connection& c) {
      return c.selectFirstRow(db->usersTable(), "\"id\" = ?", {userId});
    });
    const std::optional<LocalUser> user = co_await std::move(job);
    // No users row gives nullopt, which stays distinct from a row whose permissions are unusable.
    if (!user) co_return std::nullopt;
    co_return CashierPermissionsRecord{user->permissions};
  }

  std::shared_ptr<AppDatabase> db_;
};

}  // namespace

DiscountCeiling ceilingIn(const AsyncValue<DiscountCeiling>& state) {
  // Tested before the value, so a reload under way counts as unknown even if the state still
  // carries an earlier ceiling.
  if (state.isLoading) return {0, "this device is still reading your discount limit"};
  if (state.error || !state.value) return {0, "this device could not read your discount limit"};
  return *state.value;
}

std::optional<std::string> cartDiscountRefusal(ProviderContainer& container, const CartState& cart,
                                               const std::optional<AcceptedDiscounts>& accepted) {
  const BillTotals totals = cart.totals();
  const double percent = cashierDiscountPercent(totals);
  // Leaving before the ceiling is read keeps a cart without discounts sellable while the limit is
  // loading or has failed.
  if (percent <= 0) return std::nullopt;
  // The manager accepted this much already: the cashier is not their limit's judge of it.
  if (accepted && accepted->covers(cart)) return std::nullopt;
  // A limit this terminal could not read allows no discount at all: a cashier whose permissions
  // are malformed or have not arrived must not give line discounts past a limit nobody checked.
  const DiscountCeiling ceiling = ceilingIn(container.read(maxDiscountPercentProvider)->state());
  return ceiling.refusal(percent, totals.itemDiscountTotal > 0);
}

// The cart is taken by value, so the trial discount never reaches the caller's cart. An index
// outside the lines, such as 3 in a cart of three, gives no refusal.
std::optional<std::string> lineDiscountRefusal(ProviderContainer& container, CartState cart,
                                               int index, std::optional<std::string> type,
                                               std::optional<double> value) {
  if (!type || !value || *value <= 0) return std::nullopt;
  if (index < 0 || static_cast<std::size_t>(index) >= cart.items.size()) return std::nullopt;
  CartItem& line = cart.items[static_cast<std::size_t>(index)];
  line = line.copyWith(std::nullopt, std::move(type), value);
  // Passed without accepted discounts, so the changed cart is held to the cashier's own ceiling.
  return cartDiscountRefusal(container, cart);
}

Task<std::optional<AcceptedDiscounts>> acceptedDiscountsOf(AppDatabase& db,
                                                           std::optional<std::string> orderId) {
  if (!orderId) co_return std::nullopt;
  // The store is made on first use: here, on the main loop, not on the worker.
  db.transferRevisions();
  auto reading = db.run([&db, id = *orderId](Connection& c) -> std::optional<std::string> {
    const std::optional<TransferRevision> record =
        c.selectFirstRow(db.transferRevisions(),
                         "\"transaction_id\" = ? AND \"discounts_accepted_by\" IS NOT NULL", {id});
    // Both a missing record and a record without stored text end as nullopt, so the caller sees
    // one "none" case.
    return record ? record->acceptedDiscounts : std::nullopt;
  });
  const std::optional<std::string> text = co_await std::move(reading);
  if (!text) co_return std::nullopt;
  co_return AcceptedDiscounts::fromJsonText(*text);
}

std::shared_ptr<DiscountCeilingSource> localDiscountCeilingSource(std::shared_ptr<AppDatabase> db) {
  return std::make_shared<LocalDiscountCeilingSource>(std::move(db));
}

DiscountCeilingNotifier::DiscountCeilingNotifier(std::shared_ptr<AuthNotifier> auth,
                                                 std::shared_ptr<DiscountCeilingSource> source)
    : AsyncNotifier<DiscountCeiling>([source, weak = std::weak_ptr<AuthNotifier>(auth)] {
        const auto signedIn = weak.lock();
        return DiscountCeiling::read(source, signedIn ? signedIn->state().userId : std::nullopt);
      }),
      auth_(std::move(auth)) {
  // Listens through auth_, as auth was moved from above. The reload runs the loader again, which
  // picks up the user id of that moment.
  authChanges_ = auth_->listen([this](const AuthState&) { reload(); });
}

const Provider<DiscountCeilingNotifier> maxDiscountPercentProvider(
    "maxDiscountPercentProvider", [](Ref& ref) {
      return std::make_shared<DiscountCeilingNotifier>(
          ref.watch(authProvider), localDiscountCeilingSource(ref.watch(databaseProvider)));
    });

}  // namespace morvane
