/*
 * Resolves a customer id to a membership outcome through two dependent reads, ending early when
 * there is no customer id or no tier to look up.
 */
#include "app/models/membership_pricing.h"

namespace morvane {

std::optional<std::string> MembershipPricing::tierIdOf(
    const std::optional<CustomerMembershipRecord>& customer) {
  // An empty tier id names no tier, as a missing one does.
  if (!customer || !customer->membershipTierId || customer->membershipTierId->empty()) {
    return std::nullopt;
  }
  return customer->membershipTierId;
}

// Both arguments are taken by value because the coroutine can suspend at each read and must own
// what it resumes with.
Task<MembershipPricing> MembershipPricing::lookup(std::shared_ptr<MembershipSource> source,
                                                  std::optional<std::string> customerId) {
  if (!customerId) co_return none();
  const std::optional<CustomerMembershipRecord> customer = co_await source->customer(*customerId);
  const std::optional<std::string> tierId = tierIdOf(customer);
  if (!tierId) co_return none();
  const std::optional<MembershipTierRecord> tier = co_await source->tier(*tierId);
  co_return fromTierLookup(tier);
}

}  // namespace morvane
