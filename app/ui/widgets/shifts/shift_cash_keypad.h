// The keypad of a cash count: a header with the value being typed, then 7 8 9 / 4 5 6 / 1 2 3 and
// a last row of the bottom-left key, "0" and backspace. It decides nothing: every key goes to the
// screen, which owns the count and the typed amount.
#ifndef MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_CASH_KEYPAD_H_
#define MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_CASH_KEYPAD_H_

#include <gtkmm.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace morvane {

class ShiftCashKeypad : public Gtk::Box {
 public:
  struct Inputs {
    bool notesMode = true;
    bool compact = false;
    bool enabled = true;
    std::optional<int> selected;  // notes mode: the selected note
    int selectedCount = 0;
    std::string currency;
    std::string amountText = "0";  // total mode, shown as typed
    bool hasDecimals = false;
    std::optional<std::string> hint;
  };

  // Keys are named "shift-key-<text>" ("0"-"9", "00", ".", "clear", "backspace"); the value
  // "shift-entry-value"; the side button "shift-next-note" (notes) or "shift-key-clear" (total).
  ShiftCashKeypad(std::function<void(const std::string&)> onKey, std::function<void()> onNextNote);

  void update(const Inputs& inputs);

  // The bottom-left key: "clear" in notes mode, else "." with decimals and "00" without.
  static std::string bottomLeftKey(bool notesMode, bool hasDecimals);
  // The height the whole keypad needs, compact or not, at the text scale.
  static int heightFor(bool compact, double textScale);

 private:
  void keyPressed(std::size_t index);

  std::function<void(const std::string&)> onKey_;
  std::function<void()> onNextNote_;
  Inputs inputs_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box readout_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label caption_;
  Gtk::Label value_;
  Gtk::Label hint_;
  Gtk::Button side_;
  Gtk::Grid keys_;
  std::array<Gtk::Button, 12> buttons_;
  std::array<std::string, 12> keyTexts_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_CASH_KEYPAD_H_
