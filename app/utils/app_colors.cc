/*
 * Writes colours as style sheet text and finds an accent by scanning a short table.
 */
#include "app/utils/app_colors.h"

#include <fmt/format.h>

namespace morvane {

std::string Color::css() const {
  if (alpha() == 0xFF) return fmt::format("#{:02x}{:02x}{:02x}", red(), green(), blue());
  // The alpha byte becomes a fraction of 255: 0x80 is 128 / 255, written 0.502.
  return fmt::format("rgba({},{},{},{:.3f})", red(), green(), blue(), alpha() / 255.0);
}

const std::vector<std::pair<std::string, Color>>& AppColors::verticalAccents() {
  // Built on first use and kept for the life of the process, so the returned reference stays
  // valid.
  static const std::vector<std::pair<std::string, Color>> accents = {
      {"fnb", Color{0xFF22C55E}},         {"quick_sale", Color{0xFF3B82F6}},
      {"push_cart", Color{0xFFF97316}},   {"spa", Color{0xFFF472B6}},
      {"salon", Color{0xFFFB7185}},       {"dental", Color{0xFF06B6D4}},
      {"golf", Color{0xFF10B981}},        {"hotel", Color{0xFF6366F1}},
      {"ktv", Color{0xFFA855F7}},         {"night_club", Color{0xFF8B5CF6}},
      {"member_club", Color{0xFFF59E0B}}, {"gym", Color{0xFFEF4444}},
      {"rental", Color{0xFF14B8A6}},      {"mall", Color{0xFF38BDF8}},
  };
  return accents;
}

Color AppColors::getVerticalAccent(std::optional<std::string_view> vertical) {
  if (vertical) {
    for (const auto& [key, color] : verticalAccents()) {
      if (key == *vertical) return color;
    }
  }
  // The accent of "rental" has this same value, so the colour alone does not tell that match from
  // a miss.
  return primary;
}

}  // namespace morvane
