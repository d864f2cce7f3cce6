// Shown instead of the first screen when start-up fails (an unreadable key store, a database that
// cannot be opened), so that the operator sees why rather than no window at all.
#ifndef MORVANE_APP_UI_SCREENS_COMMON_STARTUP_ERROR_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_COMMON_STARTUP_ERROR_SCREEN_H_

#include <gtkmm.h>

namespace morvane {

class StartupErrorScreen : public Gtk::Box {
 public:
  explicit StartupErrorScreen(const Glib::ustring& reason);

  Glib::ustring reason() const { return reason_.get_text(); }

 private:
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label reason_;
  Gtk::Label hint_;
};

// The look of the screens shown instead of the app at start: the page in the theme's colours and
// a centred column headed by `icon`. Returns the column, for the screen's lines.
Gtk::Box& startupNoticeColumn(Gtk::Box& screen, Gtk::Image& icon, const char* iconName);

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_COMMON_STARTUP_ERROR_SCREEN_H_
