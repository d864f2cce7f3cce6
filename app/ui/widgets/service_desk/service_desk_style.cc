/*
 * Holds the common look of the service desk: one style sheet, and small builders that return
 * managed GTK widgets already carrying its classes. A panel calls installServiceDeskStyle() for
 * the sheet, then builds its parts with the helpers and packs them, which hands their lifetime to
 * the container. Fixed looks come from classes in the sheet, while colours known only at run time
 * are painted on the single widget by deskFill() and deskChip(). The status list ties the
 * generated rules to deskStatusClass(), so both sides agree on the class names.
 */
#include "app/ui/widgets/service_desk/service_desk_style.h"

#include <fmt/format.h>

#include <string_view>

#include "app/providers/service_desk/service_desk_data.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

// Read both by deskCss(), which writes the rules, and by deskStatusClass(), which hands out the
// class. A status added here gets both at once; one left out falls back to "desk-other".
constexpr std::string_view kColouredStatuses[] = {"checked_in", "in_progress", "upcoming",
                                                  "waiting",    "completed",   "cancelled"};

// Builds the sheet in two parts: three rules for each known status, then the fixed rules. For
// "waiting" the first part yields ".desk-waiting", ".desk-section-header.desk-waiting" and
// ".desk-dot.desk-waiting", all from that status's one colour.
std::string deskCss() {
  std::string css;
  for (std::string_view status : kColouredStatuses) {
    const Color color = appointmentStatusLook(std::string(status)).color;
    // Doubled braces come out of fmt as the single braces of CSS. The header tint is the status
    // colour at 0.08 opacity, faint enough for text in the full colour to stand on it.
    css += fmt::format(
        ".desk-{0} {{ color: {1}; }}\n"
        ".desk-section-header.desk-{0} {{ background-color: {2}; border-left: 3px solid {1}; }}\n"
        ".desk-dot.desk-{0} {{ background-color: {1}; }}\n",
        status, color.css(), color.withOpacity(0.08).css());
  }
  // Passed twice below: as it is for {10}, and at 0.12 opacity for {12}.
  const Color blue{0xFF3B82F6};
  // The numbers are positions in the argument list at the end, 0 to 13: {0} is textSecondary, {5}
  // primary, {8} error, {13} the faint error tint. A new colour belongs at the end of that list,
  // since one put in the middle shifts every later number. Round shapes rely on a radius of half
  // the minimum size, as 20px on the 40px avatar and 9px on the 18px conflict count; change both
  // together. The disabled filled-accent rule names one class more than the general disabled rule,
  // so its opacity of 1 wins over 0.45.
  css += fmt::format(
      ".desk-other {{ color: {0}; }}\n"
      ".desk-section-header {{ padding: 6px 10px; border-radius: 4px; font-weight: 600; }}\n"
      ".desk-dot {{ border-radius: 4px; min-width: 8px; min-height: 8px; }}\n"
      ".desk-count {{ font-family: monospace; }}\n"
      "button.appointment-card {{ background-image: none; background-color: {1}; "
      "border: 1px solid {2}; border-radius: 10px; padding: 10px 12px; }}\n"
      ".appointment-time {{ color: {3}; font-weight: 700; font-size: 15px; }}\n"
      ".appointment-duration {{ color: {0}; font-family: monospace; font-size: 11px; }}\n"
      ".appointment-rule {{ background-color: {2}; min-width: 2px; }}\n"
      ".appointment-customer {{ color: {3}; font-weight: 600; }}\n"
      ".desk-muted {{ color: {0}; }}\n"
      ".desk-small {{ font-size: 12px; }}\n"
      ".desk-heading {{ color: {3}; font-weight: 700; font-size: 16px; }}\n"
      ".desk-caption {{ color: {0}; font-size: 12px; font-weight: 600; }}\n"
      ".desk-info-label {{ color: {0}; }}\n"
      ".desk-info-value {{ color: {3}; font-weight: 600; }}\n"
      ".desk-panel {{ background-color: {4}; }}\n"
      ".desk-teal {{ color: {5}; }}\n"
      ".desk-avatar {{ background-color: {6}; color: {5}; border-radius: 20px; min-width: 40px; "
      "min-height: 40px; font-weight: 700; font-size: 16px; }}\n"
      "button.desk-search {{ background-image: none; background-color: {1}; border: 1px solid {2}; "
      "border-radius: 10px; padding: 10px 12px; }}\n"
      ".desk-customer-card {{ background-color: {1}; border-radius: 10px; padding: 12px; }}\n"
      ".desk-pill {{ background-color: {6}; color: {5}; border-radius: 10px; padding: 2px 10px; "
      "font-size: 12px; }}\n"
      ".desk-boxed {{ border: 1px dashed {2}; border-radius: 10px; padding: 16px; color: {0}; }}\n"
      "button.desk-action {{ background-image: none; border-radius: 10px; padding: 10px; "
      "font-weight: 600; }}\n"
      "button.desk-action.filled-green {{ background-color: {7}; color: white; border: none; }}\n"
      "button.desk-action.filled-teal {{ background-color: {5}; color: white; border: none; }}\n"
      "button.desk-action.filled-accent {{ color: white; border: none; }}\n"
      "button.desk-action.outlined-red {{ background-color: transparent; color: {8}; "
      "border: 1px solid {8}; }}\n"
      "button.desk-action.outlined-accent {{ background-color: transparent; border: 1px solid; }}\n"
      "button.desk-action.outlined-plain {{ background-color: transparent; color: {3}; "
      "border: 1px solid {2}; }}\n"
      "button.desk-action:disabled {{ opacity: 0.45; }}\n"
      // A filled button that cannot be pressed yet is dark grey, whatever its colour when it can.
      "button.desk-action.filled-accent:disabled {{ background-color: {2}; color: {0}; "
      "opacity: 1; }}\n"
      ".conflict-count {{ background-color: {8}; color: white; border-radius: 9px; "
      "min-width: 18px; min-height: 18px; font-size: 11px; font-weight: 700; }}\n"
      "button.conflict-badge image {{ color: {9}; }}\n"
      "button.walk-in-button {{ background-image: none; color: white; border: none; "
      "text-shadow: none; border-radius: 24px; padding: 10px 20px; font-weight: 700; }}\n"
      ".desk-blue {{ color: {10}; }}\n"
      ".desk-note-box {{ border: 1px solid {2}; border-radius: 10px; }}\n"
      "textview.desk-note-text, textview.desk-note-text text {{ background-color: {1}; "
      "color: {3}; }}\n"
      ".desk-conflict-card {{ border-top: 1px solid {2}; padding: 12px 0; }}\n"
      ".desk-conflict-card.desk-first {{ border-top: none; }}\n"
      ".desk-avatar-amber {{ background-color: {11}; color: {9}; border-radius: 20px; "
      "min-width: 40px; min-height: 40px; font-weight: 700; font-size: 16px; }}\n"
      ".desk-chip-amber {{ background-color: {11}; color: {9}; border-radius: 10px; "
      "padding: 2px 10px; font-size: 12px; font-weight: 600; }}\n"
      ".desk-suggestion {{ background-color: {12}; border-radius: 8px; padding: 8px; }}\n"
      ".desk-italic {{ font-style: italic; }}\n"
      ".desk-chip {{ border-radius: 10px; padding: 2px 10px; font-size: 12px; "
      "font-weight: 600; }}\n"
      ".desk-empty-box {{ background-color: {4}; color: {0}; border-radius: 8px; "
      "padding: 12px; }}\n"
      ".desk-failed label, .desk-red {{ color: {8}; }}\n"
      "button.desk-remove image {{ color: {8}; }}\n"
      ".desk-mono {{ font-family: monospace; }}\n"
      ".desk-banner-red {{ background-color: {13}; border: 1px solid {8}; border-radius: 10px; "
      "padding: 10px; }}\n"
      ".desk-amber-row {{ background-color: {11}; border-radius: 8px; padding: 8px; }}\n"
      ".desk-amber {{ color: {9}; }}\n"
      ".desk-plain-row {{ background-color: {4}; border-radius: 8px; padding: 8px; }}\n"
      ".desk-timeline {{ background-color: {4}; border-radius: 8px; padding: 8px 10px; }}\n"
      ".desk-service-card {{ background-image: none; background-color: {1}; "
      "border: 1px solid {2}; border-radius: 10px; padding: 10px; }}\n"
      ".desk-progress trough {{ min-height: 4px; }}\n"
      ".desk-progress progress {{ min-height: 4px; background-color: {5}; }}\n",
      AppColors::textSecondary.css(), AppColors::surface.css(), AppColors::border.css(),
      AppColors::textPrimary.css(), AppColors::scaffold.css(), AppColors::primary.css(),
      AppColors::primary.withOpacity(0.15).css(), AppColors::success.css(), AppColors::error.css(),
      AppColors::warning.css(), blue.css(), AppColors::warning.withOpacity(0.15).css(),
      blue.withOpacity(0.12).css(), AppColors::error.withOpacity(0.12).css());
  return css;
}

}  // namespace

// deskCss is handed over as a function, not as finished text, so the sheet is put together when
// AppTheme calls it.
void installServiceDeskStyle(Gtk::Widget& widget) {
  AppTheme::installSheet(widget, "service-desk", deskCss);
}

// The match is exact, including case: "upcoming" gives "desk-upcoming", while "Upcoming", an empty
// string or an unlisted status gives "desk-other", which has only a muted text colour.
std::string deskStatusClass(const std::string& status) {
  for (std::string_view known : kColouredStatuses) {
    if (status == known) return "desk-" + status;
  }
  return "desk-other";
}

// The caller packs the returned header. onClose moves into the button's click signal and lives as
// long as that connection; it must hold something callable, because an empty std::function throws
// when it is invoked.
Gtk::Box* deskPanelHeader(const char* iconName, const std::string& iconClass,
                          const Glib::ustring& title, const char* closeName,
                          std::function<void()> onClose) {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class(iconClass);
  header->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->get_style_context()->add_class("desk-heading");
  header->pack_start(*label, Gtk::PACK_SHRINK);
  auto* close = Gtk::make_managed<Gtk::Button>();
  nameWidget(*close, closeName, "Close");
  close->get_style_context()->add_class("icon");
  close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close->signal_clicked().connect(std::move(onClose));
  header->pack_end(*close, Gtk::PACK_SHRINK);
  return header;
}

OptionalSlot::OptionalSlot() {
  // Without these two a Gtk::Stack asks for the size of its largest page, so the slot would
  // reserve the held widget's room even while "off" is showing.
  set_hhomogeneous(false);
  set_vhomogeneous(false);
  add(off_, "off");
  set_visible_child("off");
}

// Meant for one widget per slot, because page names in a stack should be unique. It adds the page
// but does not itself switch to it.
void OptionalSlot::hold(Gtk::Widget& widget) { add(widget, "on"); }

// Eight hex digits with leading zeros, so the class has the same length for any colour: 0xFF3B82F6
// gives "colour-ff3b82f6". The sheet above has no rule for these classes; they only record on the
// widget which colour it was given, and the painting is done separately.
std::string deskColourClass(const Color& color) { return fmt::format("colour-{:08x}", color.argb); }

// The selector is "*" because the widget can be of any type. The colour class is added and no
// earlier one is removed, so a second call with another colour leaves both classes on the widget.
void deskFill(Gtk::Widget& widget, const Color& color) {
  widget.get_style_context()->add_class(deskColourClass(color));
  AppTheme::paint(widget, fmt::format("* {{ background-color: {}; }}", color.css()));
}

Gtk::Label* deskChip(const Glib::ustring& text, const Color& color, const std::string& name) {
  auto* chip = Gtk::make_managed<Gtk::Label>(text);
  if (!name.empty()) chip->set_name(name);
  chip->get_style_context()->add_class("desk-chip");
  chip->get_style_context()->add_class(deskColourClass(color));
  AppTheme::paint(
      *chip, fmt::format("label {{ color: {}; background-color: {}; "
                         "border: 1px solid {}; }}",
                         color.css(), color.withOpacity(0.1).css(), color.withOpacity(0.3).css()));
  // Keeps the chip at its own size; with the default fill alignment it would stretch over the
  // whole cell of a chip row.
  chip->set_halign(Gtk::ALIGN_START);
  chip->set_valign(Gtk::ALIGN_CENTER);
  return chip;
}

// The label is itself the box: "desk-empty-box" gives it the background and padding, and wrapping
// lets a long message grow downwards instead of widening the panel.
Gtk::Label* deskEmptyBox(const Glib::ustring& text, const std::string& name) {
  auto* box = Gtk::make_managed<Gtk::Label>(text);
  if (!name.empty()) box->set_name(name);
  box->set_line_wrap(true);
  box->get_style_context()->add_class("desk-empty-box");
  return box;
}

// An empty name leaves the widget's default name and a null styleClass adds no class, so both can
// be left out by a caller.
Gtk::Label* deskLabel(const Glib::ustring& text, const std::string& name, const char* styleClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  if (!name.empty()) label->set_name(name);
  // A label centres its text by default, which shows once a box gives it more width than the text
  // needs.
  label->set_xalign(0);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return label;
}

// The part is as tall as its child up to maxHeight, and scrolls beyond that. With maxHeight 200, a
// child of 120 pixels asks for 120, and one of 500 asks for 200 and gets a scrollbar. The child is
// added but not made managed here, so its lifetime is the caller's concern.
Gtk::ScrolledWindow* deskScrollPart(Gtk::Widget& child, const std::string& name, int maxHeight) {
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_name(name);
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->set_max_content_height(maxHeight);
  scroll->add(child);
  return scroll;
}

// Symbolic icons are drawn in the CSS text colour, so a class such as "desk-teal" that sets only
// color is enough to tint them.
Gtk::Image* deskIcon(const char* iconName, const char* styleClass) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  if (styleClass != nullptr) image->get_style_context()->add_class(styleClass);
  return image;
}

// The chips are for reading, so selection is off. A line takes at most 12 and breaks sooner when
// the width runs out: 14 chips need at least two lines. Gtk::FlowBox wraps each added widget in a
// FlowBoxChild, so get_children() returns those wrappers and not the chips.
Gtk::FlowBox* deskChipRow() {
  auto* chips = Gtk::make_managed<Gtk::FlowBox>();
  chips->set_selection_mode(Gtk::SELECTION_NONE);
  chips->set_max_children_per_line(12);
  chips->set_column_spacing(6);
  chips->set_row_spacing(6);
  return chips;
}

Gtk::Label* deskSectionHeading(const Glib::ustring& text) {
  auto* heading = Gtk::make_managed<Gtk::Label>(text);
  heading->set_xalign(0);
  heading->get_style_context()->add_class("desk-caption");
  heading->set_margin_top(8);
  return heading;
}

// The whole row is one button, returned without a click handler, which the caller connects.
// avatarName is separate from name, so the initial can be taken from another text than the one
// displayed.
Gtk::Button* deskPersonRow(const std::string& rowName, const std::string& avatarName,
                           const std::string& name, const std::string& nameName,
                           const std::optional<std::string>& detail,
                           const std::string& detailName) {
  auto* row = Gtk::make_managed<Gtk::Button>();
  nameWidget(*row, rowName, name);
  row->set_relief(Gtk::RELIEF_NONE);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  content->pack_start(*deskAvatar(avatarName), Gtk::PACK_SHRINK);
  auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  words->set_valign(Gtk::ALIGN_CENTER);
  auto* nameLabel = deskLabel(name, nameName, "desk-info-value");
  mayBeCut(*nameLabel);
  words->pack_start(*nameLabel, Gtk::PACK_SHRINK);
  // A missing detail and an empty one are treated alike: no second label is made, and the name
  // stays centred beside the avatar instead of sitting above a blank line.
  if (detail && !detail->empty()) {
    auto* detailLabel = deskLabel(*detail, detailName, "desk-muted");
    mayBeCut(*detailLabel);
    words->pack_start(*detailLabel, Gtk::PACK_SHRINK);
  }
  content->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
  row->add(*content);
  return row;
}

// styleClass goes on without the null check that deskLabel() and deskIcon() make, so it must be a
// real class name.
Gtk::Label* deskAvatar(const std::string& name, const char* styleClass) {
  // Glib::ustring counts characters where std::string counts bytes: "élodie" gives "É", while the
  // first byte alone would be half of a UTF-8 character. An empty name shows "?".
  const Glib::ustring text(name);
  auto* avatar = Gtk::make_managed<Gtk::Label>(text.empty() ? Glib::ustring("?")
                                                            : text.substr(0, 1).uppercase());
  avatar->get_style_context()->add_class(styleClass);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  avatar->set_halign(Gtk::ALIGN_CENTER);
  return avatar;
}

}  // namespace morvane
