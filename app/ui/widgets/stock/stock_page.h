// The frame of a stock document screen under its title bar: a scrolling body with the screen's
// margins and, below it, a footer band that stays hidden until the screen fills it.
#ifndef MORVANE_APP_UI_WIDGETS_STOCK_STOCK_PAGE_H_
#define MORVANE_APP_UI_WIDGETS_STOCK_STOCK_PAGE_H_

#include <gtkmm.h>

namespace morvane {

inline void packStockPage(Gtk::Box& screen, Gtk::ScrolledWindow& scroll, Gtk::Box& body,
                          Gtk::Box& footer) {
  body.set_margin_start(16);
  body.set_margin_end(16);
  body.set_margin_top(12);
  scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll.add(body);
  screen.pack_start(scroll, Gtk::PACK_EXPAND_WIDGET);
  footer.get_style_context()->add_class("top-bar");
  // Shown with something to act on; the show_all of the screen holding it comes later.
  footer.set_no_show_all(true);
  screen.pack_start(footer, Gtk::PACK_SHRINK);
}

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_STOCK_STOCK_PAGE_H_
