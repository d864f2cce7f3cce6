/*
 * Packs an optional arrow and then the title, which takes the rest of the width; whether a
 * callback was given decides both the arrow's setup here and what backButton() returns.
 */
#include "app/ui/widgets/common/top_bar.h"

#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

TopBar::TopBar(const Glib::ustring& title, std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), onBack_(std::move(onBack)), title_(title) {
  set_name("top-bar");
  get_style_context()->add_class("top-bar");
  // Tests the member, because the parameter has already been moved from.
  if (onBack_) {
    nameWidget(back_, "back-button", "Back");
    back_.get_style_context()->add_class("icon");
    back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
    back_.signal_clicked().connect([this] { onBack_(); });
    // Never the keyboard's: the Enter that ends a wedge scan would leave the screen.
    back_.set_can_focus(false);
    pack_start(back_, Gtk::PACK_SHRINK);
  }
  title_.set_name("top-bar-title");
  title_.get_style_context()->add_class("title");
  title_.set_halign(Gtk::ALIGN_START);
  // Lets a long title shrink instead of widening the window.
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
}

}  // namespace morvane
