/*
 * Drives the product wizard as staff would, on top of the products screen of a signed-in terminal,
 * and checks what it queues for the server. A typical test seeds the database, opens the page with
 * openNew or openEdit, fills it by widget name and compares the toast, the wizard's state and the
 * queued payloads. Later fixtures add a picked photo and a label reader, first a scripted one and
 * then the real one, whose findings become suggestion chips. The first few cases need no page and
 * call the wizard's text functions directly.
 */
#include "app/ui/screens/catalog/product_wizard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <stdexcept>
#include <variant>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/providers/catalog/catalog_permissions.h"
#include "app/providers/catalog/label_ocr_providers.h"
#include "app/services/catalog/label_ocr_service.h"
#include "app/ui/widgets/catalog/product_photo_area.h"
#include "database/tables/entities.h"
#include "tests/support/label_images.h"
#include "tests/ui/screens/catalog/catalog_screen_fixture.h"
#include "tests/ui/support/typed_numbers.h"

namespace morvane {
namespace {

using nlohmann::json;

TEST(ProductWizardTextTest, TheDuplicateLineOfALocalAndOfAServerProduct) {
  Product tea = shelfProduct("p1", "Tea", "123");
  tea.price = 12500;
  tea.categoryId = "c-tea";
  // The list holds one category, c-tea. When the product is then moved to an id that is not in it,
  // the line simply ends after the price and shows no raw id.
  const std::vector<Category> categories = {category("c-tea", "Tea")};
  EXPECT_EQ(ProductWizard::duplicateLine(LocalDuplicate{tea}, categories), "Tea · 12,500 K · Tea");
  tea.categoryId = "gone";
  EXPECT_EQ(ProductWizard::duplicateLine(LocalDuplicate{tea}, categories), "Tea · 12,500 K");

  struct Case {
    json product;
    std::string line;
  };
  // Server fields are taken as they come. A price sent as the text "12.5" is read and rounded to
  // 13, while true and "abc" are no prices and show a dash. A category counts only as an object
  // with a name that is not empty, so the plain text "Drinks" adds nothing. A missing or null name
  // becomes a dash.
  const Case cases[] = {
      {{{"name", "Cola"}, {"price", "12.5"}}, "Cola · 13 K"},
      {{{"name", "Cola"}, {"price", 1500}, {"category", {{"name", "Drinks"}}}},
       "Cola · 1,500 K · Drinks"},
      {{{"name", "Cola"}, {"price", true}, {"category", {{"name", ""}}}}, "Cola · —"},
      {{{"price", "abc"}, {"category", "Drinks"}}, "— · —"},
      {{{"name", nullptr}}, "— · —"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProductWizard::duplicateLine(ServerDuplicate{c.product}, categories), c.line)
        << c.product.dump();
  }
}

TEST(ProductWizardTextTest, MoneyTrackingAndNumberText) {
  EXPECT_EQ(ProductWizard::parseMoney(" 12.5 "), 12.5);
  EXPECT_EQ(ProductWizard::parseMoney("-5"), -5.0);  // read; the save refuses it
  // A comma makes the whole text unreadable instead of giving 12, and "Infinity" is refused
  // although common number parsers accept it.
  for (const char* text : {"", "  ", "abc", "12,5", "Infinity"}) {
    EXPECT_FALSE(ProductWizard::parseMoney(text)) << text;
  }
  // Written without a thousands separator, unlike the price in the duplicate line, so the text can
  // go into a field and be read back: parseMoney would refuse "12,500".
  EXPECT_EQ(ProductWizard::numberText(12500), "12500");
  EXPECT_EQ(ProductWizard::numberText(12.5), "12.5");
  EXPECT_TRUE(ProductWizard::readTracked(R"({"is_trackable":true})"));
  // Only a JSON true counts as tracked. The text "true", the number 1, a missing key, an array and
  // text that is no JSON all give false, and the last of these must not throw.
  for (const char* text : {R"({"is_trackable":"true"})", R"({"is_trackable":1})", "{}", "[true]",
                           "nonsense"}) {
    EXPECT_FALSE(ProductWizard::readTracked(text)) << text;
  }
}

class ProductWizardTest : public CatalogScreenFixture {
 protected:
  void supplier(const std::string& id, const std::string& name) {
    dbRun([=, this](Connection& c) {
      c.insert(db_->entities(), EntitiesCompanion{.id = id,
                                                  .businessId = std::string("b1"),
                                                  .entityType = std::string("supplier"),
                                                  .name = name});
    });
  }
  Gtk::Widget& page() {
    // Lookups start at the topmost modal, so a widget of the same name on the products screen
    // beneath is not found by mistake. With no page open this throws and names the screen.
    Gtk::Widget* top = OverlayHost::of(screen())->topModal();
    if (!top) throw std::runtime_error("no page open on " + screenName());
    return *top;
  }
  ProductWizard& wizard() {
    auto* w = findAs<ProductWizard>(page(), "product-wizard");
    if (!w) throw std::runtime_error("no wizard open");
    return *w;
  }
  // The products screen (signed in as `role` the first time), then its New.
  ProductWizard& openNew() {
    // The first call signs in and opens the list; later calls in the same test find the list
    // already there and go straight to a new page.
    if (!dynamic_cast<ProductsScreen*>(&screen())) open();
    OverlayHost::of(screen())->hideToast();  // each page is judged by its own messages
    clickOn("products-new");
    return wizard();
  }
  ProductWizard& openEdit(const std::string& id, std::string role = "owner",
                          std::string permissions = "{}") {
    // The role and permissions count only while the products screen is not yet open. Once it is, a
    // call with other values still edits as the user signed in before.
    if (!dynamic_cast<ProductsScreen*>(&screen())) open(role, permissions);
    OverlayHost::of(screen())->hideToast();
    clickOn("products-open-" + id);
    return wizard();
  }
  void type(const std::string& key, const std::string& text) {
    auto* entry = findAs<Gtk::Entry>(page(), key);
    if (!entry) throw std::runtime_error("no field " + key);
    testing::enterText(page(), key, text);
  }
  std::string text(const std::string& key) {
    return findAs<Gtk::Entry>(page(), key)->get_text();
  }
  void press(const std::string& key) { testing::click(page(), key); }
  bool shown(const std::string& key) {
    Gtk::Widget* w = findByName(page(), key);
    // Mapped is stricter than visible: a widget whose own flag is set inside a hidden parent is
    // not on the screen and counts as not shown.
    return w && w->get_mapped();
  }
  std::string toast() { return OverlayHost::of(screen())->toastText(); }
  bool waitToast(const std::string& text) {
    // Both are asked because the host can be read for its text separately from whether the toast
    // is up; an old text alone must not satisfy the wait.
    return waitFor([&] { return OverlayHost::of(screen())->toastShown() && toast() == text; });
  }
  // A new product named Oolong with a photo staged at `photo`, Create pressed.
  ProductWizard& createWithPhoto(const std::string& photo) {
    // The content is no real picture. The tests that use this helper look at the file's path and
    // whether it exists, not at what it shows.
    std::ofstream(photo) << "jpeg";
    ProductWizard& w = openNew();
    w.stagePhoto(photo);
    press("wizard-skip-barcode");
    type("wizard-name", "Oolong");
    press("wizard-create");
    // The reference holds only while the page is open. A create that succeeds closes the page, so
    // use the result only where the create is expected to fail.
    return w;
  }
  std::size_t lookups() { return server_.received("GET", "/api/v1/products/lookup").size(); }
  std::vector<PendingCatalogOp> productOps() {
    std::vector<PendingCatalogOp> out;
    // The loop keeps the temporary list alive to its end, so its elements can be moved out instead
    // of copied.
    for (PendingCatalogOp& op : ops()) {
      if (op.entityType == CatalogPendingOps::kProduct) out.push_back(std::move(op));
    }
    return out;
  }
};

TEST_F(ProductWizardTest, CreateTakesWhatWasTypedAndRefusesWhatCannotBeSold) {
  supplier("sup-1", "Tea Traders");
  product(shelfProduct("p0", "Chai", std::nullopt));
  struct Case {
    const char* what;
    const char* price;
    const char* cost;
    bool withSupplier;
    const char* supplierCost;
    const char* toast;       // empty: the refusal is under the price
    std::optional<json> sent;  // the queued create's price and cost, when created
  };
  // An empty price is sent as 0, while an empty cost leaves cost_price out of the payload. The
  // scanned 8850000000065 and 1e308 are both valid numbers, so they are refused for their size and
  // not for their form. A row with neither a toast nor a payload expects its refusal under the
  // price field.
  const Case cases[] = {
      {"empty price and cost", "", "", false, "", "Product created — will sync when online",
       json{{"price", 0.0}}},
      {"typed price and cost", " 12.5 ", "10", false, "", "Product created — will sync when online",
       json{{"price", 12.5}, {"cost_price", 10.0}}},
      {"a word", "abc", "", false, "", "", std::nullopt},
      {"a comma", "12,5", "", false, "", "", std::nullopt},
      {"below zero", "-5", "", false, "", "", std::nullopt},
      // A barcode scanned into a money field types its digits as a number.
      {"a scan as the price", "8850000000065", "", false, "", "", std::nullopt},
      {"a price past any till", "1e308", "", false, "", "", std::nullopt},
      {"a scan as the cost", "3", "8850000000065", false, "", ProductDraft::kCostRefused,
       std::nullopt},
      {"a cost below zero", "3", "-1", false, "", ProductDraft::kCostRefused, std::nullopt},
      {"supplier without cost", "3", "", true, "",
       "A supplier cost is required when a supplier is chosen", std::nullopt},
      {"supplier with a word as cost", "3", "", true, "x", ProductDraft::kSupplierCostRefused,
       std::nullopt},
      {"supplier with a scan as cost", "3", "", true, "8850000000065",
       ProductDraft::kSupplierCostRefused, std::nullopt},
  };
  // The queue is not emptied between rows, so this counts the creates so far. A row that creates
  // must bring the total to one more, and a refused row must leave it alone.
  int created = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openNew();
    press("wizard-skip-barcode");
    type("wizard-name", std::string(" Jasmine ") + c.what);
    type("wizard-cost", c.cost);
    type("wizard-price", c.price);
    if (c.withSupplier) {
      // The suppliers are read after the page has opened, so the drop-down may not be there yet
      // when the name and prices are already typed.
      ASSERT_TRUE(waitFor([&] { return findByName(page(), "wizard-supplier") != nullptr; }));
      press("product-section-supplier (optional)");
      findAs<Gtk::ComboBoxText>(page(), "wizard-supplier")->set_active_id("sup-1");
      type("wizard-supplier-cost", c.supplierCost);
    }
    press("wizard-create");
    if (c.sent) {
      ASSERT_TRUE(waitToast(c.toast));
      ASSERT_TRUE(waitFor([&] { return static_cast<int>(productOps().size()) == created + 1; }));
      EXPECT_EQ(modals(), 0u);  // the page closed
      // The row's own create is the last in the queue; those before it belong to earlier rows. The
      // name was typed with a leading blank and must arrive without it.
      const json payload = json::parse(productOps().back().payload);
      EXPECT_EQ(payload["name"], std::string("Jasmine ") + c.what);
      EXPECT_EQ(payload["tax_class"], "standard");  // none chosen
      EXPECT_EQ(payload["price"], (*c.sent)["price"]);
      EXPECT_EQ(payload.contains("cost_price"), c.sent->contains("cost_price"));
      if (c.sent->contains("cost_price")) EXPECT_EQ(payload["cost_price"], (*c.sent)["cost_price"]);
      ++created;
    } else {
      pump();
      if (*c.toast) {
        EXPECT_EQ(toast(), c.toast);
        expectLaidOut(std::string("refused: ") + c.what);
      } else {
        EXPECT_TRUE(shown("wizard-price-error"));
        EXPECT_EQ(findAs<Gtk::Label>(page(), "wizard-price-error")->get_text(),
                  ProductWizard::kPriceRefused);
        expectLaidOut("a refused price");
        // Corrected, the note goes at once; a slip while typing brings it back only on a save.
        type("wizard-price", "4500");
        pump();
        EXPECT_FALSE(shown("wizard-price-error"));
        expectLaidOut("a refused price corrected");
        type("wizard-price", "45x");
        pump();
        EXPECT_FALSE(shown("wizard-price-error"));
      }
      EXPECT_FALSE(wizard().state().saving);
      EXPECT_EQ(static_cast<int>(productOps().size()), created);  // nothing saved
      // A refused page stays open with its inputs. It is left here so that the next row starts on
      // a fresh one.
      testing::click(page(), "back-button");
      pump();
    }
  }
}

TEST_F(ProductWizardTest, AFailedCreateKeepsTheInputsAndThePhotoAndLeavingDeletesIt) {
  product(shelfProduct("p0", "Chai", std::nullopt));
  // The trigger aborts inserts into products, which makes the save fail inside the database. It
  // has to come after the seeded product, whose own insert it would refuse as well.
  dbRun([](Connection& c) {
    c.execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON products BEGIN SELECT RAISE(ABORT, 'disk full'); "
        "END");
  });
  const std::string photo = dir_.file("product_photo.jpg");
  ProductWizard& w = createWithPhoto(photo);
  ASSERT_TRUE(waitToast("Could not create product"));
  EXPECT_EQ(text("wizard-name"), "Oolong");
  EXPECT_EQ(w.state().stagedPhotoPath, photo);
  // The button must be usable again after the failure, or staff could not retry with the inputs
  // that were kept.
  EXPECT_TRUE(findByName(page(), "wizard-create")->get_sensitive());
  EXPECT_TRUE(std::filesystem::exists(photo));

  // Leaving without a save deletes the photo no product took.
  testing::click(page(), "back-button");
  // The deletion need not be finished when the click returns, so the file is waited for instead of
  // checked once.
  ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(photo); }));
}

TEST_F(ProductWizardTest, ACreatedProductTakesOverThePhoto) {
  product(shelfProduct("p0", "Chai", std::nullopt));
  const std::string photo = dir_.file("product_photo.jpg");
  createWithPhoto(photo);
  ASSERT_TRUE(waitToast("Product created — will sync when online"));
  ASSERT_TRUE(waitFor([&] { return catalogState().entries.size() == 2u; }));
  // Gives the closed page a chance to run its clean-up first. If closing still deleted the photo,
  // the check below would see it missing.
  pump();
  EXPECT_TRUE(std::filesystem::exists(photo));
  for (const auto& e : catalogState().entries) {
    if (e.product.name == "Oolong") EXPECT_EQ(e.product.localImagePath, photo);
  }
}

TEST_F(ProductWizardTest, WithoutTheCreateRightTheNewPageIsOneLine) {
  user("cashier", R"({"catalog":{"update":true}})");
  signIn("retail", "cashier");
  // Still loading, then refused: the same single line.
  ProductWizard wizard(container_, std::nullopt, nullptr, *clock_);
  testing::TestWindow window;
  window.show(wizard);
  // Checked before the permissions have been read: until they are known the page must behave as if
  // the right were absent. The same check runs again once the answer is in.
  EXPECT_TRUE(findByName(wizard, "wizard-no-permission")->get_mapped());
  ASSERT_TRUE(waitFor([&] {
    return container_.read(catalogPermissionsProvider)->state().value.has_value();
  }));
  testing::waitNextFrame(wizard);
  EXPECT_TRUE(findByName(wizard, "wizard-no-permission")->get_mapped());
  EXPECT_EQ(findAs<Gtk::Label>(wizard, "wizard-no-permission")->get_text(),
            "You do not have permission to create products.");
  // The continue button is not built at all for this user, which is stronger than being hidden or
  // disabled.
  EXPECT_EQ(findByName(wizard, "wizard-continue"), nullptr);
}

TEST_F(ProductWizardTest, EditSendsOnlyWhatChanged) {
  Product tea = shelfProduct("p1", "Tea", "123", "TEA-1");
  tea.price = 12500;
  tea.costPrice = 10000;
  tea.taxClass = "no_tax";
  product(tea);
  struct Case {
    const char* what;
    std::function<void()> edit;
    const char* toast;
    std::optional<json> sent;  // the queued update; none: nothing queued
  };
  // An emptied price is taken as no change, because a product keeps its price, but an emptied cost
  // is a real edit and is sent as null to clear it. A typed price travels alone.
  const Case cases[] = {
      {"nothing", [] {}, "Nothing to change", std::nullopt},
      {"emptied price", [&] { type("wizard-price", ""); }, "Nothing to change", std::nullopt},
      {"price typed", [&] { type("wizard-price", "13000"); }, "Saved — will sync when online",
       json{{"price", 13000.0}}},
      {"emptied cost", [&] { type("wizard-cost", ""); }, "Saved — will sync when online",
       json{{"cost_price", nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Inside this lambda c is the connection and hides the case of the same name. Queue and
    // product are both put back, since an earlier row may have saved a price or cleared the cost.
    dbRun([&](Connection& c) {
      c.execute("DELETE FROM pending_catalog_ops");
      c.upsert(db_->products(), tea.toCompanion());  // as it was
    });
    // The list takes up the restored row a little later. Opening the editor before that would fill
    // it with the previous row's values. On the first row the list is not open yet, so there is
    // nothing to wait for.
    if (dynamic_cast<ProductsScreen*>(&screen())) {
      ASSERT_TRUE(waitFor([&] { return entry("p1").product == tea && ops().empty(); }));
    }
    ProductWizard& w = openEdit("p1");
    EXPECT_EQ(text("wizard-barcode"), "123");
    press("wizard-continue");
    ASSERT_TRUE(waitFor([&] { return w.state().step == 1; }));
    // (12500 − 10000) / 10000 is 25 percent, so the margin is taken on the cost; taken on the
    // price it would read 20.
    EXPECT_EQ(text("wizard-margin"), "25");  // seeded from cost and price
    expectLaidOut("the details step of an edit");
    c.edit();
    press("wizard-save");
    ASSERT_TRUE(waitToast(c.toast));
    pump();
    EXPECT_EQ(modals(), 0u);
    const auto queued = productOps();
    if (!c.sent) {
      EXPECT_TRUE(queued.empty());
    } else {
      ASSERT_EQ(queued.size(), 1u);
      // The whole payload is compared, so a field sent along unchanged would fail the row.
      EXPECT_EQ(json::parse(queued[0].payload), *c.sent);
    }
  }
}

// Another till's price pulled while the editor stood open: Save sends nothing and says so, and
// the change waits on its conflict card for staff to choose. The till's own earlier save is no
// one else's change.
TEST_F(ProductWizardTest, AnEditorOpenAcrossAnotherTillsPulledPriceMeetsItBeforeSending) {
  Product tea = shelfProduct("p1", "Tea", "123", "TEA-1");
  tea.price = 12500;
  // The editor opens on version 3 and the pull brings version 4. That step is what tells the save
  // that the row has moved on since the page was filled.
  tea.dataVersion = 3;
  product(tea);
  openEdit("p1");
  press("wizard-continue");
  pump();
  // The sync's pull brings another till's price while the page is open.
  Product pulled = tea;
  pulled.price = 13500;
  pulled.dataVersion = 4;
  dbRun([&](Connection& c) { c.upsert(db_->products(), pulled.toCompanion()); });
  type("wizard-price", "13000");
  press("wizard-save");
  ASSERT_TRUE(
      waitToast("Tea was changed on another device while you edited it. Nothing was "
                "sent: choose on its conflict card."));
  pump();
  const auto queued = productOps();
  // The edit is kept and not dropped: a single entry, marked as a conflict, holds the typed 13000
  // beside the server's 13500, so the conflict card can offer both.
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].status, "conflict");
  EXPECT_EQ(json::parse(queued[0].payload)["price"], 13000.0);
  EXPECT_EQ(json::parse(*queued[0].conflictServerPayload)["price"], 13500.0);
  expectLaidOut("a save held as a conflict");
}

// The price typed key by key and "Save" pressed through the window: a slip of the keyboard is
// refused whole under the price and nothing is queued; what the screens write as a figure is sent
// as typed.
TEST_F(ProductWizardTest, AnEditedPriceIsSentAsTypedOrRefusedWhole) {
  Product tea = shelfProduct("p1", "Tea", "123", "TEA-1");
  tea.price = 12500;
  product(tea);
  for (const testing::TypedNumber& c : testing::typedNumbers()) {
    SCOPED_TRACE(c.typed);
    dbRun([&](Connection& c) {
      c.execute("DELETE FROM pending_catalog_ops");
      c.upsert(db_->products(), tea.toCompanion());  // as it was
    });
    if (dynamic_cast<ProductsScreen*>(&screen())) {
      ASSERT_TRUE(waitFor([&] { return entry("p1").product == tea && ops().empty(); }));
    }
    ProductWizard& w = openEdit("p1");
    press("wizard-continue");
    ASSERT_TRUE(waitFor([&] { return w.state().step == 1; }));
    // The typing and the press go through the window instead of setting the entry's text, so the
    // keyboard and pointer paths are tested too.
    testing::typeOver(page(), "wizard-price", c.typed);
    testing::pointerTap(*findByName(page(), "wizard-save"));
    if (c.taken) {
      ASSERT_TRUE(waitToast("Saved — will sync when online"));
      const auto queued = productOps();
      ASSERT_EQ(queued.size(), 1u);
      EXPECT_EQ(json::parse(queued[0].payload)["price"], *c.taken);
      // A save closes the page by itself. Only a refused row goes on to the checks below and
      // leaves by the back button.
      continue;
    }
    pump();
    EXPECT_TRUE(shown("wizard-price-error"));
    EXPECT_EQ(findAs<Gtk::Label>(page(), "wizard-price-error")->get_text(),
              ProductWizard::kPriceRefused);
    EXPECT_TRUE(productOps().empty());
    testing::click(page(), "back-button");
    pump();
  }
}

TEST_F(ProductWizardTest, AProductWithoutTaxClassSavesStandard) {
  product(shelfProduct("p1", "Tea", std::nullopt));
  openEdit("p1");
  // Nothing is edited here. The page shows standard where the product has no tax class, and saving
  // writes that down, so it is the one change sent.
  press("wizard-skip-barcode");
  press("wizard-save");
  ASSERT_TRUE(waitToast("Saved — will sync when online"));
  ASSERT_EQ(productOps().size(), 1u);
  // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(json::parse(productOps()[0].payload), (json{{"tax_class", "standard"}}));
}

// The wheel turned over a drop-down while scrolling the form: a press-less pointer event, sent to
// the window the pointer is over.
TEST_F(ProductWizardTest, TheWheelOverADropDownScrollsTheFormAndChangesNoChoice) {
  Product tea = shelfProduct("p1", "Tea", "123");
  // The product needs a tax class of its own here: without one the save would send standard and
  // the closing check for no change would fail.
  tea.taxClass = "no_tax";
  product(tea, "c-drinks");
  ProductWizard& w = openEdit("p1");
  press("wizard-continue");
  ASSERT_TRUE(waitFor([&] { return w.state().step == 1; }));
  for (const char* key : {"wizard-tax-class", "wizard-category"}) {
    SCOPED_TRACE(key);
    auto* combo = findAs<Gtk::ComboBox>(page(), key);
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(testing::reachable(*combo));
    const Glib::ustring chosen = combo->get_active_id();
    Gtk::Widget* under = testing::pointerTarget(*combo);
    ASSERT_NE(under, nullptr);
    // A GTK button takes its input on a separate event window, and get_window would return the one
    // it is drawn in. The event has to name the window that a real pointer would be over.
    GdkWindow* window = GTK_IS_BUTTON(under->gobj())
                            ? gtk_button_get_event_window(GTK_BUTTON(under->gobj()))
                            : under->get_window()->gobj();
    // Both directions are sent, because a choice at one end of its list could not move further
    // that way and one direction alone might pass by chance.
    for (GdkScrollDirection direction : {GDK_SCROLL_DOWN, GDK_SCROLL_DOWN, GDK_SCROLL_UP}) {
      GdkEvent* event = gdk_event_new(GDK_SCROLL);
      // Freeing the event releases its window, so the event needs a reference of its own.
      event->scroll.window = GDK_WINDOW(g_object_ref(window));
      event->scroll.send_event = TRUE;
      event->scroll.time = GDK_CURRENT_TIME;
      event->scroll.direction = direction;
      event->scroll.x = gdk_window_get_width(window) / 2.0;
      event->scroll.y = gdk_window_get_height(window) / 2.0;
      gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(
                                      gdk_window_get_display(window))));
      gdk_event_put(event);
      // gdk_event_put queues a copy, so the event made here is still owned by the test and is
      // freed.
      gdk_event_free(event);
      pump();
      EXPECT_EQ(combo->get_active_id(), chosen);
    }
  }
  // The drop-downs showing their old choice is not enough: the save confirms that the wizard's own
  // state took no change either.
  press("wizard-save");
  ASSERT_TRUE(waitToast("Nothing to change"));
  EXPECT_TRUE(productOps().empty());
}

// The supplier drop-down at the foot of the page opens its whole list on the screen (above the
// field, where there is no room below it), never cut off behind scroll arrows.
TEST_F(ProductWizardTest, TheSupplierListOpensWholeOnTheScreenAtThePagesFoot) {
  supplier("sup-1", "Bakery Supplies");
  supplier("sup-2", "Golden Bean Roasters");
  supplier("sup-3", "Tea Traders");
  supplier("sup-4", "Dairy Farm Co");
  product(shelfProduct("p1", "Tea", "123"));
  openNew();
  press("wizard-skip-barcode");
  ASSERT_TRUE(waitFor([&] { return findByName(page(), "wizard-supplier") != nullptr; }));
  press("product-section-supplier (optional)");
  auto* combo = findAs<Gtk::ComboBox>(page(), "wizard-supplier");
  ASSERT_NE(combo, nullptr);
  testing::waitLaidOut(*combo);
  // The page scrolled until the drop-down sits at the window's foot.
  Gtk::ScrolledWindow* scroller = nullptr;
  // Climbs from the drop-down to the nearest scrolled window around it, which is the one that
  // moves the form.
  for (Gtk::Widget* w = combo->get_parent(); w != nullptr && scroller == nullptr;
       w = w->get_parent()) {
    scroller = dynamic_cast<Gtk::ScrolledWindow*>(w);
  }
  ASSERT_NE(scroller, nullptr);
  int x = 0, y = 0;
  ASSERT_TRUE(combo->translate_coordinates(*scroller, 0, 0, x, y));
  auto adjustment = scroller->get_vadjustment();
  // The current value plus y is the drop-down's place in the whole form; adding its height and
  // taking off the visible height puts its lower edge at the foot. With value 100, y 900, height
  // 40 and 600 visible this gives 440: the form moves by 340 and the edge lands at 600. The clamp
  // keeps the result within what can be scrolled.
  adjustment->set_value(std::clamp(
      adjustment->get_value() + y + combo->get_allocated_height() - scroller->get_allocated_height(),
      adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size()));
  testing::waitNextFrame(*combo);
  Gtk::Window& window = *dynamic_cast<Gtk::Window*>(combo->get_toplevel());
  // Measured again, now against the window, since scrolling has moved the drop-down. The check
  // that follows demands that its lower edge is within 80 pixels of the window's foot, or the test
  // would not cover the case it is for.
  ASSERT_TRUE(combo->translate_coordinates(window, 0, 0, x, y));
  const int windowHeight = window.get_allocated_height();
  ASSERT_GT(y + combo->get_allocated_height(), windowHeight - 80) << "not at the foot";
  expectLaidOut("the supplier drop-down at the page's foot");

  testing::pointerTap(*combo);  // opened as staff open it
  // GTK 3 offers no direct way to get a combo box's popup, so the menu is reached through its
  // accessible object.
  GtkWidget* menu = gtk_accessible_get_widget(
      GTK_ACCESSIBLE(gtk_combo_box_get_popup_accessible(combo->gobj())));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(menu); }));
  pump();
  GdkWindow* shown = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
  int left = 0, top = 0;
  // The origin is in screen coordinates while windowHeight is a length, so the comparison below
  // counts on the test window starting at the top of the screen.
  gdk_window_get_origin(shown, &left, &top);
  int wanted = 0;
  gtk_widget_get_preferred_height(menu, nullptr, &wanted);
  const int height = gdk_window_get_height(shown);
  EXPECT_GE(top, 0);
  EXPECT_LE(top + height, windowHeight);
  // A menu given less than its preferred height shows scroll arrows, so a height of at least that
  // means the whole list is visible.
  EXPECT_GE(height, wanted) << "the list is cut off behind scroll arrows";
  combo->popdown();
  ASSERT_TRUE(waitFor([&] { return !gtk_widget_get_mapped(menu); }));
  EXPECT_EQ(combo->get_active_id(), "");  // nothing chosen on the way
}

TEST_F(ProductWizardTest, WithoutTheUpdateRightAProductCanOnlyBeLookedAt) {
  product(shelfProduct("p1", "Tea", "123"));
  ProductWizard& w = openEdit("p1", "cashier", R"({"catalog":{"create":true}})");
  ASSERT_TRUE(waitFor([&] { return shown("wizard-continue"); }));
  EXPECT_FALSE(findByName(page(), "wizard-barcode")->get_sensitive());
  EXPECT_FALSE(findByName(page(), "wizard-barcode-scan")->get_sensitive());
  EXPECT_FALSE(findByName(page(), "wizard-skip-barcode")->get_sensitive());
  press("wizard-continue");
  ASSERT_TRUE(waitFor([&] { return w.state().step == 1; }));
  // Both sections are opened before the loop so that their fields can be looked up together with
  // the rest.
  press("product-section-identification");
  press("product-section-supplier (optional)");
  for (const char* key : {"wizard-name", "wizard-category", "wizard-cost", "wizard-margin",
                          "wizard-price", "wizard-tax-class", "wizard-tracked-switch",
                          "wizard-alternate-name", "wizard-sku", "wizard-barcode",
                          "wizard-barcode-scan"}) {
    Gtk::Widget* field = findByName(page(), key);
    ASSERT_NE(field, nullptr) << key;
    EXPECT_FALSE(field->get_sensitive()) << key;
  }
  // Saving is ruled out by leaving the button away, not by disabling it. Moving between the steps
  // still works, so the product can be read.
  EXPECT_EQ(findByName(page(), "wizard-save"), nullptr);
  EXPECT_EQ(findByName(page(), "product-section-availability"), nullptr);
  press("wizard-back");
  EXPECT_EQ(w.state().step, 0);
}

TEST_F(ProductWizardTest, ALocalDuplicateOffersTheExistingProduct) {
  product(shelfProduct("p1", "Green Tea", "123"), "c-tea");
  ProductWizard& w = openNew();
  // The blanks around the number must not hide the match: the stored barcode is the bare 123.
  type("wizard-barcode", " 123 ");
  findAs<Gtk::Entry>(page(), "wizard-barcode")->activate();
  ASSERT_TRUE(waitFor([&] { return shown("wizard-duplicate-card"); }));
  EXPECT_EQ(findAs<Gtk::Label>(page(), "wizard-duplicate-card-title")->get_text(),
            "Barcode already in use on this tablet");
  EXPECT_EQ(findAs<Gtk::Label>(page(), "wizard-duplicate-line")->get_text(),
            "Green Tea · 3 K · Tea");
  EXPECT_TRUE(shown("wizard-duplicate-open"));
  EXPECT_TRUE(shown("wizard-duplicate-continue"));
  expectLaidOut("the duplicate card");
  press("wizard-continue");
  EXPECT_EQ(w.state().step, 0);  // the card stays until one of its buttons is used

  // Going back from the card gives up the barcode as well, so the field is empty and the same
  // duplicate does not return at once.
  press("wizard-duplicate-back");
  EXPECT_EQ(text("wizard-barcode"), "");
  EXPECT_FALSE(shown("wizard-duplicate-card"));
  EXPECT_EQ(w.state().step, 0);
}

TEST_F(ProductWizardTest, AServerDuplicateIsJudgedOnceAndAgainWhenTheBarcodeChanges) {
  product(shelfProduct("p0", "Chai", std::nullopt));
  // The server's records carry the odd price forms on purpose: the text "12.5" has to come out as
  // 13 K and true as a dash, here through the lookup and the card.
  catalog_->changeProduct("srv-9", {{"name", "Cola"}, {"barcode", "555"}, {"price", "12.5"}});
  catalog_->changeProduct("srv-8", {{"name", "Fanta"}, {"barcode", "556"}, {"price", true}});
  online(true);
  ProductWizard& w = openNew();
  type("wizard-barcode", "555");
  press("wizard-continue");
  ASSERT_TRUE(waitFor([&] { return shown("wizard-duplicate-card"); }));
  EXPECT_EQ(findAs<Gtk::Label>(page(), "wizard-duplicate-card-title")->get_text(),
            "Barcode already on the server");
  EXPECT_EQ(findAs<Gtk::Label>(page(), "wizard-duplicate-line")->get_text(), "Cola · 13 K");
  // This product exists on the server but not on the tablet, so the card offers no button to open
  // it.
  EXPECT_EQ(findByName(page(), "wizard-duplicate-open"), nullptr);

  press("wizard-duplicate-continue");
  EXPECT_EQ(w.state().step, 1);
  press("wizard-back");
  // The count is noted before Continue is pressed a second time. The barcode was acknowledged on
  // the card, so the step must change without another request.
  const auto asked = lookups();
  press("wizard-continue");
  EXPECT_EQ(w.state().step, 1);  // acknowledged, and nothing asked again
  EXPECT_EQ(lookups(), asked);

  press("wizard-back");
  type("wizard-barcode", "556");
  press("wizard-continue");
  // Waits for the new product's text and not just for a card, since one left from the first
  // barcode would otherwise satisfy it.
  ASSERT_TRUE(waitFor([&] {
    return shown("wizard-duplicate-line") &&
           findAs<Gtk::Label>(page(), "wizard-duplicate-line")->get_text() == "Fanta · —";
  }));
  EXPECT_EQ(w.state().step, 0);
}

TEST_F(ProductWizardTest, BarcodesThatPassWithoutACard) {
  product(shelfProduct("p1", "Tea", "123"));
  catalog_->changeProduct("srv-9", {{"name", "Cola"}, {"barcode", "555"}});
  online(false);
  // Offline, only this tablet is asked: the server's barcode passes.
  ProductWizard& created = openNew();
  type("wizard-barcode", "555");
  press("wizard-continue");
  ASSERT_TRUE(waitFor([&] { return created.state().step == 1; }));
  // The server does know this barcode, so passing without a card is right only because no lookup
  // was sent while offline.
  EXPECT_EQ(lookups(), 0u);
  testing::click(page(), "back-button");
  pump();

  // The edited product's own barcode is no duplicate of itself.
  ProductWizard& edited = openEdit("p1");
  press("wizard-continue");
  ASSERT_TRUE(waitFor([&] { return edited.state().step == 1; }));
  // An unset duplicate means the barcode was not judged, and NoDuplicate that it was judged and is
  // free. Either is fine here; what must not appear is a match.
  EXPECT_FALSE(edited.state().duplicate &&
               !std::holds_alternative<NoDuplicate>(*edited.state().duplicate));
}

TEST_F(ProductWizardTest, ContinueDuringALookupWaitsForItsAnswer) {
  product(shelfProduct("p1", "Tea", "123"));
  ProductWizard& w = openNew();
  type("wizard-barcode", "123");
  // Enter starts the lookup; Continue comes before it has answered.
  findAs<Gtk::Entry>(page(), "wizard-barcode")->activate();
  ASSERT_TRUE(w.state().checkingBarcode);
  // The signal is sent straight from the button so that Continue arrives while checkingBarcode is
  // still set. Time for the event loop in between could let the answer in first, and the case
  // would no longer be tested.
  findAs<Gtk::Button>(page(), "wizard-continue")->clicked();
  EXPECT_EQ(w.state().step, 0);
  ASSERT_TRUE(waitFor([&] { return shown("wizard-duplicate-card"); }));
  EXPECT_EQ(w.state().step, 0);
  EXPECT_FALSE(w.state().checkingBarcode);
}

TEST_F(ProductWizardTest, AFailedLookupShowsItsErrorAndBlocksNoLaterOne) {
  product(shelfProduct("p1", "Tea", "123"));
  ProductWizard& w = openNew();
  // With the table renamed, the query behind the lookup fails. The page is already open by then,
  // so the lookup is the part that meets the error.
  dbRun([](Connection& c) { c.execute("ALTER TABLE products RENAME TO products_away"); });
  type("wizard-barcode", "123");
  press("wizard-continue");
  ASSERT_TRUE(waitFor([&] { return !w.state().checkingBarcode && !toast().empty(); }));
  // The first 29 characters are the fixed part of the message, including the space after the
  // colon. What follows is the database's own text and is left out of the comparison.
  EXPECT_EQ(toast().substr(0, 29), "Could not check the barcode: ");
  EXPECT_EQ(w.state().step, 0);  // nothing judged this barcode

  dbRun([](Connection& c) { c.execute("ALTER TABLE products_away RENAME TO products"); });
  press("wizard-continue");
  // The same barcode is asked again after the table is back. A failed check must not be remembered
  // as an answer, or the duplicate would slip through here.
  ASSERT_TRUE(waitFor([&] { return shown("wizard-duplicate-card"); }));
  EXPECT_EQ(w.state().step, 0);
}

TEST_F(ProductWizardTest, ScansReplaceTheBarcodeExceptDuringASave) {
  product(shelfProduct("p1", "Tea", "123"));
  ProductWizard& w = openNew();
  press("wizard-skip-barcode");
  // On the Details step a scan fills the barcode and is checked; the card waits for Identify.
  EXPECT_TRUE(w.acceptScannedBarcode(" 123 "));
  ASSERT_TRUE(waitFor([&] { return w.state().duplicate.has_value(); }));
  EXPECT_EQ(w.state().step, 1);
  EXPECT_EQ(findByName(page(), "wizard-duplicate-card"), nullptr);
  press("wizard-back");
  EXPECT_TRUE(shown("wizard-duplicate-card"));
  press("wizard-duplicate-back");

  press("wizard-skip-barcode");
  type("wizard-name", "Rooibos");
  findAs<Gtk::Button>(page(), "wizard-create")->clicked();
  ASSERT_TRUE(w.state().saving);
  // The scan is still answered with true during a save, yet the field stays empty as the card's
  // back button left it. A barcode arriving now would not belong to the product being saved.
  EXPECT_TRUE(w.acceptScannedBarcode("999"));
  // Read without letting the loop run: a quick save may already have closed the page.
  EXPECT_EQ(findAs<Gtk::Entry>(w, "wizard-barcode")->get_text(), "");
  ASSERT_TRUE(waitToast("Product created — will sync when online"));
}

TEST_F(ProductWizardTest, AWedgeScanReachesTheOpenWizardOnly) {
  product(shelfProduct("p1", "Tea", "4006381333931"));
  ProductWizard& w = openNew();
  ASSERT_TRUE(testing::typeKeys(window_.window(), "4006381333931", true));
  ASSERT_TRUE(waitFor([&] { return shown("wizard-duplicate-card"); }));
  EXPECT_EQ(text("wizard-barcode"), "4006381333931");
  EXPECT_EQ(w.state().lastLookedUpBarcode, "4006381333931");
  // The scanned code belongs to a product in the list, so if the products screen had also taken
  // the scan, a second page would be open now.
  EXPECT_EQ(modals(), 1u);  // the list beneath opened nothing
}

// The photo area and the label's suggestions.
class ProductWizardPhotoTest : public ProductWizardTest {
 protected:
  void SetUp() override {
    ProductWizardTest::SetUp();
    testing::drawBlankImage(64, 48, picked_);
    product(shelfProduct("p0", "Chai", std::nullopt));
  }
  // A gallery photo whose label the fake reader reads as `lines`, one under the other, the first
  // one largest.
  void photoReading(const std::vector<std::string>& lines) {
    labelReader_->boxes.clear();
    // The boxes are stacked 40 apart. The first is 80 high at 20, the second starts at 20 + 80 +
    // 40 = 140 and is 30 high, and the third starts at 210. The larger first box is what makes
    // that line the likely name.
    double top = 20;
    for (const std::string& line : lines) {
      const double height = labelReader_->boxes.empty() ? 80 : 30;
      labelReader_->boxes.push_back(LabelTextBox{line, 20, top, 14.0 * line.size(), height});
      top += height + 40;
    }
    photos_->willPick(picked_);
  }
  // Takes the photo from the gallery and waits for its reading to end.
  void takeFromGallery() {
    press("wizard-photo-gallery");
    // Both are asked: the path shows that the photo has arrived, the flag that its label is done
    // with. Callers can look at the chips right after this.
    ASSERT_TRUE(waitFor([&] {
      return wizard().state().stagedPhotoPath && !wizard().state().readingLabel;
    }));
    pump();
  }
  std::vector<std::string> stagedFiles() {
    std::vector<std::string> out;
    std::error_code ignored;
    for (const auto& f :
         std::filesystem::directory_iterator(dir_.path() + "/pending_product_images", ignored)) {
      out.push_back(f.path().string());
    }
    return out;
  }
  std::string chipText(const std::string& key) {
    return findAs<Gtk::Button>(page(), key)->get_label();
  }

  // Built from dir_, which belongs to a base class and therefore exists before this member is
  // initialised.
  std::string picked_ = dir_.file("picked.png");
};

TEST_F(ProductWizardPhotoTest, APackOnlyLabelShowsAnEmptyCardAndUseAllOnlyContinues) {
  // A pack size alone yields neither a name, a price nor a barcode. The card still appears, and
  // its use-all button then only moves to the next step with the fields blank.
  photoReading({"500 ml"});
  openNew();
  takeFromGallery();
  ASSERT_TRUE(shown("wizard-ocr-card"));
  // No room is kept for the duplicate check's spinner at rest: its note starts where its row does.
  Gtk::Widget* spinner = findByName(page(), "wizard-checking");
  ASSERT_NE(spinner, nullptr);
  EXPECT_FALSE(spinner->get_visible());
  Gtk::Container* checkRow = spinner->get_parent();
  EXPECT_EQ(checkRow->get_children().back()->get_allocation().get_x(),
            checkRow->get_allocation().get_x());
  for (const char* chip : {"wizard-ocr-use-name", "wizard-ocr-use-price", "wizard-ocr-use-barcode"}) {
    EXPECT_FALSE(shown(chip)) << chip;
  }
  press("wizard-ocr-use-all");
  ASSERT_TRUE(waitFor([&] { return wizard().state().step == 1; }));
  EXPECT_EQ(text("wizard-name"), "");
  EXPECT_EQ(text("wizard-price"), "");
  EXPECT_EQ(text("wizard-barcode"), "");
}

TEST_F(ProductWizardPhotoTest, UseAllKeepsWhatWasTypedAndFillsTheBlanks) {
  photoReading({"FRESH MILK", "1.500 Ks", "5901234123457"});
  openNew();
  press("wizard-skip-barcode");
  // Typed before the photo is taken, so that the name is already filled when the suggestions come.
  // The chip still offers the label's name, but using all of them must not replace what staff
  // wrote.
  type("wizard-name", "House milk");
  press("wizard-back");
  takeFromGallery();
  EXPECT_EQ(chipText("wizard-ocr-use-name"), "Name: Fresh Milk");
  // The dot in "1.500 Ks" separates thousands, so the price is 1500 and not one and a half.
  EXPECT_EQ(chipText("wizard-ocr-use-price"), "Price: 1500");
  EXPECT_EQ(chipText("wizard-ocr-use-barcode"), "Barcode: 5901234123457");
  // Scrolled down to the card, as a person reaches it.
  for (Gtk::Widget* w = findByName(page(), "wizard-ocr-use-all"); w; w = w->get_parent()) {
    if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(w)) {
      auto adjustment = scroller->get_vadjustment();
      // The adjustment limits the value to its upper bound less the visible page, so this scrolls
      // to the very bottom.
      adjustment->set_value(adjustment->get_upper());
      break;
    }
  }
  press("wizard-ocr-use-all");
  ASSERT_TRUE(waitFor([&] { return wizard().state().step == 1; }));
  // The next step opens at its top, with its heading in view.
  testing::waitNextFrame(page());
  // An empty answer means that nothing keeps the heading from being reached. The form was scrolled
  // to its foot on the first step, so the page must have gone back to the top by itself.
  EXPECT_EQ(testing::unreachable(*findByName(page(), "wizard-heading")), "");
  expectLaidOut("the details step after Use all");
  EXPECT_EQ(text("wizard-name"), "House milk");
  EXPECT_EQ(text("wizard-price"), "1500");
  EXPECT_EQ(text("wizard-barcode"), "5901234123457");
}

TEST_F(ProductWizardPhotoTest, ASuggestedBarcodeOfAnotherProductLeadsToTheDuplicateCard) {
  product(shelfProduct("p1", "Milk", "5901234123457"));
  photoReading({"FRESH MILK", "5901234123457"});
  openNew();
  takeFromGallery();
  // Using all the suggestions puts the barcode through the same check as a typed one, so the page
  // stays on the first step and shows the card.
  press("wizard-ocr-use-all");
  ASSERT_TRUE(waitFor([&] { return shown("wizard-duplicate-card"); }));
  EXPECT_EQ(wizard().state().step, 0);
}

TEST_F(ProductWizardPhotoTest, ALongNameIsCutOnItsChipAndFilledWhole) {
  const std::string name = "Wholegrain Multiseeds Sourdough Farmhouse Loaves Extra Large";
  // Pins the length well above the 45 characters a chip shows, so that editing the sample name
  // cannot quietly make this test pass without a cut.
  ASSERT_EQ(name.size(), 60u);
  photoReading({name});
  openNew();
  takeFromGallery();
  EXPECT_EQ(chipText("wizard-ocr-use-name"), "Name: " + name.substr(0, 45) + "…");
  press("wizard-ocr-use-name");
  EXPECT_TRUE(shown("wizard-ocr-card"));  // a chip leaves the card up
  press("wizard-skip-barcode");
  EXPECT_EQ(text("wizard-name"), name);
}

TEST_F(ProductWizardPhotoTest, AReadingSlowerThanTenSecondsCountsAsNothingRead) {
  photoReading({"FRESH MILK", "1.500 Ks"});
  // The scripted reader now keeps its answer until release() is called. takeFromGallery cannot be
  // used here because it waits for the reading to end.
  labelReader_->hold = true;
  openNew();
  press("wizard-photo-gallery");
  ASSERT_TRUE(waitFor([&] { return shown("wizard-ocr-analyzing"); }));
  // One millisecond short of ten seconds must still count as reading, and the single one added
  // below ends it. The test's clock moves, so nothing really waits.
  clock_->advance(std::chrono::milliseconds(9999));
  pump();
  EXPECT_TRUE(shown("wizard-ocr-analyzing"));
  clock_->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return !wizard().state().readingLabel; }));
  pump();
  EXPECT_FALSE(shown("wizard-ocr-analyzing"));
  EXPECT_FALSE(shown("wizard-ocr-card"));
  labelReader_->release();  // the late answer changes nothing
  pump();
  EXPECT_FALSE(shown("wizard-ocr-card"));
  // The late lines held a usable name and price, so suggestions here would mean that the answer
  // was taken after the time was up.
  EXPECT_FALSE(wizard().state().labelSuggestions);
}

TEST_F(ProductWizardPhotoTest, RetakingOrRemovingDeletesTheStagedFile) {
  photoReading({"FRESH MILK"});
  openNew();
  takeFromGallery();
  // Copied out before the retake, because the state will then name the new file while the old path
  // is still needed to see that its file has gone.
  const std::string first = *wizard().state().stagedPhotoPath;
  EXPECT_TRUE(shown("wizard-photo-preview"));
  ASSERT_TRUE(waitFor([&] {
    auto* area = findAs<ProductPhotoArea>(page(), "wizard-photo-area");
    return area && area->imageShown();
  }));

  testing::drawBlankImage(64, 48, picked_);  // the first pick took its file away
  photos_->willPick(picked_);
  press("wizard-photo-retake");
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "photo-source-gallery"); }));
  // The choice between camera and gallery is looked up from the app's root, since it is not part
  // of the wizard page itself.
  testing::click(*app_, "photo-source-gallery");
  ASSERT_TRUE(waitFor([&] {
    return wizard().state().stagedPhotoPath != first && !std::filesystem::exists(first);
  }));
  const std::string second = *wizard().state().stagedPhotoPath;
  // Exactly one file may remain. Each staged photo is a file of its own, so a retake that forgot
  // the first would leave two.
  EXPECT_EQ(stagedFiles(), std::vector<std::string>{second});
  ASSERT_TRUE(waitFor([&] { return shown("wizard-ocr-card"); }));

  press("wizard-photo-remove");
  ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(second); }));
  EXPECT_FALSE(wizard().state().stagedPhotoPath);
  EXPECT_FALSE(shown("wizard-ocr-card"));
  EXPECT_TRUE(shown("wizard-photo-camera"));
  EXPECT_TRUE(stagedFiles().empty());
}

TEST_F(ProductWizardPhotoTest, ACancelledCaptureChangesNothingAndLeavingDeletesTheStagedFile) {
  // The cancelled pick comes first and the real one after it, which also shows that a cancel
  // leaves the gallery button working.
  photos_->willCancel();
  openNew();
  press("wizard-photo-gallery");
  ASSERT_TRUE(waitFor([&] { return !wizard().state().capturingPhoto; }));
  EXPECT_FALSE(wizard().state().stagedPhotoPath);
  EXPECT_TRUE(shown("wizard-photo-gallery"));

  photoReading({"FRESH MILK"});
  takeFromGallery();
  ASSERT_EQ(stagedFiles().size(), 1u);
  testing::click(page(), "back-button");
  ASSERT_TRUE(waitFor([&] { return stagedFiles().empty(); }));
}

TEST_F(ProductWizardPhotoTest, WithoutACameraOnlyTheGalleryIsOffered) {
  // Set before the page is opened, so the page finds no camera when it is built.
  photos_->camera = false;
  openNew();
  EXPECT_FALSE(findByName(page(), "wizard-photo-camera")->get_sensitive());
  EXPECT_TRUE(findByName(page(), "wizard-photo-gallery")->get_sensitive());
  EXPECT_TRUE(shown("wizard-photo-no-camera"));
}

TEST_F(ProductWizardPhotoTest, AProductsOwnPhotoCanOnlyBeReplaced) {
  Product remote = shelfProduct("p1", "Milk", std::nullopt);
  remote.imageUrl = "https://cdn.test/p1.jpg";
  product(remote);
  Product local = shelfProduct("p2", "Bread", std::nullopt);
  local.localImagePath = picked_;
  product(local);
  struct Case {
    const char* id;
    bool drawn;
  };
  // The first product's picture is only an address and the second's is a local file. Under the
  // same widget name the page then holds either a line of text or something that draws, so finding
  // a label there tells the two apart. Neither product offers to remove its photo.
  for (const Case& c : {Case{"p1", false}, Case{"p2", true}}) {
    openEdit(c.id);
    EXPECT_TRUE(shown("wizard-photo-preview")) << c.id;
    EXPECT_EQ(chipText("wizard-photo-retake"), "Replace") << c.id;
    EXPECT_EQ(findByName(page(), "wizard-photo-remove"), nullptr) << c.id;
    auto* line = findAs<Gtk::Label>(page(), "wizard-photo-preview");
    EXPECT_EQ(line != nullptr, !c.drawn) << c.id;
    if (line) EXPECT_EQ(line->get_text(), "Photo attached");
    testing::click(page(), "back-button");
    pump();
  }
}

// The whole road with the real label reader: a drawn label picked from the gallery is read, its
// suggestions fill the product, and the sync uploads the photo and attaches it.
TEST_F(ProductWizardPhotoTest, APhotographedLabelBecomesAProductWithItsPhotoOnTheServer) {
  // The real reader is put in before the page opens, so that the page picks it up instead of the
  // scripted one.
  container_.overrideWithValue<LabelOcrService>(labelOcrServiceProvider,
                                                std::make_shared<OnDeviceLabelOcrService>());
  testing::LabelImage label;
  label.lines = {testing::LabelLine{"FRESH MILK", 120, 150, 110},
                 testing::LabelLine{"1.500 Ks", 760, 420, 60}};
  label.barcode = testing::LabelBarcode{"5901234123457", 340, 520, 5, 170};
  const std::string photo = dir_.file("label.png");
  testing::drawLabel(label, photo);
  photos_->willPick(photo);
  online(true);

  openNew();
  press("wizard-photo-gallery");
  ASSERT_TRUE(pumpUntil([&] { return shown("wizard-ocr-card"); }, 60'000));
  expectLaidOut("suggestions from the photographed label");
  press("wizard-ocr-use-all");
  ASSERT_TRUE(waitFor([&] { return wizard().state().step == 1; }));
  EXPECT_EQ(text("wizard-name"), "Fresh Milk");
  EXPECT_EQ(text("wizard-price"), "1500");
  EXPECT_EQ(text("wizard-barcode"), "5901234123457");
  // The path and the bytes are taken before Create is pressed, because afterwards the page closes
  // and the sync may already be dealing with the file. The upload is compared with these bytes
  // further down.
  const std::string staged = *wizard().state().stagedPhotoPath;
  std::ostringstream bytes;
  bytes << std::ifstream(staged, std::ios::binary).rdbuf();
  press("wizard-create");
  // Online: the automatic sync takes it, not "when online".
  ASSERT_TRUE(waitToast("Product created — syncing in the background"));

  // Answers the attach request with an image_url built from the product's id. The wait below ends
  // when that address has come back into the local catalog.
  server_.api("POST", "/products/{id}/attachment", [](dev::DevRequest& r) {
    return dev::DevReply::json(
        {{"id", r.params["id"]}, {"image_url", "https://cdn.test/" + r.params["id"] + ".jpg"}});
  });
  // The product is pushed before its photo is attached, since the attachment is addressed by the
  // product's id on the server.
  EXPECT_EQ(push(), 1);
  // The automatic sync may have attached it already; either way it is sent once.
  runUntilDone(container_.read(syncServiceProvider)->service().attachStagedImages());
  ASSERT_TRUE(waitFor([&] {
    for (const auto& e : catalogState().entries) {
      if (e.product.name == "Fresh Milk" && e.product.imageUrl) return true;
    }
    return false;
  }));
  ASSERT_EQ(server_.blobs().size(), 1u);
  const dev::DevServer::Blob& blob = server_.blobs().begin()->second;
  EXPECT_EQ(blob.contentType, "image/jpeg");
  // The stored upload must equal the staged file byte for byte, so it was neither altered nor cut
  // short on the way.
  EXPECT_EQ(blob.data, bytes.str());
  std::vector<std::string> attachments;
  for (const dev::DevRequest& r : server_.received()) {
    if (r.method == "POST" && r.path.ends_with("/attachment")) attachments.push_back(r.body);
  }
  // A single request may attach the photo, whichever of the two syncs sent it, and its body has to
  // name the upload by its signed id.
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_NE(attachments[0].find(blob.signedId), std::string::npos);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// The label reader the terminal ships with, over a printed label picked from the gallery.
class ProductWizardLabelReaderTest : public ProductWizardPhotoTest {
 protected:
  // With the real reader supplied here, the chips in this class come from the drawn picture, and
  // the boxes set by photoReading play no part.
  std::shared_ptr<LabelOcrService> labelOcr() override {
    return std::make_shared<OnDeviceLabelOcrService>();
  }
};

TEST_F(ProductWizardLabelReaderTest, APrintedLabelFromTheGalleryBecomesSuggestionChips) {
  testing::LabelImage label;
  // The name chip joins the two text lines and the pack size, written as "500ml" without its
  // blank. The comma in "1,500 Ks" separates thousands, so the price chip reads 1500.
  label.lines = {testing::LabelLine{"FRESH MILK", 120, 150, 110},
                 testing::LabelLine{"FULL CREAM", 260, 260, 60},
                 testing::LabelLine{"500 ml", 120, 390, 60},
                 testing::LabelLine{"1,500 Ks", 120, 500, 60}};
  label.barcode = testing::LabelBarcode{"5901234123457", 340, 570, 5, 170};
  const std::string printed = dir_.file("label.png");
  testing::drawLabel(label, printed);
  photos_->willPick(printed);
  openNew();
  press("wizard-photo-gallery");
  ASSERT_TRUE(waitFor([&] { return shown("wizard-ocr-analyzing"); }));
  expectLaidOut("reading the label");
  // The real reader works through an actual picture, so this wait gets a far longer limit. It
  // watches readingLabel and not the card, so a reading that found nothing would fail at the check
  // below instead of running out the time.
  ASSERT_TRUE(pumpUntil(
      [&] {
        testing::pump();
        return !wizard().state().readingLabel;
      },
      30000));
  testing::pump();
  ASSERT_TRUE(shown("wizard-ocr-card"));
  EXPECT_EQ(chipText("wizard-ocr-use-name"), "Name: Fresh Milk Full Cream 500ml");
  EXPECT_EQ(chipText("wizard-ocr-use-price"), "Price: 1500");
  EXPECT_EQ(chipText("wizard-ocr-use-barcode"), "Barcode: 5901234123457");
  expectLaidOut("found on label");
}

}  // namespace
}  // namespace morvane
