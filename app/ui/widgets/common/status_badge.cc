/*
 * Gives each badge a style provider of its own, built from its colour, so badges of different
 * colours can share one style class.
 */
#include "app/ui/widgets/common/status_badge.h"

#include <fmt/format.h>

namespace morvane {

StatusBadge::StatusBadge(const Glib::ustring& label, Color color)
    : Gtk::Label(label), colors_(Gtk::CssProvider::create()) {
  set_name("status-badge");
  auto style = get_style_context();
  style->add_class("status-badge");
  // Doubled braces come out as single ones in fmt, leaving two slots for the colours.
  colors_->load_from_data(fmt::format("label {{ color: {}; background-color: {}; }}", color.css(),
                                      color.withOpacity(0.15).css()));
  // Above the theme, which styles every badge alike.
  style->add_provider(colors_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
}

}  // namespace morvane
