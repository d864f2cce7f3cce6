// The keypad of the sale screen: the operator types (or a wedge scanner types) a barcode, a SKU
// or part of a name, sees at once what it resolves to, and adds a product. The keypad adds
// nothing itself: it hands the product to its owner, as a tap on the product's tile would.
//
// Names: the field "keypad-input"; keys "keypad-key-<character>", "keypad-key-backspace",
// "keypad-key-clear" and "keypad-key-submit"; result rows "keypad-result-<product id>"; the
// centred texts "keypad-hint", "keypad-qr-hint" and "keypad-not-found".
#ifndef MORVANE_APP_UI_WIDGETS_POS_PRODUCT_KEYPAD_H_
#define MORVANE_APP_UI_WIDGETS_POS_PRODUCT_KEYPAD_H_

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/key_event.h"
#include "app/ui/widgets/common/page_keys.h"
#include "database/tables/products.h"

namespace morvane {

class ProductKeypad : public Gtk::Box {
 public:
  // Rows beyond this are not built: a list of thousands would stall every keystroke. The text
  // "keypad-more" says how many more there are.
  static constexpr std::size_t kShownRows = 200;

  // `products`: the active products in grid order. `onProduct`: the owner's product tap.
  // `onQrTransfer`: opens the transfer receive screen; the typed payload is not handed over.
  ProductKeypad(std::vector<Product> products, std::function<void(const Product&)> onProduct,
                std::function<void()> onQrTransfer);

  // The owner's list changed; the text stays and is resolved again.
  void setProducts(std::vector<Product> products);
  std::string text() const { return input_.get_text(); }

 private:
  void append(const std::string& character);
  void backspace();
  void clear();
  void submit();
  void addCandidate(const Product& product);
  void showResolution();
  bool handleHardwareKey(const KeyEvent& event);
  Gtk::Button& addKey(int row, int column, int width, const std::string& name,
                      const Glib::ustring& label, const char* extraClass);
  void showCentred(const char* name, const Glib::ustring& text, const char* cssClass);

  std::vector<Product> products_;
  std::function<void(const Product&)> onProduct_;
  std::function<void()> onQrTransfer_;
  Gtk::Entry input_;
  Gtk::Box resultArea_;
  Gtk::Grid pad_;
  PageKeyListener keys_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_PRODUCT_KEYPAD_H_
