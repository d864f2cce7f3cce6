/*
 * Builds the page shown when start-up fails, with a reason that can be selected and a hint below
 * it, and the centred column that such notice pages share.
 */
#include "app/ui/screens/common/startup_error_screen.h"

namespace morvane {

StartupErrorScreen::StartupErrorScreen(const Glib::ustring& reason)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      title_("The terminal could not start"),
      reason_(reason),
      hint_(
          "Close the app and start it again. If this keeps happening, contact your "
          "administrator with the message above.") {
  set_name("startup-error-screen");
  Gtk::Box& column = startupNoticeColumn(*this, icon_, "dialog-error-symbolic");
  title_.set_name("startup-error-title");
  title_.get_style_context()->add_class("error-title");
  reason_.set_name("startup-error-reason");
  reason_.get_style_context()->add_class("body-large");
  reason_.set_selectable(true);  // so that it can be copied into a support request
  reason_.set_line_wrap(true);
  reason_.set_max_width_chars(60);
  reason_.set_justify(Gtk::JUSTIFY_CENTER);
  hint_.get_style_context()->add_class("body-medium");
  hint_.set_line_wrap(true);
  hint_.set_max_width_chars(60);
  hint_.set_justify(Gtk::JUSTIFY_CENTER);
  // The hint speaks of "the message above", so it has to be packed after the reason.
  column.pack_start(title_, Gtk::PACK_SHRINK);
  column.pack_start(reason_, Gtk::PACK_SHRINK);
  column.pack_start(hint_, Gtk::PACK_SHRINK);
  show_all_children();
}

// The column is managed and belongs to `screen`, so the returned reference holds only while the
// screen does. The icon stays the caller's and must not already sit in another container.
Gtk::Box& startupNoticeColumn(Gtk::Box& screen, Gtk::Image& icon, const char* iconName) {
  auto style = screen.get_style_context();
  style->add_class("screen");
  style->add_class("startup-error");
  screen.set_hexpand(true);
  screen.set_vexpand(true);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  icon.set_from_icon_name(iconName, Gtk::ICON_SIZE_DIALOG);
  // The pixel size overrides the named icon size set just before.
  icon.set_pixel_size(48);
  column->pack_start(icon, Gtk::PACK_SHRINK);
  screen.pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  return *column;
}

}  // namespace morvane
