// The waste entry screen in the running app against the demo server: reached from the settings
// tile, ingredient waste that lowers the stock at once, bad quantities and units that save
// nothing, and product waste found by a scan with a photo that goes with the entry only when the
// server has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/providers/platform/platform_providers.h"
#include "app/providers/stock/material_providers.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/screens/stock/waste_entry_screen.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support/signin_app_fixture.h"
#include "app/utils/number_text.h"
#include "tests/ui/support/typed_numbers.h"
#include "tools/dev_server/demo_stock.h"

namespace morvane::testing {
namespace {

// Drives the waste entry screen through a signed-in app window and checks the message, the local
// tables and, once synced, the demo server. Ingredient waste becomes a row in stock_deltas, a
// negative quantity in the base unit, while product waste becomes a JSON payload in
// pending_stock_ops, so a test counts rows in the table of the form it uses. openSettings prepares
// the data and ends on the settings page, and openWaste goes on from there through the tile. Two
// groups of plain tests call the screen's ceiling and unit rules directly, without an app.
constexpr const char* kWastedCroissant = "8850000000065";

class WasteEntryScreenTest : public SignInAppTest {
 protected:
  // The override goes in before any screen is opened, so the app gets the fake picker. The test
  // holds the same shared object, through which it sets the next answer and reads the requests
  // made.
  void SetUp() override {
    SignInAppTest::SetUp();
    container.overrideWithValue<ImagePicker>(imagePickerProvider, picker);
  }
  // The owner (or whoever `pin` signs in), with the demo materials and three flours of our own;
  // sales consume recipes. Ends on the settings page.
  void openSettings(const std::string& pin = "1234") {
    enrolBeforeStart();
    ASSERT_TRUE(waitForScreen("pin-login-screen"));
    typePin(pin);
    ASSERT_TRUE(waitForScreen("dashboard-screen"));
    runUntilDone(sync().pullMasterData());
    // Only the owner's rights are reset; a cashier signed in with another PIN keeps what the pull
    // brought.
    w.sql("UPDATE users SET permissions = '{}' WHERE id = 'user-owner'");
    container.invalidate(inventoryPermissionsProvider);
    // Each flour covers one case. Flour is counted in a "bag" that has no conversion to its base
    // unit, Rice flour has its unit in capitals with a trailing space, and Old flour is inactive
    // and must not be listed.
    w.sql(
        "INSERT INTO ingredients (id, business_id, name, unit, base_unit, dimension, "
        "current_stock, active) VALUES "
        "('ing-flour', 'biz', 'Flour', 'bag', 'g', '', 5000, 1), "
        "('ing-rice', 'biz', 'Rice flour', 'KG ', 'g', 'mass', 2000, 1), "
        "('ing-old', 'biz', 'Old flour', 'kg', 'g', 'mass', 100, 0)");
    // The waste tile is shown only while recipe consumption is on, so without this row no test
    // could reach the screen through it. The provider is invalidated below because the table is
    // changed behind its back.
    w.sql(
        "INSERT OR REPLACE INTO business_settings (key, value) VALUES "
        "('recipe_consumption_enabled', 'true')");
    container.invalidate(recipeConsumptionEnabledProvider);
    app_->router().push("/settings");
    ASSERT_TRUE(waitForScreen("settings-screen"));
  }
  void openWaste() {
    openSettings();
    ASSERT_TRUE(pumpUntil([&] { return shown("settings-ingredient-waste"); }));
    tap("settings-ingredient-waste");
    ASSERT_TRUE(waitForScreen("waste-entry-screen"));
    // The coffee beans row stands for a loaded list; before it appears, a tap on an ingredient
    // could find no widget.
    ASSERT_TRUE(pumpUntil([&] { return find("waste-ingredient-ing-beans") != nullptr; }));
  }
  SyncService& sync() { return container.read(syncServiceProvider)->service(); }
  // Throws std::bad_cast if another screen is on top, so it must not be called after a pop back to
  // the settings.
  WasteEntryScreen& waste() { return dynamic_cast<WasteEntryScreen&>(screen()); }
  std::string awaitMessage(const std::function<void()>& action) {
    // The count is taken before the action, so the same refusal several times in a row still
    // counts as a new message each time.
    const int before = waste().messageCount();
    action();
    // The save has to be over as well, or the caller could count rows before the entry is written.
    EXPECT_TRUE(pumpUntil([&] { return waste().messageCount() > before && !waste().saving(); }));
    return waste().lastMessage();
  }
  void choose(const std::string& combo, const std::string& id) {
    auto* box = dynamic_cast<Gtk::ComboBoxText*>(find(combo));
    ASSERT_NE(box, nullptr) << combo;
    // GTK returns false here when no row has that id, so a misspelt option fails at this line and
    // not later as a wrong reason in the saved entry.
    ASSERT_TRUE(box->set_active_id(id)) << id;
    pump();
  }
  std::vector<std::string> unitsOffered(const std::string& combo) {
    std::vector<std::string> units;
    auto* box = dynamic_cast<Gtk::ComboBoxText*>(find(combo));
    // A missing combo gives an empty list, which fails the caller's comparison instead of crashing
    // the test.
    if (box == nullptr) return units;
    auto model = box->get_model();
    for (const auto& row : model->children()) {
      Glib::ustring text;
      // Column 0 of a ComboBoxText model holds the visible text.
      row.get_value(0, text);
      units.push_back(text);
    }
    return units;
  }
  // A croissant selected by a wedge scan, with a photo taken.
  void croissantWithPhoto() {
    // With no text field in focus the scan goes to the screen, which looks the barcode up and
    // switches to the product form.
    ASSERT_TRUE(typeKeys(window_->window(), kWastedCroissant, true));
    ASSERT_TRUE(pumpUntil([&] { return waste().selectedProduct().has_value(); }));
    EXPECT_EQ(waste().lastMessage(), "Selected: Croissant");
    EXPECT_EQ(labelText("waste-photo-label"), "Add a photo (optional)");
    EXPECT_EQ(labelText("waste-photo-note"), WasteEntryScreen::kPhotoNone);
    expectLaidOut("a product picked for waste, no photo yet");
    const std::string path = dir.file("waste.jpg");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the picker hands out its path. Binary mode keeps the bytes as they are.
    std::ofstream(path, std::ios::binary) << "\xFF\xD8 a croissant on the floor \xFF\xD9";
    // The answer has to be set before the tap, since the tap is what asks the picker for a photo.
    picker->next = ImagePickResult::picked(path);
    tap("waste-photo");
    // Either end state will do here, uploaded or kept on the tablet; the calling test checks which
    // one its server should have led to.
    ASSERT_TRUE(pumpUntil([&] {
      return waste().photoState() == WasteEntryScreen::PhotoState::uploaded ||
             waste().photoState() == WasteEntryScreen::PhotoState::local;
    }));
    EXPECT_EQ(labelText("waste-photo-label"), "Photo attached");
    ASSERT_EQ(picker->requests.size(), 1u);
    EXPECT_EQ(picker->requests[0].quality, 70);
  }
  nlohmann::json queuedPayload() {
    // The query has no filter, so this is meant for a test with exactly one queued operation.
    return nlohmann::json::parse(w.scalar("SELECT payload FROM pending_stock_ops"));
  }

  std::shared_ptr<FakeImagePicker> picker = std::make_shared<FakeImagePicker>();
  // Holds the photo file for the whole test, as the app is given only a path to it.
  TempDir dir;
};

TEST_F(WasteEntryScreenTest, ACashierRecordsIngredientWasteFromSettings) {
  openSettings("1111");  // the demo cashier, who holds no stock rights
  ASSERT_TRUE(pumpUntil([&] { return shown("settings-ingredient-waste"); }));
  expectLaidOut("settings with the waste tile");
  tap("settings-ingredient-waste");
  ASSERT_TRUE(waitForScreen("waste-entry-screen"));
  ASSERT_TRUE(pumpUntil([&] { return find("waste-ingredient-ing-beans") != nullptr; }));
  tap("waste-ingredient-ing-beans");
  setText("waste-quantity", "0.25");
  EXPECT_TRUE(sensitive("waste-record"));
  expectLaidOut("coffee beans chosen");
  EXPECT_EQ(awaitMessage([&] { tap("waste-record"); }),
            "Recorded 0.25 kg of Coffee beans. Queued for sync.");
  // 0.25 kg is 250 g in the base unit, and the sign is negative because the delta lowers the
  // stock.
  EXPECT_EQ(w.scalar("SELECT quantity_base FROM stock_deltas"), "-250.0");
  expectLaidOut("waste recorded");
}

TEST_F(WasteEntryScreenTest, IngredientWasteLowersTheStockAtOnceAndTheSyncSendsIt) {
  openSettings();
  ASSERT_TRUE(pumpUntil([&] { return shown("settings-ingredient-waste"); }));
  // An espresso that is missing from the map gives an empty optional, so the wait below goes on
  // instead of reading an invalid iterator.
  const auto espresso = [&] {
    const auto& map = container.read(availabilityProvider)->state();
    auto it = map.find("prod-espresso");
    return it == map.end() ? std::optional<std::int64_t>() : it->second.remaining;
  };
  ASSERT_TRUE(pumpUntil([&] { return espresso() == 277; }));  // 5,000 g of beans, 18 g a cup
  tap("settings-ingredient-waste");
  ASSERT_TRUE(waitForScreen("waste-entry-screen"));
  ASSERT_TRUE(pumpUntil([&] { return find("waste-ingredient-ing-beans") != nullptr; }));
  EXPECT_EQ(labelText("waste-no-selection"), "Select an ingredient to record waste against.");

  tap("waste-ingredient-ing-beans");
  // Choosing the ingredient also chooses a unit, so the 4.5 typed next means kilograms without a
  // further step.
  EXPECT_EQ(waste().selectedUnit(), "kg");
  setText("waste-quantity", "4.5");
  choose("waste-reason", "Spillage");
  setText("waste-notes", "  knocked over  ");
  EXPECT_EQ(awaitMessage([&] { tap("waste-record"); }),
            "Recorded 4.5 kg of Coffee beans. Queued for sync.");
  // The ingredient, unit and reason stay for the next entry; the texts are emptied.
  EXPECT_EQ(waste().selectedIngredient()->id, "ing-beans");
  EXPECT_EQ(waste().selectedUnit(), "kg");
  EXPECT_EQ(waste().reason(), "Spillage");
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(find("waste-quantity"))->get_text(), "");
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(find("waste-notes"))->get_text(), "");
  // 4.5 kg is stored as -4500 g, and the notes lose their outer spaces. The reason keeps its
  // capital letter here, unlike in the payload of product waste.
  EXPECT_EQ(w.scalar("SELECT quantity_base || ' ' || reason || ' ' || notes FROM stock_deltas"),
            "-4500.0 Spillage knocked over");
  ASSERT_TRUE(pumpUntil([&] { return labelText("waste-ingredient-stock-ing-beans") == "500 g"; }));
  ASSERT_TRUE(pumpUntil([&] { return labelText("waste-queued") == "1 queued"; }));
  // 5,000 g less 4,500 g leaves 500 g, and 500 / 18 = 27.8 makes 27 whole cups. Nothing has been
  // pushed by the test yet, so the figure comes from the waiting entry.
  EXPECT_EQ(espresso(), 27);

  app_->router().pop();
  ASSERT_TRUE(waitForScreen("settings-screen"));
  EXPECT_EQ(labelText("settings-ingredient-waste-subtitle"), "1 entry waiting to sync");
  // Pushing empties the queue, and the open settings page has to go back to its plain subtitle
  // without being reopened.
  runUntilDone(sync().pushWasteRecords());
  EXPECT_EQ(w.server.count("POST", "/api/v1/waste_records"), 1u);
  ASSERT_TRUE(pumpUntil(
      [&] { return labelText("settings-ingredient-waste-subtitle") == "Record spoilage and spillage"; }));
}

TEST_F(WasteEntryScreenTest, TheTileFollowsRecipeConsumptionAndCountsTheWaitingEntries) {
  openSettings();
  ASSERT_TRUE(pumpUntil([&] { return shown("settings-ingredient-waste"); }));
  auto subtitle = [&] { return std::string(labelText("settings-ingredient-waste-subtitle")); };
  EXPECT_EQ(subtitle(), "Record spoilage and spillage");
  // The entries are made through the service and not the screen, so the settings page stays on top
  // and its subtitle has to follow the table by itself.
  auto materials = container.read(materialServiceProvider);
  for (const auto& [entries, text] : std::vector<std::pair<int, std::string>>{
           {1, "1 entry waiting to sync"}, {3, "3 entries waiting to sync"}}) {
    // Tops the table up to the wanted number: one entry in the first round, two more in the
    // second, which makes 3 and calls for the plural.
    while (w.count("stock_deltas") < entries) {
      runUntilDone(materials->recordWaste({.ingredientId = "ing-milk",
                                           .quantity = 1,
                                           .unit = "ml",
                                           .reason = "Spoilage"}));
    }
    const std::string expected = text;
    EXPECT_TRUE(pumpUntil([&] { return subtitle() == expected; })) << subtitle();
  }

  w.sql("UPDATE business_settings SET value = 'false' WHERE key = 'recipe_consumption_enabled'");
  // The setting was changed by SQL, so the provider has to be told to read it again before the
  // settings page is opened anew.
  container.invalidate(recipeConsumptionEnabledProvider);
  app_->router().pop();
  app_->router().push("/settings");
  ASSERT_TRUE(waitForScreen("settings-screen"));
  EXPECT_FALSE(shown("settings-ingredient-waste"));
}

TEST_F(WasteEntryScreenTest, SearchListsOnlyActiveIngredientsAndUnitsFollowTheIngredient) {
  openWaste();
  // The search ignores case and matches inside the name: both "Flour" and "Rice flour" are found
  // by "FLOUR". The inactive flour matches as well and still stays out.
  setText("waste-search", "FLOUR");
  EXPECT_NE(find("waste-ingredient-ing-rice"), nullptr);
  EXPECT_NE(find("waste-ingredient-ing-flour"), nullptr);
  EXPECT_EQ(find("waste-ingredient-ing-old"), nullptr);
  EXPECT_EQ(find("waste-ingredient-ing-beans"), nullptr);
  setText("waste-search", "nothing like it");
  EXPECT_EQ(find("waste-ingredient-ing-rice"), nullptr);
  // A search without a match leaves the waste-empty widget hidden, although no ingredient is
  // listed.
  EXPECT_FALSE(shown("waste-empty"));
  setText("waste-search", "");

  tap("waste-ingredient-ing-rice");
  // The stored "KG " is read as "kg", so the picker starts on a unit it also offers.
  EXPECT_EQ(waste().selectedUnit(), "kg");
  EXPECT_EQ(unitsOffered("unit-ing-rice"),
            (std::vector<std::string>{"g", "gm", "gram", "grams", "kg", "kgs", "kilogram",
                                      "kilograms", "lb", "lbs", "mg", "milligram", "milligrams",
                                      "ounce", "ounces", "oz", "pound", "pounds"}));

  // A unit that does not resolve is offered first, and recording with it writes nothing.
  tap("waste-ingredient-ing-flour");
  // This ingredient has no dimension of its own, so the mass names come from its base unit, g: the
  // 18 listed above and "bag" make 19.
  const auto flourUnits = unitsOffered("unit-ing-flour");
  ASSERT_EQ(flourUnits.size(), 19u);  // its own, then the mass names of its base unit
  EXPECT_EQ(flourUnits.front(), "bag");
  EXPECT_EQ(waste().selectedUnit(), "bag");
  setText("waste-quantity", "1");
  // The bag can be chosen but not converted, so the refusal comes at recording time and names the
  // unit and the base unit.
  EXPECT_EQ(awaitMessage([&] { tap("waste-record"); }),
            "Could not record waste: Invalid argument (unit): cannot be converted to Flour's "
            "base unit (g): \"bag\"");
  EXPECT_EQ(w.count("stock_deltas"), 0);
  // The typed quantity stays after a failure, so only the unit has to be corrected; a success
  // would have emptied it.
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(find("waste-quantity"))->get_text(), "1");
}

TEST_F(WasteEntryScreenTest, ProductWasteCarriesItsUploadedPhotoToTheServer) {
  openWaste();
  croissantWithPhoto();
  EXPECT_EQ(waste().photoState(), WasteEntryScreen::PhotoState::uploaded);
  EXPECT_EQ(labelText("waste-photo-note"), WasteEntryScreen::kPhotoUploaded);
  expectLaidOut("a product with its uploaded photo");
  setText("waste-product-quantity", "2");
  choose("waste-reason", "Preparation error");
  EXPECT_EQ(awaitMessage([&] { tap("waste-record"); }), "Recorded 2.0 of Croissant. Queued for sync.");
  // A recorded product is let go and the ingredient list comes back, whereas an ingredient stays
  // chosen for the next entry.
  EXPECT_FALSE(waste().selectedProduct());
  EXPECT_TRUE(shown("waste-ingredient-ing-beans"));

  const auto payload = queuedPayload();
  // The payload carries the reason in lower case, though the picker's id is "Preparation error".
  EXPECT_EQ(payload["reason"], "preparation error");
  EXPECT_EQ(payload["quantity"], 2.0);
  EXPECT_EQ(payload["location_id"], dev::DemoStock::kLocationId);
  // The id is read with an empty default, so a payload without a photo fails at the next line
  // instead of throwing.
  const std::string blob = payload.value("photo_blob_id", "");
  ASSERT_FALSE(blob.empty());
  runUntilDone(sync().pushStockOps());
  ASSERT_FALSE(w.demo.stock->applied.empty());
  EXPECT_EQ(w.demo.stock->applied.back()["payload"]["photo_blob_id"], blob);
  bool uploaded = false;
  // A blob can be registered without its bytes ever arriving, so the check is that the one named
  // in the entry really holds data.
  for (const auto& [key, stored] : w.server.blobs()) {
    if (stored.signedId == blob) uploaded = stored.data.has_value();
  }
  EXPECT_TRUE(uploaded);
}

TEST_F(WasteEntryScreenTest, APhotoTheServerRefusedStaysOnTheTabletAndTheEntryGoesWithoutIt) {
  openWaste();
  // The refusal has to be scripted before the helper runs, because the upload starts as soon as
  // the photo is picked.
  w.server.script("POST", "/rails/active_storage/direct_uploads",
                  {dev::DevReply::error(422, "Uploads are switched off")});
  croissantWithPhoto();
  EXPECT_EQ(waste().photoState(), WasteEntryScreen::PhotoState::local);
  EXPECT_EQ(labelText("waste-photo-note"), WasteEntryScreen::kPhotoLocal);
  expectLaidOut("a photo kept on the tablet");
  setText("waste-product-quantity", "1.5");
  EXPECT_EQ(awaitMessage([&] { tap("waste-record"); }),
            "Recorded 1.5 of Croissant. Queued for sync.");
  // The key is left out altogether, not sent as null or empty, so the entry names no photo that
  // the server lacks.
  EXPECT_FALSE(queuedPayload().contains("photo_blob_id"));
  // No reason was chosen in this test, so this is the screen's default.
  EXPECT_EQ(queuedPayload()["reason"], "spoilage");
}

TEST_F(WasteEntryScreenTest, QuantitiesThatAreNotAboveZeroSaveNothing) {
  openWaste();
  ASSERT_TRUE(typeKeys(window_->window(), kWastedCroissant, true));
  ASSERT_TRUE(pumpUntil([&] { return waste().selectedProduct().has_value(); }));
  // The last two are easily half-read: "1 2" must not pass as 1 or 12, nor "2,5" as 2 or 25. The
  // button still answers each of them with a message.
  for (const char* typed : {"0", "", ".", "abc", "-1", "1 2", "2,5"}) {
    SCOPED_TRACE(typed);
    setText("waste-product-quantity", typed);
    EXPECT_EQ(awaitMessage([&] { tap("waste-record"); }), WasteEntryScreen::kBadQuantity);
  }
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
  // The ingredient form alike.
  tap("waste-product-back");
  tap("waste-ingredient-ing-milk");
  setText("waste-quantity", ".");
  EXPECT_EQ(awaitMessage([&] { tap("waste-record"); }), WasteEntryScreen::kBadQuantity);
  EXPECT_EQ(w.count("stock_deltas"), 0);
}

// A wedge scan made while the quantity field has the focus types its digits there.
// A double tap on "Record waste" records once, and the success stays on screen: the second tap
// finds the quantity emptied, and a warning there would read as the record's failure and have
// the waste typed in again. Whatever the gap, as long as the success is shown; a quantity typed
// anew is the next record.
TEST_F(WasteEntryScreenTest, ADoubleTapOnRecordWasteRecordsOnceAndKeepsTheSuccess) {
  openWaste();
  struct Case {
    bool product;
    const char* quantity;
    const char* table;
    const char* success;
  };
  const Case cases[] = {
      {false, "0.25", "stock_deltas", "Recorded 0.25 l of Milk. Queued for sync."},
      {true, "2", "pending_stock_ops", "Recorded 2.0 of Croissant. Queued for sync."},
  };
  using std::chrono::milliseconds;
  for (const Case& c : cases) {
    // The gaps run from a quick double tap to a slow second press of more than a second, and the
    // outcome has to be the same for all four.
    for (const milliseconds gap :
         {milliseconds(120), milliseconds(450), milliseconds(800), milliseconds(1200)}) {
      SCOPED_TRACE(std::string(c.table) + " " + std::to_string(gap.count()) + " ms");
      // The clock is the test's own, so without this step the taps of one round would still be
      // recent in the next.
      w.clock->advance(PressSettle::kWatch);  // earlier taps are long over
      pump();
      if (c.product) {
        ASSERT_TRUE(typeKeys(window_->window(), kWastedCroissant, true));
        ASSERT_TRUE(pumpUntil([&] { return waste().selectedProduct().has_value(); }));
        setText("waste-product-quantity", c.quantity);
      } else {
        tap("waste-ingredient-ing-milk");
        setText("waste-quantity", c.quantity);
      }
      const std::int64_t before = w.count(c.table);
      Gtk::Widget* button = find("waste-record");
      ASSERT_NE(button, nullptr);
      Gtk::Widget& top = *button->get_toplevel();
      int x = 0, y = 0;
      // The button's corner is turned into window coordinates because both taps are aimed at a
      // place in the window, not at the widget, and so land on whatever is there at the time.
      button->translate_coordinates(top, 0, 0, x, y);
      const Gdk::Rectangle spot(x, y, button->get_allocated_width(),
                                button->get_allocated_height());
      // The condition is true once the first tap has added its row and the save has ended.
      tapTwiceAt(top, spot, *w.clock, gap, "Record waste",
                 [&] { return w.count(c.table) > before && !waste().saving(); });
      ASSERT_TRUE(pumpUntil([&] { return w.count(c.table) > before && !waste().saving(); }));
      // A frame is let through before the checks, so that a message caused by the second tap would
      // have had time to replace the success.
      waitNextFrame(top);
      EXPECT_EQ(w.count(c.table), before + 1);
      EXPECT_EQ(waste().lastMessage(), c.success);
      // The toast is checked besides lastMessage, since it is what the user reads and must still
      // show the success.
      EXPECT_EQ(OverlayHost::of(screen())->toastText(), c.success);
      if (gap == milliseconds(800)) expectLaidOut(std::string("recorded with a double tap, ") + c.table);
    }
  }
  // A quantity typed again is the next record, and an empty one is refused once the success has
  // gone.
  tap("waste-ingredient-ing-milk");
  setText("waste-quantity", "0.5");
  const std::int64_t before = w.count("stock_deltas");
  EXPECT_EQ(awaitMessage([&] { tap("waste-record"); }), "Recorded 0.5 l of Milk. Queued for sync.");
  EXPECT_EQ(w.count("stock_deltas"), before + 1);
  // The refusal of an empty quantity is held back only while the success is on screen. Moving the
  // clock past the toast's duration ends that, and the next press is refused as usual.
  w.clock->advance(OverlayHost::kToastDuration);
  ASSERT_TRUE(pumpUntil([&] { return !OverlayHost::of(screen())->toastShown(); }));
  EXPECT_EQ(awaitMessage([&] { tap("waste-record"); }), WasteEntryScreen::kBadQuantity);
}

TEST_F(WasteEntryScreenTest, AQuantityPastWhatOneEntryCanWriteOffSavesNothing) {
  openWaste();
  tap("waste-ingredient-ing-milk");
  // These are the digits of a barcode, a valid number far past the 1,000 l allowed, so the ceiling
  // refuses them and not the reading of the text.
  setText("waste-quantity", kWastedCroissant);
  EXPECT_EQ(awaitMessage([&] { tap("waste-record"); }),
            "More than 1,000 l cannot be written off in one entry — check the quantity.");
  expectLaidOut("a quantity past the ceiling refused");
  EXPECT_EQ(w.count("stock_deltas"), 0);
  // The same digits scanned into the window, not set in the quantity, select the product.
  ASSERT_TRUE(typeKeys(window_->window(), kWastedCroissant, true));
  ASSERT_TRUE(pumpUntil([&] { return waste().selectedProduct().has_value(); }));
  // Pieces of a product: no more than a line of a sale holds.
  setText("waste-product-quantity", "10000");
  // 10,000 is one more than the 9,999 allowed. This limit belongs to the product form; ingredients
  // counted in pieces have a higher one.
  EXPECT_EQ(awaitMessage([&] { tap("waste-record"); }),
            "More than 9,999 pieces cannot be written off in one entry — check the quantity.");
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
}

TEST_F(WasteEntryScreenTest, AScanThatMatchesNoProductOnlySaysSo) {
  openWaste();
  // The message repeats the scanned digits, and no product is left selected.
  EXPECT_EQ(awaitMessage([&] { ASSERT_TRUE(typeKeys(window_->window(), "4006381333931", true)); }),
            "No product matches that scan (4006381333931)");
  EXPECT_FALSE(waste().selectedProduct());
}

TEST(WasteEntryCeiling, OneEntryWritesOffAtMostATonneAThousandLitresOrAHundredThousandPieces) {
  struct Case {
    const char* unit;
    double quantity;
    const char* ceiling;  // null: accepted
  };
  // The limits are inclusive: 1,000 kg passes and 1,000.5 kg does not. Other units are converted
  // first, so 2,200 lb is about 998 kg and passes, while 1,000,001 g is 1,000.001 kg and is
  // refused with the limit given in kilograms.
  const Case cases[] = {
      {"kg", 1000, nullptr},      {"kg", 1000.5, "1,000 kg"}, {"g", 1e6 + 1, "1,000 kg"},
      {"lb", 2200, nullptr},      {"l", 1000, nullptr},        {"ml", 8.85e15, "1,000 l"},
      {"pcs", 100000, nullptr},   {"pcs", 100001, "100,000 pieces"},
      {"bag", 100001, "100,000 pieces"},  // a unit of no dimension is bounded as it is typed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.quantity));
    // An empty result means the quantity is accepted; otherwise it holds the whole message for the
    // user.
    const auto refused = WasteEntryScreen::pastCeiling(c.unit, c.quantity);
    if (c.ceiling == nullptr) {
      EXPECT_FALSE(refused);
    } else {
      EXPECT_EQ(refused, "More than " + std::string(c.ceiling) +
                             " cannot be written off in one entry — check the quantity.");
    }
  }
}

TEST(WasteEntryUnits, TheOptionsComeFromTheDimensionAndKeepTheChosenUnit) {
  Ingredient ingredient;
  ingredient.dimension = "";
  ingredient.baseUnit = "crate";
  // Neither the dimension nor the base unit leads to a known family of units, so the chosen unit
  // is the only one on offer.
  EXPECT_EQ(WasteEntryScreen::unitOptions(ingredient, "bag"), (std::vector<std::string>{"bag"}));
  ingredient.dimension = "volume";
  ingredient.baseUnit = "ml";
  const auto volume = WasteEntryScreen::unitOptions(ingredient, "l");
  ASSERT_FALSE(volume.empty());
  // The names are sorted when the chosen unit is one of them; a unit from outside goes to the
  // front, as the bag of flour does above.
  EXPECT_TRUE(std::is_sorted(volume.begin(), volume.end()));
  EXPECT_NE(std::find(volume.begin(), volume.end(), "l"), volume.end());
  EXPECT_EQ(std::find(volume.begin(), volume.end(), "g"), volume.end());
}

// Typed key by key and "Record waste" pressed through the window, on both forms: a slip of the
// keyboard writes nothing off and says why; what the screens write as a figure is taken as typed.
TEST_F(WasteEntryScreenTest, AWastedQuantityIsTakenAsTypedOrRefusedWhole) {
  openWaste();
  // Presses run on the fixture's clock until nullptr is set at the end, so the loops can move time
  // forward between rounds.
  setPressClock(w.clock.get());
  tap("waste-ingredient-ing-milk");
  for (const TypedNumber& c : typedNumbers()) {
    // Past 500 l an ingredient meets its ceiling; the product form takes the larger figures.
    if (c.taken && *c.taken > 500) continue;
    SCOPED_TRACE(std::string("ingredient: ") + c.typed);
    const std::int64_t before = w.count("stock_deltas");
    // The milk stays chosen after each entry, so only the quantity is typed again.
    typeOver(*app_, "waste-quantity", c.typed);
    const std::string said = awaitMessage([&] { pointerTap(*find("waste-record")); });
    if (c.taken) {
      // With the figures above 500 skipped, every accepted text has to stand for 500, however it
      // is spelt. A smaller accepted figure added to typedNumbers() would fail here.
      EXPECT_EQ(said, "Recorded 500 l of Milk. Queued for sync.");
      EXPECT_EQ(w.count("stock_deltas"), before + 1);
    } else {
      EXPECT_EQ(said, WasteEntryScreen::kBadQuantity);
      EXPECT_EQ(w.count("stock_deltas"), before);
    }
    // Takes the toast of this round off the screen's time, so that it cannot hold back a refusal
    // in the next one.
    w.clock->advance(OverlayHost::kToastDuration);
  }
  for (const TypedNumber& c : typedNumbers()) {
    SCOPED_TRACE(std::string("product: ") + c.typed);
    // A recorded product is let go and has to be scanned again, while a refused quantity leaves it
    // selected.
    if (!waste().selectedProduct()) {
      ASSERT_TRUE(typeKeys(window_->window(), kWastedCroissant, true));
      ASSERT_TRUE(pumpUntil([&] { return waste().selectedProduct().has_value(); }));
    }
    const std::int64_t before = w.count("pending_stock_ops");
    typeOver(*app_, "waste-product-quantity", c.typed);
    const std::string said = awaitMessage([&] { pointerTap(*find("waste-record")); });
    if (c.taken) {
      // The quantity is worded by realText, which keeps a decimal for whole figures, as in the
      // "2.0 of Croissant" above.
      EXPECT_EQ(said, "Recorded " + realText(*c.taken) + " of Croissant. Queued for sync.");
      EXPECT_EQ(w.count("pending_stock_ops"), before + 1);
    } else {
      EXPECT_EQ(said, WasteEntryScreen::kBadQuantity);
      EXPECT_EQ(w.count("pending_stock_ops"), before);
    }
    w.clock->advance(OverlayHost::kToastDuration);
  }
  setPressClock(nullptr);
}

}  // namespace
}  // namespace morvane::testing
