// What a registration or renewal leaves to collect at the sale screen. Nothing of the member or the
// tier is handed to the sale screen, so the message that sends staff there names the fee: the
// tier's price.
#ifndef MORVANE_APP_PROVIDERS_GYM_GYM_SALE_FEE_H_
#define MORVANE_APP_PROVIDERS_GYM_GYM_SALE_FEE_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/providers/gym/gym_data.h"

namespace morvane {

// The tier a member renews: the one of `tiers` whose "id" is the member's "membership_tier_id",
// else whose "name" is the member's "tier_name" (else "membership_tier"); none when no tier
// matches or the member names none.
std::optional<nlohmann::json> renewedTier(const nlohmann::json& member, const GymRecords& tiers);

// "Member registered — collect 80,000 K for Silver at POS" and "Membership renewed — ...": the
// tier's price and name. Without a tier, a renewal asks for its fee to be entered and a
// registration says only that it goes to the sale screen.
std::string membershipSaleMessage(bool renewal, const std::optional<nlohmann::json>& tier);

// What an unconfirmed registration or renewal adds to its message: the fee to collect if the
// server did record it ("If it was, collect 40,000 K for Basic Monthly at POS."). It speaks of the
// fee alone, as it is also told after a restart, where no member's expiry is on screen.
std::string membershipFeeIfRecorded(bool renewal, const std::optional<nlohmann::json>& tier);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_GYM_GYM_SALE_FEE_H_
