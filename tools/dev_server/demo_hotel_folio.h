// The demo hotel's guest folios and event bookings on the fake server. A folio holds the charges
// the server had before (room nights, the restaurant, the spa) and every charge posted to the
// room since ("/accounts/charge_to_room"), each item a line of the charge's outlet. The events of
// today and the upcoming ones are set around the server's today. Tests change the lists here and
// script any answer with DevServer::script.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_HOTEL_FOLIO_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_HOTEL_FOLIO_H_

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

struct DemoHotelDesk;
struct DemoPayments;

struct DemoHotelFolio {
  // By reservation id: the charges on the folio before any terminal posted, as the folio lists
  // them ({"id", "outlet_type", "description", "quantity", "unit_price", "amount", "created_at"}),
  // and what the guest has paid.
  std::map<std::string, std::vector<nlohmann::json>> charges;
  std::map<std::string, double> amountPaid;
  // Whether a posted charge's lines name the transaction it was posted under. Off, the folio is
  // as a server that lists only outlet, description, quantity and amount: a terminal can only
  // count lines.
  bool namesTransactions = true;
  // The answers of GET "/event_bookings" for "scope" "today" and "upcoming".
  nlohmann::json eventsToday = nlohmann::json::array();
  nlohmann::json eventsUpcoming = nlohmann::json::array();
};

// GET "/hotel_reservations/{id}/folio" for the stays of `desk` (404 for another id), with the
// charges `payments` took; GET "/event_bookings" with "scope". Times around `now`'s local day.
std::shared_ptr<DemoHotelFolio> installDemoHotelFolio(
    DevServer& server, std::shared_ptr<DemoHotelDesk> desk, std::shared_ptr<DemoPayments> payments,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_HOTEL_FOLIO_H_
