// A small café for trying the terminal without a real server: an activation code, three staff
// PINs, categories, products with modifiers, and floor tables. Test data, not secrets.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_BUSINESS_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_BUSINESS_H_

#include <memory>
#include <string_view>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

class CatalogEndpoints;
class DemoStock;
class SyncBackend;

struct DemoBusiness {
  static constexpr std::string_view kActivationCode = "MV-FNB-DEMO01";
  static constexpr std::string_view kSlug = "demo-cafe";
  static constexpr std::string_view kBusinessId = "biz-demo";
  static constexpr std::string_view kName = "Morvane Demo Cafe";
  static constexpr std::string_view kOwnerPin = "1234";
  static constexpr std::string_view kCashierPin = "1111";
  static constexpr std::string_view kWaiterPin = "2222";
};

// What a test may script or inspect of the demo server.
struct DemoWorld {
  std::shared_ptr<SyncBackend> sync;
  std::shared_ptr<DemoStock> stock;
  std::shared_ptr<CatalogEndpoints> catalog;
};

// Adds the enrolment, sign-in and first-load endpoints of the demo business, and a sign-up that
// creates further businesses whose owners then sign in with the PIN they chose.
DemoWorld installDemoBusiness(DevServer& server);

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_BUSINESS_H_
