#include "app/ui/screens/catalog/products_screen.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/catalog/catalog_pending_ops.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/widgets/catalog/catalog_conflict_card.h"
#include "app/ui/widgets/catalog/product_list_row.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "database/tables/categories.h"
#include "database/tables/entities.h"
#include "database/tables/users_table.h"
#include "tests/support/catalog_rows.h"
#include "tests/ui/screens/catalog/catalog_screen_fixture.h"
#include "tests/ui/support/layout_check.h"
#include "tools/dev_server/demo_catalog.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;
using testing::pump;
using testing::shelfProduct;

TEST(ProductsScreenTextTest, BannersAndTheEmptyList) {
  EXPECT_EQ(ProductsScreen::conflictBannerText(1), "1 conflict needs attention");
  EXPECT_EQ(ProductsScreen::conflictBannerText(2), "2 conflicts need attention");
  EXPECT_EQ(ProductsScreen::pendingBannerText(1), "1 catalog change waiting to sync");
  EXPECT_EQ(ProductsScreen::pendingBannerText(3), "3 catalog changes waiting to sync");
  EXPECT_EQ(ProductsScreen::emptyText("  Foo "), "Nothing matches \"  Foo \".");
  EXPECT_EQ(ProductsScreen::emptyText(" "), "No products yet — create one with \"+ New\".");
}

TEST(ProductsScreenTextTest, ChipsPutEachSubCategoryAfterItsParentOneLevelDeep) {
  const std::vector<Category> categories = {
      category("tea", "Tea", "drinks"),   category("drinks", "Drinks"),
      category("green", "Green", "tea"),   // two levels down: no chip
      category("orphan", "Lost", "gone"),  // parent not listed: no chip
      category("food", "Food"),
  };
  using Chip = ProductsScreen::Chip;
  EXPECT_EQ(
      ProductsScreen::chips(categories),
      (std::vector<Chip>{
          {std::nullopt, "All"}, {"drinks", "Drinks"}, {"tea", "Drinks › Tea"}, {"food", "Food"}}));
}

using ProductsScreenTest = CatalogScreenFixture;

TEST_F(ProductsScreenTest, SearchFilterSwipeAndScanThroughTheList) {
  product(shelfProduct("p1", "Green Tea", "123"), "c-tea");
  product(shelfProduct("p2", "Cola", std::nullopt, "COL-1"), "c-drinks");
  Product cake = shelfProduct("p3", "Cake", std::nullopt);
  cake.isActive = false;
  cake.stockQuantity = 12.0;
  product(cake);
  auto& s = open();
  EXPECT_EQ(s.listedIds(), (std::vector<std::string>{"p1", "p2", "p3"}));
  EXPECT_FALSE(findByName(*app_, "products-pending-banner")->is_visible());
  EXPECT_TRUE(findByName(*app_, "products-new")->is_visible());
  EXPECT_EQ(pills("p3"), (std::vector<std::string>{"86'D"}));
  EXPECT_EQ(
      findAs<Gtk::Label>(*findByName(*app_, "products-open-p3"), "products-subline")->get_text(),
      "Stock 12");
  expectLaidOut("three products");

  // Search: trimmed and case-blind, the empty text quoting it as typed.
  search("  Foo ");
  EXPECT_TRUE(s.listedIds().empty());
  EXPECT_EQ(labelText("products-empty"), "Nothing matches \"  Foo \".");
  expectLaidOut("nothing matches the search");
  search(" col-1 ");
  EXPECT_EQ(s.listedIds(), std::vector<std::string>{"p2"});
  search("");

  // Chips: a parent does not take in its children.
  EXPECT_EQ(findAs<Gtk::ToggleButton>(*app_, "products-chip-c-tea")->get_label(), "Drinks › Tea");
  clickOn("products-chip-c-drinks");
  EXPECT_EQ(s.listedIds(), std::vector<std::string>{"p2"});
  clickOn("products-chip-c-drinks");  // tapping it again keeps it
  EXPECT_EQ(s.selectedCategory(), "c-drinks");
  clickOn("products-chip-c-tea");
  EXPECT_EQ(s.listedIds(), std::vector<std::string>{"p1"});
  expectLaidOut("a sub-category chosen");
  clickOn("products-chip-all");

  // 86 and un-86 towards the end; archive and restore towards the start.
  row("p1").swipe(true);
  ASSERT_TRUE(waitFor([&] { return pills("p1") == std::vector<std::string>{"PENDING", "86'D"}; }));
  EXPECT_EQ(labelText("products-pending-banner-text"), "1 catalog change waiting to sync");
  row("p1").swipe(true);
  ASSERT_TRUE(waitFor([&] { return entry("p1").product.isActive; }));
  row("p2").swipe(false);
  ASSERT_TRUE(waitFor([&] { return !entry("p2").product.isActive; }));
  EXPECT_EQ(ops().back().op, "archive");
  row("p2").swipe(false);
  ASSERT_TRUE(waitFor([&] { return entry("p2").product.isActive; }));
  EXPECT_EQ(ops().back().op, "restore");
  ASSERT_TRUE(waitFor([&] { return catalogState().pendingCount == 2; }));
  EXPECT_EQ(labelText("products-pending-banner-text"), "2 catalog changes waiting to sync");
  expectLaidOut("two changes waiting, with their pills");

  // A scan opens the product carrying the code; an unknown one becomes the search.
  s.handleScannedValue(" 123 ");
  pump();
  ASSERT_EQ(modals(), 1u);
  testing::click(*OverlayHost::of(screen())->topModal(), "back-button");
  pump();
  EXPECT_EQ(modals(), 0u);
  s.handleScannedValue("999");
  EXPECT_EQ(s.query(), "999");
  EXPECT_EQ(findAs<Gtk::Entry>(*app_, "products-search")->get_text(), "999");
  EXPECT_EQ(labelText("products-empty"), "Nothing matches \"999\".");
}

// The list takes scans, so no key of a keyboard (nor a slow scanner's Enter) may land on a
// button: the screen opens with none focused, from the dashboard's card and back from a wizard.
TEST_F(ProductsScreenTest, ALoneEnterOrSpaceOpensNothing) {
  product(shelfProduct("p1", "Green Tea", "123"), "c-tea");
  user("owner", "{}");
  signIn("retail", "owner");
  app_->router().go("/dashboard");
  ASSERT_TRUE(shows("action-card-products"));
  Gtk::Window& window = window_.window();
  auto* card = findByName(*app_, "action-card-products");
  card->grab_focus();  // where a finger or the keyboard left it
  clickOn("action-card-products");
  ASSERT_TRUE(waitFor([&] { return !catalogState().entries.empty(); }));
  pump();
  auto focusedButton = [&] {
    Gtk::Widget* focus = window.get_focus();
    return focus != nullptr && dynamic_cast<Gtk::Button*>(focus) != nullptr
               ? std::string(focus->get_name())
               : std::string();
  };
  EXPECT_EQ(focusedButton(), "");
  expectLaidOut("opened from the dashboard, nothing focused");
  for (const guint key : {GDK_KEY_Return, GDK_KEY_space, GDK_KEY_KP_Enter}) {
    testing::pressKey(window, key);
    pump();
    EXPECT_EQ(modals(), 0u) << "key " << key;
  }
  EXPECT_EQ(location(), "/products");

  // New, then back: the Enter that follows opens no second wizard.
  clickOn("products-new");
  ASSERT_EQ(modals(), 1u);
  testing::click(*OverlayHost::of(screen())->topModal(), "back-button");
  pump();
  ASSERT_EQ(modals(), 0u);
  EXPECT_EQ(focusedButton(), "");
  testing::pressKey(window, GDK_KEY_Return);
  pump();
  EXPECT_EQ(modals(), 0u);
  expectLaidOut("back from the wizard, nothing focused");

  // A product tapped open and closed again: its row keeps no focus for a key to open it again.
  auto* open = findByName(*app_, "products-open-p1");
  ASSERT_NE(open, nullptr);
  testing::pointerTap(*open);
  ASSERT_TRUE(waitFor([&] { return modals() == 1u; }));
  testing::click(*OverlayHost::of(screen())->topModal(), "back-button");
  pump();
  ASSERT_EQ(modals(), 0u);
  Gtk::Widget* focus = window.get_focus();
  EXPECT_TRUE(focus == nullptr || !focus->is_ancestor(screen()))
      << "focus on " << (focus != nullptr ? focus->get_name().raw() : "");
  for (const guint key : {GDK_KEY_Return, GDK_KEY_space}) {
    testing::pressKey(window, key);
    pump();
    EXPECT_EQ(modals(), 0u) << "key " << key;
  }
  expectLaidOut("back from a product's editor, nothing focused");
}

// A long catalog: the list holds rows for what is in view only, and scrolling or searching binds
// them to the products then shown.
TEST_F(ProductsScreenTest, ALongCatalogIsScrolledAndSearchedThroughRowsMadeForTheView) {
  constexpr int kProducts = 400;
  dbRun([this](Connection& c) {
    for (int i = 0; i < kProducts; ++i) {
      Product p = shelfProduct(fmt::format("p{:03d}", i), fmt::format("Item {:03d}", i),
                               fmt::format("885{:010d}", i));
      p.position = i;
      c.insert(db_->products(), p.toCompanion());
    }
  });
  auto& s = open();
  ASSERT_TRUE(waitFor([&] { return catalogState().entries.size() == kProducts; }));
  testing::waitNextFrame(*app_);
  auto rows = [this] {
    std::vector<ProductListRow*> made;
    visit(*app_, [&](Gtk::Widget& w) {
      if (auto* row = dynamic_cast<ProductListRow*>(&w)) made.push_back(row);
    });
    return made;
  };
  auto shownNames = [&] {
    std::vector<std::string> names;
    for (ProductListRow* row : rows()) {
      if (row->get_mapped()) names.push_back(row->entry().product.name);
    }
    return names;
  };
  EXPECT_LT(rows().size(), 30u);
  ASSERT_FALSE(shownNames().empty());
  EXPECT_EQ(shownNames().front(), "Item 000");
  expectLaidOut("the top of a long catalog");

  // At the bottom the last products are bound, in order, and the scroll bar spans them all.
  auto adjustment = findAs<Gtk::ScrolledWindow>(*app_, "products-list-scroll")->get_vadjustment();
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  testing::waitNextFrame(*app_);
  ASSERT_TRUE(waitFor([&] { return !shownNames().empty() && shownNames().back() == "Item 399"; }));
  const auto bottom = shownNames();
  EXPECT_TRUE(std::is_sorted(bottom.begin(), bottom.end()));
  Gtk::Widget* last = findByName(*app_, "products-open-p399");
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(testing::reachable(*last));
  expectLaidOut("the bottom of a long catalog");

  // A search starts again from the top with what it finds.
  search("item 39");
  EXPECT_EQ(s.listedIds().size(), 10u);
  ASSERT_TRUE(waitFor([&] { return shownNames().size() == 10u; }));
  EXPECT_EQ(shownNames().front(), "Item 390");
  EXPECT_EQ(findByName(*app_, "products-open-p000"), nullptr);  // a spare row answers to nobody
  search("");
  ASSERT_TRUE(waitFor([&] { return !shownNames().empty() && shownNames().front() == "Item 000"; }));
}

// "Take server's" on a create refused because another product holds its barcode keeps the new
// product, which a sale names, without that barcode: staff are told which barcode it lost and
// which product has it, since a scan of it now finds the other one.
TEST_F(ProductsScreenTest, TakingTheServersSideTellsTheBarcodeItClears) {
  const Product mine = shelfProduct("k4", "K4 Keep", "9990004445556");
  product(mine, "c-tea");
  runUntilDone(CatalogPendingOps(*db_).enqueueProductCreate(mine));
  dbRun([](Connection& c) {
    c.execute(
        "INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, "
        "unit_price, line_total) VALUES ('i1', 't1', 'k4', 'K4 Keep', 1, 2000, 2000)");
  });
  const auto op = runUntilDone(CatalogPendingOps(*db_).unsettledOpFor("product", "k4"));
  ASSERT_TRUE(op);
  runUntilDone(CatalogPendingOps(*db_).markConflict(
      op->id, {{"id", "p-latte"}, {"name", "Cafe Latte"}, {"barcode", "9990004445556"}}));
  open();
  ASSERT_TRUE(waitFor([&] { return catalogState().conflictCount == 1; }));
  testing::pointerTap(*findByName(*app_, "products-conflict-k4"));
  pump();
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, CatalogConflictCard::kTakeServer); }));
  expectLaidOut("the conflict card of a barcode another product holds");
  testing::pointerTap(*findByName(*app_, CatalogConflictCard::kTakeServer));
  pump();
  ASSERT_TRUE(waitFor([&] {
    return OverlayHost::of(screen())->toastText() ==
           "\"K4 Keep\" is kept without barcode 9990004445556: the server has it on \"Cafe "
           "Latte\".";
  })) << OverlayHost::of(screen())->toastText().raw();
  expectLaidOut("the barcode it lost told");
  EXPECT_EQ(catalogState().conflictCount, 0);
  EXPECT_FALSE(entry("k4").product.barcode);
}

TEST_F(ProductsScreenTest, ConflictsAreSettledFromTheirCardAndAFailedChangeIsRetried) {
  synced("p4", "Latte");
  synced("p5", "Mocha");
  synced("p6", "Chai");
  open();
  auto catalog = container_.read(catalogMgmtProvider);
  runUntilDone(catalog->saveProduct({{"name", "Latte (mine)"}}, entry("p4").product));
  runUntilDone(catalog->saveProduct(
      {{"alternate_name", "Mocha with a double shot of house espresso and oat milk"},
       {"category_id", "cat-cold"},
       {"price", 1500.0}},
      entry("p5").product));
  // The server sends its category as an object, as it sends every product.
  catalog_->changeProduct("p5", {{"price", "1450.00"},
                                 {"alternate_name", "Mocha, the old recipe"},
                                 {"category", {{"id", "cat-tea"}, {"name", "Tea"}}}});
  catalog_->conflictOnNextUpdate("p4");
  catalog_->conflictOnNextUpdate("p5");
  push();
  ASSERT_TRUE(waitFor([&] { return catalogState().conflictCount == 2; }));
  EXPECT_EQ(labelText("products-conflict-banner-text"), "2 conflicts need attention");
  EXPECT_EQ(pills("p4"), std::vector<std::string>{"CONFLICT"});
  // The row is drawn as tall as its card: name, pill and price can be read and tapped.
  testing::waitNextFrame(*app_);
  Gtk::Widget* card = findByName(*app_, "products-open-p4");
  for (const char* part : {"products-name", "products-price"}) {
    int minimum = 0, natural = 0;
    findByName(*card, part)->get_preferred_height(minimum, natural);
    EXPECT_GE(findByName(*card, part)->get_allocated_height(), minimum) << part;
    EXPECT_GT(card->get_allocated_height(), minimum) << part;
  }
  EXPECT_GE(findByName(*app_, "products-conflict-p4")->get_allocated_height(), 12);
  expectLaidOut("two products in conflict");

  // Later leaves it; Keep mine sends it again.
  findByName(*app_, "products-conflict-p4")->grab_focus();  // where a finger's tap leaves it
  clickOn("products-conflict-p4");
  EXPECT_EQ(modals(), 1u);
  expectLaidOut("the conflict card");
  EXPECT_EQ(findByName(*OverlayHost::of(screen())->topModal(), "dialog")->get_allocated_width(),
            480);
  EXPECT_EQ(findByName(*OverlayHost::of(screen())->topModal(), "dialog-title"), nullptr);
  clickOn("dialog-action-later");
  EXPECT_EQ(catalogState().conflictCount, 2);
  // Closed, the dialog leaves the pill no focus: a keyboard's Enter, or a slow scanner's late
  // one outside its burst, opens nothing.
  pump();
  for (const guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_space}) {
    testing::pressKey(window_.window(), key);
    pump();
    EXPECT_EQ(modals(), 0u) << "key " << key;
  }
  clickOn("products-conflict-p4");
  clickOn(CatalogConflictCard::kKeepMine);
  ASSERT_TRUE(waitFor([&] { return catalogState().conflictCount == 1; }));
  EXPECT_EQ(labelText("products-conflict-banner-text"), "1 conflict needs attention");

  // The card compares the prices as whole numbers; long values wrap inside the dialog's 480;
  // Take server's keeps the server's row, its category included.
  clickOn("products-conflict-p5");
  EXPECT_EQ(labelText("conflict-sentence"),
            "Mocha was edited on another device while your change was waiting to sync.");
  testing::waitNextFrame(*app_);
  Gtk::Widget* dialog = findByName(*OverlayHost::of(screen())->topModal(), "dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->get_allocated_width(), 480);
  expectLaidOut("the conflict card of three fields");
  clickOn(CatalogConflictCard::kTakeServer);
  ASSERT_TRUE(waitFor([&] { return catalogState().conflictCount == 0; }));
  EXPECT_DOUBLE_EQ(entry("p5").product.price, 1450.0);
  EXPECT_EQ(entry("p5").product.categoryId, "cat-tea");
  EXPECT_EQ(entry("p5").product.alternateName, "Mocha, the old recipe");
  // Not drawn, its room kept a moment.
  EXPECT_FALSE(findByName(*app_, "products-conflict-banner")->get_mapped());
  EXPECT_EQ(push(), 1);
  EXPECT_EQ(catalog_->products["p4"]["name"], "Latte (mine)");

  // A change given up shows as failed until staff retry it from the row's sheet.
  row("p6").swipe(true);
  ASSERT_TRUE(waitFor([&] { return entry("p6").pendingOp.has_value(); }));
  runUntilDone(CatalogPendingOps(*db_).setStatus(entry("p6").pendingOp->id, "failed"));
  ASSERT_TRUE(waitFor([&] {
    return pills("p6") == std::vector<std::string>{"SYNC FAILED", "86'D"};
  }));
  row("p6").longPress();
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "products-action-retry") != nullptr; }));
  expectLaidOut("the sheet of a failed change");
  clickOn("products-action-retry");
  ASSERT_TRUE(waitFor([&] { return pills("p6") == std::vector<std::string>{"PENDING", "86'D"}; }));
  EXPECT_EQ(push(), 1);
  EXPECT_EQ(catalog_->products["p6"]["is_active"], false);
}

// A change the server refused as for a product it no longer has is dropped by "Discard change":
// the product then shows what the server stores, read again at once, not the refused price.
TEST_F(ProductsScreenTest, ADiscardedChangeGivesWayToTheServersCopyAtOnce) {
  synced("p1", "Green Tea");  // 2.5 on the server
  open();
  auto catalog = container_.read(catalogMgmtProvider);
  runUntilDone(catalog->saveProduct({{"price", 3.75}}, entry("p1").product));
  server_.script("PUT", "/api/v1/products/p1",
                 {dev::DevReply::error(404, "Product not found", "not_found")});
  push();
  ASSERT_TRUE(waitFor([&] {
    return pills("p1") == std::vector<std::string>{"SYNC FAILED", "86'D"};
  }));
  EXPECT_DOUBLE_EQ(entry("p1").product.price, 3.75);
  row("p1").longPress();
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "products-action-discard") != nullptr; }));
  expectLaidOut("the sheet of a change refused as for a product gone");
  clickOn("products-action-discard");
  ASSERT_TRUE(waitFor([&] {
    return entry("p1").product.price == 2.5 && entry("p1").product.isActive;
  })) << entry("p1").product.price;
  EXPECT_TRUE(pills("p1").empty());
  EXPECT_FALSE(entry("p1").pendingOp.has_value());
  expectLaidOut("the server's copy back after a discard");
}

// A finger, not a call of the button's handler: a press and release delivered through the window
// to whatever is drawn on top at the row's or the pill's centre.
TEST_F(ProductsScreenTest, ARowAndItsConflictPillAnswerAFingersTapAndLongPress) {
  synced("p4", "Latte");
  synced("p1", "Green Tea");
  open();
  auto catalog = container_.read(catalogMgmtProvider);
  runUntilDone(catalog->saveProduct({{"name", "Latte (mine)"}}, entry("p4").product));
  catalog_->conflictOnNextUpdate("p4");
  push();
  ASSERT_TRUE(waitFor([&] { return pills("p4") == std::vector<std::string>{"CONFLICT"}; }));
  auto top = [this]() -> Gtk::Widget& { return *OverlayHost::of(screen())->topModal(); };
  auto named = [&](const std::string& name) -> Gtk::Widget& {
    Gtk::Widget* w = nullptr;
    EXPECT_TRUE(waitFor([&] { return (w = findByName(top(), name)) != nullptr; })) << name;
    return w ? *w : top();
  };

  // A tap on the row opens its product's editor; the page closes again with its back arrow.
  testing::pointerTap(*findByName(*app_, "products-open-p1"));
  ASSERT_TRUE(waitFor([&] { return modals() == 1u; }));
  EXPECT_EQ(findAs<Gtk::Label>(named("wizard-heading"), "wizard-heading")->get_text(),
            "Edit Product");
  expectLaidOut("a product opened by a tap on its row");
  testing::pointerTap(named("back-button"));
  ASSERT_TRUE(waitFor([&] { return modals() == 0u; }));

  // A long press opens the row's sheet, and only the sheet; a tap on its entry acts.
  pressOver();
  testing::pointerLongPress(*findByName(*app_, "products-open-p1"));
  ASSERT_TRUE(waitFor([&] { return modals() == 1u; }));
  pump();
  EXPECT_EQ(modals(), 1u);
  expectLaidOut("the row's sheet after a long press");
  testing::pointerTap(named("products-action-toggle"));
  ASSERT_TRUE(waitFor([&] { return !entry("p1").product.isActive; }));
  EXPECT_EQ(modals(), 0u);

  // A tap on the CONFLICT pill opens its card, not the editor; Keep mine settles it.
  testing::pointerTap(*findByName(*app_, "products-conflict-p4"));
  ASSERT_TRUE(waitFor([&] { return modals() == 1u; }));
  EXPECT_EQ(findByName(top(), "wizard-heading"), nullptr);
  expectLaidOut("the conflict card opened by a tap on the pill");
  testing::pointerTap(named(CatalogConflictCard::kKeepMine));
  ASSERT_TRUE(waitFor([&] { return catalogState().conflictCount == 0; }));
  EXPECT_EQ(push(), 2);  // the settled change and the 86 of the sheet
  EXPECT_EQ(catalog_->products["p4"]["name"], "Latte (mine)");
  // Not drawn, its room kept a moment.
  EXPECT_FALSE(findByName(*app_, "products-conflict-banner")->get_mapped());
}

// A long press on a row near the foot of the screen opens its sheet clear of the row, so "Edit",
// pressed as soon as the sheet is there, opens the product's editor.
TEST_F(ProductsScreenTest, ALongPressedRowsSheetLiesClearOfItAndTakesEditAtOnce) {
  constexpr int kProducts = 20;
  dbRun([this](Connection& c) {
    for (int i = 0; i < kProducts; ++i) {
      Product p = shelfProduct(fmt::format("p{:02d}", i), fmt::format("Item {:02d}", i),
                               fmt::format("885{:010d}", i));
      p.position = i;
      c.insert(db_->products(), p.toCompanion());
    }
  });
  open();
  ASSERT_TRUE(waitFor([&] { return catalogState().entries.size() == kProducts; }));
  testing::waitNextFrame(*app_);
  Gtk::Widget& window = *app_->get_toplevel();
  // The lowest row drawn whole.
  std::string lowest;
  Gdk::Rectangle lowestSpot;
  for (int i = 0; i < kProducts; ++i) {
    const std::string name = fmt::format("products-open-p{:02d}", i);
    Gtk::Widget* row = findByName(*app_, name);
    if (row == nullptr || !row->get_mapped()) continue;
    const Gdk::Rectangle spot = spotOf(name, window);
    if (spot.get_y() + spot.get_height() <= window.get_allocated_height() &&
        spot.get_y() > lowestSpot.get_y()) {
      lowest = name;
      lowestSpot = spot;
    }
  }
  ASSERT_FALSE(lowest.empty());
  ASSERT_GT(lowestSpot.get_y(), window.get_allocated_height() / 2);
  using std::chrono::milliseconds;
  for (const milliseconds gap : {milliseconds(300), milliseconds(600)}) {
    SCOPED_TRACE(gap.count());
    moveOn();
    testing::pointerLongPress(*findByName(*app_, lowest));
    ASSERT_TRUE(waitFor([&] { return modals() == 1u; }));
    auto* sheet = OverlayHost::of(screen())->topModal();
    Gtk::Widget* edit = nullptr;
    ASSERT_TRUE(waitFor([&] { return (edit = findByName(*sheet, "products-action-edit")); }));
    testing::waitNextFrame(*app_);
    for (const char* action : {"products-action-toggle", "products-action-archive",
                               "products-action-edit"}) {
      EXPECT_FALSE(spotOf(action, window).intersects(lowestSpot)) << action << " over its row";
    }
    if (gap == milliseconds(300)) expectLaidOut("the sheet of a row near the foot");
    clock_->advance(gap);
    pump();
    testing::pressAt(window, spotOf("products-action-edit", window), "Edit");
    ASSERT_TRUE(waitFor([&] {
      auto* top = OverlayHost::of(screen())->topModal();
      return top != nullptr && findByName(*top, "wizard-heading") != nullptr;
    }));
    EXPECT_EQ(modals(), 1u);
    testing::pointerTap(*findByName(*OverlayHost::of(screen())->topModal(), "back-button"));
    ASSERT_TRUE(waitFor([&] { return modals() == 0u; }));
  }

  // A tap aimed at the next row, 0.3 s after the long press, meets the sheet's "Archive" risen
  // over it: it archives nothing. Pressed again once it has stood its second, it archives.
  moveOn();
  testing::pointerLongPress(*findByName(*app_, lowest));
  ASSERT_TRUE(waitFor([&] { return modals() == 1u; }));
  ASSERT_TRUE(waitFor([&] {
    return findByName(*OverlayHost::of(screen())->topModal(), "products-action-archive");
  }));
  testing::waitNextFrame(*app_);
  const std::string id = lowest.substr(std::string("products-open-").size());
  const Gdk::Rectangle archive = spotOf("products-action-archive", window);
  clock_->advance(milliseconds(300));
  pump();
  testing::pressAt(window, archive, "the next row, where the sheet's Archive rose");
  testing::waitNextFrame(*app_);
  pump();
  EXPECT_TRUE(entry(id).product.isActive);
  EXPECT_EQ(modals(), 1u);
  clock_->advance(milliseconds(900));
  pump();
  testing::pressAt(window, archive, "Archive, once it stood");
  EXPECT_TRUE(waitFor([&] { return !entry(id).product.isActive; }));
}

// A wedge scan ends with Enter, which the camera button left focused beneath the page would take.
TEST_F(ProductsScreenTest, AScanWhileTheCameraPageIsUpOpensNoSecondPage) {
  product(shelfProduct("p1", "Tea", "123"));
  open();
  auto* scan = findAs<Gtk::Button>(*app_, "products-scan");
  ASSERT_NE(scan, nullptr);
  testing::pointerTap(*scan);
  ASSERT_TRUE(waitFor([&] { return modals() == 1u; }));
  scan->grab_focus();  // where a keyboard user would have left it
  testing::typeKeys(window_.window(), "4006381333931", true);
  scan->clicked();
  pump();
  EXPECT_EQ(modals(), 1u);
  expectLaidOut("the camera page after a wedge scan");
}

TEST_F(ProductsScreenTest, WhatEachRightShows) {
  product(shelfProduct("p1", "Tea", "123"));
  struct Case {
    const char* role;
    const char* permissions;
    bool denied;
    bool newButton;
    bool swipe;
  };
  const Case cases[] = {
      {"cashier", R"({"catalog":{"update":true}})", false, false, true},
      {"cashier", R"({"catalog":{"create":true}})", false, true, false},
      {"cashier", R"({"catalog":{"create":"true"}})", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.permissions);
    auto& s = open(c.role, c.permissions);
    ASSERT_TRUE(waitFor([&] {
      return findByName(*app_, "products-no-permission")->get_mapped() == c.denied &&
             (c.denied || findByName(*app_, "products-open-p1"));
    }));
    EXPECT_EQ(findByName(*app_, "products-new")->is_visible(), c.newButton);
    EXPECT_EQ(findByName(*app_, "products-row-p1") != nullptr, c.swipe);
    if (c.denied) {
      EXPECT_EQ(labelText("products-no-permission"), ProductsScreen::kNoPermission);
      s.handleScannedValue("123");  // no list, no scans
      EXPECT_EQ(modals(), 0u);
    }
    container_.read(authProvider)->logout();
    pump();
  }
}

// The wizard's whole road against the fake server: made offline with a supplier, pushed and
// adopted under the server's id, edited, switched off, and a taken barcode leading to its product.
TEST_F(ProductsScreenTest, AProductIsMadeOfflineSyncedEditedAndFoundByItsBarcode) {
  dbRun([this](Connection& c) {
    c.insert(db_->entities(), EntitiesCompanion{.id = std::string("sup-1"),
                                                .businessId = std::string("b1"),
                                                .entityType = std::string("supplier"),
                                                .name = std::string("Tea Traders")});
  });
  product(shelfProduct("p1", "Green Tea", "123"), "c-tea");
  online(false);
  open();
  auto top = [this]() -> Gtk::Widget& { return *OverlayHost::of(screen())->topModal(); };
  auto type = [&](const char* key, const char* text) {
    testing::enterText(top(), key, text);
  };
  auto shown = [&](const char* key) {
    Gtk::Widget* w = findByName(top(), key);
    return w && w->get_mapped();
  };
  auto toastIs = [this](const char* text) {
    return waitFor([&] { return OverlayHost::of(screen())->toastText() == text; });
  };

  clickOn("products-new");
  type("wizard-barcode", "4006381333931");
  testing::click(top(), "wizard-continue");
  ASSERT_TRUE(waitFor([&] { return shown("wizard-name"); }));
  type("wizard-name", "Jasmine Tea");
  type("wizard-price", "3000");
  ASSERT_TRUE(waitFor([&] { return findByName(top(), "wizard-supplier") != nullptr; }));
  testing::click(top(), "product-section-supplier (optional)");
  findAs<Gtk::ComboBoxText>(top(), "wizard-supplier")->set_active_id("sup-1");
  type("wizard-supplier-cost", "1800");
  testing::click(top(), "wizard-create");
  ASSERT_TRUE(toastIs("Product created — will sync when online"));
  EXPECT_EQ(modals(), 0u);
  std::string localId;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& e : catalogState().entries) {
      if (e.product.name == "Jasmine Tea") localId = e.product.id;
    }
    return !localId.empty() && pills(localId) == std::vector<std::string>{"NEW"};
  }));

  // The push makes it on the server, which names it; the supplier link follows under that name.
  ASSERT_TRUE(waitFor([&] {
    push();
    return !catalog_->supplierLinks.empty();
  }));
  ASSERT_EQ(catalog_->products.size(), 1u);
  const std::string serverId = catalog_->products.begin()->first;
  EXPECT_EQ(catalog_->products[serverId]["barcode"], "4006381333931");
  EXPECT_EQ(catalog_->supplierLinks[0]["item_id"], serverId);
  EXPECT_EQ(catalog_->supplierLinks[0]["supplier_entity_id"], "sup-1");
  EXPECT_EQ(catalog_->supplierLinks[0]["unit_cost"], 1800.0);
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "products-open-" + serverId) != nullptr; }));
  EXPECT_TRUE(pills(serverId).empty());
  EXPECT_EQ(findByName(*app_, "products-open-" + localId), nullptr);

  // A new price, then switched off from the wizard's Availability section.
  clickOn("products-open-" + serverId);
  testing::click(top(), "wizard-continue");
  ASSERT_TRUE(waitFor([&] { return shown("wizard-price"); }));
  type("wizard-price", "3500");
  testing::click(top(), "wizard-save");
  // Online now: the change goes with the automatic sync, not "when online".
  ASSERT_TRUE(toastIs("Saved — syncing in the background"));
  ASSERT_TRUE(waitFor([&] { return entry(serverId).product.price == 3500.0; }));
  clickOn("products-open-" + serverId);
  testing::click(top(), "wizard-continue");
  ASSERT_TRUE(waitFor([&] { return shown("product-section-availability"); }));
  testing::click(top(), "product-section-availability");
  testing::click(top(), "wizard-toggle-86");
  ASSERT_TRUE(toastIs("86'd — syncing in the background"));
  ASSERT_TRUE(waitFor([&] { return !entry(serverId).product.isActive; }));
  ASSERT_TRUE(waitFor([&] {
    push();
    return catalog_->products[serverId].value("is_active", true) == false;
  }));
  EXPECT_EQ(catalog_->products[serverId]["price"], 3500.0);

  // A barcode already on this tablet: its product opens in place of the new one.
  clickOn("products-new");
  type("wizard-barcode", "123");
  testing::click(top(), "wizard-continue");
  ASSERT_TRUE(waitFor([&] { return shown("wizard-duplicate-open"); }));
  testing::click(top(), "wizard-duplicate-open");
  ASSERT_TRUE(waitFor([&] {
    return modals() == 1u && findByName(top(), "wizard-heading") &&
           findAs<Gtk::Label>(top(), "wizard-heading")->get_text() == "Edit Product";
  }));
  EXPECT_EQ(findAs<Gtk::Entry>(top(), "wizard-barcode")->get_text(), "123");
}

// What a banner tells is drawn: its words and its icon are on screen with its coloured box, also
// when the screen is opened again over the same waiting changes.
TEST_F(ProductsScreenTest, BothBannersAreDrawnWithTheirWordsAndIcon) {
  synced("p1", "Espresso");
  synced("p2", "Green Tea");
  online(false);
  open();
  auto catalog = container_.read(catalogMgmtProvider);
  runUntilDone(catalog->saveProduct({{"price", 2600}}, entry("p1").product));
  runUntilDone(catalog->saveProduct({{"price", 2100}}, entry("p2").product));
  catalog_->conflictOnNextUpdate("p2");
  catalog_->failUpdates("p1", 1);  // still waiting after the push, refused once
  push();
  ASSERT_TRUE(waitFor([&] { return catalogState().conflictCount == 1; }));
  online(false);
  auto expectDrawn = [&](const std::string& banner, const std::string& words) {
    SCOPED_TRACE(banner);
    ASSERT_TRUE(shows(banner));
    Gtk::Widget& box = *findByName(*app_, banner);
    auto* text = findAs<Gtk::Label>(box, banner + "-text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->get_text(), words);
    EXPECT_TRUE(text->get_mapped()) << "the words are not drawn";
    int minimum = 0, natural = 0;
    text->get_preferred_height(minimum, natural);
    EXPECT_GE(text->get_allocated_height(), minimum);
    EXPECT_GT(minimum, 0);
    int icons = 0;
    visit(box, [&](Gtk::Widget& w) {
      if (dynamic_cast<Gtk::Image*>(&w) != nullptr && w.get_mapped()) ++icons;
    });
    EXPECT_EQ(icons, 1) << "the sync-problem icon is not drawn";
  };
  // And the sync's word that the server's catalog went back to an earlier copy.
  const std::string wentBack =
      "The server's catalog went back to an earlier copy: 2 products changed here since now show "
      "the server's details. Check their prices.";
  container_.read(syncProvider)->setCatalogNotice(wentBack);
  for (const char* state : {"a conflict and a change waiting, both banners with their words",
                            "the same banners after the screen is opened again"}) {
    SCOPED_TRACE(state);
    testing::waitNextFrame(*app_);
    expectDrawn("products-conflict-banner", "1 conflict needs attention");
    expectDrawn("products-pending-banner", "1 catalog change waiting to sync");
    expectDrawn("products-notice-banner", wentBack);
    expectLaidOut(state);
    app_->router().back();
    pump();
    app_->router().go("/products");
    pump();
  }

  // The refused change is told on its product, in the words stored with it; whole in its sheet.
  const std::string refusal =
      "The server refused to save the product (error 400). It will be retried automatically.";
  EXPECT_EQ(entry("p1").refusal, refusal);
  Gtk::Widget& card = *findByName(*app_, "products-open-p1");
  auto* subline = findAs<Gtk::Label>(card, "products-subline");
  EXPECT_EQ(subline->get_text(), refusal);
  EXPECT_TRUE(subline->get_style_context()->has_class("product-refused"));
  EXPECT_FALSE(findAs<Gtk::Label>(*findByName(*app_, "products-open-p2"), "products-subline")
                   ->get_style_context()
                   ->has_class("product-refused"));  // in conflict: the card tells it
  row("p1").longPress();
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "products-actions-refusal") != nullptr; }));
  EXPECT_EQ(labelText("products-actions-refusal"), refusal);
  expectLaidOut("the sheet of a refused change, with the server's words");
  closeModal(*OverlayHost::of(screen())->topModal(), std::nullopt);
  pump();
  // Sent again when its retry is due, and taken: the product's line is its own again.
  clock_->advance(std::chrono::hours(1));
  EXPECT_GE(push(), 1);
  ASSERT_TRUE(waitFor([&] { return !entry("p1").refusal; }));
  EXPECT_FALSE(findAs<Gtk::Label>(*findByName(*app_, "products-open-p1"), "products-subline")
                   ->get_style_context()
                   ->has_class("product-refused"));
}

// The change waiting to sync settles while the person aims at a row: the banner's room stays for
// the still time, so the list does not lift under the finger and the row aimed at 1.4 s later is
// the one opened.
TEST_F(ProductsScreenTest, TheSyncBannerGoingLiftsNoRowUnderTheFinger) {
  synced("p1", "Espresso");
  synced("p2", "Green Tea");
  online(false);
  open();
  runUntilDone(container_.read(catalogMgmtProvider)
                   ->saveProduct({{"name", "Espresso"}, {"price", 2600}}, entry("p1").product));
  ASSERT_TRUE(shows("products-pending-banner"));
  expectLaidOut("a change waiting to sync over the list");
  Gtk::Widget& window = *app_->get_toplevel();
  const Gdk::Rectangle aimed = spotOf("products-open-p1", window);
  Gtk::Widget& banner = *findByName(*app_, "products-pending-banner");
  testing::expectStillWhile(
      window, "the sync banner went above the list",
      [&] {
        EXPECT_GE(push(), 1);
        ASSERT_TRUE(waitFor([&] { return !banner.get_child_visible(); }));
      },
      *clock_, std::chrono::milliseconds(1400));
  testing::pressAt(window, aimed, "the row aimed at");
  auto* host = OverlayHost::of(screen());
  ASSERT_TRUE(waitFor([&] { return host->topModal() != nullptr; }));
  testing::click(*host->topModal(), "wizard-continue");
  ASSERT_TRUE(waitFor([&] { return findByName(*host->topModal(), "wizard-name") != nullptr; }));
  EXPECT_EQ(findAs<Gtk::Entry>(*host->topModal(), "wizard-name")->get_text(), "Espresso");
}

// The wizard's page closes on its save, uncovering the list: a hurried second tap on the save
// button saves nothing more; at most it opens the row beneath, as a tap 1.2 s later does.
TEST_F(ProductsScreenTest, ADoubleTapOnTheWizardsSaveSavesOnce) {
  for (int i = 1; i <= 14; ++i) {
    const std::string id = fmt::format("p{:02}", i);
    product(shelfProduct(id, "Item " + id, std::nullopt));
  }
  online(false);
  open();
  // A change already waits, so the list does not move down for the banner when the first saves.
  runUntilDone(container_.read(catalogMgmtProvider)
                   ->saveProduct({{"name", "Item p14 (mine)"}}, entry("p14").product));
  ASSERT_TRUE(shows("products-pending-banner"));
  auto* host = OverlayHost::of(screen());
  auto top = [&]() -> Gtk::Widget& { return *host->topModal(); };
  auto shown = [&](const char* key) {
    Gtk::Widget* w = host->topModal() != nullptr ? findByName(top(), key) : nullptr;
    return w != nullptr && w->get_mapped();
  };
  using std::chrono::milliseconds;
  int run = 0;
  for (const bool creating : {false, true}) {
    for (const milliseconds gap :
         {milliseconds(120), milliseconds(450), milliseconds(800), milliseconds(1200)}) {
      SCOPED_TRACE(std::string(creating ? "Create " : "Save ") + std::to_string(gap.count()) +
                   " ms");
      ++run;
      const std::size_t opsBefore = ops().size();
      const std::string edited = fmt::format("p{:02}", run);
      const std::size_t productsBefore = catalogState().entries.size();
      if (creating) {
        clickOn("products-new");
        testing::click(top(), "wizard-continue");
        ASSERT_TRUE(waitFor([&] { return shown("wizard-name"); }));
        testing::enterText(top(), "wizard-name", "New " + std::to_string(run));
        testing::enterText(top(), "wizard-price", "1500");
      } else {
        // Another product each time: changes of one product waiting to sync are one change.
        clickOn("products-open-" + edited);
        testing::click(top(), "wizard-continue");
        ASSERT_TRUE(waitFor([&] { return shown("wizard-price"); }));
        testing::enterText(top(), "wizard-price", std::to_string(3000 + run));
      }
      const char* button = creating ? "wizard-create" : "wizard-save";
      ASSERT_TRUE(waitFor([&] { return shown(button); }));
      if (gap == milliseconds(800)) expectLaidOut(std::string(button) + " over the list");
      pressOver();
      // The finger on the button where a row of the list lies beneath it (not in a gap between
      // rows).
      Gtk::Widget& window = *app_->get_toplevel();
      testing::scrollIntoView(*findByName(*host->topModal(), button));
      testing::waitNextFrame(window);
      const Gdk::Rectangle save = spotOf(button, window);
      std::optional<Gdk::Rectangle> finger;
      for (int i = 1; i <= 14 && !finger; ++i) {
        const Gdk::Rectangle row = spotOf(fmt::format("products-open-p{:02}", i), window);
        const int from = std::max(row.get_y(), save.get_y()) + 2;
        const int to = std::min(row.get_y() + row.get_height(), save.get_y() + save.get_height()) - 2;
        if (to - from >= 4) {
          finger = Gdk::Rectangle(save.get_x() + save.get_width() / 2 - 1, (from + to) / 2 - 1, 2, 2);
        }
      }
      ASSERT_TRUE(finger.has_value()) << "no row beneath " << button;
      // Saved when the page has closed and the list shows the change waiting.
      tapTwiceAt(*finger, gap, button, [&] {
        return modals() == 0u && ops().size() == opsBefore + 1 &&
               (creating || pills(edited) == std::vector<std::string>{"PENDING"});
      });
      EXPECT_TRUE(waitFor([&] {
        return host->toastText() == (creating ? "Product created — will sync when online"
                                              : "Saved — will sync when online");
      })) << host->toastText().raw();
      EXPECT_TRUE(waitFor([&] { return ops().size() == opsBefore + 1; })) << ops().size();
      testing::waitNextFrame(*app_);
      EXPECT_EQ(ops().size(), opsBefore + 1);
      EXPECT_EQ(catalogState().entries.size(), productsBefore + (creating ? 1 : 0));
      if (gap < PressSettle::kSettle) {
        // The hurried second tap opens at most the row beneath, whose editor saves nothing.
        EXPECT_LE(modals(), 1u);
        if (gap == milliseconds(800)) expectLaidOut(std::string(button) + " tapped twice");
        while (modals() > 0) host->closeTop(std::nullopt);
      } else {
        // The row that the page uncovered takes a deliberate tap.
        ASSERT_TRUE(waitFor([&] { return modals() == 1u && shown("wizard-heading"); }));
        EXPECT_EQ(findAs<Gtk::Label>(top(), "wizard-heading")->get_text(), "Edit Product");
        host->closeTop(std::nullopt);
        ASSERT_TRUE(waitFor([&] { return modals() == 0u; }));
      }
      moveOn();
    }
  }
}

}  // namespace
}  // namespace morvane
