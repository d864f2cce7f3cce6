// The membership outcome of a customer: the same for the cart being built and for a stored order
// that the transaction chain recalculates.
#ifndef MORVANE_APP_MODELS_MEMBERSHIP_PRICING_H_
#define MORVANE_APP_MODELS_MEMBERSHIP_PRICING_H_

#include <memory>
#include <optional>
#include <string>

#include "app/core/task.h"

namespace morvane {

// What the lookup needs of a customer (an entities row).
struct CustomerMembershipRecord {
  std::optional<std::string> membershipTierId;
};

// What the lookup needs of a membership tier (a membership_tiers row).
struct MembershipTierRecord {
  std::string name;
  double discountPercent = 0;
  bool isActive = true;
};

// Single-row reads by id of the local customer records; nothing when there is no such row.
// Failures are thrown.
class MembershipSource {
 public:
  virtual ~MembershipSource() = default;
  virtual Task<std::optional<CustomerMembershipRecord>> customer(std::string customerId) = 0;
  virtual Task<std::optional<MembershipTierRecord>> tier(std::string tierId) = 0;
};

struct MembershipPricing {
  std::optional<double> percent;  // none: no membership discount
  bool priced = true;             // false: the customer's tier is not on this terminal
  std::optional<std::string> tierName;

  // No customer, no customer row, or a customer without a tier (none or empty).
  static MembershipPricing none() { return {}; }
  // The customer names a tier that this terminal does not have.
  static MembershipPricing tierMissing() { return {std::nullopt, false, std::nullopt}; }
  // An inactive tier prices at 0 percent but still names itself.
  static MembershipPricing fromTier(const MembershipTierRecord& tier) {
    return {tier.isActive ? tier.discountPercent : 0.0, true, tier.name};
  }

  // The tier a customer's record names: none for no record, no tier id or an empty one.
  static std::optional<std::string> tierIdOf(
      const std::optional<CustomerMembershipRecord>& customer);
  // The outcome once the named tier was looked up.
  static MembershipPricing fromTierLookup(const std::optional<MembershipTierRecord>& tier) {
    return tier ? fromTier(*tier) : tierMissing();
  }

  // Reads the customer, then its tier. Read failures reach the caller.
  static Task<MembershipPricing> lookup(std::shared_ptr<MembershipSource> source,
                                        std::optional<std::string> customerId);

  bool operator==(const MembershipPricing&) const = default;
};

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_MEMBERSHIP_PRICING_H_
