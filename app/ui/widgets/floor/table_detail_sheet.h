// The table sheet: a table with, when it is occupied, its open order (total, rounds, time open,
// order number, every round with its items and kitchen state), and what staff may do from here:
// continue the order ("New Order"), move it ("Move Table"), or free a dirty table ("Mark Clean").
// The order is read once, when the sheet opens.
//
// Names: "table-sheet", "table-sheet-close", "table-sheet-spinner", "table-sheet-name",
// "table-sheet-zone", "table-sheet-status", "table-info-total", "table-info-rounds",
// "table-info-elapsed" (the values), "table-sheet-order", "table-sheet-items",
// "table-round-<course>" (title), "table-round-state-<course>", "table-sheet-message",
// "table-new-order", "table-move", "table-mark-clean".
#ifndef MORVANE_APP_UI_WIDGETS_FLOOR_TABLE_DETAIL_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_FLOOR_TABLE_DETAIL_SHEET_H_

#include <gtkmm.h>

#include <optional>

#include "app/core/task.h"
#include "app/providers/floor/table_order.h"
#include "app/ui/router/screen_context.h"
#include "database/tables/assets.h"

namespace morvane {

// Opens the sheet over the screen of `anchor`; true when the floor changed (a move, a table
// cleaned) and the grid should read its tables again.
Task<bool> showTableDetailSheet(Gtk::Widget& anchor, ScreenContext context, Asset table);

struct StoredOrder;

class TableDetailSheet : public Gtk::Box {
 public:
  static constexpr double kMaxHeight = 0.75;
  static constexpr double kRoundsMaxHeight = 0.32;
  // The result the sheet closes with when the floor changed.
  static constexpr char kChanged[] = "changed";

  TableDetailSheet(ScreenContext context, Asset table);

  bool loading() const { return loading_; }

 private:
  Gtk::Widget& header();
  Gtk::Widget& buttons();
  Task<void> load();
  // `stored`: the order as stored, for its units and the money kept with it; none when unread.
  void showOrder(const TableOrder& order, const std::optional<StoredOrder>& stored);
  Gtk::Widget& roundRow(const KitchenOrder& round);
  void newOrder();
  Task<void> moveTable();
  Task<void> markClean();

  ScreenContext context_;
  Asset table_;
  bool loading_ = true;
  Gtk::Spinner spinner_;
  Gtk::Box order_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Button clean_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_FLOOR_TABLE_DETAIL_SHEET_H_
