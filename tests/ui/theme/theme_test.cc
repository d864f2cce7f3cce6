/*
 * Checks the dark theme in two ways: as the text of its style sheet, and as colours read back from
 * a running app. The first test loads the provider with the log captured, so a logged complaint
 * fails it, then looks up one background rule per vertical accent. The second mounts the root view
 * in a test window, adds a row of themed widgets to the onboarding page and compares single
 * pixels, waiting for layout before it reads them.
 */
#include <gtest/gtest.h>

#include "app/core/log.h"
#include "app/providers/auth/registration_status.h"
#include "app/ui/morvane_pos_app.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/pin_keypad.h"
#include "app/ui/widgets/common/status_badge.h"
#include "tests/support/fake_clock.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using testing::blend;
using testing::hex;
using testing::near;
using testing::pixelAt;

TEST(AppThemeTest, StyleSheetParsesCleanlyAndCoversEveryAccent) {
  std::vector<std::string> logged;
  auto previous = setLogSink([&](const std::string& line) { logged.push_back(line); });
  auto provider = AppTheme::dark();
  // The sink writes into the local vector, so the earlier sink goes back before that vector can go
  // out of scope.
  setLogSink(previous);
  // The streamed text is evaluated only on failure, so front() is not called on an empty vector.
  EXPECT_TRUE(logged.empty()) << logged.front();
  ASSERT_TRUE(provider);

  const auto css = AppTheme::darkCss();
  for (const auto& [key, color] : AppColors::verticalAccents()) {
    // Doubled braces are literal ones to fmt: for the key "hotel" the text sought starts
    // ".accent-bg-hotel { background-color: ". The spacing has to match the sheet exactly.
    EXPECT_NE(css.find(fmt::format(".accent-bg-{} {{ background-color: {}; }}", key, color.css())),
              std::string::npos)
        << key;
  }
  EXPECT_EQ(AppTheme::accentClass("FNB"), "accent-default");
  EXPECT_EQ(AppTheme::accentBackgroundClass("hotel"), "accent-bg-hotel");
}

// Renders the running root view and a few themed widgets, and reads their colours back.
TEST(AppThemeTest, DarkThemeAndVerticalAccentReachThePixels) {
  testing::FakeClock clock;
  ProviderContainer container;
  MorvanePosApp app(container, clock);
  testing::TestWindow window;
  window.present(app);

  testing::waitLaidOut(app);
  // The onboarding page: the scaffold behind, its filled button in the primary colour.
  EXPECT_EQ(hex(pixelAt(app, 20, 700)), hex(AppColors::scaffold));
  auto* start = testing::findByName(app, "get-started-button");
  ASSERT_NE(start, nullptr);
  testing::waitLaidOut(*start);
  EXPECT_EQ(hex(pixelAt(app, *start, 12, start->get_allocated_height() / 2)),
            hex(AppColors::primary));

  // A vertical's accent, and a badge at 15 % of its colour over the surface.
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->get_style_context()->add_class("card");
  auto* swatch = Gtk::make_managed<Gtk::Box>();
  swatch->get_style_context()->add_class(AppTheme::accentBackgroundClass("hotel"));
  swatch->set_size_request(40, 40);
  auto* badge = Gtk::make_managed<StatusBadge>("Checked in", AppColors::getVerticalAccent("ktv"));
  auto* keypad = Gtk::make_managed<PinKeypad>([](const std::string&) {}, [] {}, [] {});
  row->pack_start(*swatch, Gtk::PACK_SHRINK);
  row->pack_start(*badge, Gtk::PACK_SHRINK);
  row->pack_start(*keypad, Gtk::PACK_SHRINK);
  auto* scaffold = testing::findByName(app, "onboarding-welcome-screen");
  ASSERT_NE(scaffold, nullptr);
  static_cast<Gtk::Box*>(scaffold)->pack_start(*row, Gtk::PACK_SHRINK);
  row->show_all();
  testing::waitLaidOut(*row);
  // Being laid out only gives the row its place; its colours can be read back once a frame has
  // been drawn.
  testing::waitNextFrame(app);

  EXPECT_EQ(hex(pixelAt(app, *swatch, 20, 20)), hex(Color{0xFF6366F1}));
  const Color badgeBackground = pixelAt(app, *badge, 3, badge->get_allocated_height() / 2);
  // The translucent colour has been mixed with the surface beneath it, so the expected value is
  // worked out by blending and compared with near(), which leaves room for rounding.
  EXPECT_TRUE(near(badgeBackground, blend(Color{0xFFA855F7}.withOpacity(0.15), AppColors::surface)))
      << hex(badgeBackground);
  auto* clear = testing::findByName(*keypad, "pin-key-clear");
  const Color clearBackground = pixelAt(app, *clear, 4, clear->get_allocated_height() / 2);
  EXPECT_TRUE(near(clearBackground, blend(AppColors::error.withOpacity(0.2), AppColors::surface)))
      << hex(clearBackground);
  auto* seven = testing::findByName(*keypad, "pin-key-7");
  EXPECT_EQ(hex(pixelAt(app, *seven, 4, seven->get_allocated_height() / 2)),
            hex(AppColors::surface));
}

}  // namespace
}  // namespace morvane
