// The sheet "Edit Order": the stored lines of the order the cart is bound to, each of which can
// lose one unit or be removed; the order's totals are worked out again after every change, which
// is stored at once (Done only closes).
//
// Names: "edit-count", "edit-done", "edit-spinner", "edit-status" (the empty order),
// "edit-running-total", per line "edit-minus-<id>", "edit-qty-<id>", "edit-name-<id>",
// "edit-modifiers-<id>", "edit-notes-<id>", "edit-total-<id>", "edit-remove-<id>" (or
// "edit-busy-<id>" while it changes).
#ifndef MORVANE_APP_UI_WIDGETS_POS_EDIT_ORDER_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_POS_EDIT_ORDER_PANEL_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/provider.h"
#include "app/core/task.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transactions.h"

namespace morvane {

class EditOrderPanel : public Gtk::Box {
 public:
  EditOrderPanel(ProviderContainer& container, std::string txnId);

  // "1 line", "3 lines".
  static std::string lineCount(std::size_t count);
  // The "name" of each stored modifier, empty ones dropped, joined by ", "; empty when the text
  // is not a JSON list.
  static std::string modifierSummary(const std::string& modifiers);

  bool busy() const { return busyItem_.has_value(); }

 private:
  Task<void> load();
  Task<void> change(TransactionItem item, bool wholeLine);
  Task<void> confirmRemoveAll(TransactionItem item);
  void showItems();
  // Shows the lines' new quantities and totals in the rows already drawn for them; false when the
  // lines are not the ones drawn.
  bool updateRows();
  Gtk::Widget& lineRow(const TransactionItem& item);
  const TransactionItem* itemOf(const std::string& id) const;

  // A line's row: what changes with its quantity and while it is being changed.
  struct LineRow {
    std::string id;
    Gtk::Button* minus;
    Gtk::Label* qty;
    Gtk::Label* total;
    Gtk::Stack* end;  // the line's remove button, or its spinner while it is changed
    Gtk::Spinner* spinner;
  };

  ProviderContainer& container_;
  std::string txnId_;
  std::optional<Transaction> order_;
  std::vector<TransactionItem> items_;
  bool loading_ = true;
  std::optional<std::string> busyItem_;
  Gtk::Label count_;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
  Gtk::Label status_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label runningTotal_;
  std::vector<LineRow> lineRows_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_EDIT_ORDER_PANEL_H_
