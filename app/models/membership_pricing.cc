#include "app/models/membership_pricing.h"

namespace morvane {

Task<MembershipPricing> MembershipPricing::lookup(std::shared_ptr<MembershipSource> source,
                                                  std::optional<std::string> customerId) {
  if (!customerId) co_return none();
  const std::optional<CustomerMembershipRecord> customer = co_await source->customer(*customerId);
  // An empty tier id names no tier, as a missing one does.
  if (!customer || !customer->membershipTierId || customer->membershipTierId->empty()) {
    co_return none();
  }
  const std::optional<MembershipTierRecord> tier =
      co_await source->tier(*customer->membershipTierId);
  if (!tier) co_return tierMissing();
  co_return fromTier(*tier);
}

}  // namespace morvane
