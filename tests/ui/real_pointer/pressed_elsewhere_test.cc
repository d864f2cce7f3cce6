// A press elsewhere, then what it brought, 0.3, 0.5 and 0.8 s later through the display: a tab and
// its tile, Pay and Card, a sheet closed by choosing and the grid it uncovered, a search typed and
// the row it left, a picker and its row, a card and its panel's step, a chip and the one before
// it. The person meant each press; none lands where the one before came down, so none is the
// second tap of a double tap, and each acts, except a control that commits (a step, Save,
// REGISTER): it waits until it has stood its second, and says so. The one press away from the last
// that is held back, the kitchen's next slot right after a Complete, is here too.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/providers/notifications/notification_provider.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/ui/real_pointer/real_pointer_fixture.h"
#include "tests/ui/screens/gym/gym_fixture.h"
#include "tests/ui/screens/service_desk/service_desk_fixture.h"
#include "tests/ui/widgets/hotel/hotel_fixture.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kGaps[] = {milliseconds(300), milliseconds(500), milliseconds(800)};

std::string at(milliseconds gap) { return std::to_string(gap.count()) + " ms"; }

class PressedElsewhereTest : public testing::RealPointerFixture {
 protected:
  void SetUp() override {
    PressedAsStaff::SetUp();
    storeSignedInUser("owner", "{}");
    signIn();
    // The customers, which the first load leaves to the next pull.
    runUntilDone(container_.read(syncServiceProvider)->service().pullMasterData());
  }
  // The sale screen with an empty cart, every product shown.
  void freshSale() {
    closeSheets();
    container_.read(cartProvider)->clear();
    app_->router().go("/pos");
    ASSERT_TRUE(on("pos-screen"));
    tap("category-tab-all");
  }
  std::vector<std::string> lineProducts() {
    std::vector<std::string> ids;
    for (const auto& item : cart().items) ids.push_back(item.product().id);
    return ids;
  }
  // The cart's first line, of `product`.
  void firstLine(const std::string& product) {
    tap("product-tile-" + product);
    ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 1; }));
  }
  bool lastLineIs(const std::string& product) {
    return waitFor([&] { return !cart().items.empty() && lineProducts().back() == product; });
  }
  void openSheetOf(const std::string& table) {
    tap("table-card-" + table);
    ASSERT_TRUE(drawn("table-sheet"));
  }
  // An order sent from `table`, so that the table is occupied with it.
  std::string sendOrderFrom(const std::string& table) {
    open("/tables", "table-grid-screen");
    tap("table-card-" + table);
    EXPECT_TRUE(on("pos-screen"));
    firstLine("prod-croissant");
    tap("cart-send");
    tap("dialog-action-tables");
    EXPECT_TRUE(on("table-grid-screen"));
    return text("SELECT id FROM transactions WHERE status = 'open' AND table_id = '" + table + "'");
  }
};

// The sale screen: what a tab, Pay or a sheet closed by choosing brought is pressed at once.
TEST_F(PressedElsewhereTest, TheSaleScreenTakesWhatThePressBeforeBrought) {
  struct Case {
    const char* flow;
    std::function<void()> before;  // ends with the press elsewhere
    std::string press;
    std::function<bool()> took;
    std::function<void()> after = [] {};
  };
  auto tileAdded = [&](const char* product) {
    return [this, product] { return lastLineIs(product); };
  };
  const Case cases[] = {
      {"Tea, then its first tile", [&] { tap("category-tab-cat-tea"); },
       "product-tile-prod-green-tea", tileAdded("prod-green-tea")},
      {"Bakery, then a tile", [&] { tap("category-tab-cat-bakery"); },
       "product-tile-prod-pain-au-chocolat", tileAdded("prod-pain-au-chocolat")},
      {"Food, then a tile", [&] { tap("category-tab-cat-food"); }, "product-tile-prod-sandwich",
       tileAdded("prod-sandwich")},
      {"Pay, then Card",
       [&] {
         firstLine("prod-green-tea");
         tap("cart-pay");
         ASSERT_TRUE(on("payment-screen"));
       },
       "payment-method-card", [&] { return drawn("card-payment-screen") != nullptr; },
       [&] {
         tap("card-cancel");
         ASSERT_TRUE(on("payment-screen"));
       }},
      {"a size chosen by Add to Cart, then a tile",
       [&] {
         tap("product-tile-prod-latte");
         tap("modifier-mod-large");
         tap("modifier-add");
         ASSERT_TRUE(waitFor([&] { return cart().totalItems() == 1; }));
       },
       "product-tile-prod-green-tea", tileAdded("prod-green-tea")},
      {"a customer chosen, then a tile",
       [&] {
         firstLine("prod-croissant");
         tap("cart-action-customer");
         tap("customer-search");
         typeAt("hnin", kKey);
         tap("customer-row-cust-2");
         ASSERT_TRUE(waitFor([&] { return cart().membershipTierName == "Silver"; }));
       },
       "product-tile-prod-green-tea", tileAdded("prod-green-tea")},
      {"a discount applied, then a tile",
       [&] {
         firstLine("prod-croissant");
         tap("cart-discount");
         tap("discount-value");
         typeAt("10", kKey);
         tap("discount-apply");
         ASSERT_TRUE(waitFor([&] { return cart().discountValue == 10.0; }));
       },
       "product-tile-prod-green-tea", tileAdded("prod-green-tea")},
  };
  for (const milliseconds gap : kGaps) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.flow) + " at " + at(gap));
      freshSale();
      c.before();
      tapElsewhereAfter(c.press, gap);
      EXPECT_TRUE(c.took());
      c.after();
    }
  }
  // Tea, Bakery and Food, each tile 0.5 s after its tab: three lines.
  freshSale();
  const std::vector<std::string> tiles = {"prod-green-tea", "prod-pain-au-chocolat",
                                          "prod-sandwich"};
  const char* tabs[] = {"cat-tea", "cat-bakery", "cat-food"};
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    tap(std::string("category-tab-") + tabs[i]);
    tapElsewhereAfter("product-tile-" + tiles[i], milliseconds(500));
  }
  EXPECT_TRUE(waitFor([&] { return cart().items.size() == 3; })) << cart().items.size();
  EXPECT_EQ(lineProducts(), tiles);
  expectLaidOut("three tiles, each right after its tab");
}

// A chip pressed again after another one is chosen: the floor's zones and the kitchen's stations.
TEST_F(PressedElsewhereTest, AChipPressedAgainAfterAnotherIsChosenAgain) {
  struct Case {
    const char* screen;
    const char* route;
    std::string first, second;
  };
  const Case cases[] = {
      {"table-grid-screen", "/tables", "zone-chip-Main hall", "zone-chip-Terrace"},
      {"kitchen-display-screen", "/kitchen", "station-chip-Bar", "station-chip-Grill"},
  };
  for (const Case& c : cases) {
    open(c.route, c.screen);
    for (const milliseconds gap : kGaps) {
      SCOPED_TRACE(c.first + " at " + at(gap));
      tap(c.first);
      tapElsewhereAfter(c.second, gap);
      tapElsewhereAfter(c.first, gap);
      EXPECT_TRUE(waitFor([&] { return tabSelected(c.first); }));
      EXPECT_FALSE(tabSelected(c.second));
    }
  }
}

// The floor: a table tapped right after another table's sheet was closed opens its own, and the
// move dialog's tiles tapped T5, T8, T6, T8 move the order to T8.
TEST_F(PressedElsewhereTest, TheFloorTakesATableAfterASheetAndTheLastTileOfAMove) {
  const std::string order = sendOrderFrom("table-2");
  ASSERT_FALSE(order.empty());
  for (const milliseconds gap : kGaps) {
    SCOPED_TRACE(at(gap));
    openSheetOf("table-2");
    tap("table-sheet-close");
    tapElsewhereAfter("table-card-table-7", gap);  // reserved: its sheet
    EXPECT_TRUE(waitFor([&] { return modals() == 1; }));
    EXPECT_EQ(std::string(labelText("table-sheet-name")), "T7");
    closeSheets();
  }

  // T8 waits to be cleaned; once clean, it is a table the order may move to.
  openSheetOf("table-8");
  tap("table-mark-clean");
  ASSERT_TRUE(waitFor([&] { return modals() == 0; }));
  openSheetOf("table-2");
  tap("table-move");
  tap("move-tile-table-5");
  for (const char* table : {"table-8", "table-6", "table-8"}) {
    tapElsewhereAfter(std::string("move-tile-") + table, kNext);
  }
  EXPECT_TRUE(waitFor([&] { return tabSelected("move-tile-table-8"); }));
  EXPECT_FALSE(tabSelected("move-tile-table-6"));
  expectLaidOut("T8 chosen after T5, T8 and T6");
  tap("move-confirm");
  EXPECT_TRUE(waitFor([&] {
    return text("SELECT table_id FROM transactions WHERE id = '" + order + "'") == "table-8";
  })) << text("SELECT table_id FROM transactions WHERE id = '" + order + "'");
}

// On the kitchen's board a completed ticket keeps its slot until the cook has stopped pressing: a
// press on the next slot right after a Complete, aimed at the ticket that stands there, completes
// that ticket and no other. The gap closes once the board is left alone.
TEST_F(PressedElsewhereTest, TheNextTicketRightAfterACompleteIsTheOneStandingThere) {
  const std::string sale = "9d1e7a00-0000-4000-8000-abc4f9c2e";
  addSale(sale, "", 600);
  open("/kitchen", "kitchen-display-screen");
  auto status = [&](const std::string& id) {
    return text("SELECT status FROM kitchen_orders WHERE id = '" + id + "'");
  };
  for (const milliseconds gap : {milliseconds(500), milliseconds(800)}) {
    SCOPED_TRACE(at(gap));
    exec("DELETE FROM kitchen_orders");
    for (int i = 1; i <= 3; ++i) {  // oldest first, as the board lays them out
      addRound("k" + std::to_string(i), sale, 1, R"([{"name":"Soup","qty":1}])", "accepted",
               100 - i);
    }
    moveOn();  // new tickets join the board once nobody presses
    ASSERT_TRUE(drawn("kitchen-complete-k3"));
    const Gdk::Rectangle next = spotOf("kitchen-complete-k2", *app_->get_toplevel());
    tap("kitchen-complete-k1");
    ASSERT_TRUE(waitFor([&] { return status("k1") == "completed"; }));
    testing::waitNextFrame(*app_);
    const Gdk::Rectangle stood = spotOf("kitchen-complete-k2", *app_->get_toplevel());
    ASSERT_EQ(std::make_pair(stood.get_x(), stood.get_y()),
              std::make_pair(next.get_x(), next.get_y()));
    tapAfter("kitchen-complete-k2", gap);
    EXPECT_TRUE(waitFor([&] { return status("k2") == "completed"; })) << status("k2");
    EXPECT_EQ(status("k3"), "accepted");
    moveOn();
    EXPECT_TRUE(gone("kitchen-card-k1"));
  }
}

// Products: a row of the list that typing filtered opens its product.
TEST_F(PressedElsewhereTest, AProductsRowRightAfterTypingOpensIt) {
  open("/products", "products-screen");
  auto* search = testing::findAs<Gtk::Entry>(*app_, "products-search");
  ASSERT_NE(search, nullptr);
  for (const milliseconds gap : kGaps) {
    SCOPED_TRACE(at(gap));
    search->set_text("");
    tap("products-search");
    typeAt("caf", kKey);
    ASSERT_TRUE(gone("products-open-prod-green-tea"));
    tapElsewhereAfter("products-open-prod-latte", gap);
    EXPECT_TRUE(waitFor([&] { return modals() == 1; }));
    EXPECT_TRUE(drawn("wizard-heading"));
    closeSheets();
  }
}

// Waste: "oat" typed with Milk chosen, then Oat milk: the waste is Oat milk's.
TEST_F(PressedElsewhereTest, TheWasteRowTypingLeftIsTheOneRecorded) {
  app_->router().push("/inventory/waste");
  ASSERT_TRUE(on("waste-entry-screen"));
  auto* search = testing::findAs<Gtk::Entry>(*app_, "waste-search");
  ASSERT_NE(search, nullptr);
  auto entries = [&](const std::string& ingredient) {
    return std::stoi(
        text("SELECT count(*) FROM stock_deltas WHERE ingredient_id = '" + ingredient + "'"));
  };
  int recorded = 0;
  for (const milliseconds gap : kGaps) {
    SCOPED_TRACE(at(gap));
    search->set_text("");
    tap("waste-ingredient-ing-milk");
    tap("waste-search");
    typeAt("oat", kKey);
    ASSERT_TRUE(gone("waste-ingredient-ing-milk"));
    tapElsewhereAfter("waste-ingredient-ing-oat-milk", gap);
    tapAfter("waste-quantity", kNext);
    typeAt("0.35", kKey);
    tapAfter("waste-record", kNext);
    EXPECT_TRUE(waitFor([&] { return entries("ing-oat-milk") == recorded + 1; }));
    recorded = entries("ing-oat-milk");
    EXPECT_EQ(entries("ing-milk"), 0);
  }
  expectLaidOut("oat milk recorded after the search");
}

// The bell: its item tapped 0.5 s after the drawer opened over the dashboard opens its screen
// (once read, it leaves the drawer).
TEST_F(PressedElsewhereTest, ANotificationRightAfterTheDrawerOpenedOpensItsScreen) {
  open("/dashboard", "dashboard-screen");
  clock_->advance(NotificationNotifier::kRefreshInterval);  // Oat milk is below its reorder point
  std::string stock;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& item : container_.read(notificationProvider)->state().notifications) {
      if (item.type == NotificationType::lowStock) stock = item.id;
    }
    return !stock.empty();
  }));
  tap("notification-bell");
  tapElsewhereAfter("notification-" + stock, milliseconds(500));
  EXPECT_TRUE(waitFor([&] { return modals() == 0 && location() != "/dashboard"; })) << location();
}

// The hotel's charge sheet, with a guest chosen: another guest found by typing and tapped right
// away is the one the charge names.
class HotelPressedElsewhereTest : public testing::PressedAsStaff<testing::HotelFixture> {};

TEST_F(HotelPressedElsewhereTest, TheGuestTappedRightAfterTypingIsCharged) {
  open("/pos", "pos-screen");
  tap("product-tile-prod-green-tea");
  tap("cart-pay");
  ASSERT_TRUE(on("payment-screen"));
  tap("payment-method-charge_to_room");
  ASSERT_TRUE(drawn("charge-to-room-sheet"));
  tap("room-guest-res-101");
  ASSERT_TRUE(waitFor([&] { return labelText("room-selected-name") == "Aung Min"; }));
  auto* search = testing::findAs<Gtk::Entry>(*app_, "room-search");
  ASSERT_NE(search, nullptr);
  struct Case {
    const char* typed;
    const char* stay;
    const char* guest;
  };
  const Case cases[] = {{"nil", "res-205", "Nilar Win"},
                        {"su", "res-120", "Su Su"},
                        {"kyaw", "res-walkin", "Kyaw Zin"}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.guest) + " at " + at(kGaps[i]));
    search->set_text("");
    tap("room-search");
    typeAt(c.typed, kKey);
    ASSERT_TRUE(gone("room-guest-res-101"));
    tapElsewhereAfter(std::string("room-guest-") + c.stay, kGaps[i]);
    EXPECT_TRUE(waitFor([&] { return labelText("room-selected-name") == c.guest; }))
        << labelText("room-selected-name");
  }
  expectLaidOut("the guest found by typing, chosen");
  tapElsewhereAfter("room-charge", milliseconds(500));
  ASSERT_TRUE(drawn("confirm-guest"));
  EXPECT_EQ(std::string(labelText("confirm-guest")), "Kyaw Zin");
}

// The gym: a tier tapped right after its picker opened is the tier chosen, and REGISTER right
// after it registers that tier; the members' chips pressed again after another are chosen again.
class GymPressedElsewhereTest : public testing::PressedAsStaff<testing::GymFixture> {
 protected:
  void openMembers() {
    openReception();
    tap("tab-2");
    ASSERT_TRUE(drawn("member-list-panel"));
  }
};

// The tier is taken at once; REGISTER, which stood in plain sight under the picker's backdrop,
// registers 0.5 s after the picker closed.
TEST_F(GymPressedElsewhereTest, ATierRightAfterThePickerOpensIsRegistered) {
  const char* tiers[] = {"gtier-basic", "gtier-silver", "gtier-gold"};
  for (std::size_t i = 0; i < std::size(kGaps); ++i) {
    SCOPED_TRACE(std::string(tiers[i]) + " at " + at(kGaps[i]));
    openMembers();
    tap("new-member-button");
    ASSERT_TRUE(drawn("registration-panel"));
    tap("new-member-name");
    typeAt("Ko Aung " + std::to_string(i), kKey);
    tap("tier-box");
    tapElsewhereAfter(std::string("tier-") + tiers[i], kGaps[i]);
    ASSERT_TRUE(gone("tier-picker-sheet"));
    if (i == 0) expectLaidOut("the tier chosen right after the picker opened");
    // REGISTER stood in plain sight under the picker's backdrop: it registers at once.
    tapElsewhereAfter("register-action", milliseconds(500));
    ASSERT_TRUE(waitFor([&] { return demo().registrations.size() == i + 1; }));
    EXPECT_EQ(demo().registrations[i].value("membership_tier_id", ""), tiers[i]);
  }
}

TEST_F(GymPressedElsewhereTest, AMembersChipPressedAgainAfterAnotherIsChosenAgain) {
  openMembers();
  for (const milliseconds gap : kGaps) {
    SCOPED_TRACE(at(gap));
    tap("member-filter-active");
    tapElsewhereAfter("member-filter-all", gap);
    tapElsewhereAfter("member-filter-active", gap);
    EXPECT_TRUE(waitFor([&] { return styled("member-filter-active", "gym-selected"); }));
    EXPECT_FALSE(styled("member-filter-all", "gym-selected"));
  }
}

// The spa's desk: a card's step pressed right after its panel opened, and the CRM search box right
// after its tab.
class SpaPressedElsewhereTest : public testing::PressedAsStaff<testing::ServiceDeskFixture> {
 protected:
  void SetUp() override {
    PressedAsStaff::SetUp();
    world_ = loadDemoSpa();
    openDesk();
  }

  dev::DemoWorld world_;
};

// Check In commits: right after the card opened its panel it is not live yet; once it has stood
// its second, it checks in once.
TEST_F(SpaPressedElsewhereTest, CheckInRightAfterTheCardOpenedItsPanelWaitsItsSecond) {
  const char* appointments[] = {"appt-5", "appt-6", "appt-4"};
  for (std::size_t i = 0; i < std::size(kGaps); ++i) {
    const std::string id = appointments[i];
    SCOPED_TRACE(id + " at " + at(kGaps[i]));
    tap("appointment-card-" + id);
    heldAfter("appointment-check-in", kGaps[i]);
    EXPECT_EQ(requests("POST", "appointments/" + id + "/check_in"), 0u);
    tap("appointment-check-in");
    EXPECT_TRUE(waitFor([&] { return labelText("appointment-badge") == "Checked In"; }));
    EXPECT_EQ(requests("POST", "appointments/" + id + "/check_in"), 1u);
  }
  expectLaidOut("checked in right after the panel opened");
}

// "Save" stood in plain sight under the picker's backdrop: pressed right after its OK, it saves.
TEST_F(SpaPressedElsewhereTest, SaveRightAfterThePickersOkSaves) {
  tap("appointment-card-appt-2");
  for (std::size_t i = 0; i < std::size(kGaps); ++i) {
    SCOPED_TRACE(at(kGaps[i]));
    tap("appointment-add-note");
    tap("note-text");
    typeAt("Note " + std::to_string(i), kKey);
    tap("note-follow-up");
    tap("dialog-action-ok");
    ASSERT_TRUE(gone("date-next"));
    tapElsewhereAfter("note-save", kGaps[i]);
    EXPECT_TRUE(gone("service-note-sheet"));
    EXPECT_EQ(text("SELECT count(*) FROM service_notes"), std::to_string(i + 1));
  }
}

TEST_F(SpaPressedElsewhereTest, TheCrmSearchBoxRightAfterItsTabOpensTheSearch) {
  for (const milliseconds gap : kGaps) {
    SCOPED_TRACE(at(gap));
    tap("tab-0");
    tap("tab-2");
    tapElsewhereAfter("crm-search", gap);
    EXPECT_TRUE(drawn("customer-search-sheet"));
    typeAt("hnin", kKey);
    EXPECT_EQ(testing::findAs<Gtk::Entry>(*app_, "customer-search-field")->get_text(), "hnin");
    dynamic_cast<OverlayHost&>(*app_).closeTop(std::nullopt);
    ASSERT_TRUE(gone("customer-search-sheet"));
  }
}

}  // namespace
}  // namespace morvane
