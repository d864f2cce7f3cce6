#include "app/ui/widgets/common/steady_size.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "app/ui/widgets/common/widget_at.h"

namespace morvane {
namespace {

// Marks a label already followed, so a widget asked twice gets one set of handlers.
constexpr const char* kFollowed = "morvane-steady-width";

// The width `text` takes in `label`'s font as its style gives it now, in semi-bold when `bold`.
int widthIn(Gtk::Label& label, const Glib::ustring& text, bool bold) {
  Glib::RefPtr<Pango::Layout> layout = label.create_pango_layout(text);
  if (bold) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
    pango_layout_set_attributes(layout->gobj(), attributes);
    pango_attr_list_unref(attributes);
  }
  int width = 0, height = 0;
  layout->get_pixel_size(width, height);
  return width;
}

// Sets `label`'s width from `measure` now and each time its font or text may have changed.
void follow(Gtk::Label& label, std::function<int(Gtk::Label&)> measure) {
  auto apply = [&label, measure = std::move(measure)] {
    const int width = measure(label);
    int current = -1, height = -1;
    label.get_size_request(current, height);
    if (current != width) label.set_size_request(width, height);
  };
  apply();
  if (label.get_data(kFollowed) != nullptr) return;
  label.set_data(kFollowed, &label);
  label.signal_style_updated().connect(apply);
  label.property_label().signal_changed().connect(apply);
}

// The height of `lines` lines in `label`'s font as its style gives it now.
int linesHeight(Gtk::Label& label, int lines) {
  Glib::ustring text = "X";
  for (int i = 1; i < lines; ++i) text += "\nX";
  Glib::RefPtr<Pango::Layout> layout = label.create_pango_layout(text);
  int width = 0, height = 0;
  layout->get_pixel_size(width, height);
  return height;
}

void boldBelow(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) {
    follow(*Glib::wrap(GTK_LABEL(widget)),
           [](Gtk::Label& l) { return widthIn(l, l.get_text(), true); });
    return;
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  for (GtkWidget* child : allChildren(widget)) boldBelow(child);
}

}  // namespace

void keepBoldWidth(Gtk::Widget& widget) { boldBelow(widget.gobj()); }

void keepWidestOf(Gtk::Label& label, std::vector<Glib::ustring> texts, bool bold) {
  follow(label, [texts = std::move(texts), bold](Gtk::Label& l) {
    int widest = 0;
    for (const Glib::ustring& text : texts) widest = std::max(widest, widthIn(l, text, bold));
    return widest;
  });
}

void keepLines(Gtk::Label& label, int lines) {
  auto apply = [&label, lines] {
    int width = -1, current = -1;
    label.get_size_request(width, current);
    const int height = linesHeight(label, lines);
    if (current != height) label.set_size_request(width, height);
  };
  apply();
  label.signal_style_updated().connect(apply);
}

void keepRefusalLine(Gtk::Label& label, int lines) {
  label.set_line_wrap(true);
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // A wrapped label asks for its whole text's width unless told otherwise: one character leaves
  // the width to the form.
  label.set_max_width_chars(1);
  keepLines(label, lines);
}

}  // namespace morvane
