// The fee a registration or renewal sends staff to collect at the sale screen.
#include "app/providers/gym/gym_sale_fee.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

using nlohmann::json;

// Each tier covers one reading: Gold has a numeric id and a price with a fraction, and Trial has
// no price.
const GymRecords kTiers = {
    {{"id", "t-basic"}, {"name", "Basic"}, {"price", 30000}},
    {{"id", 7}, {"name", "Gold"}, {"price", 300000.4}},
    {{"id", "t-free"}, {"name", "Trial"}},
};

TEST(GymSaleFeeTest, ARenewalNamesItsTiersPriceFoundByIdThenByName) {
  struct Case {
    const char* name;
    json member;
    const char* message;
  };
  // The id is tried first and compared across types, so the text "7" finds Gold's number 7 and
  // beats the name "Basic". Gold's 300000.4 is shown as 300,000. A tier found without a price
  // reads as 0 K, whereas no tier found gives no amount and asks staff to enter the fee.
  const std::vector<Case> cases = {
      {"id first", {{"membership_tier_id", "7"}, {"tier_name", "Basic"}},
       "Membership renewed \u2014 collect 300,000 K for Gold at POS"},
      {"tier name", {{"tier_name", "Basic"}},
       "Membership renewed \u2014 collect 30,000 K for Basic at POS"},
      {"membership tier", {{"membership_tier", "Gold"}},
       "Membership renewed \u2014 collect 300,000 K for Gold at POS"},
      {"unknown id falls back to the name", {{"membership_tier_id", "gone"}, {"tier_name", "Basic"}},
       "Membership renewed \u2014 collect 30,000 K for Basic at POS"},
      {"no price", {{"tier_name", "Trial"}},
       "Membership renewed \u2014 collect 0 K for Trial at POS"},
      {"no such tier", {{"tier_name", "Diamond"}},
       "Membership renewed \u2014 enter the renewal fee at POS"},
      {"no tier named", json::object(), "Membership renewed \u2014 enter the renewal fee at POS"},
      {"not a member", json("text"), "Membership renewed \u2014 enter the renewal fee at POS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lookup may come back empty, and the message has to handle that itself.
    EXPECT_EQ(membershipSaleMessage(true, renewedTier(c.member, kTiers)), c.message);
  }
}

TEST(GymSaleFeeTest, ARegistrationNamesTheChosenTierOrOnlyWhereItGoes) {
  // The first argument picks the wording, true for a renewal and false for a registration, whose
  // tier is passed directly without a lookup.
  EXPECT_EQ(membershipSaleMessage(false, kTiers[0]),
            "Member registered \u2014 collect 30,000 K for Basic at POS");
  EXPECT_EQ(membershipSaleMessage(false, std::nullopt), "Member registered \u2014 sending to POS");
}

}  // namespace
}  // namespace morvane
