// Hardware keys reach only the page on top. A screen that listens for keys (a scanner, a keypad)
// registers a handler with any widget of its page; a key event of the window goes, before the
// focused widget sees it, to the handlers whose page is on top, and to no other. The top page is
// the topmost open modal of the window's overlay host (dialogs, sheets and full-screen pages such
// as the camera scanner), else the page the router shows; screens left built beneath a pushed
// page or a modal receive nothing. An event counts as handled when any handler returns true.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_PAGE_KEYS_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_PAGE_KEYS_H_

#include <gtkmm.h>

#include <functional>

#include "app/core/key_event.h"

namespace morvane {

class PageKeyListener {
 public:
  using Handler = std::function<bool(const KeyEvent&)>;

  // Registered until destroyed; must not outlive `page`.
  PageKeyListener(Gtk::Widget& page, Handler handler);
  ~PageKeyListener();
  PageKeyListener(const PageKeyListener&) = delete;
  PageKeyListener& operator=(const PageKeyListener&) = delete;

  Gtk::Widget& page() const { return page_; }
  bool handle(const KeyEvent& event) const { return handler_(event); }

 private:
  Gtk::Widget& page_;
  Handler handler_;
};

// Sends the key events of `window` to the listeners of its top page. The overlay host does this
// for the window it is shown in; calling it again for a window does nothing.
void routePageKeys(Gtk::Window& window);

// Whether `widget` is on the top page of its window: inside the topmost modal when one is open,
// and shown (every ancestor visible, and the visible child of every stack it sits in).
bool isOnTopPage(Gtk::Widget& widget);

// Whether the widget with the keyboard focus in `widget`'s window is (inside) an editable text
// field; false when nothing has the focus or the focused widget has left the window.
bool textFieldHasFocus(Gtk::Widget& widget);

// Once whatever hands the keyboard focus on (the switch of screens, a page closing) has done so,
// takes it away from any widget of `screen`: a screen whose keys are its listeners' (a wedge
// scanner's burst, a keyboard's stray Enter) offers no field or button to them, and shows no focus
// ring nobody asked for.
void dropHandedFocus(Gtk::Widget& screen);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_PAGE_KEYS_H_
