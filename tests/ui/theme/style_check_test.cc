// The screen tests' style check, over small windows that each show one fault or its absence.
#include "tests/ui/support/style_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/ui/theme/app_theme.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

bool mentions(const std::vector<std::string>& problems, const std::string& text) {
  return std::any_of(problems.begin(), problems.end(),
                     [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

std::string joined(const std::vector<std::string>& problems) {
  std::string all;
  for (const auto& p : problems) all += "\n  " + p;
  return all;
}

class StyleCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { AppTheme::install(Gdk::Screen::get_default()); }

  // `widget` shown alone in a window, with the problems the check finds there.
  std::vector<std::string> problemsOf(Gtk::Widget& widget) {
    window_.show(widget);
    testing::waitLaidOut(widget);
    return testing::styleProblems(window_.window());
  }

  testing::TestWindow window_{400, 300};
};

TEST_F(StyleCheckTest, AClassWithNoRuleFailsAndOneTheThemeStylesPasses) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Label planted("Required");
  planted.set_name("planted");
  planted.get_style_context()->add_class("no-such-look");
  Gtk::Label amber("Item discounts");
  amber.get_style_context()->add_class("warning-text");
  Gtk::Button button("Rewards");  // the toolkit's own classes on its widgets are allowed
  button.get_style_context()->add_class("outlined");
  box.pack_start(planted);
  box.pack_start(amber);
  box.pack_start(button);
  const auto problems = problemsOf(box);
  EXPECT_TRUE(mentions(problems, "'planted'")) << joined(problems);
  EXPECT_TRUE(mentions(problems, "\"no-such-look\"")) << joined(problems);
  EXPECT_EQ(problems.size(), 1u) << joined(problems);
}

TEST_F(StyleCheckTest, ARuleCountsOnlyWhereItsSelectorMatches) {
  // ".dialog .dialog-title" styles a title inside a dialog; one elsewhere has no rule.
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Box bar;
  bar.get_style_context()->add_class("dialog");
  Gtk::Label inBar("Void this sale?");
  inBar.set_name("in-dialog");
  inBar.get_style_context()->add_class("dialog-title");
  bar.pack_start(inBar);
  Gtk::Label loose("Latte");
  loose.set_name("loose");
  loose.get_style_context()->add_class("dialog-title");
  // "button.filled" styles buttons, not a label that borrows the class.
  Gtk::Label filled("Pay");
  filled.set_name("filled-label");
  filled.get_style_context()->add_class("filled");
  box.pack_start(bar);
  box.pack_start(loose);
  box.pack_start(filled);
  const auto problems = problemsOf(box);
  EXPECT_FALSE(mentions(problems, "'in-dialog'")) << joined(problems);
  EXPECT_TRUE(mentions(problems, "'loose'")) << joined(problems);
  EXPECT_TRUE(mentions(problems, "'filled-label'")) << joined(problems);
}

TEST_F(StyleCheckTest, AnAreaSheetCountsOnlyInAWindowThatBuildsItsInstaller) {
  // A class whose rule an area installs when its screen is built is unstyled until then: the
  // check reads it as ruled only beside that screen.
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Label text("Paid");
  text.set_name("area-text");
  text.get_style_context()->add_class("style-check-area-look");
  box.pack_start(text);
  EXPECT_TRUE(mentions(problemsOf(box), "'area-text'"));

  Gtk::Box installer;
  AppTheme::installSheet(installer, "style-check-area",
                         [] { return ".style-check-area-look { color: #22C55E; }"; });
  box.pack_start(installer);
  box.show_all();
  EXPECT_FALSE(mentions(testing::styleProblems(window_.window()), "'area-text'"));
}

TEST_F(StyleCheckTest, ADisabledButtonDrawnLikeAnEnabledOneFails) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Button outlined("Rewards");
  outlined.set_name("outlined");
  outlined.get_style_context()->add_class("outlined");
  outlined.set_sensitive(false);
  Gtk::Button same("Voucher");
  same.set_name("same");
  same.get_style_context()->add_class("outlined");
  auto flat = Gtk::CssProvider::create();
  flat->load_from_data("button { color: #F1F5F9; background-color: #1E293B; "
                       "border-color: #475569; opacity: 1; }");
  same.get_style_context()->add_provider(flat, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
  same.set_sensitive(false);
  box.pack_start(outlined);
  box.pack_start(same);
  const auto problems = problemsOf(box);
  EXPECT_FALSE(mentions(problems, "'outlined'")) << joined(problems);
  EXPECT_TRUE(mentions(problems, "'same' \"Voucher\": is disabled but drawn like an enabled"))
      << joined(problems);
}

}  // namespace
}  // namespace morvane
