// A coloured status label: the text in `color` on `color` at 15 % opacity, with rounded corners.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_STATUS_BADGE_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_STATUS_BADGE_H_

#include <gtkmm.h>

#include "app/utils/app_colors.h"

namespace morvane {

class StatusBadge : public Gtk::Label {
 public:
  StatusBadge(const Glib::ustring& label, Color color);

 private:
  Glib::RefPtr<Gtk::CssProvider> colors_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_STATUS_BADGE_H_
