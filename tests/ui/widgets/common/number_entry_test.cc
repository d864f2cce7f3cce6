// A number field keeps every key as it was typed: a letter between digits is not dropped (the
// digits around it would join into a figure nobody typed), it stays, and the field says it holds
// no number until staff edit it; what a number is written with reads again, and the word goes.
#include "app/ui/widgets/common/number_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

struct Typing {
  const char* what;
  const char* before;
  bool selectAll;     // the figure selected, as a dialog opens with it
  const char* typed;  // key by key
  const char* after;
  bool refused;  // the field says it holds no number
};

TEST(NumberEntryTest, EveryKeyIsKeptAndAFieldThatSpellsNoNumberSaysSo) {
  const Typing cases[] = {
      {"letters over a selected figure", "1", true, "abc", "abc", true},
      {"a letter for a zero", "", false, "5oo", "5oo", true},
      {"a capital O inside the figure", "", false, "15O0", "15O0", true},
      {"an exponent", "", false, "1e999", "1e999", true},
      {"an exponent that would read", "", false, "1e9", "1e9", true},
      {"a letter after a grouped figure", "", false, "2,5oo", "2,5oo", true},
      {"a letter after the minutes", "", false, "9O", "9O", true},
      {"a grouped figure over a selected one", "1", true, "1,500", "1,500", false},
      {"a space-grouped figure", "", false, "1 500", "1 500", false},
      {"a sign and a point", "", false, "-2.5", "-2.5", false},
  };
  for (const Typing& c : cases) {
    SCOPED_TRACE(c.what);
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
    Gtk::Entry field;
    Gtk::Label word;
    box.pack_start(field, Gtk::PACK_SHRINK);
    box.pack_start(word, Gtk::PACK_SHRINK);
    field.set_text(c.before);
    asNumberField(field, word);
    testing::TestWindow window(400, 200);
    window.show(box);
    field.grab_focus();
    if (c.selectAll) {
      field.select_region(0, -1);
    } else {
      field.set_position(-1);
    }
    testing::typeKeys(window.window(), c.typed);
    testing::pump();
    EXPECT_EQ(field.get_text(), c.after);
    EXPECT_EQ(word.get_text(), c.refused ? kNumberKeysOnly : "");
    window.close();
  }
}

// The field stays refused until staff edit the stray key away; then the word goes, and a form's
// confirming button takes presses again.
TEST(NumberEntryTest, TheFieldAndItsButtonRefuseUntilTheStrayKeyIsEdited) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Entry field;
  Gtk::Label word;
  Gtk::Button add("Add");
  box.pack_start(field, Gtk::PACK_SHRINK);
  box.pack_start(word, Gtk::PACK_SHRINK);
  box.pack_start(add, Gtk::PACK_SHRINK);
  field.set_text("1");
  asNumberField(field, word);
  refuseWhileNotANumber(add, field);
  testing::TestWindow window(400, 200);
  window.show(box);
  EXPECT_TRUE(add.get_sensitive());
  field.grab_focus();
  field.set_position(-1);
  testing::typeKeys(window.window(), "5o");
  testing::pump();
  EXPECT_EQ(field.get_text(), "15o");
  EXPECT_EQ(word.get_text(), kNumberKeysOnly);
  EXPECT_FALSE(add.get_sensitive());
  testing::typeKeys(window.window(), "0");  // a digit after the letter does not clear it
  testing::pump();
  EXPECT_EQ(field.get_text(), "15o0");
  EXPECT_FALSE(add.get_sensitive());
  field.set_text("1500");  // retyped
  testing::pump();
  EXPECT_EQ(word.get_text(), "");
  EXPECT_TRUE(add.get_sensitive());
  field.set_text("");  // empty is the field's default, no refusal
  testing::pump();
  EXPECT_EQ(word.get_text(), "");
  EXPECT_TRUE(add.get_sensitive());
  window.close();
}

}  // namespace
}  // namespace morvane
