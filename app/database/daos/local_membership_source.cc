/*
 * Finds a customer's membership pricing in the local tables in two steps: the customer's row gives
 * the tier id, and the tier's row gives the terms. lookup chains both on one connection; the Task
 * overloads run a single step each as its own work on the database.
 */
#include "app/database/daos/local_membership_source.h"

#include "app/database/app_database.h"
#include "database/tables/entities.h"
#include "database/tables/membership_tiers.h"

namespace morvane {

std::optional<CustomerMembershipRecord> LocalMembershipSource::customer(
    Connection& c, const AppDatabase& db, const std::string& customerId) {
  std::optional<CustomerMembershipRecord> record;
  if (auto entity = c.selectFirstRow(db.entities(), "\"id\" = ?", {customerId})) {
    // An entity without a tier still gives a record; an empty result means there is no such
    // entity.
    record = CustomerMembershipRecord{entity->membershipTierId};
  }
  return record;
}

std::optional<MembershipTierRecord> LocalMembershipSource::tier(Connection& c,
                                                                const AppDatabase& db,
                                                                const std::string& tierId) {
  std::optional<MembershipTierRecord> record;
  if (auto tier = c.selectFirstRow(db.membershipTiers(), "\"id\" = ?", {tierId})) {
    // An inactive tier is returned as well, with its flag, so the reader of the record must check
    // it.
    record = MembershipTierRecord{tier->name, tier->discountPercent, tier->isActive};
  }
  return record;
}

MembershipPricing LocalMembershipSource::lookup(Connection& c, const AppDatabase& db,
                                                const std::optional<std::string>& customerId) {
  if (!customerId) return MembershipPricing::none();
  const std::optional<std::string> tierId =
      MembershipPricing::tierIdOf(customer(c, db, *customerId));
  if (!tierId) return MembershipPricing::none();
  // A tier id whose row is not found arrives here as an empty record, so fromTierLookup decides
  // that case.
  return MembershipPricing::fromTierLookup(tier(c, db, *tierId));
}

Task<std::optional<CustomerMembershipRecord>> LocalMembershipSource::customer(
    std::string customerId) {
  // Only a plain pointer is captured, so the database must be kept alive until the work has run.
  return db_->run([db = db_.get(), customerId = std::move(customerId)](Connection& c) {
    return customer(c, *db, customerId);
  });
}

Task<std::optional<MembershipTierRecord>> LocalMembershipSource::tier(std::string tierId) {
  return db_->run(
      [db = db_.get(), tierId = std::move(tierId)](Connection& c) { return tier(c, *db, tierId); });
}

}  // namespace morvane
