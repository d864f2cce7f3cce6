// The placeholder of an empty panel: an icon, a title and a message, centred, in muted greys.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_EMPTY_STATE_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_EMPTY_STATE_PANEL_H_

#include <gtkmm.h>

namespace morvane {

class EmptyStatePanel : public Gtk::Box {
 public:
  static constexpr int kIconSize = 48;

  // `iconName` names a symbolic icon of the icon theme ("dialog-information-symbolic").
  EmptyStatePanel(const Glib::ustring& iconName, const Glib::ustring& title,
                  const Glib::ustring& message);

  Glib::ustring title() const { return title_.get_text(); }
  Glib::ustring message() const { return message_.get_text(); }

 private:
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label message_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_EMPTY_STATE_PANEL_H_
