// The bar at the top of a screen: a back arrow and the screen's title. The arrow closes the screen
// when one is beneath it and otherwise goes to the dashboard (the router decides; see AppRouter).
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_TOP_BAR_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_TOP_BAR_H_

#include <gtkmm.h>

#include <functional>

namespace morvane {

class TopBar : public Gtk::Box {
 public:
  // Without `onBack` there is no arrow. The arrow is named "back-button".
  TopBar(const Glib::ustring& title, std::function<void()> onBack);

  Gtk::Button* backButton() { return onBack_ ? &back_ : nullptr; }

 private:
  std::function<void()> onBack_;
  Gtk::Button back_;
  Gtk::Label title_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_TOP_BAR_H_
