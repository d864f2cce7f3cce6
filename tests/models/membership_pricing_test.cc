/*
 * Checks how a customer id is resolved to membership pricing in two steps, first the customer's
 * record and then the tier it names. The lookup is asynchronous, so each call is driven to its end
 * by runUntilDone. A fake source supplies the records, notes each read and can be told to fail.
 */
#include "app/models/membership_pricing.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "app/core/event_loop.h"
#include "tests/support/fake_membership_source.h"

namespace morvane {
namespace {

// Builds a new source on each call, so read logs and failure switches do not carry over between
// lookups. Each customer leads to a different outcome; "t-gone" is deliberately absent from the
// tiers.
std::shared_ptr<testing::FakeMembershipSource> records() {
  auto source = std::make_shared<testing::FakeMembershipSource>();
  source->customers = {{"plain", {std::nullopt}},
                       {"blank-tier", {""}},
                       {"lost-tier", {"t-gone"}},
                       {"gold", {"t-gold"}},
                       {"retired", {"t-old"}}};
  source->tiers = {{"t-gold", {"Gold", 10, true}}, {"t-old", {"Silver", 7.5, false}}};
  return source;
}

TEST(MembershipPricingTest, EveryOutcomeOfTheLookup) {
  struct Case {
    const char* label;
    std::optional<std::string> customerId;
    MembershipPricing expected;
  };
  // The middle flag is false only when a tier is named but cannot be found, which keeps that case
  // apart from having no tier. An inactive tier keeps its name but gives 0, not its 7.5.
  const Case cases[] = {
      {"no customer", std::nullopt, {std::nullopt, true, std::nullopt}},
      {"no customer row", "ghost", {std::nullopt, true, std::nullopt}},
      {"customer without tier", "plain", {std::nullopt, true, std::nullopt}},
      {"empty tier id names no tier", "blank-tier", {std::nullopt, true, std::nullopt}},
      {"tier not on this terminal", "lost-tier", {std::nullopt, false, std::nullopt}},
      {"inactive tier prices at 0", "retired", {0.0, true, "Silver"}},
      {"active tier", "gold", {10.0, true, "Gold"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runUntilDone(MembershipPricing::lookup(records(), c.customerId)), c.expected)
        << c.label;
  }
}

TEST(MembershipPricingTest, ReadsOnlyWhatItNeedsAndPassesFailuresOn) {
  auto source = records();
  runUntilDone(MembershipPricing::lookup(source, std::nullopt));
  runUntilDone(MembershipPricing::lookup(source, "plain"));
  runUntilDone(MembershipPricing::lookup(source, "gold"));
  // The log covers all three lookups: none without a customer, one for "plain", two for "gold".
  EXPECT_EQ(source->reads,
            (std::vector<std::string>{"customer:plain", "customer:gold", "tier:t-gold"}));

  // "gold" is used because its lookup reaches the tier read. The error must come through, not pass
  // for a missing tier.
  source->failTierReads = true;
  EXPECT_THROW(runUntilDone(MembershipPricing::lookup(source, "gold")), std::runtime_error);
}

}  // namespace
}  // namespace morvane
