// The app's own icons come to images through the icon theme, from the files compiled in: each at
// each size as its drawing gives it, so a drawing changed without its files written again fails.
#include "app/ui/theme/app_icons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/ui/theme/app_theme.h"

namespace morvane {
namespace {

// The largest difference of one channel between two pictures of one size (the file keeps colours
// without their alpha folded in, and a colour taken back from a faint edge may round apart by one).
int largestDifference(const Glib::RefPtr<Gdk::Pixbuf>& a, const Glib::RefPtr<Gdk::Pixbuf>& b) {
  int largest = 0;
  for (int y = 0; y < a->get_height(); ++y) {
    const guint8* rowA = a->get_pixels() + y * a->get_rowstride();
    const guint8* rowB = b->get_pixels() + y * b->get_rowstride();
    for (int x = 0; x < a->get_width() * 4; ++x) {
      // A transparent pixel's colour is not seen.
      if (x % 4 != 3 && rowA[x - x % 4 + 3] == 0 && rowB[x - x % 4 + 3] == 0) continue;
      largest = std::max(largest, std::abs(rowA[x] - rowB[x]));
    }
  }
  return largest;
}

TEST(AppIconsTest, TheThemeGivesEveryIconAtEverySizeAsItIsDrawn) {
  AppTheme::install(Gdk::Screen::get_default());
  const auto theme = Gtk::IconTheme::get_default();
  ASSERT_EQ(AppIcons::names().size(), 18u);
  for (const std::string& name : AppIcons::names()) {
    for (const int size : AppIcons::kThemeSizes) {
      SCOPED_TRACE(name + " at " + std::to_string(size));
      const Gtk::IconInfo info = theme->lookup_icon(name, size, Gtk::IconLookupFlags(0));
      ASSERT_TRUE(info) << "not in the theme: write the files again with tools/app_icon_files";
      const auto shown = info.load_icon();
      const auto drawn = AppIcons::drawn(name, size);
      ASSERT_TRUE(shown && drawn);
      ASSERT_EQ(shown->get_width(), size);
      ASSERT_EQ(shown->get_height(), size);
      ASSERT_TRUE(shown->get_has_alpha());
      EXPECT_LE(largestDifference(shown, drawn), 1)
          << "its file is not its drawing: write the files again with tools/app_icon_files";
    }
  }
}

}  // namespace
}  // namespace morvane
