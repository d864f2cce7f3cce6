// The look, checked: the layout check (layout_check.h) calls this at every state a screen test
// reaches, so each style class the app sets is seen with its rule.
//
// A mapped widget fails the check when
// - it carries a style class that no rule of the loaded theme styles where it stands: the app
//   theme loaded at start, and the area sheets installed by widgets built in the same window (a
//   sheet a screen installs when it is built is not loaded before that screen is). A rule counts
//   when a part of its selector names the class and matches the widget, and the parts before it
//   match the widget's ancestors (states such as :hover, and the classes "selected" and
//   "gym-selected" that a widget takes and drops, aside): it styles the widget or what the
//   widget holds. Classes the toolkit sets on its own widgets are allowed, and so are classes
//   that name the colour a widget paints on itself for a test to read ("colour-ff14b8a6");
// - it is a disabled button drawn in the same colours, border and opacity as it would be enabled.
#ifndef MORVANE_TESTS_UI_SUPPORT_STYLE_CHECK_H_
#define MORVANE_TESTS_UI_SUPPORT_STYLE_CHECK_H_

#include <gtkmm.h>

#include <string>
#include <vector>

namespace morvane::testing {

// Every style problem of what is drawn at or below `root` now, one line each; empty when sound.
std::vector<std::string> styleProblems(Gtk::Widget& root);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SUPPORT_STYLE_CHECK_H_
