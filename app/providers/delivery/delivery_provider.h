// Delivery orders from outside platforms: the active ones loaded when the screen opens, then kept
// up to date by the realtime channel "DeliveryOrderChannel" and by the staff's actions. Orders live
// in memory only, as the server's JSON objects.
#ifndef MORVANE_APP_PROVIDERS_DELIVERY_DELIVERY_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_DELIVERY_DELIVERY_PROVIDER_H_

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/services/api/realtime_subscription.h"
#include "app/services/api/send_once.h"
#include "app/utils/app_colors.h"

namespace morvane {

class ApiClient;

struct DeliveryChanges {
  std::optional<std::vector<nlohmann::json>> orders;
  std::optional<bool> loading;
  std::optional<std::string> error;
};

struct DeliveryState {
  std::vector<nlohmann::json> orders;
  bool loading = false;
  std::optional<std::string> error;

  // A member left out keeps its value.
  DeliveryState copyWith(DeliveryChanges changes) const;
};

enum class DeliveryAction { confirm, prepare, ready, pickup, cancel };

struct DeliveryPlatform {
  const char* key;
  const char* chip;   // the filter chip's label
  const char* badge;  // the card's badge
  Color color;
};
// "all" first (a filter only), then the platforms in the order of their chips.
const std::vector<DeliveryPlatform>& deliveryPlatforms();
// The badge of an order's "platform": an unknown or absent one is "Custom".
const DeliveryPlatform& deliveryPlatformOf(const nlohmann::json& order);

// The order's "id", which is a text; empty when it has none or another kind of value.
std::string deliveryOrderId(const nlohmann::json& order);
// The order's "status" text; empty when it has none.
std::string deliveryOrderStatus(const nlohmann::json& order);

// The main button of a status: its label, action and colour; none for the statuses without one.
struct DeliveryStep {
  const char* label;
  DeliveryAction action;
  Color color;
};
std::optional<DeliveryStep> deliveryNextStep(const std::string& status);

// The fee as a real number: its text form parsed, 0 when absent or unreadable.
double deliveryFee(const nlohmann::json& order);

enum class DeliverySection { incoming, inKitchen, completedToday };
struct DeliverySectionOrders {
  DeliverySection section;
  std::vector<const nlohmann::json*> orders;  // into the list given
};
// The sections shown for a platform key ("all" for every order), each only when it has orders, in
// the order "INCOMING", "IN KITCHEN", "COMPLETED TODAY". `now` decides which day is today.
std::vector<DeliverySectionOrders> deliverySections(const std::vector<nlohmann::json>& orders,
                                                    const std::string& platform,
                                                    std::chrono::system_clock::time_point now);
const char* deliverySectionTitle(DeliverySection section);

class DeliveryNotifier : public StateNotifier<DeliveryState> {
 public:
  static constexpr const char* kChannel = "DeliveryOrderChannel";

  struct Dependencies {
    std::function<ApiClient()> makeClient;
    std::function<std::string()> wsUrl;
    std::function<std::optional<std::string>()> businessId;
  };

  explicit DeliveryNotifier(Dependencies deps);
  ~DeliveryNotifier() override;

  // Loads the active orders and follows the channel; a live subscription is kept.
  Task<void> init();
  // Sends the action and, only when the server's answer names the order in its new status, sets
  // the order's local status. An answer lost after sending reads the active orders again, which
  // show whether the step was done. Returns the operator's text of a failure, nothing on success.
  Task<std::optional<std::string>> run(std::string id, DeliveryAction action);
  void dispose();

  // The channel's subscription is confirmed.
  bool connected() const { return channel_.isConnected(); }

  // One "message" object of the channel.
  void handleMessage(const nlohmann::json& message);

 private:
  void setLocalStatus(const std::string& id, const std::string& status);

  Dependencies deps_;
  RealtimeSubscription channel_;
  SendOnce sends_;  // the orders' steps
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One for the life of the application.
extern const Provider<DeliveryNotifier> deliveryProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_DELIVERY_DELIVERY_PROVIDER_H_
