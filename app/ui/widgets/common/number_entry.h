// A field staff type a number into (a quantity, minutes, guests, a count, an amount) takes only
// the keys a number is written with (mayStandInTypedNumber): digits, a sign, the point and the
// grouping separators. Any other key, typed or pasted, changes nothing: letters typed over the
// field's figure (a pre-filled "1", selected) leave that figure as it was, where GTK would first
// have deleted the selection. What is typed is then read by the one rule (readTypedField), which
// refuses what the keys spell that is no number ("1 2", "2,5").
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_NUMBER_ENTRY_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_NUMBER_ENTRY_H_

#include <gtkmm.h>

#include <functional>

namespace morvane {

// What a number field says when a key is refused; a form shows it in the field's refusal line.
inline constexpr char kNumberKeysOnly[] = "Type a number, such as 1,500";

// Asks for a number pad, and keeps `entry` to a number's keys; `refused`, when given, is told each
// time keys were refused, once the field's text is back as it was (and every "changed" handler
// has seen it), so that what it shows stays.
void keepToNumberKeys(Gtk::Entry& entry, std::function<void()> refused = nullptr);

// The same, with `word` as the field's refusal line (its room kept by keepRefusalLine, so that it
// moves nothing as it comes and goes): it says `says` while the field holds what is no number, or
// after keys were refused, and nothing once the field reads again. For a dialog that closes on its
// button, the word is there before the press; what the press then takes is read by the same rule.
void keepToNumberKeys(Gtk::Entry& entry, Gtk::Label& word, const char* says = kNumberKeysOnly);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_NUMBER_ENTRY_H_
