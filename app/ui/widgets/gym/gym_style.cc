/*
 * Generates the gym's style sheet from the app's colours and supplies the small widget builders
 * that use its classes. The sheet's text is put together from loops over the known statuses and
 * filter chips, followed by one block of fixed rules with the colours filled in. gymStatusClass
 * works from the same status list as the first loop, so a class it returns has a rule in the
 * sheet. The label and icon builders pass their class lists through addGymClasses and return
 * managed widgets for the caller to pack.
 */
#include "app/ui/widgets/gym/gym_style.h"

#include <fmt/format.h>

#include "app/providers/gym/gym_data.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"

namespace morvane {
namespace {

// Read by both gymCss and gymStatusClass, so a status added here gets its rules and its class name
// together. "other" has to stay, since gymStatusClass falls back to it.
constexpr std::string_view kMembershipStatuses[] = {"active", "expiring", "expired", "frozen", "other"};
// The chips of the member list, with the colour of each; "all" is teal.
constexpr std::string_view kChipKeys[] = {"all", "active", "expiring", "expired", "frozen"};

// The text goes through fmt, so a CSS brace is written doubled and a single pair marks a colour or
// a name.
std::string gymCss() {
  const Color accent = gymAccent();
  std::string css;
  for (std::string_view status : kMembershipStatuses) {
    const Color color = memberStatusColor(status);
    // For "frozen" this writes .gym-status-frozen with the text colour and
    // .gym-dot.gym-status-frozen with the same colour as fill.
    css += fmt::format(".gym-status-{0} {{ color: {1}; }}\n"
                       ".gym-dot.gym-status-{0} {{ background-color: {1}; }}\n",
                       status, color.css());
  }
  for (std::string_view key : kChipKeys) {
    const Color color = key == "all" ? AppColors::primary : memberStatusColor(key);
    // An unselected chip has the secondary text colour; a selected one takes its own colour, at
    // 0.15 opacity for the fill and 0.4 for the border. These selectors name more classes than the
    // plain button.gym-chip rule below, so they win although they come earlier.
    css += fmt::format(
        "button.gym-chip.gym-chip-{0} {{ color: {4}; }}\n"
        "button.gym-chip.gym-chip-{0}.gym-selected {{ background-color: {1}; "
        "border-color: {2}; color: {3}; font-weight: 600; }}\n",
        key, color.withOpacity(0.15).css(), color.withOpacity(0.4).css(), color.css(),
        AppColors::textSecondary.css());
  }
  // The numbers are positions in the argument list at the end: {4} is the accent at 0.15 opacity,
  // {5} the full accent and {11} the accent at 0.6. A colour inserted in the middle would shift
  // those after it, so a new one belongs at the end. Round shapes have a radius of half their
  // size: 20 for the 40px avatar, 36 for the 72px one, 4 for the 8px dot; change both together.
  css += fmt::format(
      ".gym-card {{ background-color: {0}; border: 1px solid {1}; border-radius: 10px; "
      "padding: 10px 12px; }}\n"
      "button.gym-card {{ background-image: none; box-shadow: none; text-shadow: none; "
      "color: {3}; }}\n"
      ".gym-avatar {{ background-color: {4}; color: {5}; border-radius: 20px; min-width: 40px; "
      "min-height: 40px; font-weight: 700; font-size: 16px; }}\n"
      ".gym-avatar-large {{ background-color: {4}; color: {5}; border-radius: 36px; "
      "min-width: 72px; min-height: 72px; font-weight: 700; font-size: 28px; }}\n"
      ".gym-dot {{ border-radius: 4px; min-width: 8px; min-height: 8px; }}\n"
      ".gym-accent {{ color: {5}; }}\n"
      "label.status-badge.gym-tier-badge {{ color: {5}; background-color: {4}; }}\n"
      ".gym-amber {{ color: {6}; }}\n"
      ".gym-grey {{ color: {7}; }}\n"
      ".gym-red {{ color: {8}; }}\n"
      ".gym-figure {{ font-size: 22px; font-weight: 700; }}\n"
      ".gym-figure.gym-figure-long {{ font-size: 13px; }}\n"
      ".gym-big-figure {{ font-size: 26px; font-weight: 700; }}\n"
      "progressbar.gym-bar trough {{ min-height: 8px; border-radius: 4px; background-color: {9}; "
      "border: none; }}\n"
      "progressbar.gym-bar progress {{ min-height: 8px; border-radius: 4px; "
      "background-color: {5}; border: none; }}\n"
      "button.gym-chip {{ background-image: none; box-shadow: none; text-shadow: none; "
      "background-color: {0}; border: 1px solid {1}; color: {7}; border-radius: 16px; "
      "padding: 4px 12px; }}\n"
      ".gym-day-head {{ color: {3}; font-weight: 700; font-size: 14px; padding: 6px 0; }}\n"
      ".gym-day .gym-card:hover {{ border-color: {11}; }}\n"
      ".gym-day .gym-card:active {{ background-color: {4}; }}\n"
      ".gym-no-classes {{ border: 1px dashed {1}; border-radius: 8px; padding: 14px 8px; "
      "color: {7}; opacity: 0.6; }}\n"
      ".gym-boxed {{ border: 1px dashed {1}; border-radius: 10px; padding: 16px; color: {7}; }}\n"
      "button.gym-fab {{ background-image: none; color: white; border: none; text-shadow: none; "
      "box-shadow: none; border-radius: 24px; padding: 10px 20px; font-weight: 700; }}\n"
      "button.gym-tier-box {{ background-image: none; box-shadow: none; text-shadow: none; "
      "background-color: {0}; border: 1px solid {1}; border-radius: 10px; padding: 12px; "
      "color: {3}; }}\n"
      "button.gym-tier-box.gym-chosen {{ border-color: {5}; }}\n"
      ".gym-tile {{ background-color: {4}; color: {5}; border-radius: 8px; min-width: 40px; "
      "min-height: 40px; }}\n"
      "button.desk-action.gym-filled {{ background-color: {5}; color: white; border: none; }}\n"
      "button.desk-action.gym-outlined-blue {{ background-color: transparent; color: {10}; "
      "border: 1px solid {10}; }}\n"
      "button.desk-action.gym-outlined {{ background-color: transparent; color: {3}; "
      "border: 1px solid {1}; }}\n",
      AppColors::surface.css(), AppColors::border.css(), AppColors::scaffold.css(),
      AppColors::textPrimary.css(), accent.withOpacity(0.15).css(), accent.css(),
      AppColors::warning.css(), Color{0xFF64748B}.css(), AppColors::error.css(),
      AppColors::surfaceVariant.css(), Color{0xFF3B82F6}.css(), accent.withOpacity(0.6).css());
  return css;
}

}  // namespace

Color gymAccent() { return AppColors::getVerticalAccent("gym"); }

// The service desk's sheet goes in as well, because gym rules such as
// button.desk-action.gym-filled only refine its buttons.
void installGymStyle(Gtk::Widget& widget) {
  installServiceDeskStyle(widget);
  AppTheme::installSheet(widget, "gym", gymCss);
}

// The comparison is exact, so a different case, an empty text or an unknown status all give
// "gym-status-other".
std::string gymStatusClass(std::string_view status) {
  for (std::string_view known : kMembershipStatuses) {
    if (known != "other" && status == known) return "gym-status-" + std::string(status);
  }
  return "gym-status-other";
}

// add_class takes a single class name, so the list is split here. For "desk-action gym-filled" the
// first space is at 11, giving "desk-action"; the search goes on from 12, finds no further space,
// adds "gym-filled" and stops. An empty list adds nothing.
void addGymClasses(Gtk::Widget& widget, const std::string& classes) {
  std::size_t start = 0;
  while (start < classes.size()) {
    const std::size_t end = classes.find(' ', start);
    const std::string one = classes.substr(start, end == std::string::npos ? end : end - start);
    // Two spaces in a row yield an empty piece, which is skipped.
    if (!one.empty()) widget.get_style_context()->add_class(one);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

Gtk::Label* gymLabel(const std::string& text, const char* name, const std::string& classes) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  if (name != nullptr) label->set_name(name);
  // Callers that want centred text, such as the profile's name, set the alignment again
  // afterwards.
  label->set_xalign(0);
  addGymClasses(*label, classes);
  return label;
}

Gtk::Label* gymCutLabel(const std::string& text, const char* name, const std::string& classes) {
  Gtk::Label* label = gymLabel(text, name, classes);
  mayBeCut(*label);
  return label;
}

// The spinner and label belong to the caller and are only set up and added here. Starting the
// spinner and choosing the visible page, by the names "loading" and "status", are left to the
// caller.
void addGymLoadPages(Gtk::Stack& stack, Gtk::Spinner& spinner, Gtk::Label& status,
                     const std::string& prefix, bool red) {
  spinner.set_name(prefix + "-spinner");
  spinner.set_halign(Gtk::ALIGN_CENTER);
  spinner.set_valign(Gtk::ALIGN_CENTER);
  spinner.set_size_request(32, 32);
  status.set_name(prefix + "-status");
  // The colour is fixed at set-up: one label does not switch between red and muted by itself.
  status.get_style_context()->add_class(red ? "gym-red" : "desk-muted");
  status.set_line_wrap(true);
  stack.add(spinner, "loading");
  stack.add(status, "status");
}

Gtk::Image* gymIcon(const char* iconName, const std::string& classes) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  addGymClasses(*icon, classes);
  return icon;
}

}  // namespace morvane
