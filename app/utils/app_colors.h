// The palette of the dark theme and the accent colour of each business vertical.
#ifndef MORVANE_APP_UTILS_APP_COLORS_H_
#define MORVANE_APP_UTILS_APP_COLORS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane {

// A colour as 0xAARRGGBB.
struct Color {
  std::uint32_t argb = 0xFF000000;

  constexpr std::uint8_t alpha() const { return (argb >> 24) & 0xFF; }
  constexpr std::uint8_t red() const { return (argb >> 16) & 0xFF; }
  constexpr std::uint8_t green() const { return (argb >> 8) & 0xFF; }
  constexpr std::uint8_t blue() const { return argb & 0xFF; }
  // The same colour with its opacity scaled to `opacity` (0 to 1) of full.
  constexpr Color withOpacity(double opacity) const {
    const auto a = static_cast<std::uint32_t>(opacity * 255.0 + 0.5) & 0xFF;
    return Color{(a << 24) | (argb & 0x00FFFFFF)};
  }
  // "#rrggbb" when opaque, otherwise "rgba(r,g,b,a)": the forms a style sheet understands.
  std::string css() const;

  friend constexpr bool operator==(Color a, Color b) { return a.argb == b.argb; }
};

class AppColors {
 public:
  static constexpr Color primary{0xFF14B8A6};
  static constexpr Color onPrimary{0xFFFFFFFF};
  static constexpr Color secondary{0xFF2DD4BF};
  static constexpr Color onSecondary{0xFF000000};
  static constexpr Color error{0xFFEF4444};
  static constexpr Color warning{0xFFF59E0B};  // amber: needs attention, nothing lost
  static constexpr Color success{0xFF22C55E};
  static constexpr Color onError{0xFF000000};
  static constexpr Color surface{0xFF1E293B};
  static constexpr Color onSurface{0xFFF1F5F9};
  static constexpr Color background{0xFF121212};
  static constexpr Color onBackground{0xFFFFFFFF};
  static constexpr Color scaffold{0xFF0F172A};
  static constexpr Color surfaceVariant{0xFF334155};  // filled text fields, secondary keys
  static constexpr Color border{0xFF475569};          // card edges, dividers, outlines
  static constexpr Color textPrimary{0xFFF1F5F9};
  static constexpr Color textSecondary{0xFF94A3B8};
  static constexpr Color textMuted{0xFF64748B};

  // Looked up exactly (case matters); an unknown or absent key gives the primary colour.
  static Color getVerticalAccent(std::optional<std::string_view> vertical);

  // Every vertical that has an accent of its own, in a fixed order.
  static const std::vector<std::pair<std::string, Color>>& verticalAccents();
};

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_APP_COLORS_H_
