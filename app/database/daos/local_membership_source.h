// The customer records behind membership pricing, read from this terminal's pulled parties and
// membership tiers. The cart and the recalculation of a stored open order share it.
#ifndef MORVANE_APP_DATABASE_DAOS_LOCAL_MEMBERSHIP_SOURCE_H_
#define MORVANE_APP_DATABASE_DAOS_LOCAL_MEMBERSHIP_SOURCE_H_

#include <memory>
#include <optional>
#include <string>

#include "app/models/membership_pricing.h"

namespace morvane {

class AppDatabase;
class Connection;

class LocalMembershipSource : public MembershipSource {
 public:
  explicit LocalMembershipSource(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

  // The same reads on the worker's connection, inside a caller's transaction (the sale chain
  // prices a stored order in the transaction that writes its totals).
  static std::optional<CustomerMembershipRecord> customer(Connection& c, const AppDatabase& db,
                                                          const std::string& customerId);
  static std::optional<MembershipTierRecord> tier(Connection& c, const AppDatabase& db,
                                                  const std::string& tierId);
  static MembershipPricing lookup(Connection& c, const AppDatabase& db,
                                  const std::optional<std::string>& customerId);

  // The entities row with that id, whatever its type or business.
  Task<std::optional<CustomerMembershipRecord>> customer(std::string customerId) override;
  // The membership_tiers row with that id, active or not.
  Task<std::optional<MembershipTierRecord>> tier(std::string tierId) override;

 private:
  std::shared_ptr<AppDatabase> db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_LOCAL_MEMBERSHIP_SOURCE_H_
