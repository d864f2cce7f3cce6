#include "app/ui/widgets/common/hinted_text_view.h"

#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

HintedTextView::HintedTextView(const std::string& name, const Glib::ustring& hint, int lines)
    : hint_(hint) {
  nameWidget(view_, name, hint);
  view_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view_.set_left_margin(8);
  view_.set_right_margin(8);
  view_.set_top_margin(6);
  view_.set_bottom_margin(6);
  view_.set_size_request(-1, 12 + lines * 20);
  frame_.get_style_context()->add_class("text-area");
  frame_.add(view_);
  add(frame_);
  hint_.set_name(name + "-hint");
  hint_.get_style_context()->add_class("dim-label");
  hint_.set_halign(Gtk::ALIGN_START);
  hint_.set_valign(Gtk::ALIGN_START);
  hint_.set_margin_start(10);
  hint_.set_margin_top(7);
  add_overlay(hint_);
  set_overlay_pass_through(hint_, true);
  // The text alone decides whether the hint shows: a holder that shows all its children would
  // otherwise draw it over text set before.
  hint_.set_no_show_all(true);
  hint_.show();
  view_.get_buffer()->signal_changed().connect(
      [this] { hint_.set_visible(view_.get_buffer()->size() == 0); });
  show_all_children();
}

std::string HintedTextView::text() const { return view_.get_buffer()->get_text(); }

void HintedTextView::setText(const Glib::ustring& text) { view_.get_buffer()->set_text(text); }

}  // namespace morvane
