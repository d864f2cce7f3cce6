// A framed multi-line text input with a hint shown over it while it is empty (a text view has no
// hint of its own), as tall as `lines` lines.
//
// Names: the text view is named `name` (with `hint` as its accessible name), the hint `name`-hint.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_HINTED_TEXT_VIEW_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_HINTED_TEXT_VIEW_H_

#include <gtkmm.h>

#include <string>

namespace morvane {

class HintedTextView : public Gtk::Overlay {
 public:
  HintedTextView(const std::string& name, const Glib::ustring& hint, int lines);

  std::string text() const;
  void setText(const Glib::ustring& text);
  Glib::SignalProxy<void> signalChanged() { return view_.get_buffer()->signal_changed(); }
  Gtk::TextView& view() { return view_; }

 private:
  Gtk::Frame frame_;
  Gtk::TextView view_;
  Gtk::Label hint_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_HINTED_TEXT_VIEW_H_
