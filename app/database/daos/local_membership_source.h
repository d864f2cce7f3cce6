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

class LocalMembershipSource : public MembershipSource {
 public:
  explicit LocalMembershipSource(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

  // The entities row with that id, whatever its type or business.
  Task<std::optional<CustomerMembershipRecord>> customer(std::string customerId) override;
  // The membership_tiers row with that id, active or not.
  Task<std::optional<MembershipTierRecord>> tier(std::string tierId) override;

 private:
  std::shared_ptr<AppDatabase> db_;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_LOCAL_MEMBERSHIP_SOURCE_H_
