/*
 * Builds a read-only field, a result area and a grid of on-screen keys, and turns the typed text
 * into calls to the owner. Clicks and hardware keys meet in append, backspace, clear and submit.
 * The first three just set the field's text; its change signal then runs showResolution, which
 * looks the text up in products_ and rebuilds the result area. submit looks the text up again
 * instead of keeping an earlier answer. Both submit and a click on a result row empty the field
 * before they call the owner.
 */
#include "app/ui/widgets/pos/product_keypad.h"

#include <utility>
#include <variant>

#include "app/services/catalog/product_keypad_lookup.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/formatters.h"

namespace morvane {

namespace {

// One string per grid row below the digits. Their lengths of 10, 9 and 7 leave free the cells that
// the constructor gives to the other keys: column 9 of row 2 for backspace, and columns 0, 8 and 9
// of row 3 for clear and submit. A longer row would land on those keys.
constexpr const char* kLetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};

// Exactly one printable ASCII character, the space included.
bool printableAscii(const std::string& character) {
  return character.size() == 1 && character[0] >= 32 && character[0] <= 126;
}

}  // namespace

// keys_ is the last member declared, so its handler is set up after the widgets it uses and
// destroyed before them.
ProductKeypad::ProductKeypad(std::vector<Product> products,
                             std::function<void(const Product&)> onProduct,
                             std::function<void()> onQrTransfer)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      products_(std::move(products)),
      onProduct_(std::move(onProduct)),
      onQrTransfer_(std::move(onQrTransfer)),
      resultArea_(Gtk::ORIENTATION_VERTICAL, 0),
      keys_(*this, [this](const KeyEvent& event) { return handleHardwareKey(event); }) {
  set_name("product-keypad");

  // Read-only: the keys below and the hardware keys write it, never the toolkit's own editing.
  nameWidget(input_, "keypad-input", "Barcode or SKU");
  input_.set_placeholder_text("Barcode or SKU");
  input_.set_editable(false);
  input_.set_can_focus(true);
  input_.get_style_context()->add_class("keypad-input");
  input_.signal_changed().connect([this] { showResolution(); });
  // handleHardwareKey ignores keys while the field lacks the focus, so it is taken each time the
  // keypad is mapped.
  signal_map().connect([this] { input_.grab_focus(); });
  pack_start(input_, Gtk::PACK_SHRINK);

  resultArea_.set_name("keypad-results");
  resultArea_.set_vexpand(true);
  pack_start(resultArea_, Gtk::PACK_EXPAND_WIDGET);

  pad_.set_row_spacing(8);
  pad_.set_column_spacing(8);
  pad_.set_row_homogeneous(true);
  pad_.set_column_homogeneous(true);
  for (int digit = 0; digit < 10; ++digit) {
    // Digits run 1 to 9 and then 0: column 0 gives (0 + 1) % 10 = 1, column 9 gives 10 % 10 = 0.
    const std::string key(1, static_cast<char>('0' + (digit + 1) % 10));
    addKey(0, digit, 1, key, key, nullptr).signal_clicked().connect([this, key] { append(key); });
  }
  for (int row = 0; row < 3; ++row) {
    const std::string letters = kLetterRows[row];
    const int first = row == 2 ? 1 : 0;
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const std::string key(1, letters[i]);
      addKey(row + 1, first + static_cast<int>(i), 1, key, key, nullptr)
          .signal_clicked()
          .connect([this, key] { append(key); });
    }
  }
  auto& back = addKey(2, 9, 1, "backspace", "", "backspace");
  back.set_image_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  back.signal_clicked().connect([this] { backspace(); });
  addKey(3, 0, 1, "clear", "C", "clear").signal_clicked().connect([this] { clear(); });
  addKey(3, 8, 2, "submit", "Submit", "submit").signal_clicked().connect([this] { submit(); });
  pack_start(pad_, Gtk::PACK_SHRINK);

  // No text has been set so far, so the change signal has not run; this call fills the result area
  // for the first time.
  showResolution();
}

void ProductKeypad::setProducts(std::vector<Product> products) {
  products_ = std::move(products);
  // A new list leaves the text alone, so no change signal would refresh the results.
  showResolution();
}

// Returns the key so that the caller can connect its click; pad_ holds the managed button. An
// empty label means an icon key, and `name` then stands in for it in nameWidget.
Gtk::Button& ProductKeypad::addKey(int row, int column, int width, const std::string& name,
                                   const Glib::ustring& label, const char* extraClass) {
  auto* key = Gtk::make_managed<Gtk::Button>();
  nameWidget(*key, "keypad-key-" + name, label.empty() ? Glib::ustring(name) : label);
  if (!label.empty()) key->set_label(label);
  key->set_can_focus(false);  // the field keeps the focus, so hardware keys keep working
  auto style = key->get_style_context();
  style->add_class("pin-key");
  // Short labels larger than "Submit".
  if (label.size() >= 3) style->add_class("keypad-key-small");
  if (extraClass != nullptr) style->add_class(extraClass);
  pad_.attach(*key, column, row, width, 1);
  return *key;
}

void ProductKeypad::append(const std::string& character) {
  input_.set_text(input_.get_text() + character);
  input_.set_position(-1);
}

void ProductKeypad::backspace() {
  Glib::ustring text = input_.get_text();
  if (text.empty()) return;
  // size() counts characters, not bytes, and the check above keeps it from wrapping below zero.
  text.erase(text.size() - 1);
  input_.set_text(text);
  input_.set_position(-1);
}

void ProductKeypad::clear() { input_.set_text(""); }

// Acts on a single match or a transfer QR. For an empty text, no match or several candidates it
// does nothing, and the text stays for further typing.
void ProductKeypad::submit() {
  const KeypadResolution resolution = ProductKeypadLookup::resolve(text(), products_);
  if (const auto* exact = std::get_if<KeypadExact>(&resolution)) {
    const Product product = exact->product;
    clear();
    onProduct_(product);
  } else if (std::holds_alternative<KeypadQrTransfer>(resolution)) {
    clear();
    onQrTransfer_();
  }
}

void ProductKeypad::addCandidate(const Product& product) {
  const Product chosen = product;  // the row goes when the text is cleared
  clear();
  onProduct_(chosen);
}

void ProductKeypad::showCentred(const char* name, const Glib::ustring& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->get_style_context()->add_class(cssClass);
  label->set_halign(Gtk::ALIGN_CENTER);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->set_vexpand(true);
  resultArea_.pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
}

void ProductKeypad::showResolution() {
  // The change may come from a click on a row.
  removeChildrenLater(resultArea_);
  const KeypadResolution resolution = ProductKeypadLookup::resolve(text(), products_);
  std::vector<Product> rows;
  if (std::holds_alternative<KeypadEmpty>(resolution)) {
    showCentred("keypad-hint", "Scan or type a barcode or SKU", "body-medium");
  } else if (std::holds_alternative<KeypadQrTransfer>(resolution)) {
    showCentred("keypad-qr-hint", "Transfer QR detected — press Submit", "keypad-qr-hint");
  } else if (std::holds_alternative<KeypadNoMatch>(resolution)) {
    showCentred("keypad-not-found", "No product found", "body-medium");
  } else if (const auto* exact = std::get_if<KeypadExact>(&resolution)) {
    rows.push_back(exact->product);
  } else {
    // Candidates are the one alternative left; std::get would throw for any other, so a new
    // alternative needs its own branch above.
    rows = std::get<KeypadCandidates>(resolution).products;
  }
  if (!rows.empty()) {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_vexpand(true);
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    for (std::size_t i = 0; i < rows.size() && i < kShownRows; ++i) {
      const Product& product = rows[i];
      auto* row = Gtk::make_managed<Gtk::Button>();
      nameWidget(*row, "keypad-result-" + product.id, product.name);
      row->set_can_focus(false);
      row->get_style_context()->add_class("keypad-result");
      auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      auto* name = Gtk::make_managed<Gtk::Label>(product.name);
      name->set_ellipsize(Pango::ELLIPSIZE_END);
      name->set_halign(Gtk::ALIGN_START);
      name->get_style_context()->add_class("body-large");
      texts->pack_start(*name, Gtk::PACK_SHRINK);
      // The barcode goes before the SKU; with neither, the row has no code line.
      const auto& code = product.barcode ? product.barcode : product.sku;
      if (code) {
        auto* codeLabel = Gtk::make_managed<Gtk::Label>(*code);
        codeLabel->set_halign(Gtk::ALIGN_START);
        codeLabel->get_style_context()->add_class("keypad-code");
        texts->pack_start(*codeLabel, Gtk::PACK_SHRINK);
      }
      body->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
      auto* price = Gtk::make_managed<Gtk::Label>(Formatters::currency(product.price));
      price->get_style_context()->add_class("label-large");
      body->pack_end(*price, Gtk::PACK_SHRINK);
      row->add(*body);
      // Captured by value, as `rows` is gone by the time of a click.
      row->signal_clicked().connect([this, product] { addCandidate(product); });
      list->pack_start(*row, Gtk::PACK_SHRINK);
    }
    // With 250 matches, 200 rows are built and the label says 50 more.
    if (rows.size() > kShownRows) {
      auto* more = Gtk::make_managed<Gtk::Label>(std::to_string(rows.size() - kShownRows) +
                                                 " more — type more to narrow the list");
      more->set_name("keypad-more");
      more->get_style_context()->add_class("body-small");
      list->pack_start(*more, Gtk::PACK_SHRINK);
    }
    scroller->add(*list);
    resultArea_.pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  }
  resultArea_.show_all();
}

// Returns true for a key it has used. Releases are turned away first, or each key press would
// count twice.
bool ProductKeypad::handleHardwareKey(const KeyEvent& event) {
  if (event.kind == KeyEvent::Kind::up || !input_.is_focus()) return false;
  if (event.key == KeyEvent::Key::enter || event.key == KeyEvent::Key::numpadEnter ||
      event.character == "\r" || event.character == "\n") {
    submit();
    return true;
  }
  // Delete works like backspace and takes the last character, since append and backspace work at
  // the end of the text.
  if (event.key == KeyEvent::Key::backspace || event.key == KeyEvent::Key::del) {
    backspace();
    return true;
  }
  if (printableAscii(event.character)) {
    append(event.character);
    return true;
  }
  return false;
}

}  // namespace morvane
