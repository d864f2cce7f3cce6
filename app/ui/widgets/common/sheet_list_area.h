// The body of a sheet that lists what a query found: a spinner while it loads, one line of status
// (a hint, an error, an empty list) or the rows, separated by lines, which scroll inside the sheet.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_SHEET_LIST_AREA_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_SHEET_LIST_AREA_H_

#include <gtkmm.h>

#include <string>

namespace morvane {

class SheetListArea : public Gtk::Stack {
 public:
  // The spinner is named "<prefix>-spinner" and the status line "<prefix>-status".
  explicit SheetListArea(const std::string& prefix);

  void showLoading();
  void showStatus(const Glib::ustring& text);
  // A new list: the old rows go, then `addRow` for each row and `showRows` once they are in.
  void clearRows();
  void addRow(Gtk::Widget& row);  // a managed widget
  void showRows();

 private:
  Gtk::Spinner spinner_;
  Gtk::Label status_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_SHEET_LIST_AREA_H_
