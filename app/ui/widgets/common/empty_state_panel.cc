/*
 * Builds a centred column of icon, title and message; it shows none of them itself, so its holder
 * must call show_all.
 */
#include "app/ui/widgets/common/empty_state_panel.h"

namespace morvane {

EmptyStatePanel::EmptyStatePanel(const Glib::ustring& iconName, const Glib::ustring& title,
                                 const Glib::ustring& message)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), title_(title), message_(message) {
  set_name("empty-state");
  get_style_context()->add_class("empty-state");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);

  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_DIALOG);
  // The pixel size overrides the named dialog size, so the icon is 48 pixels under any theme.
  icon_.set_pixel_size(kIconSize);
  title_.get_style_context()->add_class("empty-title");
  title_.set_name("empty-title");
  title_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.get_style_context()->add_class("empty-message");
  message_.set_name("empty-message");
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.set_line_wrap(true);
  // The width limit works with wrapping: longer text breaks into lines instead of widening the
  // panel.
  message_.set_max_width_chars(48);
  pack_start(icon_, Gtk::PACK_SHRINK);
  pack_start(title_, Gtk::PACK_SHRINK);
  pack_start(message_, Gtk::PACK_SHRINK);
}

}  // namespace morvane
