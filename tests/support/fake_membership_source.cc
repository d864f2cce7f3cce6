/*
 * Answers customer and tier lookups from maps, logging each read before it waits or fails.
 */
#include "tests/support/fake_membership_source.h"

#include <stdexcept>

namespace morvane::testing {

Task<std::optional<CustomerMembershipRecord>> FakeMembershipSource::customer(
    std::string customerId) {
  reads.push_back("customer:" + customerId);
  if (auto delay = customerDelays.find(customerId); delay != customerDelays.end()) {
    // The failure flag and the map are read after the wait, so what the test changes meanwhile
    // decides the answer.
    co_await clock.sleep(delay->second);
  }
  if (failCustomerReads) throw std::runtime_error("database is locked");
  auto it = customers.find(customerId);
  if (it == customers.end()) co_return std::nullopt;
  co_return it->second;
}

Task<std::optional<MembershipTierRecord>> FakeMembershipSource::tier(std::string tierId) {
  reads.push_back("tier:" + tierId);
  if (failTierReads) throw std::runtime_error("database is locked");
  auto it = tiers.find(tierId);
  if (it == tiers.end()) co_return std::nullopt;
  co_return it->second;
}

}  // namespace morvane::testing
