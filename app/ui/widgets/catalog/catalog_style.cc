/*
 * Builds the style sheet of the product rows as one string and installs it under the name
 * "catalog". Rows then change their look by gaining or losing classes through `setStyleClass()`,
 * not by parsing new CSS. The class names in the sheet have to match those the rows put on.
 */
#include "app/ui/widgets/catalog/catalog_style.h"

#include <fmt/format.h>

#include <string>

#include "app/ui/theme/app_theme.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

constexpr Color kBlue{0xFF3B82F6};

// A pill's text has the full colour and its background the same colour at 20 percent opacity.
// Doubled braces come out of `fmt::format` as single ones.
std::string pillCss(const char* cls, Color color) {
  return fmt::format(
      ".product-pill.{0} {{ background-image: none; background-color: {1}; color: {2}; }}\n", cls,
      color.withOpacity(0.2).css(), color.css());
}

std::string catalogCss() {
  // The numbers in braces are positions in the argument list below, and several are used more than
  // once: {6}, the warning colour, serves both a refused subline and the toggle strip. Add new
  // colours at the end, or renumber the rules.
  return fmt::format(
             "button.product-card {{ background-image: none; background-color: {0}; "
             "border: 1px solid {1}; border-radius: 10px; padding: 10px; }}\n"
             "button.product-card.product-card-new {{ border-color: {2}; }}\n"
             ".product-name {{ font-weight: bold; color: {3}; }}\n"
             ".product-name.product-inactive {{ font-weight: normal; color: {4}; "
             "text-decoration-line: line-through; }}\n"
             ".product-subline {{ color: {5}; font-size: 12px; }}\n"
             ".product-subline.product-refused {{ color: {6}; }}\n"
             ".product-price {{ font-family: monospace; color: {3}; }}\n"
             ".product-price.product-inactive {{ color: {4}; }}\n"
             ".product-pill {{ border: none; box-shadow: none; border-radius: 6px; "
             "padding: 1px 6px; font-size: 10px; font-weight: bold; min-height: 0; "
             "min-width: 0; }}\n"
             ".product-swipe {{ border-radius: 10px; padding: 0 16px; color: black; }}\n"
             ".product-swipe.product-swipe-toggle {{ background-color: {6}; }}\n"
             ".product-swipe.product-swipe-archive {{ background-color: {7}; }}\n",
             AppColors::surface.css(), AppColors::border.css(), kBlue.css(),
             AppColors::textPrimary.css(), AppColors::textMuted.css(),
             AppColors::textSecondary.css(), AppColors::warning.css(), AppColors::error.css()) +
         pillCss("product-pill-new", kBlue) + pillCss("product-pill-conflict", AppColors::error) +
         pillCss("product-pill-pending", AppColors::warning) +
         pillCss("product-pill-inactive", AppColors::textMuted);
}

}  // namespace

void installCatalogStyle(Gtk::Widget& widget) {
  AppTheme::installSheet(widget, "catalog", catalogCss);
}

void setStyleClass(Gtk::Widget& widget, const char* cls, bool on) {
  auto style = widget.get_style_context();
  // A list sets its classes again on each bind; when nothing changes, the style context is left
  // alone.
  if (style->has_class(cls) == on) return;
  if (on) {
    style->add_class(cls);
  } else {
    style->remove_class(cls);
  }
}

}  // namespace morvane
