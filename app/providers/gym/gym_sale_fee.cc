/*
 * Finds the tier behind a membership sale and words the message that tells staff what to collect.
 * renewedTier supplies the tier for a renewal; both message functions then take an optional tier
 * and fall back to a general wording without one.
 */
#include "app/providers/gym/gym_sale_fee.h"

#include "app/utils/formatters.h"

namespace morvane {

std::optional<nlohmann::json> renewedTier(const nlohmann::json& member, const GymRecords& tiers) {
  const std::string id = gymText(member, "membership_tier_id");
  const std::string name = gymTextOr(member, "tier_name", "membership_tier");
  if (!id.empty()) {
    for (const nlohmann::json& tier : tiers) {
      // contains() comes before tier["id"], as reading a missing key of a const object is
      // undefined. A numeric id is compared by its JSON text, so 7 matches the member's "7".
      if (tier.is_object() && tier.contains("id") &&
          (tier["id"] == id || (!tier["id"].is_string() && tier["id"].dump() == id))) {
        return tier;
      }
    }
  }
  // Stops here because a tier without a name also reads as empty and would match.
  if (name.empty()) return std::nullopt;
  for (const nlohmann::json& tier : tiers) {
    if (gymText(tier, "name") == name) return tier;
  }
  return std::nullopt;
}

std::string membershipSaleMessage(bool renewal, const std::optional<nlohmann::json>& tier) {
  const std::string done = renewal ? "Membership renewed" : "Member registered";
  if (!tier) {
    return done + (renewal ? " \u2014 enter the renewal fee at POS" : " \u2014 sending to POS");
  }
  const std::string name = gymText(*tier, "name", "Tier");
  return done + " \u2014 collect " + Formatters::currency(gymAmount(*tier, "price", 0)) + " for " +
         name + " at POS";
}

std::string membershipFeeIfRecorded(bool renewal, const std::optional<nlohmann::json>& tier) {
  std::string text = "If it was, ";
  if (tier) {
    text += "collect " + Formatters::currency(gymAmount(*tier, "price", 0)) + " for " +
            gymText(*tier, "name", "Tier") + " at POS.";
  } else {
    text += renewal ? "enter the renewal fee at POS." : "take the membership fee at POS.";
  }
  return text;
}

}  // namespace morvane
