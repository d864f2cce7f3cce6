// A number field takes a number's keys only: letters typed or pasted, over its figure or beside
// it, leave the field as it was, and the field says so; what a number is written with goes in.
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
  bool refused;  // the field said that keys were refused
};

TEST(NumberEntryTest, LettersLeaveTheFieldAsItWasAndNumbersGoIn) {
  const Typing cases[] = {
      {"letters over a selected figure", "1", true, "abc", "1", true},
      {"letters beside a figure", "1", false, "x", "1", true},
      {"letters into an empty field", "", false, "NaN", "", true},
      {"an exponent", "1", false, "e", "1", true},
      {"a grouped figure over a selected one", "1", true, "1,500", "1,500", false},
      {"a space-grouped figure", "", false, "1 500", "1 500", false},
      {"a sign and a point", "", false, "-2.5", "-2.5", false},
      // The figure stays selected: the next digit replaces it, and the word goes.
      {"a figure after letters", "1", true, "a7", "7", false},
  };
  for (const Typing& c : cases) {
    SCOPED_TRACE(c.what);
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
    Gtk::Entry field;
    Gtk::Label word;
    box.pack_start(field, Gtk::PACK_SHRINK);
    box.pack_start(word, Gtk::PACK_SHRINK);
    field.set_text(c.before);
    keepToNumberKeys(field, word);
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

// Text put into the field at once (a paste, a scan) is refused whole when it holds anything but a
// number's keys; a field then reads as no number only for what the keys spell ("1 2").
TEST(NumberEntryTest, TextPutInWholeIsTakenOrLeftWhole) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Entry field;
  Gtk::Label word;
  box.pack_start(field, Gtk::PACK_SHRINK);
  box.pack_start(word, Gtk::PACK_SHRINK);
  field.set_text("30");
  int refusals = 0;
  keepToNumberKeys(field, [&] {
    ++refusals;
    word.set_text(kNumberKeysOnly);
  });
  testing::TestWindow window(400, 200);
  window.show(box);
  field.set_text("Infinity");
  testing::pump();
  EXPECT_EQ(field.get_text(), "30");
  EXPECT_EQ(refusals, 1);
  field.set_text("1 5");
  testing::pump();
  EXPECT_EQ(field.get_text(), "1 5");
  EXPECT_EQ(refusals, 1);
  field.set_text("");
  testing::pump();
  EXPECT_EQ(field.get_text(), "");
  window.close();
}

}  // namespace
}  // namespace morvane
