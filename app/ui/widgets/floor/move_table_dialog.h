// "Move to Table": the free tables (exactly "available", not the table the order is on), followed
// live; one is chosen and "Confirm Move" seats the order there. A chosen table that the live list
// drops is no longer chosen; one taken before the list caught up (another terminal, a tap before
// the redraw) is refused at the move ("That table is no longer free.") and the dialog stays open.
//
// Names: "move-dialog", "move-close", "move-from", "move-spinner", "move-status" (error),
// "move-empty", "move-tile-<id>", "move-confirm".
#ifndef MORVANE_APP_UI_WIDGETS_FLOOR_MOVE_TABLE_DIALOG_H_
#define MORVANE_APP_UI_WIDGETS_FLOOR_MOVE_TABLE_DIALOG_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "database/tables/assets.h"

namespace morvane {

class TableAssets;

// Shows the dialog over the screen of `anchor`; true when the order was moved.
Task<bool> showMoveTableDialog(Gtk::Widget& anchor, ScreenContext context, Asset source);

class MoveTableDialog : public Gtk::Box {
 public:
  static constexpr int kMaxWidth = 420;
  static constexpr int kMaxHeight = 520;
  static constexpr int kColumns = 4;
  static constexpr char kMoved[] = "moved";

  MoveTableDialog(ScreenContext context, Asset source);

  const std::optional<std::string>& selected() const { return selected_; }

 private:
  Gtk::Widget& buildHeader();
  Gtk::Widget& buildArea();
  Gtk::Widget& buildConfirm();
  void showCandidates();
  void select(const std::string& id);
  void showConfirm();
  Task<void> confirm();

  ScreenContext context_;
  Asset source_;
  std::shared_ptr<TableAssets> tables_;
  Subscription tablesChanges_;
  std::optional<std::string> selected_;
  bool moving_ = false;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
  Gtk::Label status_;
  Gtk::Label empty_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Grid tiles_;
  Gtk::Button confirm_;
  Gtk::Stack confirmContent_;
  Gtk::Spinner confirmSpinner_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_FLOOR_MOVE_TABLE_DIALOG_H_
