// The catalog screens' own style classes: the product rows of the products list (card, name,
// price, sync pills, the swipe's strip). One sheet for every row, so that a list that binds its
// rows again on each keystroke parses no style at all.
#ifndef MORVANE_APP_UI_WIDGETS_CATALOG_CATALOG_STYLE_H_
#define MORVANE_APP_UI_WIDGETS_CATALOG_CATALOG_STYLE_H_

#include <gtkmm.h>

namespace morvane {

// Installs the sheet once per process, for the screen of `widget`.
void installCatalogStyle(Gtk::Widget& widget);

// Puts `cls` on `widget` when `on`, takes it off otherwise.
void setStyleClass(Gtk::Widget& widget, const char* cls, bool on);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CATALOG_CATALOG_STYLE_H_
