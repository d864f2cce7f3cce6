/*
 * Turns the app's colours into the stylesheet of the cash counting widgets, and works out the
 * desktop's text scale. css() builds the sheet as one string, rule after rule, and install() hands
 * that function to the theme under the id "cash-count". Widgets take up a look by carrying the
 * class names used here, so a name changed here has to change in the widgets too. textScale() has
 * no part in the sheet: it reads the GTK settings on each call and keeps nothing.
 */
#include "app/ui/widgets/shifts/cash_count_look.h"

#include <fmt/format.h>

#include "app/ui/theme/app_theme.h"
#include "app/utils/app_colors.h"

namespace morvane {

namespace {}  // namespace

std::string CashCountLook::css() {
  using C = AppColors;
  std::string css;
  // The doubled braces are fmt's escape for literal ones: ".a" with "color: red;" gives ".a {
  // color: red; }" and a newline.
  auto rule = [&css](std::string_view selector, std::string_view body) {
    css += fmt::format("{} {{ {} }}\n", selector, body);
  };
  // CSS paints a background image over the background colour, so a theme's button gradient would
  // hide the colours set below without this.
  constexpr const char* kFlat = "background-image: none; box-shadow: none; text-shadow: none;";
  rule(".cash-amber", fmt::format("color: {};", AppColors::warning.css()));
  rule(".cash-error", fmt::format("color: {};", C::error.css()));
  rule(".cash-green", fmt::format("color: {};", C::success.css()));
  rule(".cash-strong", "font-weight: 700; font-size: 16px;");
  rule(".cash-big", "font-size: 30px; font-weight: 700;");
  rule(".cash-heading", fmt::format("color: {}; font-size: 12px; font-weight: 700; "
                                    "letter-spacing: 1px;",
                                    C::textSecondary.css()));
  rule(".cash-band-z", fmt::format("background-color: {}; border-radius: 8px; padding: 10px;",
                                   C::error.withOpacity(0.18).css()));
  rule(".cash-band-x", fmt::format("background-color: {}; border-radius: 8px; padding: 10px;",
                                   C::primary.withOpacity(0.18).css()));
  rule("button.cash-close",
       fmt::format("{} background-color: {}; color: #FFFFFF; min-height: 52px; font-weight: 700;",
                   kFlat, C::error.css()));
  rule("button.cash-close:disabled", "opacity: 0.5;");
  rule(".cash-muted", fmt::format("color: {};", C::textMuted.css()));
  rule(".cash-caption", fmt::format("color: {}; font-size: 11px; font-weight: 600; "
                                    "letter-spacing: 1px;",
                                    C::textSecondary.css()));
  rule(".cash-amount", "font-size: 26px; font-weight: 700;");
  rule(".cash-chip", fmt::format("border: 1px solid {}; border-radius: 6px; padding: 2px 8px; "
                                 "font-weight: 600;",
                                 C::border.css()));
  rule("button.cash-mode",
       fmt::format("{} background-color: {}; color: {}; border: 1px solid {}; "
                   "border-radius: 10px; padding: 10px; font-weight: 600;",
                   kFlat, C::surface.css(), C::textSecondary.css(), C::border.css()));
  rule("button.cash-mode:checked",
       fmt::format("background-color: {}; color: {}; border-color: {};",
                   C::primary.withOpacity(0.2).css(), C::primary.css(), C::primary.css()));
  rule(".cash-table", fmt::format("background-color: {}; border: 1px solid {}; "
                                  "border-radius: 12px;",
                                  C::surface.css(), C::border.css()));
  rule(".cash-table-heading", fmt::format("color: {}; font-size: 11px; font-weight: 600; "
                                          "padding: 10px 12px;",
                                          C::textMuted.css()));
  // The borders are present but transparent, 1px around and 4px on the left, so selecting a row
  // only colours them and its content does not shift.
  rule("button.cash-row",
       fmt::format("{} background-color: transparent; color: {}; border: 1px solid transparent; "
                   "border-left: 4px solid transparent; border-radius: 8px; padding: 0 8px; "
                   "min-height: 60px;",
                   kFlat, C::textPrimary.css()));
  rule("button.cash-row.selected",
       fmt::format("background-color: {}; border-color: {}; border-left-color: {};",
                   C::primary.withOpacity(0.12).css(), C::primary.css(), C::primary.css()));
  // Counts line up, and the selected row's filled count takes no more room than the others.
  rule(".cash-row-count", "font-feature-settings: \"tnum\"; padding: 2px 8px; border-radius: 6px;");
  rule("button.cash-row.selected .cash-row-count",
       fmt::format("background-color: {}; color: {};", C::primary.css(), C::onPrimary.css()));
  // The heights 64 and, for .compact, 48 equal the key heights in shift_cash_keypad.cc, from which
  // heightFor() works out the room needed: change them together.
  rule("button.cash-key",
       fmt::format("{} background-color: {}; color: {}; border: none; border-radius: 12px; "
                   "min-height: 64px; font-size: 22px; font-weight: 600;",
                   kFlat, C::surface.css(), C::textPrimary.css()));
  rule("button.cash-key.compact", "min-height: 48px; font-size: 18px;");
  rule("button.cash-key.dark", fmt::format("background-color: {};", C::surfaceVariant.css()));
  rule("button.cash-key:disabled", fmt::format("color: {};", C::textMuted.css()));
  rule(".cash-entry-value", "font-size: 28px; font-weight: 700;");
  rule(".cash-entry-value.compact", "font-size: 22px;");
  return css;
}

void CashCountLook::install(Gtk::Widget& widget) {
  AppTheme::installSheet(widget, "cash-count", css);
}

double CashCountLook::textScale() {
  auto settings = Gtk::Settings::get_default();
  if (!settings) return 1.0;
  const int dpi = settings->property_gtk_xft_dpi().get_value();  // 1024ths of a dot per inch
  // GTK gives -1 for an unset resolution, which counts as 1.0. 120 dpi arrives as 122880, and
  // 122880 / 98304 is 1.25; 72 dpi gives 0.75, so callers must expect values below 1.
  return dpi > 0 ? dpi / (96.0 * 1024.0) : 1.0;
}

}  // namespace morvane
