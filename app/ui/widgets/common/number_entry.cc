/*
 * Judges an entry's whole text by readTypedField on each change, and passes the verdict to a
 * callback, a label or a button's sensitivity.
 */
#include "app/ui/widgets/common/number_entry.h"

#include <utility>

#include "app/utils/number_text.h"

namespace morvane {

void asNumberField(Gtk::Entry& entry, std::function<void(bool refused)> refused) {
  entry.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  if (!refused) return;
  Gtk::Entry* field = &entry;
  entry.signal_changed().connect([field, refused = std::move(refused)] {
    refused(readTypedField(field->get_text().raw()).refused());
  });
}

void asNumberField(Gtk::Entry& entry, Gtk::Label& word, const char* says) {
  Gtk::Label* line = &word;
  // Copied, so `says` need not outlive this call.
  const Glib::ustring text = says;
  asNumberField(entry,
                [line, text](bool refused) { line->set_text(refused ? text : Glib::ustring()); });
}

void refuseWhileNotANumber(Gtk::Widget& button, Gtk::Entry& entry) {
  Gtk::Widget* confirm = &button;
  Gtk::Entry* field = &entry;
  auto judge = [confirm, field] {
    confirm->set_sensitive(!readTypedField(field->get_text().raw()).refused());
  };
  // Judged once now, since the signal reports only later edits.
  judge();
  // track_obj drops the connection when the button is destroyed before the entry.
  entry.signal_changed().connect(sigc::track_obj(judge, button));
}

}  // namespace morvane
