// A terminal charging to the room of Ana (Room 120, reservation "r1") against the fake server's
// payments, which know a charge again only by its body: the bench for what becomes of a charge
// whose post or answer goes astray.
#ifndef MORVANE_TESTS_PROVIDERS_HOSPITALITY_ROOM_CHARGE_TERMINAL_H_
#define MORVANE_TESTS_PROVIDERS_HOSPITALITY_ROOM_CHARGE_TERMINAL_H_

#include <memory>

#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/services/api/api_client.h"
#include "tests/services/stock/outbox_fixture.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/demo_payments.h"

namespace morvane::testing {

// Where the terminal posts a charge, the folio of Ana's stay, and what each test order charges.
inline constexpr char kChargePath[] = "/accounts/charge_to_room";
inline constexpr char kFolioPath[] = "/hotel_reservations/r1/folio";
inline constexpr double kTotal = 10000;

class RoomChargeTerminalTest : public OutboxTest {
 protected:
  // With `resends`, the client sends a request whose answer is lost again on its own; without,
  // each post is sent once.
  explicit RoomChargeTerminalTest(bool resends) : resends_(resends) {
    server->honourIdempotencyKeys(false);
    payments = dev::installDemoPayments(*server);
    sql("INSERT INTO hotel_reservations (id, business_id, room_name, guest_name, check_in_date, "
        "check_out_date, status) VALUES ('r1', 'b1', '120', 'Ana', 0, 86400, 'checked_in')");
    startTerminal();
  }

  // As the terminal starts: nothing of earlier posts in memory, only what the database kept.
  void startTerminal() {
    notifier = std::make_unique<ChargeToRoomNotifier>(
        ChargeToRoomNotifier::Dependencies{.db = db,
                                           .isOnline = [] { return true; },
                                           .makeClient = [this] { return ApiClient(options()); }});
    notifier->selectGuest("Ana", "r1", "120");
  }
  ApiClientOptions options() {
    ApiClientOptions o;
    o.baseUrl = server->apiUrl();
    o.store = std::make_shared<FakeSecureStore>();
    o.clock = clock.get();
    if (!resends_) o.retryDelays = {};
    return o;
  }

  std::shared_ptr<dev::DemoPayments> payments;
  std::unique_ptr<ChargeToRoomNotifier> notifier;

 private:
  bool resends_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_PROVIDERS_HOSPITALITY_ROOM_CHARGE_TERMINAL_H_
