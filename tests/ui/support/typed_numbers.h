// What staff type into a number field, key by key, and what the form must make of it: the slips
// of a keyboard (a letter for a zero, an exponent, a sign) are refused whole with a word, and the
// ways the screens themselves write a figure are taken as typed.
#ifndef MORVANE_TESTS_UI_SUPPORT_TYPED_NUMBERS_H_
#define MORVANE_TESTS_UI_SUPPORT_TYPED_NUMBERS_H_

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/support/ui_test_support.h"

namespace morvane::testing {

struct TypedNumber {
  const char* typed;
  std::optional<double> taken;  // none: refused, nothing stored or sent
};

inline std::vector<TypedNumber> typedNumbers() {
  return {{"5oo", std::nullopt},   {"15O0", std::nullopt}, {"1e999", std::nullopt},
          {"2,5oo", std::nullopt}, {"9O", std::nullopt},   {"1e9", std::nullopt},
          {"-3", std::nullopt},    {"500", 500},           {"1,500", 1500},
          {"1 500", 1500}};
}

// Types `text` over the whole of the entry named `name` below `root`, key by key, as staff do.
inline void typeOver(Gtk::Widget& root, const Glib::ustring& name, const std::string& text) {
  auto* entry = findAs<Gtk::Entry>(root, name);
  ASSERT_NE(entry, nullptr) << "no entry " << name.raw();
  ASSERT_TRUE(reachable(*entry)) << "typing into " << name.raw();
  entry->grab_focus();
  entry->select_region(0, -1);
  auto* window = dynamic_cast<Gtk::Window*>(entry->get_toplevel());
  ASSERT_NE(window, nullptr);
  typeKeys(*window, text);
  pump();
  ASSERT_EQ(entry->get_text().raw(), text) << "every key stays as typed";
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SUPPORT_TYPED_NUMBERS_H_
