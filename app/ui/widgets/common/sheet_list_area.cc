/*
 * Switches a stack between three pages: spinner, status text and scrolling rows. Filling the list
 * and showing it are separate steps, so the page on view stays until showRows is called.
 */
#include "app/ui/widgets/common/sheet_list_area.h"

#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"

namespace morvane {

SheetListArea::SheetListArea(const std::string& prefix) {
  spinner_.set_name(prefix + "-spinner");
  status_.set_name(prefix + "-status");
  status_.set_line_wrap(true);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The area asks for the full height of its rows and scrolls once it is given less.
  scroll_.set_propagate_natural_height(true);
  scroll_.add(rows_);
  tapsKeepScroll(scroll_);
  add(spinner_, "loading");
  add(status_, "status");
  add(scroll_, "rows");
}

void SheetListArea::showLoading() {
  spinner_.start();
  set_visible_child("loading");
}

void SheetListArea::showStatus(const Glib::ustring& text) {
  status_.set_text(text);
  set_visible_child("status");
}

void SheetListArea::clearRows() { removeChildrenLater(rows_); }

void SheetListArea::addRow(Gtk::Widget& row) {
  // A separator precedes every row but the first, so three rows get two lines and none trails.
  if (!rows_.get_children().empty()) {
    rows_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  }
  rows_.pack_start(row, Gtk::PACK_SHRINK);
}

void SheetListArea::showRows() {
  rows_.show_all();
  set_visible_child("rows");
}

}  // namespace morvane
