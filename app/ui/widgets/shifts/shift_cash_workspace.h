// The note table and the keypad of a cash count, laid out for the space they are given: side by
// side when it is wide, else one column that scrolls when the keypad does not leave the table room.
#ifndef MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_CASH_WORKSPACE_H_
#define MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_CASH_WORKSPACE_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/shifts/cash_count.h"
#include "app/ui/widgets/shifts/shift_cash_keypad.h"
#include "app/ui/widgets/shifts/shift_denomination_table.h"

namespace morvane {

class ShiftCashWorkspace : public Gtk::Box {
 public:
  static constexpr int kWideWidth = 720;
  static constexpr int kRoomyHeight = 440;
  static constexpr int kColumnKeypadWidth = 440;
  static constexpr int kWideGap = 28;
  static constexpr int kColumnGap = 8;

  // What the table takes, and the keypad's own inputs; the keypad's selection, count and form
  // are worked out here.
  struct Inputs {
    ShiftDenominationTable::Inputs table;
    bool notesMode = true;
    std::string amountText = "0";
    bool hasDecimals = false;
    std::optional<std::string> hint;
  };

  struct Layout {
    bool wide = false;     // table and keypad side by side (notes mode)
    bool compact = true;   // the keypad's compact form
    bool scrolls = false;  // one column with a table of fixed height
    int tableHeight = 0;   // when it scrolls
    bool operator==(const Layout&) const = default;
  };
  static Layout layoutFor(double width, double height, double textScale, bool notesMode);

  // The table is named `tableName`, the keypad `keypadName`.
  ShiftCashWorkspace(const Glib::ustring& tableName, const Glib::ustring& keypadName,
                     std::function<void(int)> onSelect,
                     std::function<void(const std::string&)> onKey,
                     std::function<void()> onNextNote);
  ~ShiftCashWorkspace() override;

  void update(const Inputs& inputs);
  const Layout& layout() const { return layout_; }

  // Where the keypad stands when a screen gives it a column of its own (the close screen's wide
  // layout): packed into `home` at `position`, compact when `home` is under kRoomyColumn high,
  // while the table alone fills the workspace and scrolls. Null puts it back beside the table.
  static constexpr int kRoomyColumn = 640;
  void setKeypadHome(Gtk::Box* home, int position);

 private:
  void onAllocated(Gtk::Allocation& allocation);
  void arrange();

  Layout currentLayout() const;

  Inputs inputs_;
  Layout layout_;
  Gtk::Box* keypadHome_ = nullptr;
  int keypadPosition_ = 0;
  bool arranged_ = false;
  int width_ = 0;
  int height_ = 0;
  ShiftDenominationTable table_;
  ShiftCashKeypad keypad_;
  Gtk::Grid wide_;
  Gtk::ScrolledWindow columnScroll_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, kColumnGap};
  sigc::connection pendingArrange_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SHIFTS_SHIFT_CASH_WORKSPACE_H_
