/*
 * Builds the rows, dividers, headings and titled cards from managed GTK widgets. Each function
 * returns a reference to a new widget that has no parent yet; the caller must add it to a
 * container, which then takes charge of its lifetime.
 */
#include "app/ui/widgets/shifts/shift_rows.h"

namespace morvane {

Gtk::Box& makeShiftRow(const Glib::ustring& label, const Glib::ustring& value,
                       const ShiftRowLook& look) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* left = Gtk::make_managed<Gtk::Label>(label);
  auto* right = Gtk::make_managed<Gtk::Label>(value);
  left->set_xalign(0);
  // A long label ("Given back · 1 sale of an earlier shift, paid by room") wraps within the width
  // the amount leaves it, whole: a cut one drops what the row is about.
  left->set_line_wrap(true);
  left->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // A natural width of one character stops the label from asking for its whole text on one line;
  // the expanding pack below then gives it the room the amount leaves.
  left->set_max_width_chars(1);
  right->set_xalign(1);
  // Keeps the amount level with the first line when the label wraps.
  right->set_valign(Gtk::ALIGN_START);
  if (!look.valueName.empty()) right->set_name(look.valueName);
  for (auto* part : {left, right}) {
    auto style = part->get_style_context();
    if (look.emphasised) style->add_class("cash-strong");
    if (look.subdued) style->add_class("cash-muted");
  }
  // Added on top of the strong or muted class, and to the value alone.
  if (look.valueClass) right->get_style_context()->add_class(look.valueClass);
  row->pack_start(*left, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(*right, Gtk::PACK_SHRINK);
  return *row;
}

Gtk::Separator& makeShiftDivider() {
  auto* rule = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  rule->set_margin_top(4);
  rule->set_margin_bottom(4);
  return *rule;
}

Gtk::Label& makeShiftHeading(const Glib::ustring& text, const Glib::ustring& name) {
  auto* heading = Gtk::make_managed<Gtk::Label>(text);
  heading->set_xalign(0);
  heading->get_style_context()->add_class("cash-heading");
  if (!name.empty()) heading->set_name(name);
  return *heading;
}

// The heading is packed first, so rows the caller adds with pack_start follow below it in order.
Gtk::Box& makeShiftCard(const Glib::ustring& title, const Glib::ustring& name) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  card->set_name(name);
  card->get_style_context()->add_class("card");
  card->set_margin_bottom(12);
  card->pack_start(makeShiftHeading(title), Gtk::PACK_SHRINK);
  return *card;
}

}  // namespace morvane
