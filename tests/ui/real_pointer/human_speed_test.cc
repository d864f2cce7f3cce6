// The till pressed at a cashier's speed through the display: a key every 0.25 s, the next control
// 0.3 to 0.4 s after the last. Every press acts as meant, however the screen shifts as it takes
// the typing, the choice or the step.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/sync/initial_sync_service.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/screens/pos/card_payment_screen.h"
#include "tests/ui/real_pointer/real_pointer_fixture.h"
#include "tests/ui/screens/gym/gym_fixture.h"
#include "tests/ui/screens/service_desk/service_desk_fixture.h"
#include "tests/ui/widgets/hotel/hotel_fixture.h"
#include "tools/dev_server/demo_service_desk.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kKey{250};
constexpr milliseconds kNext{300};

class HumanSpeedTest : public testing::RealPointerFixture {
 protected:
  void SetUp() override {
    PressedAsStaff::SetUp();
    signIn();
    app_->router().go("/pos");
    ASSERT_TRUE(on("pos-screen"));
  }
  // A product in the cart and its payment page open, read before it is pressed.
  void payOneTea() {
    tap("product-tile-prod-green-tea");
    ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 1; }));
    tap("cart-pay");
    ASSERT_TRUE(on("payment-screen"));
    testing::letItBeRead(*app_);
  }
  std::string tendered() {
    auto* label = testing::findAs<Gtk::Label>(*app_, "payment-tendered");
    return label == nullptr ? std::string() : std::string(label->get_text());
  }
  int completedSales() {
    return std::stoi(text("SELECT count(*) FROM transactions WHERE status = 'completed'"));
  }
};

TEST_F(HumanSpeedTest, CashKeysAtAQuarterSecondEachTenderWhatWasTyped) {
  payOneTea();
  struct Case {
    std::vector<const char*> keys;
    const char* shown;
  };
  const Case cases[] = {{{"2", "0", "000"}, "20,000 K"}, {{"5", "5", "5", "5"}, "5,555 K"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    tap("cash-key-clear");
    for (const char* key : c.keys) tapAfter(std::string("cash-key-") + key, kKey);
    EXPECT_TRUE(waitFor([&] { return tendered() == c.shown; })) << tendered();
  }
  expectLaidOut("the cash keypad after quick keys");
}

TEST_F(HumanSpeedTest, CategoryTabsTappedInTurnAreEachSelected) {
  testing::letItBeRead(*app_);
  for (const char* category : {"cat-tea", "cat-bakery", "cat-food"}) {
    SCOPED_TRACE(category);
    const std::string tab = std::string("category-tab-") + category;
    tapAfter(tab, kNext);
    EXPECT_TRUE(waitFor([&] { return tabSelected(tab); }));
  }
  expectLaidOut("the sale screen after three quick tabs");
}

TEST_F(HumanSpeedTest, CardCancelledRightAfterSimulatePaymentStoresNoSale) {
  payOneTea();
  const int before = completedSales();
  tap("payment-method-card");
  ASSERT_TRUE(drawn("card-simulate"));
  tap("card-simulate");
  tapAfter("card-cancel", milliseconds(400));
  EXPECT_TRUE(gone("card-payment-screen"));
  clock_->advance(CardPaymentScreen::kApprovalPause);
  testing::pump();
  EXPECT_EQ(completedSales(), before);
  EXPECT_TRUE(on("payment-screen"));
  expectLaidOut("the payment page after the card was cancelled");
}

using GymHumanSpeedTest = testing::PressedAsStaff<testing::GymFixture>;

// Each field tapped 0.3 s after the last key of the one above: what is typed next lands in it.
TEST_F(GymHumanSpeedTest, ANewMemberFilledTapTypeTapTypeKeepsEachValueInItsField) {
  openReception();
  tap("tab-2");
  tap("new-member-button");
  ASSERT_TRUE(drawn("registration-panel"));
  tap("new-member-name");
  typeAt("Ko Aung", kKey);
  tapAfter("new-member-phone", kNext);
  typeAt("09777", kKey);
  tapAfter("new-member-email", kNext);
  typeAt("a@b.mm", kKey);
  expectLaidOut("the new member typed at speed");
  tapAfter("register-action", kNext);
  ASSERT_TRUE(waitFor([&] { return demo().registrations.size() == 1; }));
  const auto& sent = demo().registrations[0];
  EXPECT_EQ(sent.value("name", ""), "Ko Aung");
  EXPECT_EQ(sent.value("phone", ""), "09777");
  EXPECT_EQ(sent.value("email", ""), "a@b.mm");
}

// The demo spa's desk with today's appointments pulled.
class SpaHumanSpeedTest : public testing::PressedAsStaff<testing::ServiceDeskFixture> {
 protected:
  void SetUp() override {
    PressedAsStaff::SetUp();
    world_ = dev::installDemoBusiness(server_);
    storeIssuedTokens("spa-user-owner");
    InitialSyncService load(ApiClient(), db_, store_);
    runUntilDone(load.syncAll(std::string(dev::DemoSpa::kSlug)));
    runUntilDone(container_.read(syncServiceProvider)->service().pullMasterData());
    online(true);
    openDesk();
  }
  std::string month() {
    auto* label = testing::findAs<Gtk::Label>(*app_, "date-month");
    return label == nullptr ? std::string() : std::string(label->get_text());
  }

  dev::DemoWorld world_;
};

// The note field tapped 0.6 s after "Add Note" takes what is typed, and Save stores it; the
// follow-up picker is paged three months by three taps 0.3 s apart from the month it opens on.
TEST_F(SpaHumanSpeedTest, ANoteTypedRightAwayIsStoredAndItsPickerPagesAtSpeed) {
  tap("appointment-card-appt-2");
  tap("appointment-add-note");
  tapAfter("note-text", milliseconds(600));
  typeAt("No peel", kKey);
  tapAfter("note-follow-up", kNext);
  ASSERT_TRUE(drawn("date-next"));
  testing::letItBeRead(*app_);
  // Each tap turns one month on from the one before.
  std::vector<std::string> months = {month()};
  for (int tap = 0; tap < 3; ++tap) {
    tapAfter("date-next", kNext);
    months.push_back(month());
  }
  for (std::size_t i = 1; i < months.size(); ++i) EXPECT_NE(months[i], months[i - 1]) << i;
  expectLaidOut("the follow-up picker paged at speed");
  tapAfter("dialog-action-ok", kNext);
  ASSERT_TRUE(gone("date-next"));
  tap("note-save");
  ASSERT_TRUE(gone("service-note-sheet"));
  EXPECT_EQ(text("SELECT body FROM service_notes"), "No peel");
}

using KtvHumanSpeedTest = testing::PressedAsStaff<testing::HotelFixture>;

// A session started by its tile, then an item: Qty typed, then Price tapped 0.4 s later takes the
// price, and the folio gets 3 x 50.
TEST_F(KtvHumanSpeedTest, AnItemsQtyThenPriceAtSpeedAreChargedAsTyped) {
  open("/ktv", "hotel-screen");
  tap("ktv-card-ktv-1");
  tap("ktv-start");
  ASSERT_TRUE(drawn("ktv-planned"));
  tap("ktv-dialog-confirm");
  ASSERT_TRUE(toastIs("Session started", "success"));
  tap("ktv-card-ktv-1");
  tap("ktv-add-fb");
  tap("ktv-item-name");
  typeAt("Chips", kKey);
  tapAfter("ktv-item-qty", kNext);
  auto* window = dynamic_cast<Gtk::Window*>(app_->get_toplevel());
  ASSERT_NE(window, nullptr);
  clock_->advance(kKey);
  testing::pressKey(*window, GDK_KEY_End);
  testing::pressKey(*window, GDK_KEY_BackSpace);  // the 1 it offers
  typeAt("3", kKey);
  tapAfter("ktv-item-price", milliseconds(400));
  typeAt("50", kKey);
  expectLaidOut("the item typed at speed");
  tapAfter("ktv-dialog-confirm", kNext);
  ASSERT_TRUE(toastIs("Added: Chips", "success")) << toast();
  EXPECT_EQ(text("SELECT fb_total FROM ktv_sessions"), "150");
}

}  // namespace
}  // namespace morvane
