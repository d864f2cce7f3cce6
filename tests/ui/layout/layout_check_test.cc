// The screen tests' layout check, over small windows built to show one fault each.
#include "tests/ui/support/layout_check.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "app/ui/widgets/common/cut_label.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane::testing {
namespace {

Gtk::Button* namedButton(const std::string& name, const std::string& text) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  button->set_name(name);
  return button;
}

// A list row drawn as products once were: a card laid over a hidden swipe background, which is the
// overlay's main child and so gives the row its height.
Gtk::Widget* rowOverHiddenBackground() {
  auto* list = Gtk::make_managed<Gtk::ListBox>();
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_name("product-row");
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  auto* background = Gtk::make_managed<Gtk::Box>();
  background->set_no_show_all(true);
  overlay->add(*background);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  card->pack_start(*Gtk::make_managed<Gtk::Label>("Espresso"));
  card->pack_end(*namedButton("product-open", "Open"), Gtk::PACK_SHRINK);
  overlay->add_overlay(*card);
  row->add(*overlay);
  list->add(*row);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->pack_start(*list, Gtk::PACK_SHRINK);
  return box;
}

Gtk::Label* longLabel(const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>(
      "Select a note on the left, then type how many of it the drawer holds");
  label->set_name(name);
  return label;
}

Gtk::Widget* cutLabel() {
  auto* label = longLabel("keypad-caption");
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_max_width_chars(12);
  return label;
}

Gtk::Widget* labelAllowedToBeCut() {
  auto* label = longLabel("business-name");
  mayBeCut(*label);
  return label;
}

Gtk::Widget* buttonOutsideWindow() {
  // A fixed layout places where it is told, also before the window's left edge.
  auto* fixed = Gtk::make_managed<Gtk::Fixed>();
  fixed->put(*namedButton("pay", "Pay"), -30, 20);
  return fixed;
}

Gtk::Widget* missingIcon() {
  auto* button = namedButton("method-cash", "Cash");
  button->set_image(*Gtk::make_managed<Gtk::Image>("no-such-money-icon-symbolic",
                                                   Gtk::ICON_SIZE_BUTTON));
  button->set_always_show_image(true);
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->pack_start(*button, Gtk::PACK_SHRINK);
  return box;
}

Gtk::Widget* overlappingButtons() {
  auto* fixed = Gtk::make_managed<Gtk::Fixed>();
  fixed->put(*namedButton("hold", "Hold order"), 10, 10);
  fixed->put(*namedButton("clear", "Clear cart"), 40, 10);
  return fixed;
}

Gtk::Widget* soundWindow() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->pack_start(*Gtk::make_managed<Gtk::Label>("Opening cash"), Gtk::PACK_SHRINK);
  box->pack_start(*Gtk::make_managed<Gtk::Entry>(), Gtk::PACK_SHRINK);
  auto* close = Gtk::make_managed<Gtk::Button>();
  close->set_name("close");
  close->set_image(
      *Gtk::make_managed<Gtk::Image>("window-close-symbolic", Gtk::ICON_SIZE_BUTTON));
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*namedButton("open", "Open shift"));
  row->pack_start(*close, Gtk::PACK_SHRINK);
  box->pack_start(*row, Gtk::PACK_SHRINK);
  // Rows of a scrolled list may run past the window: scrolling brings them in.
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (int i = 0; i < 30; ++i) {
    list->pack_start(*namedButton("note-" + std::to_string(i), "10,000"), Gtk::PACK_SHRINK);
  }
  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->add(*list);
  box->pack_start(*scrolled);
  box->pack_start(*labelAllowedToBeCut(), Gtk::PACK_SHRINK);
  return box;
}

Gtk::Widget* tallerThanTheDisplay() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* button = namedButton("complete", "Complete Sale");
  button->set_size_request(-1, 2000);
  box->pack_start(*button);
  return box;
}

struct Case {
  const char* fault;
  std::function<Gtk::Widget*()> build;
  // Each must appear in one reported problem; none at all reported when empty.
  std::vector<std::pair<std::string, std::string>> expected;  // {widget named, problem}
};

class LayoutCheck : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutCheck, ReportsEachFaultWithTheWidgetsName) {
  const Case& c = GetParam();
  TestWindow window(320, 200);
  window.show(*c.build());
  waitNextFrame(window.window());
  const auto problems = layoutProblems(window.window());
  std::string all;
  for (const auto& problem : problems) all += "\n  " + problem;
  if (c.expected.empty()) {
    EXPECT_TRUE(problems.empty()) << all;
  }
  for (const auto& [name, what] : c.expected) {
    bool found = false;
    for (const auto& problem : problems) {
      found = found || (problem.find(name) != std::string::npos &&
                        problem.find(what) != std::string::npos);
    }
    EXPECT_TRUE(found) << name << " with \"" << what << "\" not among:" << all;
  }
  savePicture(window.window(), c.fault);
}

INSTANTIATE_TEST_SUITE_P(
    SmallWindows, LayoutCheck,
    ::testing::Values(
        Case{"row over a hidden overlay child",
             rowOverHiddenBackground,
             {{"'product-row'", "under 12 px"}}},
        Case{"label cut by its box", cutLabel, {{"'keypad-caption'", "cut with an ellipsis"}}},
        Case{"button outside the window", buttonOutsideWindow, {{"'pay'", "outside the window"}}},
        Case{"missing icon", missingIcon, {{"[", "missing-image icon"}}},
        Case{"overlapping buttons", overlappingButtons, {{"'clear'", "overlaps the button 'hold'"}}},
        Case{"taller than the display", tallerThanTheDisplay, {{"window", "display"}}},
        Case{"sound window", soundWindow, {}}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name;
      for (const char c : std::string(info.param.fault)) name += std::isalnum(c) ? c : '_';
      return name;
    });

// What the tests' clicks refuse: each window hides, squeezes or covers the button named "target"
// the way a screen once did, and the reason names it; a button in plain view is reachable.
TEST(ReachableTest, RefusesHiddenSizelessAndCoveredWidgetsByName) {
  struct Case {
    const char* what;
    std::function<Gtk::Widget*()> build;
    const char* why;  // empty: reachable
  };
  const std::vector<Case> cases{
      {"in plain view",
       [] {
         auto* box = Gtk::make_managed<Gtk::Box>();
         box->pack_start(*namedButton("target", "Pay"), Gtk::PACK_SHRINK);
         return box;
       },
       ""},
      {"hidden",
       [] {
         auto* box = Gtk::make_managed<Gtk::Box>();
         auto* button = namedButton("target", "Pay");
         button->set_no_show_all(true);
         box->pack_start(*button, Gtk::PACK_SHRINK);
         return box;
       },
       "'target' \"Pay\" is hidden"},
      {"on a page not shown",
       [] {
         auto* stack = Gtk::make_managed<Gtk::Stack>();
         stack->add(*Gtk::make_managed<Gtk::Label>("first"), "first");
         stack->add(*namedButton("target", "Pay"), "second");
         stack->set_visible_child("first");
         return stack;
       },
       "'target' \"Pay\" is not drawn"},
      // Its button still has a size of its own, but what lies under its centre is not it.
      {"the row one pixel high", [] { return rowOverHiddenBackground(); },
       "'product-open' \"Open\" is"},
      {"under an overlay child",
       [] {
         auto* overlay = Gtk::make_managed<Gtk::Overlay>();
         overlay->add(*namedButton("target", "Pay"));
         auto* veil = Gtk::make_managed<Gtk::EventBox>();
         veil->set_name("veil");
         overlay->add_overlay(*veil);
         return overlay;
       },
       "'target' \"Pay\" is covered by 'veil'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestWindow window(400, 300);
    Gtk::Widget* content = c.build();
    window.show(*content);
    waitNextFrame(*content);
    const bool row = std::string(c.why).rfind("'product-open'", 0) == 0;
    Gtk::Widget* widget = findByName(*content, row ? "product-open" : "target");
    ASSERT_NE(widget, nullptr);
    const std::string why = unreachable(*widget);
    if (*c.why == '\0') {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
}

// A pass-through overlay child lets the press through, as it does for a person.
TEST(ReachableTest, APassThroughOverlayChildCoversNothing) {
  TestWindow window(400, 300);
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  auto* button = namedButton("target", "Pay");
  overlay->add(*button);
  auto* badge = Gtk::make_managed<Gtk::Label>("3");
  overlay->add_overlay(*badge);
  overlay->set_overlay_pass_through(*badge, true);
  window.show(*overlay);
  waitNextFrame(*overlay);
  EXPECT_EQ(unreachable(*button), "");
}

}  // namespace
}  // namespace morvane::testing

namespace morvane::testing {
namespace {

// The check of what stays still under input, over small windows where an input moves or resizes
// a button beside the one acted on the way a screen once did; an input that only relabels in
// place moves nothing.
TEST(StillAroundTest, NamesEveryOtherPressableWidgetAnInputMoved) {
  struct Case {
    const char* input;
    // Builds the window's content and returns the input: the widget acted on and what it does.
    std::function<std::pair<Gtk::Widget*, std::function<void()>>(Gtk::Box&)> build;
    const char* moved;  // the widget the failure must name; null when none moved
  };
  const std::vector<Case> cases = {
      {"a line shown above the keys on the first key",
       [](Gtk::Box& box) {
         auto* line = Gtk::make_managed<Gtk::Label>("Remaining: 3,130 K");
         line->set_no_show_all(true);
         auto* key = namedButton("key-2", "2");
         box.pack_start(*line, Gtk::PACK_SHRINK);
         box.pack_start(*key, Gtk::PACK_SHRINK);
         box.pack_start(*namedButton("key-0", "0"), Gtk::PACK_SHRINK);
         return std::pair<Gtk::Widget*, std::function<void()>>{key, [line] { line->show(); }};
       },
       "'key-0'"},
      {"a field that grows while focused",
       [](Gtk::Box& box) {
         auto css = Gtk::CssProvider::create();
         css->load_from_data("entry:focus { padding: 20px; }");
         auto* name = Gtk::make_managed<Gtk::Entry>();
         name->set_name("name-field");
         name->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 5);
         auto* phone = Gtk::make_managed<Gtk::Entry>();
         phone->set_name("phone-field");
         auto* search = Gtk::make_managed<Gtk::Entry>();  // the window's first focus
         search->set_name("search-field");
         box.pack_start(*search, Gtk::PACK_SHRINK);
         box.pack_start(*name, Gtk::PACK_SHRINK);
         box.pack_start(*phone, Gtk::PACK_SHRINK);
         return std::pair<Gtk::Widget*, std::function<void()>>{name,
                                                               [name] { name->grab_focus(); }};
       },
       "'phone-field'"},
      {"a tab relabelled in place",
       [](Gtk::Box& box) {
         auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
         row->set_homogeneous(true);
         auto* tea = namedButton("tab-tea", "Tea");
         row->pack_start(*tea);
         row->pack_start(*namedButton("tab-food", "Food"));
         box.pack_start(*row, Gtk::PACK_SHRINK);
         return std::pair<Gtk::Widget*, std::function<void()>>{tea,
                                                               [tea] { tea->set_label("Teas"); }};
       },
       nullptr},
  };
  for (const Case& c : cases) {
    TestWindow window(320, 200);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    box->set_valign(Gtk::ALIGN_CENTER);  // centred, as the payment keypad is
    auto [acted, input] = c.build(*box);
    window.show(*box);
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      expectStillAround(*acted, c.input, input);
    }
    std::string all;
    for (int i = 0; i < failures.size(); ++i) all += failures.GetTestPartResult(i).message();
    if (c.moved == nullptr) {
      EXPECT_EQ(all, "") << c.input;
      continue;
    }
    EXPECT_NE(all.find(c.moved), std::string::npos) << c.input << ": " << all;
    EXPECT_NE(all.find(c.input), std::string::npos) << all;
    EXPECT_EQ(all.find(describeWidget(acted->gobj(), "")), std::string::npos)
        << "the widget acted on is named: " << all;
  }
}

}  // namespace
}  // namespace morvane::testing
