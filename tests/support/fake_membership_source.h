// Customer records in memory for membership pricing, with reads that can fail or wait on a clock.
#ifndef MORVANE_TESTS_SUPPORT_FAKE_MEMBERSHIP_SOURCE_H_
#define MORVANE_TESTS_SUPPORT_FAKE_MEMBERSHIP_SOURCE_H_

#include <map>
#include <string>
#include <vector>

#include "app/models/membership_pricing.h"
#include "tests/support/fake_clock.h"

namespace morvane::testing {

class FakeMembershipSource : public MembershipSource {
 public:
  std::map<std::string, CustomerMembershipRecord> customers;
  std::map<std::string, MembershipTierRecord> tiers;
  bool failCustomerReads = false;
  bool failTierReads = false;
  // Reads of these customers wait this long on `clock` before they answer.
  std::map<std::string, Clock::Duration> customerDelays;
  FakeClock clock;
  std::vector<std::string> reads;  // "customer:<id>" and "tier:<id>", in order

  Task<std::optional<CustomerMembershipRecord>> customer(std::string customerId) override;
  Task<std::optional<MembershipTierRecord>> tier(std::string tierId) override;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_FAKE_MEMBERSHIP_SOURCE_H_
