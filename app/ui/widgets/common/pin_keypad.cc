/*
 * Builds a grid of four rows and three columns of buttons, each made and placed by one helper,
 * then given its face and click handler by the constructor. A click goes straight to one of three
 * callbacks, digits passed as text.
 */
#include "app/ui/widgets/common/pin_keypad.h"

#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

// All three callbacks must be set: a click calls them unchecked, and an empty std::function
// throws.
PinKeypad::PinKeypad(std::function<void(const std::string&)> onDigit,
                     std::function<void()> onBackspace, std::function<void()> onClear)
    : onDigit_(std::move(onDigit)),
      onBackspace_(std::move(onBackspace)),
      onClear_(std::move(onClear)) {
  set_name("pin-keypad");
  set_row_spacing(kSpacing);
  set_column_spacing(kSpacing);
  // Equal columns: at the requested width, each key gets (300 - 2 * 12) / 3 = 92 pixels.
  set_column_homogeneous(true);
  set_size_request(kWidth, -1);
  set_halign(Gtk::ALIGN_CENTER);

  // Digit 8 lands in row (8 - 1) / 3 = 2, column (8 - 1) % 3 = 1.
  for (int digit = 1; digit <= 9; ++digit) {
    const std::string text = std::to_string(digit);
    auto& key = addKey((digit - 1) / 3, (digit - 1) % 3, "pin-key-" + text, text, nullptr);
    key.set_label(text);
    // The text is captured by copy, since it ends with this pass of the loop.
    key.signal_clicked().connect([this, text] { onDigit_(text); });
  }
  auto& clear = addKey(3, 0, "pin-key-clear", "Clear", "clear");
  clear.set_label("C");
  clear.signal_clicked().connect([this] { onClear_(); });
  auto& zero = addKey(3, 1, "pin-key-0", "0", nullptr);
  zero.set_label("0");
  zero.signal_clicked().connect([this] { onDigit_("0"); });
  auto& backspace = addKey(3, 2, "pin-key-backspace", "Backspace", "backspace");
  backspace.set_image_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  backspace.signal_clicked().connect([this] { onBackspace_(); });
}

Gtk::Button& PinKeypad::addKey(int row, int column, const Glib::ustring& name,
                               const Glib::ustring& accessibleName, const char* extraClass) {
  auto* key = Gtk::make_managed<Gtk::Button>();
  nameWidget(*key, name, accessibleName);
  key->get_style_context()->add_class("pin-key");
  if (extraClass != nullptr) key->get_style_context()->add_class(extraClass);
  key->set_size_request(-1, kKeyHeight);
  key->set_hexpand(true);
  key->set_can_focus(false);  // a PIN pad is tapped, not tabbed through
  // Grid::attach takes the column first, the reverse of this method's parameters; the grid then
  // owns the managed key.
  attach(*key, column, row);
  return *key;
}

}  // namespace morvane
