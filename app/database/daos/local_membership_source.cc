#include "app/database/daos/local_membership_source.h"

#include "app/database/app_database.h"

namespace morvane {

Task<std::optional<CustomerMembershipRecord>> LocalMembershipSource::customer(
    std::string customerId) {
  return db_->run([db = db_.get(), customerId = std::move(customerId)](Connection& c) {
    std::optional<CustomerMembershipRecord> record;
    if (auto entity = c.selectFirstRow(db->entities(), "\"id\" = ?", {customerId})) {
      record = CustomerMembershipRecord{entity->membershipTierId};
    }
    return record;
  });
}

Task<std::optional<MembershipTierRecord>> LocalMembershipSource::tier(std::string tierId) {
  return db_->run([db = db_.get(), tierId = std::move(tierId)](Connection& c) {
    std::optional<MembershipTierRecord> record;
    if (auto tier = c.selectFirstRow(db->membershipTiers(), "\"id\" = ?", {tierId})) {
      record = MembershipTierRecord{tier->name, tier->discountPercent, tier->isActive};
    }
    return record;
  });
}

}  // namespace morvane
