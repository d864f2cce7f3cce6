#include "app/ui/widgets/hotel/ktv_style.h"

#include <fmt/format.h>

#include "app/providers/hospitality/ktv_room_view.h"
#include "app/core/task.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

constexpr const char* kKtvStatuses[] = {"available", "occupied", "cleaning"};
constexpr Color kKtvPurple{0xFFA855F7};
constexpr Color kKtvIndigo{0xFF6366F1};

Task<void> ktvSheetShown(Task<std::optional<std::string>> sheet) { co_await std::move(sheet); }

std::string ktvCss() {
  std::string css;
  for (const char* status : kKtvStatuses) {
    const Color color = ktvRoomLook(status).color;
    css += fmt::format(
        ".ktv-{0}.ktv-icon, .ktv-chip.ktv-{0} {{ color: {1}; }}\n"
        ".ktv-chip.ktv-{0} {{ background-color: {2}; }}\n",
        status, color.css(), color.withOpacity(0.15).css());
  }
  const Color blue = ktvRoomLook("occupied").color;
  css += fmt::format(
      "button.ktv-card {{ background-image: none; background-color: {0}; border-radius: 14px; "
      "border: 1px solid {1}; padding: 10px; }}\n"
      "button.ktv-card.ktv-occupied {{ border: 1.5px solid {2}; }}\n"
      ".ktv-name {{ color: {3}; font-weight: 700; font-size: 16px; }}\n"
      ".ktv-chip {{ border-radius: 8px; padding: 2px 8px; font-size: 12px; font-weight: 600; }}\n"
      ".ktv-tier {{ color: {4}; background-color: {5}; border-radius: 6px; padding: 1px 6px; "
      "font-size: 11px; font-weight: 600; }}\n"
      ".ktv-glow {{ background-color: {6}; border-radius: 8px; padding: 4px 8px; }}\n"
      ".ktv-clock {{ color: {2}; font-size: 22px; font-weight: 700; }}\n"
      ".ktv-clock-icon {{ color: {2}; }}\n"
      ".ktv-projected {{ color: {3}; font-size: 14px; font-weight: 600; }}\n"
      ".ktv-fb {{ color: {4}; font-size: 13px; }}\n"
      ".ktv-muted {{ color: {7}; font-size: 13px; }}\n"
      ".ktv-rate {{ color: {7}; font-size: 14px; }}\n"
      ".ktv-sheet-title {{ color: {3}; font-weight: 700; font-size: 18px; }}\n"
      "button.ktv-action {{ background-image: none; border: none; border-radius: 10px; "
      "padding: 10px; font-weight: 600; color: white; }}\n"
      "button.ktv-action.start, button.ktv-action.available {{ background-color: #2DD4BF; "
      "color: black; }}\n"
      "button.ktv-action image, button.ktv-charge image, button.ktv-pay image {{ margin-right: 8px; }}\n"
      "button.ktv-action.end {{ background-color: #3B82F6; }}\n"
      "button.ktv-action.food, button.ktv-action.extend {{ background-color: {4}; }}\n"
      ".ktv-caption {{ color: {7}; font-size: 12px; font-weight: 700; }}\n"
      ".ktv-row-label {{ color: {3}; }}\n"
      ".ktv-row-value {{ color: {3}; font-weight: 600; }}\n"
      ".ktv-row-value.grace {{ color: {8}; }}\n"
      ".ktv-row-value.overtime {{ color: {9}; }}\n"
      ".ktv-row-value.bold, .ktv-row-label.bold {{ font-weight: 700; }}\n"
      ".ktv-grand-label {{ color: {3}; font-weight: 800; font-size: 16px; }}\n"
      ".ktv-grand-value {{ color: {8}; font-weight: 800; font-size: 22px; }}\n"
      ".ktv-receipt-icon {{ color: {8}; }}\n"
      "button.ktv-charge {{ background-image: none; background-color: transparent; color: {10}; "
      "border: 1.5px solid {10}; border-radius: 10px; padding: 10px; font-weight: 600; }}\n"
      "button.ktv-pay {{ background-image: none; background-color: {8}; color: black; border: none; "
      "border-radius: 10px; padding: 10px; font-weight: 600; }}\n"
      ".ktv-field-label {{ color: {7}; font-size: 12px; }}\n"
      ".ktv-dialog-error {{ color: {11}; }}\n",
      AppColors::surface.css(), AppColors::border.css(), blue.css(), AppColors::textPrimary.css(),
      kKtvPurple.css(), kKtvPurple.withOpacity(0.15).css(), blue.withOpacity(0.18).css(),
      AppColors::textSecondary.css(), AppColors::success.css(), AppColors::warning.css(),
      kKtvIndigo.css(), AppColors::error.css());
  return css;
}

}  // namespace

void installKtvStyle(Gtk::Widget& widget) { AppTheme::installSheet(widget, "ktv", ktvCss); }

void openKtvSheet(Gtk::Widget& anchor, Gtk::Widget& sheet, double maxHeightFactor) {
  spawn(ktvSheetShown(showSheet(anchor, *Gtk::make_managed<Gtk::Box>(), sheet, maxHeightFactor)),
        "ktv sheet");
}

std::string ktvStatusClass(const std::string& status) {
  if (status == "occupied" || status == "cleaning") return "ktv-" + status;
  return "ktv-available";
}

void setKtvStatusClass(Gtk::Widget& widget, const std::string& status) {
  auto style = widget.get_style_context();
  for (const char* known : kKtvStatuses) style->remove_class(std::string("ktv-") + known);
  style->add_class(ktvStatusClass(status));
}

}  // namespace morvane
