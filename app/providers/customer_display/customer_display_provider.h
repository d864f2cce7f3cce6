// The display that faces the customer: what the realtime channel "CustomerDisplayChannel" says is
// being rung up, the thank-you after a payment, and back to the welcome page five seconds later.
// Nothing on this terminal publishes there; the display only follows.
#ifndef MORVANE_APP_PROVIDERS_CUSTOMER_DISPLAY_CUSTOMER_DISPLAY_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_CUSTOMER_DISPLAY_CUSTOMER_DISPLAY_PROVIDER_H_

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/services/api/realtime_subscription.h"

namespace morvane {

class ApiClient;

enum class DisplayState { idle, order, thankYou };

struct CustomerDisplayData {
  DisplayState state = DisplayState::idle;
  std::vector<nlohmann::json> items;  // objects, as the channel sent them
  double subtotal = 0;
  double taxTotal = 0;
  double discountTotal = 0;
  double total = 0;

  CustomerDisplayData copyWith(std::optional<DisplayState> state,
                               std::optional<double> total) const;
};

// One line of the order as the display shows it.
struct CustomerDisplayLine {
  std::string name;
  long long quantity = 1;  // truncated toward zero
  double unitPrice = 0;
  double lineTotal = 0;  // "total", else the unit price times the shown quantity
};
CustomerDisplayLine customerDisplayLine(const nlohmann::json& item);

// The welcome page's clock, "HH:mm:ss" in local time.
std::string displayClockText(std::chrono::system_clock::time_point now);

class CustomerDisplayNotifier : public StateNotifier<CustomerDisplayData> {
 public:
  static constexpr std::chrono::seconds kThankYouTime{5};
  static constexpr const char* kChannel = "CustomerDisplayChannel";

  struct Dependencies {
    Clock* clock = nullptr;
    std::function<ApiClient()> makeClient;  // reads the stored token
    std::function<std::string()> wsUrl;
  };

  explicit CustomerDisplayNotifier(Dependencies deps);
  ~CustomerDisplayNotifier() override;

  // Subscribes to the channel with the stored token; a live subscription is kept.
  Task<void> connect();
  // Back to the welcome page with a red dot; the socket closes.
  void disconnect();
  void dispose();

  // The subscription is confirmed (the dot is green).
  bool connected() const { return connected_; }

  // One "message" object of the channel.
  void handleMessage(const nlohmann::json& message);

 private:
  void onStatus(bool confirmed);

  Dependencies deps_;
  RealtimeSubscription channel_;
  bool connected_ = false;
  Timer backToIdle_;
  // Bumped by every connect and disconnect: a connect that waited for the token while the screen
  // closed (or opened again) does nothing.
  unsigned generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One for the life of the application.
extern const Provider<CustomerDisplayNotifier> customerDisplayProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_CUSTOMER_DISPLAY_CUSTOMER_DISPLAY_PROVIDER_H_
