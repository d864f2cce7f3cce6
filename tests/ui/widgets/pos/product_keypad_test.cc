/*
 * Drives the product keypad in a real window and checks what it lists, what it adds and when it
 * leaves for another screen. Text arrives either by clicks on the on-screen keys or by key events
 * sent to the window, and both end up in the same field. After each change the tests compare the
 * visible result rows with a small fixed shelf. Submit then either hands one product to the add
 * callback and empties the field, or keeps the text for the operator to act on. A transfer payload
 * goes to the router instead of the shelf.
 */
#include "app/ui/widgets/pos/product_keypad.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/providers/router/app_router.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/support/catalog_rows.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using testing::click;
using testing::findAs;
using testing::findByName;
using testing::pump;
using testing::shelfProduct;

class ProductKeypadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppTheme::install(Gdk::Screen::get_default());
    router.start();
    window.show(host);
    host.add(keypad);
    keypad.show_all();
    pump();
  }
  // The ids come out in shelf order whatever order the keypad draws its rows in, so a comparison
  // with this list checks which products match and not how they are sorted.
  std::vector<std::string> rows() {
    std::vector<std::string> ids;
    for (const auto& p : shelf) {
      auto* row = findByName(keypad, "keypad-result-" + p.id);
      if (row != nullptr && row->is_visible()) ids.push_back(p.id);
    }
    return ids;
  }
  bool shown(const char* name) {
    auto* w = findByName(keypad, name);
    return w != nullptr && w->is_visible();
  }
  void press(const std::string& keys) {
    for (char ch : keys) click(keypad, std::string("keypad-key-") + ch);
  }
  // These keys go to the window and not to a widget, as a keyboard or scanner would send them, so
  // they reach characters that press cannot.
  bool type(const std::string& text, bool enter = false) {
    return testing::typeKeys(window.window(), text, enter);
  }

  // The rows are made to collide: 4006 is one product's barcode and part of two names, and 5000 is
  // the barcode of two products. One barcode is stored with spaces around it, and the scone has a
  // second code but no barcode.
  std::vector<Product> shelf = {
      shelfProduct("tea", "Green Tea 4006", "4006"),
      shelfProduct("mug", "Mug for 4006 fans", "8801"),
      shelfProduct("cola", "Cola", "5000"),
      shelfProduct("cola-zero", "Cola Zero", "5000", "5000"),
      shelfProduct("widget", "Widget", " ABC123 "),
      shelfProduct("scone", "Scone", std::nullopt, "SC-1"),
  };
  std::vector<std::string> added;
  AppRouter router{[](const std::string&) { return std::nullopt; }, "/pos", nullptr};
  testing::TestWindow window;
  OverlayHost host;
  // The keypad is declared last because it is built from the shelf and its callbacks use added and
  // router. It is also destroyed first, while those still exist.
  ProductKeypad keypad{shelf, [this](const Product& p) { added.push_back(p.id); },
                       [this] { router.push("/qr-transfer/receive"); }};
};

TEST_F(ProductKeypadTest, OnScreenKeysTypeAndSubmitABarcode) {
  EXPECT_TRUE(shown("keypad-hint"));
  press("4006");
  EXPECT_EQ(keypad.text(), "4006");
  EXPECT_EQ(rows(), (std::vector<std::string>{"tea"}));  // the barcode, not the names
  click(keypad, "keypad-key-submit");
  EXPECT_EQ(added, (std::vector<std::string>{"tea"}));
  EXPECT_EQ(keypad.text(), "");

  press("99");
  click(keypad, "keypad-key-backspace");
  EXPECT_EQ(keypad.text(), "9");
  click(keypad, "keypad-key-clear");
  click(keypad, "keypad-key-backspace");  // on an empty field: nothing
  EXPECT_EQ(keypad.text(), "");
}

TEST_F(ProductKeypadTest, ResolutionsShownAndWhatSubmitDoes) {
  struct Case {
    const char* typed;
    std::vector<std::string> rows;
    const char* centred;  // the centred text shown, if any
    bool submitAdds;
  };
  const Case cases[] = {
      {"5000", {"cola", "cola-zero"}, nullptr, false},  // shared barcode: tap one
      {"abc123", {"widget"}, nullptr, true},            // stored " ABC123 "
      {"sc-1", {"scone"}, nullptr, true},               // SKU
      {"scon", {"scone"}, nullptr, false},              // part of a name: must be tapped
      {"zzz", {}, "keypad-not-found", false},
  };
  for (const auto& c : cases) {
    added.clear();
    type(c.typed);
    EXPECT_EQ(rows(), c.rows) << c.typed;
    if (c.centred != nullptr) {
      EXPECT_TRUE(shown(c.centred)) << c.typed;
    }
    click(keypad, "keypad-key-submit");
    EXPECT_EQ(!added.empty(), c.submitAdds) << c.typed;
    // A submit that adds nothing leaves the text in the field, so the clear that follows is
    // needed: without it the next case would be typed onto the end of this one.
    EXPECT_EQ(keypad.text(), c.submitAdds ? "" : c.typed) << c.typed;
    click(keypad, "keypad-key-clear");
  }

  type("scon");
  click(keypad, "keypad-result-scone");
  EXPECT_EQ(added, (std::vector<std::string>{"scone"}));
  EXPECT_EQ(keypad.text(), "");
}

TEST_F(ProductKeypadTest, HardwareKeys) {
  // A wedge scanner's burst and Enter: appended as typed and submitted.
  EXPECT_TRUE(type("ABC123", true));
  EXPECT_EQ(added, (std::vector<std::string>{"widget"}));
  EXPECT_EQ(keypad.text(), "");

  type("ab");
  EXPECT_FALSE(testing::pressKey(window.window(), GDK_KEY_eacute));
  EXPECT_EQ(keypad.text(), "ab");  // "é" is not printable ASCII: ignored
  EXPECT_TRUE(testing::pressKey(window.window(), GDK_KEY_Delete));
  EXPECT_EQ(keypad.text(), "a");  // Delete as Backspace
  testing::pressKey(window.window(), GDK_KEY_BackSpace);
  EXPECT_EQ(keypad.text(), "");
  type("c");
  testing::pressKey(window.window(), GDK_KEY_Tab);  // passed on, not typed
  EXPECT_EQ(keypad.text(), "c");
}

TEST_F(ProductKeypadTest, ATransferPayloadOpensTheReceiveScreen) {
  type(R"({"protocol":"morvane-txn-v1","type":"chunk"})");
  ASSERT_TRUE(shown("keypad-qr-hint"));
  EXPECT_EQ(findAs<Gtk::Label>(keypad, "keypad-qr-hint")->get_text(),
            "Transfer QR detected — press Submit");
  click(keypad, "keypad-key-submit");
  // The payload is not looked up as a product: submit follows the callback to the receive route,
  // empties the field and adds nothing.
  EXPECT_EQ(router.current().location, "/qr-transfer/receive");
  EXPECT_EQ(keypad.text(), "");
  EXPECT_TRUE(added.empty());
}

}  // namespace
}  // namespace morvane
