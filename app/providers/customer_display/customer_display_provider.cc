/*
 * Turns realtime frames into the data a customer-facing screen draws, and formats its order lines
 * and clock. `connect` waits for the stored token and opens the channel; frames then reach
 * `handleMessage`, which builds a fresh state for a cart update and, after a payment, shows the
 * thank-you and starts a timer back to idle. `alive_` and `generation_` stop a `connect` that was
 * overtaken during its wait. The single timer is stopped before an order or a thank-you is shown,
 * so that an older countdown cannot wipe it.
 */
#include "app/providers/customer_display/customer_display_provider.h"

#include <cmath>
#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "app/core/log.h"
#include "app/providers/platform/clock_provider.h"
#include "app/services/api/api_client.h"
#include "app/services/api/app_constants.h"

namespace morvane {
namespace {

using Json = nlohmann::json;

// A member that must be a number when present: absent gives `absent`, another kind nothing.
std::optional<double> amount(const Json& object, const char* key, double absent) {
  const auto found = object.find(key);
  // Null counts as absent. A text such as "12.50" gives nothing instead, on which `handleMessage`
  // drops the frame, while `customerDisplayLine` falls back to its default.
  if (found == object.end() || found->is_null()) return absent;
  if (!found->is_number()) return std::nullopt;
  return found->get<double>();
}

// "transaction" as an object (empty when absent); nothing when it is something else.
std::optional<Json> transactionOf(const Json& message) {
  const auto found = message.find("transaction");
  if (found == message.end() || found->is_null()) return Json::object();
  if (!found->is_object()) return std::nullopt;
  return *found;
}

}  // namespace

CustomerDisplayData CustomerDisplayData::copyWith(std::optional<DisplayState> state,
                                                  std::optional<double> total) const {
  // Items, subtotal, tax and discount carry over, so the thank-you state still holds the paid
  // order's lines.
  CustomerDisplayData next = *this;
  if (state) next.state = *state;
  if (total) next.total = *total;
  return next;
}

CustomerDisplayLine customerDisplayLine(const Json& item) {
  CustomerDisplayLine line;
  const auto name = item.find("name");
  if (name != item.end() && name->is_string()) line.name = name->get<std::string>();
  const double quantity = amount(item, "quantity", 1).value_or(1);
  // Infinity and NaN have no integer value, so they become 1 before the cast. A quantity of 2.7 is
  // shown as 2, and with a unit price of 3 and no numeric "total" the line comes to 6, not 8.1.
  line.quantity = std::isfinite(quantity) ? static_cast<long long>(std::trunc(quantity)) : 1;
  line.unitPrice = amount(item, "unit_price", 0).value_or(0);
  const auto total = item.find("total");
  line.lineTotal = total != item.end() && total->is_number()
                       ? total->get<double>()
                       : line.unitPrice * static_cast<double>(line.quantity);
  return line;
}

std::string displayClockText(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // Fills the caller's own buffer, unlike `localtime`, whose result is shared between calls.
  localtime_r(&seconds, &local);
  return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

CustomerDisplayNotifier::CustomerDisplayNotifier(Dependencies deps)
    : StateNotifier(CustomerDisplayData{}), deps_(std::move(deps)) {}

// A suspended `connect` holds its own reference to this flag and can read it after the notifier is
// gone.
CustomerDisplayNotifier::~CustomerDisplayNotifier() { *alive_ = false; }

Task<void> CustomerDisplayNotifier::connect() {
  const unsigned generation = ++generation_;
  const std::shared_ptr<bool> alive = alive_;
  ApiClient client = deps_.makeClient();
  const std::optional<std::string> token = co_await client.bearerToken();
  // The flag is tested first because `generation_` belongs to an object that may no longer exist.
  // If this call took 1 and a `disconnect` made it 2 during the wait, the socket is not opened.
  if (!*alive || generation != generation_) co_return;
  RealtimeSubscription::Request request{.url = deps_.wsUrl(),
                                        .token = token,
                                        .channel = kChannel};
  channel_.open(
      std::move(request), [this](const Json& message) { handleMessage(message); },
      [this](bool confirmed) { onStatus(confirmed); });
  // A subscription that was already live and is kept may report no change, so its present status
  // is taken here.
  onStatus(channel_.isConnected());
}

void CustomerDisplayNotifier::onStatus(bool confirmed) {
  if (confirmed == connected_) return;
  connected_ = confirmed;
  setState(state());  // the same data again, so the dot is redrawn
}

void CustomerDisplayNotifier::disconnect() {
  ++generation_;
  backToIdle_.stop();
  channel_.close();
  connected_ = false;
  setState(CustomerDisplayData{});
}

void CustomerDisplayNotifier::dispose() {
  disconnect();
  channel_.dispose();
}

void CustomerDisplayNotifier::handleMessage(const Json& message) {
  const auto type = message.find("type");
  if (type == message.end() || !type->is_string()) return;
  const std::string kind = type->get<std::string>();
  if (kind == "cart_update") {
    const std::optional<Json> transaction = transactionOf(message);
    if (!transaction) return;
    // Starts from the defaults rather than the present state: a cart without "items" shows an
    // empty order, not the previous lines.
    CustomerDisplayData next;
    next.state = DisplayState::order;
    const auto items = transaction->find("items");
    if (items != transaction->end() && !items->is_null()) {
      if (!items->is_array()) return;
      for (const Json& item : *items) {
        if (item.is_object()) next.items.push_back(item);
      }
    }
    const auto subtotal = amount(*transaction, "subtotal", 0);
    const auto tax = amount(*transaction, "tax_total", 0);
    const auto discount = amount(*transaction, "discount_total", 0);
    const auto total = amount(*transaction, "total", 0);
    // One amount of the wrong kind drops the whole frame; the state and a running timer are
    // untouched up to here.
    if (!subtotal || !tax || !discount || !total) return;
    next.subtotal = *subtotal;
    next.taxTotal = *tax;
    next.discountTotal = *discount;
    next.total = *total;
    // The customer is shown the new order; the thank-you of the last one must not wipe it.
    backToIdle_.stop();
    setState(std::move(next));
  } else if (kind == "payment_complete") {
    const std::optional<Json> transaction = transactionOf(message);
    if (!transaction) return;
    // Without a "total" of its own, the payment keeps the total now on display.
    const auto total = amount(*transaction, "total", state().total);
    if (!total) return;
    // A second payment within the five seconds begins a full new countdown.
    backToIdle_.stop();
    setState(state().copyWith(DisplayState::thankYou, *total));
    backToIdle_ = Timer::once(*deps_.clock, kThankYouTime, [this] {
      setState(CustomerDisplayData{});
    });
  }
}

const Provider<CustomerDisplayNotifier> customerDisplayProvider(
    "customerDisplayProvider", [](Ref& ref) {
      auto clock = ref.read(clockProvider);
      auto notifier = std::make_shared<CustomerDisplayNotifier>(CustomerDisplayNotifier::Dependencies{
          .clock = clock.get(),
          .makeClient = [] { return ApiClient(); },
          .wsUrl = [] { return AppConstants::wsBaseUrl(); }});
      std::weak_ptr<CustomerDisplayNotifier> weak = notifier;
      // The callback holds the notifier weakly, so it does not prolong its life, but holds the
      // clock strongly because the notifier has only a raw pointer to it.
      ref.onDispose([weak, clock] {
        if (auto alive = weak.lock()) alive->dispose();
      });
      return notifier;
    });

}  // namespace morvane
