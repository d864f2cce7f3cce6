// A field staff type a number into (a quantity, minutes, guests, a count, an amount) keeps every
// key as it was typed. A key that writes no number ("5oo" meant for 500, "15O0", "1e9", "9O") is
// not dropped: dropping it would join the digits on both sides into a figure nobody typed, which
// the form's button would then take. It stays in the field, where staff see it, and the one rule
// (readTypedField) refuses the whole text until staff edit it; a form reads what its button takes
// by the same rule, so nothing is stored or sent from a refused field.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_NUMBER_ENTRY_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_NUMBER_ENTRY_H_

#include <gtkmm.h>

#include <functional>

namespace morvane {

// What a number field says while it holds what is no number; a form shows it in the field's
// refusal line.
inline constexpr char kNumberKeysOnly[] = "Type a number, such as 1,500";

// Asks for a number pad for `entry`; `refused`, when given, is told after every change of its
// text whether the field now holds what is no number, so that the form can say so (and take its
// word back once the field reads again).
void asNumberField(Gtk::Entry& entry, std::function<void(bool refused)> refused = nullptr);

// The same, with `word` as the field's refusal line (its room kept by keepRefusalLine, so that it
// moves nothing as it comes and goes): it says `says` while the field holds what is no number, and
// nothing once the field reads again.
void asNumberField(Gtk::Entry& entry, Gtk::Label& word, const char* says = kNumberKeysOnly);

// `button` (the confirming button of the form holding `entry`) refuses while `entry` holds what is
// no number: it is insensitive then, so no press takes the field.
void refuseWhileNotANumber(Gtk::Widget& button, Gtk::Entry& entry);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_NUMBER_ENTRY_H_
