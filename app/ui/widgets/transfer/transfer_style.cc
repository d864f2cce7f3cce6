/*
 * Builds one style sheet from a text template and the palette, and hands its builder to the theme
 * under the key "transfer".
 */
#include "app/ui/widgets/transfer/transfer_style.h"

#include <fmt/format.h>

#include <string>

#include "app/ui/theme/app_theme.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

// Doubled braces come out as the literal braces of CSS, while {0} to {6} take the arguments by
// position, so their order must not change. {2} colours both the success badge and the confirm
// button, {5} both the muted and the monospace text. The corner radii are half the minimum sizes,
// 9 of 18 and 48 of 96, which makes a dot or badge round as long as its content does not stretch
// it.
std::string transferCss() {
  return fmt::format(
      ".qr-panel {{ background-color: white; border-radius: 16px; padding: 12px; }}\n"
      "button.qr-dot {{ background-image: none; background-color: {0}; border: none; "
      "border-radius: 9px; min-width: 18px; min-height: 18px; padding: 0; }}\n"
      "button.qr-dot.current {{ background-color: {1}; }}\n"
      ".transfer-badge {{ border-radius: 48px; min-width: 96px; min-height: 96px; color: white; }}\n"
      ".transfer-badge.success {{ background-color: {2}; }}\n"
      ".transfer-badge.warning {{ background-color: {3}; }}\n"
      ".transfer-badge.error {{ background-color: {4}; }}\n"
      ".transfer-title {{ font-size: 22px; font-weight: 700; }}\n"
      ".transfer-muted {{ color: {5}; }}\n"
      ".transfer-mono {{ font-family: monospace; color: {5}; }}\n"
      "button.transfer-confirm {{ background-image: none; background-color: {2}; color: white; "
      "border: none; border-radius: 10px; padding: 12px 24px; font-weight: 600; }}\n"
      ".scan-veil {{ background-color: rgba(0, 0, 0, 0.6); }}\n"
      ".scan-panel {{ background-color: {6}; padding: 16px; }}\n"
      ".scan-state {{ color: white; font-size: 16px; }}\n",
      AppColors::textMuted.css(), AppColors::primary.css(), AppColors::success.css(),
      AppColors::warning.css(), AppColors::error.css(), AppColors::textSecondary.css(),
      AppColors::surface.css());
}

}  // namespace

void installTransferStyle(Gtk::Widget& widget) {
  AppTheme::installSheet(widget, "transfer", transferCss);
}

}  // namespace morvane
