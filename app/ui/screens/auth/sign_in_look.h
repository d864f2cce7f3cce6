// The looks shared by the sign-in, activation and onboarding pages: the product name in the
// accent colour, the PIN dots, the red error box, the centred column. Installed once for the
// screen, on top of the app theme.
#ifndef MORVANE_APP_UI_SCREENS_AUTH_SIGN_IN_LOOK_H_
#define MORVANE_APP_UI_SCREENS_AUTH_SIGN_IN_LOOK_H_

#include <gtkmm.h>

#include <string>

namespace morvane {

class SignInLook {
 public:
  static constexpr const char* kProductName = "MORVANE";

  // Adds the style sheet to the screen of `widget` (once per process).
  static void install(Gtk::Widget& widget);
  static std::string css();

  // "MORVANE": large, heavy, monospace, widely spaced, in the accent colour.
  static Gtk::Label* brandTitle(const Glib::ustring& name);
  // A label with the app theme's text style class (e.g. "body-medium").
  static Gtk::Label* text(const Glib::ustring& name, const Glib::ustring& text,
                          const char* styleClass);
  // The small caption above an entry, aligned to the start.
  static Gtk::Label* fieldLabel(const char* text);
  // A column of `width` centred on the page, scrolling when the window is too short; `column`
  // is packed inside. Returns the scroller (managed).
  static Gtk::ScrolledWindow* centredColumn(Gtk::Box& column, int width);
  // "Server: <host>" for an API base URL (the whole text when it has no host): staff see which
  // server their code or PIN goes to.
  static std::string serverLabel(const std::string& baseUrl);
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_AUTH_SIGN_IN_LOOK_H_
