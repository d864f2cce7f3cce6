// A small café for trying the terminal without a real server: an activation code, three staff
// PINs, categories, products with modifiers, and floor tables. Test data, not secrets.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_BUSINESS_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_BUSINESS_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

class CatalogEndpoints;
class DemoStock;
class SyncBackend;
struct DemoChat;
struct DemoDelivery;
struct DemoGateway;
struct DemoKtv;
struct DemoHotelDesk;
struct DemoGymReception;
struct DemoHotelFolio;
struct DemoPayments;
struct DemoServiceDesk;
struct DemoShifts;

struct DemoBusiness {
  static constexpr std::string_view kActivationCode = "MV-FNB-DEMO01";
  static constexpr std::string_view kSlug = "demo-cafe";
  static constexpr std::string_view kBusinessId = "biz-demo";
  static constexpr std::string_view kName = "Morvane Demo Cafe";
  static constexpr std::string_view kOwnerPin = "1234";
  static constexpr std::string_view kCashierPin = "1111";
  static constexpr std::string_view kWaiterPin = "2222";
};

// A small hotel beside the café on the same server: its own activation code and slug, the café's
// staff PINs and menu, and its rooms, guests and housekeeping (demo_hotel.h). Test data, not
// secrets.
struct DemoHotel {
  static constexpr std::string_view kActivationCode = "MV-HTL-DEMO01";
  static constexpr std::string_view kSlug = "demo-hotel";
  static constexpr std::string_view kBusinessId = "biz-hotel";
  static constexpr std::string_view kName = "Morvane Demo Hotel";
};

// A gym beside the café: its own activation code and slug, the café's staff PINs (its staff ids
// begin with kUserPrefix), and its members, classes and tiers (demo_gym.h). Test data, not
// secrets.
struct DemoGym {
  static constexpr std::string_view kActivationCode = "MV-GYM-DEMO01";
  static constexpr std::string_view kSlug = "demo-gym";
  static constexpr std::string_view kBusinessId = "biz-gym";
  static constexpr std::string_view kName = "Morvane Demo Gym";
  static constexpr std::string_view kUserPrefix = "gym-";
};

// What a test may script or inspect of the demo server.
struct DemoWorld {
  std::shared_ptr<SyncBackend> sync;
  std::shared_ptr<DemoStock> stock;
  std::shared_ptr<CatalogEndpoints> catalog;
  std::shared_ptr<DemoPayments> payments;
  std::shared_ptr<DemoShifts> shifts;
  std::shared_ptr<DemoGateway> gateway;
  std::shared_ptr<DemoKtv> ktv;
  std::shared_ptr<DemoHotelDesk> hotel;
  std::shared_ptr<DemoHotelFolio> hotelFolio;  // folios and events (demo_hotel_folio.h)
  std::shared_ptr<DemoDelivery> delivery;
  std::shared_ptr<DemoServiceDesk> serviceDesk;  // the demo spa's desk (demo_service_desk.h)
  std::shared_ptr<DemoGymReception> gym;         // the demo gym's reception (demo_gym.h)
  std::shared_ptr<DemoChat> chat;
};

struct DemoOptions {
  // Products in the catalog: 0 serves the café's menu; more pads it with generated products.
  int products = 0;
  // The wallet status request that confirms a payment, counted per payment (0: never).
  int walletPolls = 2;
  // The server's now, from which the demo's running KTV session is dated; the system clock's when
  // not given (a test gives its terminal's clock).
  std::optional<std::chrono::system_clock::time_point> now;
};

// Adds the enrolment, sign-in and first-load endpoints of the demo business, and a sign-up that
// creates further businesses whose owners then sign in with the PIN they chose.
DemoWorld installDemoBusiness(DevServer& server, DemoOptions options = {});

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_BUSINESS_H_
