// The only theme of the app: one style sheet generated from the palette, installed for the whole
// screen. Widgets opt into its looks through style classes (see the class names below).
#ifndef MORVANE_APP_UI_THEME_APP_THEME_H_
#define MORVANE_APP_UI_THEME_APP_THEME_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct Color;

class AppTheme {
 public:
  // The style sheet of the dark theme.
  static std::string darkCss();
  // One provider for the process, built on first use.
  static Glib::RefPtr<Gtk::CssProvider> dark();
  // Applies the dark theme to every widget on `screen` (and asks for the toolkit's dark variant
  // for anything the sheet does not cover). Installing twice does nothing more.
  static void install(const Glib::RefPtr<Gdk::Screen>& screen);

  // Style classes of a vertical's accent: text colour and background colour. An unknown or absent
  // vertical gets the primary colour's classes.
  static std::string accentClass(std::optional<std::string_view> vertical);
  static std::string accentBackgroundClass(std::optional<std::string_view> vertical);

  // Styles one widget with its own rules (a colour computed at run time, say), above the theme.
  static void paint(Gtk::Widget& widget, const std::string& css);
  // The same for the one common case: the text colour of a label.
  static void paintText(Gtk::Widget& widget, const Color& color);

  // Adds an area's own style sheet above the theme for the screen of `widget`, once per process:
  // sheets are told apart by `key`; `css` runs only for the first install.
  static void installSheet(Gtk::Widget& widget, const std::string& key,
                           const std::function<std::string()>& css);
  // The texts of the area sheets that `widget` installed: wherever it is built, they are loaded.
  static std::vector<std::string> sheetsInstalledBy(Gtk::Widget& widget);
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_THEME_APP_THEME_H_
