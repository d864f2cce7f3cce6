// A guest row of the room sheet is a choice: chosen a moment after "Room" opened the sheet, as a
// cashier who knows the guest does, it is the guest chosen; the charge itself waits for its own
// button.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/providers/sales/cart_provider.h"
#include "app/ui/widgets/common/press_settle.h"
#include "tests/ui/screens/pos/payment_fixture.h"
#include "tests/ui/support/ui_test_support.h"
#include "tools/dev_server/demo_payments.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;
using testing::findByName;

class RoomGuestPressTest : public testing::PaymentFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    demo_ = dev::installDemoPayments(server_);
    exec(
        "INSERT INTO \"products\" (\"id\", \"business_id\", \"name\", \"price\") "
        "VALUES ('tea', 'b1', 'Tea', 1000)");
    registerDevice(std::nullopt);
  }
  std::string chosen() {
    auto* label = testing::findAs<Gtk::Label>(*app_, "room-selected-name");
    return label != nullptr && label->get_mapped() ? label->get_text().raw() : "";
  }

  std::shared_ptr<dev::DemoPayments> demo_;
};

TEST_F(RoomGuestPressTest, TheFirstGuestTappedRightAfterRoomIsChosen) {
  startSelling("hotel");
  exec(
      "INSERT INTO hotel_reservations (id, business_id, room_name, guest_name, check_in_date, "
      "check_out_date, status) VALUES ('r1', 'b1', '120', 'Ana', 0, 1, 'checked_in'), "
      "('r2', 'b1', '204', 'Ko Ko', 0, 1, 'checked_in')");
  for (const int gap : {300, 500, 800}) {
    SCOPED_TRACE(gap);
    cart().clear();
    cart().addItem({"tea", "Tea", 1000});
    openPayment();
    clickOn("payment-method-charge_to_room");
    ASSERT_TRUE(waitFor([&] { return findByName(*app_, "room-guest-r2") != nullptr; }));
    // A guest kept from an earlier choice must not stand in for the one tapped now.
    clickOn("room-guest-r2");
    ASSERT_TRUE(waitFor([&] { return chosen() == "Ko Ko"; }));
    clickOn("room-close");
    ASSERT_TRUE(gone("charge-to-room-sheet"));
    moveOn();
    clickOn("payment-method-charge_to_room");
    testing::pressAfter(*app_, "room-guest-r1", *clock_, milliseconds(gap));
    EXPECT_TRUE(waitFor([&] { return chosen() == "Ana"; })) << "chosen: " << chosen();
    expectLaidOut("room sheet, Ana chosen " + std::to_string(gap) + " ms after Room");
    clickOn("room-close");
    ASSERT_TRUE(gone("charge-to-room-sheet"));
    app_->router().pop();
    moveOn();
  }
}

}  // namespace
}  // namespace morvane
