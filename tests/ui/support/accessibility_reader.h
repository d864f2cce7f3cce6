// The widget tests read the accessibility tree as a screen reader or an on-screen keyboard on the
// till would: the accessibility bridge answers on its own bus from the objects it holds for every
// widget shown so far, so an object of ours freed while the bridge still lists it is met here (a
// GLib critical, which the test run makes fatal, or a crash) rather than on a till.
#ifndef MORVANE_TESTS_UI_SUPPORT_ACCESSIBILITY_READER_H_
#define MORVANE_TESTS_UI_SUPPORT_ACCESSIBILITY_READER_H_

#include <gtest/gtest.h>

namespace morvane::testing {

// Asks this process's accessibility bridge for every object it holds, and their states, as an
// assistive tool does when it attaches; waits for the answer while the loop runs. The tool stays
// attached after the read, listening as a screen reader does, unless tools come and go (below).
// Succeeds at once, reading nothing, when the bridge is off (NO_AT_BRIDGE=1, or no accessibility
// bus).
// The read also fails when the bridge relisted, without watching it, an object whose widget was
// destroyed right after it was shown (see accessibility_reader.cc): that object is freed later,
// and the read that meets it may come at any time.
::testing::AssertionResult readAccessibilityTree();

// While one lives, every read is made by a tool started for that read, which ends after it, as a
// script that reads the screen once or a screen reader started again does; the tool attached so
// far ends first. Nothing listens to the bridge between two reads: it stops hearing that widgets
// go, and the objects it still holds stay on its list until they are freed. Reads go back to one
// tool that stays once it ends.
class ToolsComeAndGo {
 public:
  ToolsComeAndGo();
  ~ToolsComeAndGo();
  ToolsComeAndGo(const ToolsComeAndGo&) = delete;
  ToolsComeAndGo& operator=(const ToolsComeAndGo&) = delete;
};

// Starts watching the bridge for such relisting, after GTK is initialised, once the bridge has its
// list (the widget tests call it again and again: another program's tool on the shared bus may
// make the bridge start its list before this program reads anything).
void watchAccessibilityRelisting();

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SUPPORT_ACCESSIBILITY_READER_H_
