// A customer's completed loyalty cards, listed by the server. The till never prices a reward: the
// sale carries the card's id to the server, which does.
#ifndef MORVANE_APP_SERVICES_PAYMENTS_STAMP_CARD_API_H_
#define MORVANE_APP_SERVICES_PAYMENTS_STAMP_CARD_API_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/task.h"
#include "app/services/api/api_client.h"

namespace morvane {

struct ApiResponse;

struct StampCardSummary {
  std::string id;
  std::optional<std::string> name;
  std::optional<int> currentStamps;
  std::optional<int> requiredStamps;
  std::optional<std::string> rewardDescription;
  // What the reward is worth at most, as the card's reward set-up names it ("max_value"): the
  // till takes the reward off from it. None when it names no amount a till charges.
  std::optional<double> rewardValue;
  // The products the reward gives one of ("item_ids"), when it names them: it comes off one of
  // those, never off another line. Empty: it comes off any line.
  std::vector<std::string> rewardItemIds;

  // Nothing for a value that is not a card this till can show.
  static std::optional<StampCardSummary> fromJson(const nlohmann::json& value);
  // The reward as the cart keeps it: the description, else the name, else "Reward".
  std::string rewardText() const;
};

struct StampCardFetchResult {
  std::vector<StampCardSummary> cards;
  std::optional<std::string> errorCode;
  std::optional<std::string> error;

  bool isOffline() const { return errorCode == "no_connection"; }
  bool failed() const { return errorCode || error; }
};

struct StampCardErrorAdvice {
  bool retryable = true;
  std::string hint;

  static StampCardErrorAdvice forCode(const std::optional<std::string>& code);
};

inline constexpr const char* kRewardsNoConnection =
    "No connection — rewards need the server to price them";

class StampCardApi {
 public:
  explicit StampCardApi(ApiClient client) : client_(std::move(client)) {}

  // Throws std::runtime_error only when the answer's "data" is there and is not a list.
  Task<StampCardFetchResult> fetchCompletedCards(std::string customerId);

  static StampCardFetchResult fromResponse(const ApiResponse& response);

 private:
  ApiClient client_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_PAYMENTS_STAMP_CARD_API_H_
