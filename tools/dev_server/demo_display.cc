#include "tools/dev_server/demo_display.h"

#include <glib.h>

#include <cmath>
#include <iterator>

namespace morvane::dev {
namespace {

using nlohmann::json;

struct SceneLine {
  const char* name;
  int quantity;
  double unitPrice;
};

// The café's own products, so the scene reads like a sale at its till.
const SceneLine kLines[] = {
    {"Cappuccino", 2, 3500}, {"Croissant", 1, 3000}, {"Iced Latte", 1, 3800}, {"Brownie", 2, 2500}};
constexpr int kLineCount = static_cast<int>(std::size(kLines));
constexpr double kTaxRate = 0.05;  // the demo café's government tax
constexpr int kPauseSteps = 3;     // on the welcome page between two orders

// The order after its first `lines` lines, as a till renders it for the display.
json order(int lines) {
  json items = json::array();
  double subtotal = 0;
  for (int i = 0; i < lines; ++i) {
    const SceneLine& line = kLines[i];
    const double total = line.unitPrice * line.quantity;
    subtotal += total;
    items.push_back({{"name", line.name},
                     {"quantity", line.quantity},
                     {"unit_price", line.unitPrice},
                     {"total", total}});
  }
  const double tax = std::round(subtotal * kTaxRate);
  return {{"items", items},
          {"subtotal", subtotal},
          {"tax_total", tax},
          {"discount_total", 0},
          {"total", subtotal + tax}};
}

}  // namespace

int DemoDisplayScene::steps() { return kLineCount + 1 + kPauseSteps; }

std::optional<json> DemoDisplayScene::message(int step) {
  const int at = step % steps();
  if (at < kLineCount) return json{{"type", "cart_update"}, {"transaction", order(at + 1)}};
  if (at == kLineCount) {
    return json{{"type", "payment_complete"}, {"transaction", order(kLineCount)}};
  }
  return std::nullopt;
}

void DemoDisplayScene::advance(DevServer& server) {
  if (auto next = message(step_)) server.broadcast(kChannel, *next);
  step_ = (step_ + 1) % steps();
}

DemoDisplayTimer::DemoDisplayTimer(DevServer& server, std::chrono::milliseconds every)
    : server_(server) {
  source_ = g_timeout_add(static_cast<guint>(every.count()),
                          reinterpret_cast<GSourceFunc>(&DemoDisplayTimer::onTick), this);
}

DemoDisplayTimer::~DemoDisplayTimer() {
  if (source_ != 0) g_source_remove(source_);
}

int DemoDisplayTimer::onTick(void* self) {
  auto* timer = static_cast<DemoDisplayTimer*>(self);
  timer->scene_.advance(timer->server_);
  return G_SOURCE_CONTINUE;
}

}  // namespace morvane::dev
