/*
 * Fetches a customer's completed stamp cards and turns the server's JSON into values the till can
 * show. fetchCompletedCards sends the request and hands the answer to fromResponse, which sorts it
 * into no connection, refusal or a list, and has StampCardSummary::fromJson read each element.
 * Missing or unusable card fields are left unset rather than failing the list.
 * StampCardErrorAdvice::forCode turns an error code, such as the one a failed result carries, into
 * a hint and whether trying again makes sense.
 */
#include "app/services/payments/stamp_card_api.h"

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "app/services/api/api_response.h"
#include "app/utils/input_bounds.h"
#include "app/utils/json_fields.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

// Returns a reference into `value` or to `fallback`, so both must outlive the result; a temporary
// passed as the fallback would dangle.
const nlohmann::json& objectOr(const nlohmann::json& value, const char* key,
                               const nlohmann::json& fallback) {
  const auto it = value.find(key);
  return it != value.end() && it->is_object() ? *it : fallback;
}

// Numbers and texts are treated differently: the JSON number 4.9 is cut to 4, while a text that
// parses to 4.9 gives nothing.
std::optional<int> wholeOf(const nlohmann::json& value, const char* key) {
  const auto it = value.find(key);
  if (it == value.end()) return std::nullopt;
  std::optional<double> number;
  if (it->is_number_integer() || it->is_number_unsigned()) {
    number = it->get<double>();
  } else if (it->is_number_float()) {
    number = std::trunc(it->get<double>());
  } else if (it->is_string()) {
    number = parseNumberText(it->get<std::string>());
    if (number && *number != std::trunc(*number)) return std::nullopt;  // not a whole number
  }
  // Checked before the cast, because converting a double outside int's range is undefined.
  // 3,000,000,000 gives nothing instead of a garbage count.
  if (!number || !std::isfinite(*number) || std::fabs(*number) > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(*number);
}

}  // namespace

// Only a non-null id is required, since a card without one could not be named to the server.
std::optional<StampCardSummary> StampCardSummary::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto id = value.find("id");
  if (id == value.end() || id->is_null()) return std::nullopt;
  // Static because `tmpl` and `reward` may refer to it. With no template, `tmpl` is this empty
  // object, so the reward lookup falls back to it too.
  static const nlohmann::json kEmpty = nlohmann::json::object();
  const nlohmann::json& tmpl = objectOr(value, "template", kEmpty);
  const nlohmann::json& reward = objectOr(tmpl, "reward_config", kEmpty);
  StampCardSummary card;
  // A text is taken as it is, as dump() would put quotes round it; a numeric 17 becomes "17".
  card.id = id->is_string() ? id->get<std::string>() : id->dump();
  card.name = jsonNonBlankText(tmpl, "name");
  card.currentStamps = wholeOf(value, "current_stamps");
  card.requiredStamps = wholeOf(tmpl, "required_stamps");
  // Zero, negative and out-of-bounds amounts leave rewardValue unset.
  if (const auto value = jsonNumber(reward, "max_value");
      value && isBoundedAmount(*value) && *value > 0) {
    card.rewardValue = value;
  }
  if (const auto items = reward.find("item_ids"); items != reward.end() && items->is_array()) {
    for (const nlohmann::json& item : *items) {
      if (item.is_string() && !item.get<std::string>().empty()) {
        card.rewardItemIds.push_back(item.get<std::string>());
      } else if (item.is_number_integer()) {
        // Numeric ids are kept as text, 12 as "12", so the list has one type. Empty texts,
        // fractions and nulls are skipped.
        card.rewardItemIds.push_back(item.dump());
      }
    }
  }
  // The first non-blank text wins, from the template's reward description down to the card's name.
  for (auto candidate :
       {jsonNonBlankText(tmpl, "reward_description"), jsonNonBlankText(tmpl, "description"),
        jsonNonBlankText(reward, "description"), card.name}) {
    if (candidate) {
      card.rewardDescription = std::move(candidate);
      break;
    }
  }
  return card;
}

std::string StampCardSummary::rewardText() const {
  // For cards read by fromJson the description has already fallen back to the name, so "Reward"
  // shows only when neither was given.
  return rewardDescription.value_or(name.value_or("Reward"));
}

StampCardErrorAdvice StampCardErrorAdvice::forCode(const std::optional<std::string>& code) {
  static const std::map<std::string, StampCardErrorAdvice> kAdvice = {
      {"no_connection", {true, "Reconnect and try again, or take payment without it"}},
      {"not_found", {true, "Refresh the list and try again"}},
      {"feature_disabled", {false, "The stamp-card programme is switched off for this business"}},
      {"template_inactive", {false, "This campaign is no longer running"}},
      {"not_redeemable", {false, "Not enough stamps collected on this card yet"}},
      {"already_redeemed", {false, "This card was redeemed on another bill"}},
      {"expired", {false, "This card is out of date"}},
      {"reward_not_configured", {false, "The reward for this card has not been set up yet"}},
      {"unsupported_type", {false, "This reward type cannot be used at the till yet"}},
  };
  if (code) {
    if (const auto it = kAdvice.find(*code); it != kAdvice.end()) return it->second;
  }
  // An unlisted code, or none at all, is treated as passing trouble and may be retried.
  return {true, "Try again"};
}

StampCardFetchResult StampCardApi::fromResponse(const ApiResponse& response) {
  StampCardFetchResult result;
  // No status means no answer came. The code set here is the one isOffline() and forCode() look
  // for.
  if (!response.statusCode) {
    result.errorCode = "no_connection";
    result.error = kRewardsNoConnection;
    return result;
  }
  const nlohmann::json& body = response.data;
  if (!response.isSuccess()) {
    // An error body may not be JSON fields at all. The default text below then still makes
    // failed() true, even without a code.
    if (body.is_object()) {
      result.errorCode = jsonNonBlankText(body, "code");
      result.error = jsonNonBlankText(body, "error");
    }
    if (!result.error) result.error = "Could not load this customer's rewards";
    return result;
  }
  if (!body.is_object()) return result;
  const auto data = body.find("data");
  // A success without "data" is an empty list, not a failure; "data" of another kind throws, so a
  // malformed answer is not taken for a customer without cards.
  if (data == body.end() || data->is_null()) return result;
  if (!data->is_array()) throw std::runtime_error("stamp cards: \"data\" is not a list");
  for (const nlohmann::json& element : *data) {
    // An element that is no usable card is dropped and the others are kept.
    if (auto card = StampCardSummary::fromJson(element)) result.cards.push_back(std::move(*card));
  }
  return result;
}

namespace {

// Built outside the coroutine: GCC 12 cannot compile this braced list inside one.
QueryParams completedCardsOf(std::string customerId) {
  return {{"entity_id", std::move(customerId)}, {"status", "completed"}};
}

}  // namespace

// Takes the id by value, so the coroutine owns it while the request is under way.
Task<StampCardFetchResult> StampCardApi::fetchCompletedCards(std::string customerId) {
  const ApiResponse response =
      co_await client_.getResult("/stamp_cards", completedCardsOf(std::move(customerId)));
  co_return fromResponse(response);
}

}  // namespace morvane
