/*
 * Pins the accent colour of each business vertical, the fallback for any other key, and the CSS
 * and alpha forms of a colour. Colours are compared as 0xAARRGGBB numbers.
 */
#include "app/utils/app_colors.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(AppColorsTest, VerticalAccentsAreLookedUpExactly) {
  const struct {
    std::optional<std::string_view> key;
    std::uint32_t argb;
  } cases[] = {
      {"fnb", 0xFF22C55E},
      {"quick_sale", 0xFF3B82F6},
      {"push_cart", 0xFFF97316},
      {"spa", 0xFFF472B6},
      {"salon", 0xFFFB7185},
      {"dental", 0xFF06B6D4},
      {"golf", 0xFF10B981},
      {"hotel", 0xFF6366F1},
      {"ktv", 0xFFA855F7},
      {"night_club", 0xFF8B5CF6},
      {"member_club", 0xFFF59E0B},
      {"gym", 0xFFEF4444},
      {"rental", 0xFF14B8A6},
      {"mall", 0xFF38BDF8},
      // Unknown, differently cased or absent keys fall back to the primary colour.
      {"FNB", 0xFF14B8A6},
      {"retail", 0xFF14B8A6},
      {"", 0xFF14B8A6},
      {std::nullopt, 0xFF14B8A6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppColors::getVerticalAccent(c.key).argb, c.argb) << c.key.value_or("(absent)");
  }
  // The rental accent equals the primary fallback, so its row above would pass even without an
  // entry; the count of 14 is what shows that the table holds it.
  EXPECT_EQ(AppColors::verticalAccents().size(), 14u);
}

TEST(AppColorsTest, CssFormsAndOpacity) {
  EXPECT_EQ(AppColors::primary.css(), "#14b8a6");
  EXPECT_EQ(AppColors::error.withOpacity(0.2).css(), "rgba(239,68,68,0.200)");
  // 0.15 of 255 is 38.25, kept as the whole alpha 38.
  EXPECT_EQ(Color{0xFF6366F1}.withOpacity(0.15).alpha(), 38);
}

}  // namespace
}  // namespace morvane
