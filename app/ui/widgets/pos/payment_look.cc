/*
 * Supplies the style rules for large money digits, the QR frame, chip buttons and the tender box,
 * registered through AppTheme under the name "payment".
 */
#include "app/ui/widgets/pos/payment_look.h"

#include <fmt/format.h>

#include "app/ui/theme/app_theme.h"
#include "app/utils/app_colors.h"

namespace morvane {

void installPaymentLook(Gtk::Widget& widget) {
  AppTheme::installSheet(widget, "payment", [] {
    using C = AppColors;
    std::string css;
    // Doubled braces are fmt's escape for literal ones; single braces take the colours. The rules
    // added without fmt::format must keep single braces.
    css += fmt::format(
        ".money-large {{ font-size: 32px; font-weight: 700; color: {}; font-family: \"JetBrains "
        "Mono\", \"DejaVu Sans Mono\", monospace; }}\n",
        C::primary.css());
    // Fixed black on white, not theme colours, so that a QR code stays dark on light.
    css += ".qr-frame { background-color: #ffffff; border-radius: 12px; color: #000000; }\n";
    css += fmt::format(
        "button.chip {{ background-image: none; box-shadow: none; background-color: {}; color: "
        "{}; border: 1px solid {}; border-radius: 18px; padding: 8px 12px; }}\n",
        C::surface.css(), C::textPrimary.css(), C::border.css());
    css += fmt::format(
        ".tender-box {{ border: 1px solid {}; border-radius: 12px; padding: 12px; "
        "background-color: {}; }}\n",
        C::border.css(), C::surface.css());
    // The voucher's ticket and the reward's gift stand apart from their words.
    css += "#payment-voucher image, #payment-rewards image { margin-right: 6px; }\n";
    return css;
  });
}

}  // namespace morvane
