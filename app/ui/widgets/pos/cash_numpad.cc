/*
 * Builds a four by four grid of cash entry keys and turns each click into one of three callbacks.
 * It keeps no amount itself: key() creates and wires a button, and what is typed goes to the
 * caller through onKey.
 */
#include "app/ui/widgets/pos/cash_numpad.h"

#include <utility>

#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

CashNumpad::CashNumpad(std::function<void(const std::string&)> onKey,
                       std::function<void()> onBackspace, std::function<void()> onClear)
    : onKey_(std::move(onKey)), onBackspace_(std::move(onBackspace)), onClear_(std::move(onClear)) {
  set_name("cash-numpad");
  set_row_spacing(8);
  set_column_spacing(8);
  set_row_homogeneous(true);
  set_column_homogeneous(true);
  // Rows of four equal keys; the last row gives "0" two shares of the width.
  const char* rows[3][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) key(rows[r][c], rows[r][c], c, r, 1);
  }
  // The label is empty because the key shows an icon. key() then falls back to the name, so
  // nameWidget() is called again below with "Backspace".
  Gtk::Button& backspace = key("", "backspace", 3, 0, 1);
  backspace.set_image_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_BUTTON);
  // A button with a label shows its image only when told to.
  backspace.set_always_show_image(true);
  nameWidget(backspace, "cash-key-backspace", "Backspace");
  Gtk::Button& clear = key("C", "clear", 3, 1, 1);
  clear.get_style_context()->add_class("clear");
  key("00", "00", 3, 2, 1);
  key("0", "0", 0, 3, 2);
  key("000", "000", 2, 3, 1).get_style_context()->add_class("keypad-key-small");
  key(".", ".", 3, 3, 1);
}

Gtk::Button& CashNumpad::key(const std::string& label, const std::string& name, int column, int row,
                             int width) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  nameWidget(*button, "cash-key-" + name, label.empty() ? name : label);
  button->get_style_context()->add_class("pin-key");
  button->set_hexpand(true);
  button->set_vexpand(true);
  // Name and label are captured by copy, since the references may not outlive the call. The name
  // picks the callback; "00" arrives as one onKey_ call, not two. None of the callbacks is tested
  // before use, so all must be set.
  button->signal_clicked().connect([this, name, label] {
    if (name == "backspace") {
      onBackspace_();
    } else if (name == "clear") {
      onClear_();
    } else {
      onKey_(label);
    }
  });
  attach(*button, column, row, width, 1);
  return *button;
}

}  // namespace morvane
