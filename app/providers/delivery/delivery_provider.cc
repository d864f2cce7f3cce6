/*
 * Keeps the list of delivery orders, moves them through their steps and sorts them into the
 * sections a screen shows. `init` loads the list and then subscribes to the channel; from there
 * `run` and `handleMessage` both change the same state, through `setLocalStatus` when only a
 * status moves. A step is shown as taken only once the server's answer confirms it or its list
 * already shows it. The free functions read loosely typed order JSON and give defaults for absent
 * fields. Coroutines check `alive_` after a wait before they touch the notifier again.
 */
#include "app/providers/delivery/delivery_provider.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "app/core/date_time.h"
#include "app/core/error_text.h"
#include "app/providers/auth/auth_provider.h"
#include "app/services/api/answer_names.h"
#include "app/services/api/api_client.h"
#include "app/services/api/app_constants.h"
#include "app/services/delivery/delivery_api_service.h"
#include "app/services/sync/push_key.h"
#include "app/utils/json_fields.h"
#include "app/utils/number_text.h"

namespace morvane {
namespace {

using Json = nlohmann::json;

// This text serves three purposes in `run`: part of the send key, the status the answer must name,
// and the status written locally. It must therefore match the server's wording, which
// `deliveryNextStep` and `sectionOf` also compare against.
const char* statusAfter(DeliveryAction action) {
  switch (action) {
    case DeliveryAction::confirm:
      return "confirmed";
    case DeliveryAction::prepare:
      return "preparing";
    case DeliveryAction::ready:
      return "ready";
    case DeliveryAction::pickup:
      return "picked_up";
    case DeliveryAction::cancel:
      return "cancelled";
  }
  return "";
}

// The parameters are taken by value because a coroutine keeps its own copies across the wait;
// references could outlive what they refer to.
Task<ApiResponse> send(DeliveryApiService service, std::string id, DeliveryAction action,
                       std::string key) {
  switch (action) {
    case DeliveryAction::confirm:
      co_return co_await service.confirmOrder(std::move(id), std::move(key));
    case DeliveryAction::prepare:
      co_return co_await service.prepareOrder(std::move(id), std::move(key));
    case DeliveryAction::ready:
      co_return co_await service.markReady(std::move(id), std::move(key));
    case DeliveryAction::pickup:
      co_return co_await service.markPickedUp(std::move(id), std::move(key));
    case DeliveryAction::cancel:
      co_return co_await service.cancelOrder(std::move(id), std::move(key));
  }
  co_return ApiResponse{};
}

// A "created_at" that does not read counts as today: the order stays in view.
bool createdToday(const Json& order, std::chrono::system_clock::time_point now) {
  const std::optional<DateTime> created =
      DateTime::parseIso8601(jsonText(order, "created_at").value_or(""));
  if (!created) return true;
  // Calendar days are compared, not elapsed hours, so the creation time is made local first. At
  // UTC+8 an order created at 17:30 UTC belongs to the following day, at 01:30.
  const DateTime::Fields day = created->toLocal().fields();
  const DateTime::Fields today = DateTime::fromTimePoint(now).fields();
  return day.year == today.year && day.month == today.month && day.day == today.day;
}

std::optional<DeliverySection> sectionOf(const Json& order,
                                         std::chrono::system_clock::time_point now) {
  // A status without a section, such as "cancelled", gives nothing, and `deliverySections` then
  // leaves the order out although it stays in the state.
  const std::string status = deliveryOrderStatus(order);
  if (status == "pending") return DeliverySection::incoming;
  if (status == "confirmed" || status == "preparing" || status == "ready") {
    return DeliverySection::inKitchen;
  }
  if ((status == "picked_up" || status == "delivered") && createdToday(order, now)) {
    return DeliverySection::completedToday;
  }
  return std::nullopt;
}

}  // namespace

DeliveryState DeliveryState::copyWith(DeliveryChanges changes) const {
  // A member left out keeps its value, so a failed load can set `error` without losing the orders
  // already listed.
  DeliveryState next = *this;
  if (changes.orders) next.orders = std::move(*changes.orders);
  if (changes.loading) next.loading = *changes.loading;
  if (changes.error) next.error = std::move(changes.error);
  return next;
}

const std::vector<DeliveryPlatform>& deliveryPlatforms() {
  // Positions matter: the first entry is the "all" filter and no real platform, and the last is
  // the fallback of `deliveryPlatformOf`. The list is built once and lives until the program ends,
  // so references into it stay valid.
  static const std::vector<DeliveryPlatform> platforms = {
      {"all", "All", "", AppColors::textMuted},
      {"grab", "Grab", "Grab", Color{0xFF00B14F}},
      {"foodpanda", "Foodpanda", "Foodpanda", Color{0xFFE83C70}},
      {"shopee_food", "ShopeeFood", "Shopee", Color{0xFFEE4D2D}},
      {"morvane_online", "Morvane", "Morvane", Color{0xFF14B8A6}},
      {"custom", "Custom", "Custom", Color{0xFF64748B}},
  };
  return platforms;
}

const DeliveryPlatform& deliveryPlatformOf(const Json& order) {
  const std::string key = jsonText(order, "platform").value_or("");
  const auto& platforms = deliveryPlatforms();
  // Starts at 1 so that an order whose platform reads "all" cannot match the filter entry; it gets
  // the last entry, as an unknown or missing platform does.
  for (std::size_t i = 1; i < platforms.size(); ++i) {
    if (key == platforms[i].key) return platforms[i];
  }
  return platforms.back();
}

std::string deliveryOrderId(const Json& order) {
  const auto id = order.find("id");
  // Only a text id counts: a numeric 42 gives an empty string, and `handleMessage` ignores a new
  // order with such an id.
  if (id == order.end() || !id->is_string()) return "";
  return id->get<std::string>();
}

std::string deliveryOrderStatus(const Json& order) {
  return jsonText(order, "status").value_or("");
}

// Each step starts from the status the one before it leaves behind: confirming a "pending" order
// makes it "confirmed", from which preparing is offered. Cancelling is never offered as a next
// step, and a status after "ready" has none.
std::optional<DeliveryStep> deliveryNextStep(const std::string& status) {
  if (status == "pending") return DeliveryStep{"Confirm Order", DeliveryAction::confirm, AppColors::primary};
  if (status == "confirmed") {
    return DeliveryStep{"Start Preparing", DeliveryAction::prepare, AppColors::warning};
  }
  if (status == "preparing") return DeliveryStep{"Mark Ready", DeliveryAction::ready, AppColors::success};
  if (status == "ready") {
    return DeliveryStep{"Mark Picked Up", DeliveryAction::pickup, Color{0xFF3B82F6}};
  }
  return std::nullopt;
}

double deliveryFee(const Json& order) {
  const auto fee = order.find("delivery_fee");
  if (fee == order.end() || fee->is_null()) return 0;
  const std::optional<double> value = jsonNumberValue(*fee);
  // A fee that does not read as a number, or is not finite, counts as 0, which keeps it from
  // spoiling sums.
  return value && std::isfinite(*value) ? *value : 0;
}

std::vector<DeliverySectionOrders> deliverySections(const std::vector<Json>& orders,
                                                    const std::string& platform,
                                                    std::chrono::system_clock::time_point now) {
  // The sections stand in the order of the enum's values, because the loop uses the value as an
  // index. Changing one order without the other would file orders under the wrong heading.
  std::vector<DeliverySectionOrders> sections = {{DeliverySection::incoming, {}},
                                                 {DeliverySection::inKitchen, {}},
                                                 {DeliverySection::completedToday, {}}};
  for (const Json& order : orders) {
    if (platform != "all" && jsonText(order, "platform").value_or("") != platform) continue;
    const std::optional<DeliverySection> section = sectionOf(order, now);
    // Pointers into the caller's vector are stored, not copies, so the result is usable only while
    // that vector lives unchanged.
    if (section) sections[static_cast<std::size_t>(*section)].orders.push_back(&order);
  }
  // Empty sections go only after the loop, since the index needs all three in place. One
  // "pending", one "ready" and one "cancelled" order leave two sections with one order each.
  std::erase_if(sections, [](const auto& s) { return s.orders.empty(); });
  return sections;
}

const char* deliverySectionTitle(DeliverySection section) {
  switch (section) {
    case DeliverySection::incoming:
      return "INCOMING";
    case DeliverySection::inKitchen:
      return "IN KITCHEN";
    case DeliverySection::completedToday:
      return "COMPLETED TODAY";
  }
  return "";
}

DeliveryNotifier::DeliveryNotifier(Dependencies deps)
    : StateNotifier(DeliveryState{}), deps_(std::move(deps)) {}

// Running coroutines share this flag and can still read it once the notifier is gone.
DeliveryNotifier::~DeliveryNotifier() { *alive_ = false; }

Task<void> DeliveryNotifier::init() {
  const std::shared_ptr<bool> alive = alive_;
  setState(state().copyWith({.loading = true}));
  try {
    DeliveryApiService service(deps_.makeClient());
    std::vector<Json> orders = co_await service.fetchActiveOrders();
    if (!*alive) co_return;
    // The orders are shown before the token is read, so a failure from here on reports an error
    // but leaves the list in view.
    setState(state().copyWith({.orders = std::move(orders), .loading = false}));
    ApiClient client = deps_.makeClient();
    const std::optional<std::string> token = co_await client.bearerToken();
    if (!*alive) co_return;
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    // With no business signed in, the parameter is sent as an empty text rather than left out.
    params["business_id"] = deps_.businessId().value_or("");
    RealtimeSubscription::Request request{
        .url = deps_.wsUrl(), .token = token, .channel = kChannel, .params = std::move(params)};
    channel_.open(std::move(request), [this](const Json& message) { handleMessage(message); });
  } catch (...) {
    if (!*alive) co_return;
    setState(state().copyWith({.loading = false, .error = errorText(std::current_exception())}));
  }
}

// An empty result means there is nothing to tell: the step is confirmed, the same step is already
// out, or the notifier is gone. A text is the reason to show to staff.
Task<std::optional<std::string>> DeliveryNotifier::run(std::string id, DeliveryAction action) {
  const std::shared_ptr<bool> alive = alive_;
  const std::string status = statusAfter(action);
  // An order takes each step once: a press while the step is out sends nothing (the first press
  // tells its outcome), and every send of the step goes under one key.
  std::optional<SendOnce::Ticket> ticket =
      sends_.begin(pushKey(id + "." + status, JsonBody::object(), std::nullopt));
  if (!ticket) co_return std::nullopt;
  // Taken already (a press after the answer, before the list moved on): its answer again.
  ApiResponse response = ticket->taken().value_or(ApiResponse{});
  if (!ticket->taken()) {
    DeliveryApiService service(deps_.makeClient());
    auto sending = send(std::move(service), id, action, ticket->key());
    response = co_await std::move(sending);
  }
  // A success status alone is not enough: the answer must name this order with the expected status
  // before the local list changes.
  ActionConfirmation expected = recordWithStatus(id, status);
  expected.envelope = "delivery_order";
  const bool confirmed = answerConfirms(response, expected);
  ticket->settle(response, confirmed);
  if (!*alive) co_return std::nullopt;
  if (confirmed) {
    setLocalStatus(id, status);
    co_return std::nullopt;
  }
  if (response.isSuccess()) {
    co_return "not confirmed by the server (its answer did not name this order as " + status +
        "). Nothing was changed on this terminal.";
  }
  // A status code means the server did answer, and an unsent request cannot have reached it. In
  // both cases the outcome is known and the failure is described without reading the list again.
  if (response.statusCode || !response.requestSent) {
    co_return response.describeFailure(ApiClient::currentBaseUrl());
  }
  // The step went out and its answer was lost: the server's list says what it holds now.
  DeliveryApiService reader(deps_.makeClient());
  auto reading = reader.fetchActiveOrders();
  std::vector<Json> orders = co_await std::move(reading);
  if (!*alive) co_return std::nullopt;
  const auto listed = std::find_if(orders.begin(), orders.end(),
                                   [&id](const Json& order) { return deliveryOrderId(order) == id; });
  // Absence from the list proves neither outcome, so the state is left alone and staff are asked
  // to check.
  if (listed == orders.end()) {
    co_return std::string(
        "no answer from the server, which may have recorded it. Check before trying again.");
  }
  // Copied out before the list is moved into the state, as `listed` points into that list.
  const std::string onServer = deliveryOrderStatus(*listed);
  setState(state().copyWith({.orders = std::move(orders)}));
  // If the step was "ready" and the server lists "ready", only the answer was lost and the step
  // counts as taken. If it still lists "preparing", staff are told to try again.
  if (onServer == status) co_return std::nullopt;
  co_return "no answer from the server, which still lists this order as " + onServer +
      ". Try again.";
}

void DeliveryNotifier::dispose() { channel_.dispose(); }

void DeliveryNotifier::handleMessage(const Json& message) {
  const std::string type = jsonText(message, "type").value_or("");
  if (type == "new_delivery_order") {
    const auto order = message.find("delivery_order");
    if (order == message.end() || !order->is_object()) return;
    const std::string id = deliveryOrderId(*order);
    // Actions address an order by its text id: one without it cannot be handled here.
    if (id.empty()) return;
    std::vector<Json> orders = state().orders;
    // The same order announced again (a resend, a second subscription on the server) is the order
    // already listed: its card stays as staff moved it, and only status events change it.
    for (const Json& listed : orders) {
      if (deliveryOrderId(listed) == id) return;
    }
    // New orders go to the front, so they come first within their section too.
    orders.insert(orders.begin(), *order);
    setState(state().copyWith({.orders = std::move(orders)}));
  } else if (type == "delivery_status_changed") {
    const auto id = message.find("id");
    const auto status = message.find("status");
    if (id == message.end() || !id->is_string() || status == message.end() ||
        !status->is_string()) {
      return;
    }
    // The status is stored as received; one that `sectionOf` does not know takes the order out of
    // the sections.
    setLocalStatus(id->get<std::string>(), status->get<std::string>());
  }
}

void DeliveryNotifier::setLocalStatus(const std::string& id, const std::string& status) {
  // Works on a copy and hands it over whole, so the change goes through `setState`. An id that is
  // not listed changes no order.
  std::vector<Json> orders = state().orders;
  for (Json& order : orders) {
    if (deliveryOrderId(order) == id) order["status"] = status;
  }
  setState(state().copyWith({.orders = std::move(orders)}));
}

const Provider<DeliveryNotifier> deliveryProvider("deliveryProvider", [](Ref& ref) {
  ProviderContainer* container = &ref.container();
  auto notifier = std::make_shared<DeliveryNotifier>(DeliveryNotifier::Dependencies{
      .makeClient = [] { return ApiClient(); },
      .wsUrl = [] { return AppConstants::wsBaseUrl(); },
      .businessId = [container] { return container->read(authProvider)->state().businessId; }});
  std::weak_ptr<DeliveryNotifier> weak = notifier;
  // A weak reference keeps this callback from prolonging the notifier's life.
  ref.onDispose([weak] {
    if (auto alive = weak.lock()) alive->dispose();
  });
  return notifier;
});

}  // namespace morvane
