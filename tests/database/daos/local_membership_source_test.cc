// The membership lookup over the parties and tiers stored on the terminal.
#include "app/database/daos/local_membership_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/tables/entities.h"
#include "database/tables/membership_tiers.h"
#include "tests/database/hospitality_dao_fixture.h"

namespace morvane {
namespace {

// Stores parties and tiers in a database in a temporary directory and checks the pricing that the
// lookup gives for each party. The lookup goes from the party's id to its tier id and from there
// to the tier row, and a gap at either step has its own expected answer. The directory is declared
// before the database, so it outlives it, and the source shares ownership of the database.
class LocalMembershipSourceTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::shared_ptr<AppDatabase> db =
      std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
  std::shared_ptr<LocalMembershipSource> source = std::make_shared<LocalMembershipSource>(db);
};

TEST_F(LocalMembershipSourceTest, ACustomersTierPricesTheSale) {
  runUntilDone(db->run([this](Connection& c) {
    const std::vector<MembershipTiersCompanion> tiers = {
        {.id = "gold", .businessId = "b", .name = "Gold", .discountPercent = 10.0},
        {.id = "retired",
         .businessId = "b",
         .name = "Silver",
         .discountPercent = 7.5,
         .isActive = false},
        {.id = "free", .businessId = "b", .name = "Friend", .discountPercent = 0.0},
    };
    for (const auto& tier : tiers) c.insert(db->membershipTiers(), tier);
    const std::vector<std::pair<std::string, std::optional<std::string>>> parties = {
        {"c-gold", "gold"},   {"c-retired", "retired"},  {"c-free", "free"},
        {"c-lost", "t-gone"}, {"c-plain", std::nullopt}, {"s-gold", "gold"}};
    // The tiers belong to business "b" and the parties to "other", and an id starting with 's'
    // becomes a supplier. The gold cases therefore match across businesses and types.
    for (const auto& [id, tier] : parties) {
      c.insert(db->entities(),
               EntitiesCompanion{.id = id,
                                 .businessId = "other",
                                 .entityType = id[0] == 's' ? "supplier" : "customer",
                                 .name = id,
                                 .membershipTierId = tier});
    }
  }));
  struct Case {
    std::optional<std::string> customer;
    MembershipPricing expected;
  };
  // The inactive tier stores 7.5 percent but yields 0. "c-lost" names a tier that has no row,
  // which is told apart from having no tier at all. A party that is not stored and an absent
  // customer both count as no membership.
  const std::vector<Case> cases = {
      {"c-gold", {10.0, true, "Gold"}},
      {"c-retired", {0.0, true, "Silver"}},  // an inactive tier still names itself
      {"c-free", {0.0, true, "Friend"}},
      {"c-lost", MembershipPricing::tierMissing()},
      {"c-plain", MembershipPricing::none()},
      {"c-nobody", MembershipPricing::none()},
      {std::nullopt, MembershipPricing::none()},
      {"s-gold", {10.0, true, "Gold"}},  // neither the type nor the business is compared
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runUntilDone(MembershipPricing::lookup(source, c.customer)), c.expected)
        << c.customer.value_or("(none)");
  }
}

}  // namespace
}  // namespace morvane
