#include "app/providers/sales/discount_ceiling_provider.h"

#include <optional>
#include <string>
#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/database/relational/connection.h"
#include "app/providers/auth/auth_provider.h"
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
  static Task<std::optional<CashierPermissionsRecord>> read(std::shared_ptr<AppDatabase> db,
                                                            std::string userId) {
    const std::optional<LocalUser> user = co_await db->run([db, userId](Connection& c) {
      return c.selectFirstRow(db->usersTable(), "\"id\" = ?", {userId});
    });
    if (!user) co_return std::nullopt;
    co_return CashierPermissionsRecord{user->permissions};
  }

  std::shared_ptr<AppDatabase> db_;
};

}  // namespace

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
  authChanges_ = auth_->listen([this](const AuthState&) { reload(); });
}

const Provider<DiscountCeilingNotifier> maxDiscountPercentProvider(
    "maxDiscountPercentProvider", [](Ref& ref) {
      return std::make_shared<DiscountCeilingNotifier>(
          ref.watch(authProvider), localDiscountCeilingSource(ref.watch(databaseProvider)));
    });

}  // namespace morvane
