#include "app/ui/widgets/common/number_entry.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "app/utils/number_text.h"

namespace morvane {
namespace {

// The field as it was before a deletion: its text and selection.
struct BeforeDeletion {
  Glib::ustring text;
  int selectionStart = 0;
  int selectionEnd = 0;
};

// Method: a key typed over a selection deletes the selection first (emitting "changed" at once)
// and then inserts what was typed. The field before a deletion is kept until the loop next
// idles; when an insertion is refused in the meantime, that field is put back right after the
// key is handled, and told of. Restoring inside the insertion would be undone by the cursor move
// that ends the key.
struct NumberKeysGuard {
  std::function<void()> refused;
  std::optional<BeforeDeletion> deleted;
  bool restoring = false;
};

}  // namespace

void keepToNumberKeys(Gtk::Entry& entry, std::function<void()> refused) {
  entry.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  Gtk::Entry* field = &entry;
  auto guard = std::make_shared<NumberKeysGuard>();
  guard->refused = std::move(refused);
  entry.signal_delete_text().connect(
      [field, guard](int, int) {
        if (guard->restoring || guard->deleted) return;
        BeforeDeletion before{field->get_text()};
        if (!field->get_selection_bounds(before.selectionStart, before.selectionEnd)) {
          before.selectionStart = before.selectionEnd = field->get_position();
        }
        guard->deleted = std::move(before);
        Glib::signal_idle().connect_once(
            sigc::track_obj([guard] { guard->deleted.reset(); }, *field), Glib::PRIORITY_HIGH);
      },
      false);
  entry.signal_insert_text().connect(
      [field, guard](const Glib::ustring& inserted, int*) {
        if (guard->restoring) return;
        if (std::all_of(inserted.begin(), inserted.end(), mayStandInTypedNumber)) return;
        field->signal_insert_text().emission_stop();
        if (!guard->deleted) {
          if (guard->refused) guard->refused();
          return;
        }
        BeforeDeletion before = std::move(*guard->deleted);
        guard->deleted.reset();
        auto restore = [field, guard, before] {
          guard->restoring = true;
          field->set_text(before.text);
          field->select_region(before.selectionStart, before.selectionEnd);
          guard->restoring = false;
          if (guard->refused) guard->refused();
        };
        Glib::signal_idle().connect_once(sigc::track_obj(restore, *field), Glib::PRIORITY_HIGH);
      },
      false);
}

void keepToNumberKeys(Gtk::Entry& entry, Gtk::Label& word, const char* says) {
  Gtk::Label* line = &word;
  Gtk::Entry* field = &entry;
  const Glib::ustring text = says;
  entry.signal_changed().connect([field, line, text] {
    const bool refused = readTypedField(field->get_text().raw()).refused();
    line->set_text(refused ? text : Glib::ustring());
  });
  keepToNumberKeys(entry, [line, text] { line->set_text(text); });
}

}  // namespace morvane
