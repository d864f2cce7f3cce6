#include "app/ui/theme/app_theme.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <utility>

#include "app/core/log.h"
#include "app/ui/theme/app_icons.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

using C = AppColors;

// The text styles of the theme. The toolkit's style sheets have no line height, so the
// line heights of the text styles are left to the font.
struct TextStyle {
  const char* cssClass;
  int size;
  int weight;
  Color color;
  bool mono;
};
constexpr TextStyle kTextStyles[] = {
    {"headline-large", 24, 700, C::textPrimary, false},
    {"headline-medium", 20, 600, C::textPrimary, false},
    {"title-large", 18, 600, C::textPrimary, false},
    {"title-medium", 16, 500, C::textPrimary, false},
    {"body-large", 14, 400, C::textPrimary, false},
    {"body-medium", 13, 400, C::textSecondary, false},
    {"body-small", 12, 400, C::textMuted, false},
    {"label-large", 14, 600, C::textPrimary, true},
    {"label-small", 10, 500, C::textMuted, false},
};

// Blue for information (a table, a piece of work started).
constexpr Color kInfo{0xFF3B82F6};

constexpr const char* kFont = "\"Inter\", \"DejaVu Sans\", sans-serif";
constexpr const char* kMonoFont = "\"JetBrains Mono\", \"DejaVu Sans Mono\", monospace";

// Buttons of the toolkit's own theme carry gradients, borders and shadows; every button style
// here starts from a clean slate.
constexpr const char* kFlatButton =
    "background-image: none; box-shadow: none; text-shadow: none; -gtk-icon-shadow: none;";

std::string accentName(std::optional<std::string_view> vertical) {
  if (vertical) {
    for (const auto& [key, color] : C::verticalAccents()) {
      if (key == *vertical) return std::string(key);
    }
  }
  return "default";
}

}  // namespace

std::string AppTheme::accentClass(std::optional<std::string_view> vertical) {
  return "accent-" + accentName(vertical);
}

std::string AppTheme::accentBackgroundClass(std::optional<std::string_view> vertical) {
  return "accent-bg-" + accentName(vertical);
}

std::string AppTheme::darkCss() {
  std::string css;
  auto rule = [&css](std::string_view selector, std::string_view body) {
    css += fmt::format("{} {{ {} }}\n", selector, body);
  };

  // Screens and the root.
  rule(".morvane-root, .screen", fmt::format("background-color: {}; color: {}; font-family: {};",
                                             C::scaffold.css(), C::textPrimary.css(), kFont));
  rule(".top-bar", fmt::format("background-color: {}; color: {}; box-shadow: none; "
                               "padding: 8px 12px; min-height: 40px;",
                               C::surface.css(), C::onSurface.css()));
  // A sheet's, card's or bar's own title.
  rule(".title, .top-bar .title", "font-size: 18px; font-weight: 600;");
  // The six cart actions share one row of the cart panel at the display's full width.
  rule("#cart-actions button", "padding: 6px 4px;");
  rule(".card", fmt::format("background-color: {}; border: 1px solid {}; border-radius: 12px; "
                            "box-shadow: none;",
                            C::surface.css(), C::border.css()));
  // A card that is pressed (the payment screen's total): flat like the cards around it.
  rule("button.card", fmt::format("{} color: {};", kFlatButton, C::textPrimary.css()));
  // A card whose content would otherwise touch its edge.
  rule(".padded-card", "padding: 10px 12px;");
  rule("separator",
       fmt::format("background-color: {}; min-width: 1px; min-height: 1px;", C::border.css()));
  // A split's handle is grabbed over a wider padded area; only its one-pixel line is drawn.
  rule("paned > separator",
       fmt::format("background-color: transparent; background-image: image({}); "
                   "background-size: 1px 1px;",
                   C::border.css()));

  // Buttons.
  rule("button.filled",
       fmt::format("{} background-color: {}; color: {}; border: none; padding: 14px 24px; "
                   "border-radius: 10px; font-size: 14px; font-weight: 600;",
                   kFlatButton, C::primary.css(), C::onPrimary.css()));
  rule("button.filled:hover", fmt::format("background-color: {};", C::secondary.css()));
  rule("button.filled:disabled", fmt::format("background-color: {}; color: {};",
                                             C::surfaceVariant.css(), C::textMuted.css()));
  rule("button.outlined",
       fmt::format("{} background-color: transparent; color: {}; border: 1px solid {}; "
                   "padding: 14px 24px; border-radius: 10px; font-size: 14px; font-weight: 600;",
                   kFlatButton, C::onSurface.css(), C::border.css()));
  // A disabled outlined button is dimmed: drawn like an enabled one, it would invite a tap.
  rule("button.outlined:disabled",
       fmt::format("color: {}; border-color: {};", C::textMuted.css(), C::surfaceVariant.css()));
  rule("button.outlined:disabled image", fmt::format("color: {};", C::textMuted.css()));
  rule("button.text", fmt::format("{} background-color: transparent; color: {}; border: none; "
                                  "padding: 10px 16px; border-radius: 10px; font-weight: 600;",
                                  kFlatButton, C::primary.css()));
  rule("button.text.destructive", fmt::format("color: {};", C::error.css()));
  rule("button.filled.destructive", fmt::format("background-color: {};", C::error.css()));
  rule("button.outlined.destructive", fmt::format("color: {}; border-color: {};", C::error.css(),
                                                  C::error.withOpacity(0.6).css()));
  rule("button.icon", fmt::format("{} background-color: transparent; color: {}; border: none; "
                                  "padding: 8px; border-radius: 20px;",
                                  kFlatButton, C::onSurface.css()));
  rule("button.icon.destructive", fmt::format("color: {};", C::error.css()));
  rule("button.text:disabled, button.icon:disabled", fmt::format("color: {};", C::textMuted.css()));
  // Every other button kind (chips, tiles, keys, tabs) is dimmed while disabled: it ignores taps
  // and must not look as if it took them.
  rule("button:disabled:not(.filled):not(.outlined):not(.text):not(.icon)", "opacity: 0.45;");

  // Text fields.
  rule("entry", fmt::format("background-image: none; background-color: {}; color: {}; "
                            "border: 1px solid {}; border-radius: 10px; padding: 14px 16px; "
                            "box-shadow: none; caret-color: {}; transition: none;",
                            C::surfaceVariant.css(), C::textPrimary.css(), C::border.css(),
                            C::primary.css()));
  // The focused field's ring is drawn inside its 1 px border, and at once: a field that changed
  // size as the focus came or went would move every field beneath it from under the next tap.
  rule("entry:focus", fmt::format("border-color: {}; box-shadow: inset 0 0 0 1px {};",
                                  C::primary.css(), C::primary.css()));
  // A field of several lines looks like a text field.
  rule("frame.text-area", fmt::format("background-color: {}; border-radius: 10px;",
                                      C::surfaceVariant.css()));
  rule("frame.text-area > border",
       fmt::format("border: 1px solid {}; border-radius: 10px;", C::border.css()));
  rule("frame.text-area textview, frame.text-area textview text",
       fmt::format("background-color: transparent; color: {}; caret-color: {};",
                   C::textPrimary.css(), C::primary.css()));

  // Text styles.
  for (const auto& s : kTextStyles) {
    rule(fmt::format(".{}", s.cssClass),
         fmt::format("font-size: {}px; font-weight: {}; color: {};{}", s.size, s.weight,
                     s.color.css(), s.mono ? fmt::format(" font-family: {};", kMonoFont) : ""));
  }

  // The accent of each vertical, as text colour and as background.
  rule(".accent-default", fmt::format("color: {};", C::primary.css()));
  rule(".accent-bg-default", fmt::format("background-color: {};", C::primary.css()));
  for (const auto& [key, color] : C::verticalAccents()) {
    rule(fmt::format(".accent-{}", key), fmt::format("color: {};", color.css()));
    rule(fmt::format(".accent-bg-{}", key), fmt::format("background-color: {};", color.css()));
  }

  // Text in the colour of what it tells: done, needs attention, refused, for information.
  rule(".success-text", fmt::format("color: {};", C::success.css()));
  rule(".warning-text", fmt::format("color: {};", C::warning.css()));
  rule(".error-text", fmt::format("color: {};", C::error.css()));
  rule(".info-text", fmt::format("color: {};", kInfo.css()));

  // Figures and codes set in the monospaced face.
  rule(".mono", fmt::format("font-family: {};", kMonoFont));

  // Shared components.
  rule("button.pin-key",
       fmt::format("{} background-color: {}; color: {}; border: none; border-radius: 12px; "
                   "min-height: 60px; padding: 0; font-family: {}; font-size: 22px; "
                   "font-weight: 600;",
                   kFlatButton, C::surface.css(), C::textPrimary.css(), kMonoFont));
  rule("button.pin-key.backspace", fmt::format("background-color: {};", C::surfaceVariant.css()));
  rule("button.pin-key.clear", fmt::format("background-color: {}; color: {};",
                                           C::error.withOpacity(0.2).css(), C::error.css()));
  rule("button.pin-key:active", "opacity: 0.8;");
  // On a dialog's surface the keys stand out as keys.
  rule(".dialog button.pin-key:not(.clear)", fmt::format("background-color: {};", C::surfaceVariant.css()));
  // The void dialog's mark: a cancel sign in a red circle.
  rule(".void-mark", fmt::format("color: {}; background-color: {}; border-radius: 50%; "
                                 "padding: 6px;",
                                 C::error.css(), C::error.withOpacity(0.15).css()));
  // The product keypad of the sale screen.
  rule("entry.keypad-input", fmt::format("font-family: {}; font-size: 24px;", kMonoFont));
  rule("button.pin-key.keypad-key-small", "font-size: 14px;");
  rule("button.pin-key.submit",
       fmt::format("background-color: {}; color: {};", C::primary.css(), C::onPrimary.css()));
  rule(".keypad-qr-hint",
       fmt::format("color: {}; font-size: 15px; font-weight: 600;", C::primary.css()));
  rule(".keypad-code",
       fmt::format("font-family: {}; font-size: 11px; color: {};", kMonoFont, C::textMuted.css()));
  rule("button.keypad-result",
       fmt::format("{} background-color: {}; color: {}; border: none; border-radius: 8px; "
                   "padding: 8px 12px;",
                   kFlatButton, C::surface.css(), C::textPrimary.css()));
  // The camera scanner page: white on the live picture, amber for a lit torch.
  rule(".scanner-page", "background-color: #000000;");
  rule(".scanner-top-bar", "background-color: transparent; padding: 8px 12px;");
  rule(".scanner-title", "color: #FFFFFF; font-size: 18px; font-weight: 600;");
  rule("button.scanner-button, .torch-off, .scanner-hint, .scanner-camera-state",
       "color: #FFFFFF;");
  rule(".torch-on", fmt::format("color: {};", Color{0xFFF59E0B}.css()));
  rule(".sheet",
       fmt::format("background-color: {}; border-radius: 16px 16px 0 0;", C::surface.css()));
  // A sheet risen off the foot to keep clear of what opened it (picker_room.h).
  rule(".sheet.risen", "border-radius: 16px;");
  rule(".drag-handle", fmt::format("background-color: {}; border-radius: 2px; min-width: 40px; "
                                   "min-height: 4px;",
                                   C::border.css()));
  rule(".status-badge", "border-radius: 6px; padding: 2px 8px; font-size: 12px; font-weight: 600;");
  // 43 plus the 1-unit line below: 44 in all.
  rule(".tab-bar", fmt::format("background-color: {}; border-bottom: 1px solid {}; "
                               "min-height: 43px;",
                               C::surface.css(), C::border.css()));
  rule("button.tab", fmt::format("{} background-color: transparent; border: none; "
                                 "border-radius: 0; border-bottom: 2px solid transparent; "
                                 "color: {}; font-size: 13px; font-weight: 400; padding: 0 8px;",
                                 kFlatButton, C::textSecondary.css()));
  rule("button.tab.selected", fmt::format("color: {}; font-weight: 600; "
                                          "border-bottom: 2px solid {};",
                                          C::primary.css(), C::primary.css()));
  // A strip of filters (the sale screen's categories): the selected one filled with the accent.
  rule("button.category-tab",
       fmt::format("{} background-color: transparent; border: none; border-radius: 8px; "
                   "color: {}; font-weight: 400; padding: 6px 14px; margin: 6px 2px;",
                   kFlatButton, C::textSecondary.css()));
  rule("button.category-tab.selected",
       fmt::format("background-color: {}; color: {}; font-weight: 600;", C::primary.css(),
                   C::onPrimary.css()));
  // Two or three mutually exclusive choices side by side (discount type, split mode).
  rule("button.choice", fmt::format("{} background-color: {}; color: {}; border: 1px solid {}; "
                                    "border-radius: 10px; padding: 10px 16px;",
                                    kFlatButton, C::surfaceVariant.css(), C::textSecondary.css(),
                                    C::border.css()));
  rule("button.choice.selected",
       fmt::format("background-color: {}; color: {}; border-color: {}; font-weight: 600;",
                   C::primary.css(), C::onPrimary.css(), C::primary.css()));
  // A button that shows what is applied (a voucher, a reward, split on): green.
  rule("button.success-text", fmt::format("color: {}; border-color: {};", C::success.css(),
                                          C::success.withOpacity(0.6).css()));
  // The payment screen's split toggle while split is on: its box and word in the accent.
  rule("checkbutton.split-on", fmt::format("color: {};", C::primary.css()));
  rule("checkbutton.split-on check",
       fmt::format("background-image: none; background-color: {}; border-color: {}; color: {};",
                   C::primary.css(), C::primary.css(), C::onPrimary.css()));
  // The dashboard's cards: a tile on the surface colour, edged.
  rule("button.action-card",
       fmt::format("{} background-color: {}; border: 1px solid {}; border-radius: 12px;",
                   kFlatButton, C::surface.css(), C::border.css()));
  // A card of the settings screen.
  rule(".settings-card", fmt::format("background-color: {}; border: 1px solid {}; "
                                     "border-radius: 12px; padding: 16px;",
                                     C::surface.css(), C::border.css()));
  // The sale screen's sync state: a flat, rounded button around its dot and words.
  rule("button.sync-indicator", fmt::format("{} background-color: transparent; border: none; "
                                            "border-radius: 8px;",
                                            kFlatButton));
  // A person's initial in a circle (customer search, charge to room).
  rule(".avatar, .avatar-filled",
       fmt::format("min-width: 36px; min-height: 36px; border-radius: 18px; font-weight: 600; "
                   "background-color: {}; color: {};",
                   C::primary.withOpacity(0.2).css(), C::primary.css()));
  rule(".avatar-filled", fmt::format("background-color: {}; color: {};", C::primary.css(),
                                     C::onPrimary.css()));
  // An open tab's tile: its avatar, name and age kept off the card's edge.
  rule(".tab-tile", "padding: 10px 12px;");
  // A tab's two actions: "Add to" teal, "Close" green.
  rule("button.tab-action",
       fmt::format("{} background-color: transparent; border: 1px solid; border-radius: 8px; "
                   "padding: 6px 14px; font-weight: 600;",
                   kFlatButton));
  rule("button.tab-action.teal",
       fmt::format("color: {}; border-color: {}; background-color: {};", C::primary.css(),
                   C::primary.withOpacity(0.6).css(), C::primary.withOpacity(0.15).css()));
  rule("button.tab-action.green",
       fmt::format("color: {}; border-color: {}; background-color: {};", C::success.css(),
                   C::success.withOpacity(0.6).css(), C::success.withOpacity(0.15).css()));
  // The cart's TOTAL figure: large accent-coloured monospaced figures.
  rule(".summary-total", fmt::format("font-family: {}; font-size: 24px; font-weight: 700; "
                                     "color: {};",
                                     kMonoFont, C::primary.css()));
  // The product word in the sale screen's header: monospaced, widely spaced.
  rule(".brand-mark", fmt::format("font-family: {}; font-weight: 700; letter-spacing: 4px; "
                                  "color: {}; margin: 0 12px;",
                                  kMonoFont, C::textPrimary.css()));
  // A product tile: a card with the ordinary border; out of stock, dimmed (by the tile) inside a
  // red border.
  rule("button.product-tile",
       fmt::format("{} background-color: {}; color: {}; border: 1px solid {}; "
                   "border-radius: 12px; padding: 8px;",
                   kFlatButton, C::surface.css(), C::textPrimary.css(), C::border.css()));
  rule("button.product-tile:hover", fmt::format("background-color: {};", C::surfaceVariant.css()));
  rule("button.product-tile.out-of-stock", fmt::format("border-color: {};", C::error.css()));
  // The add mark of a room-service menu tile.
  rule(".menu-tile-add", fmt::format("color: {};", C::primary.css()));
  // The bill-discount button while the bill has a discount.
  rule("#cart-discount.selected", fmt::format("color: {}; background-color: {}; "
                                              "border-radius: 8px;",
                                              C::primary.css(),
                                              C::primary.withOpacity(0.15).css()));
  // The cart's badges: tab amber, table blue, customer teal, each with its own icon.
  rule(".cart-badge", "border-radius: 6px; padding: 2px 8px; font-size: 12px; font-weight: 600;");
  for (const auto& [name, color] :
       {std::pair{"badge-amber", C::warning}, std::pair{"badge-blue", kInfo},
        std::pair{"badge-teal", C::primary}}) {
    rule(fmt::format(".cart-badge.{}", name), fmt::format("background-color: {}; color: {};",
                                                          color.withOpacity(0.15).css(),
                                                          color.css()));
  }
  rule(".cart-badge button", fmt::format("{} background-color: transparent; border: none; "
                                         "padding: 0; min-height: 16px; min-width: 16px; "
                                         "color: inherit;",
                                         kFlatButton));
  // The modifier panel: a tile per choice with its radio or check mark; a chosen tile tinted and
  // edged in the accent, its mark filled in the accent and its name brighter.
  rule(".modifier-panel", "margin: 4px 20px 16px 20px;");
  rule(".modifier-group-title", "margin-top: 10px;");
  rule("button.radio-tile, button.check-tile",
       fmt::format("{} background-color: {}; color: {}; border: 1px solid {}; "
                   "border-radius: 10px; padding: 10px 14px;",
                   kFlatButton, C::surfaceVariant.withOpacity(0.5).css(), C::textSecondary.css(),
                   C::border.css()));
  rule("button.radio-tile.selected, button.check-tile.selected",
       fmt::format("background-color: {}; border-color: {}; color: {};",
                   C::primary.withOpacity(0.15).css(), C::primary.css(), C::textPrimary.css()));
  rule(".tile-mark", fmt::format("color: {};", C::textMuted.css()));
  rule(".selected .tile-mark", fmt::format("color: {};", C::primary.css()));
  rule(".tile-name", "font-size: 14px;");
  rule(".selected .tile-name", "font-weight: 600;");
  rule(".tile-price", fmt::format("font-family: {}; font-size: 13px;", kMonoFont));
  // A product tile's stock badge: amber when low, red when out.
  rule(".stock-badge", fmt::format("color: {}; font-size: 10px; font-weight: 700; "
                                   "border-radius: 6px; padding: 2px 6px; margin: 4px;",
                                   C::onPrimary.css()));
  rule(".stock-badge.warning", fmt::format("background-color: {};", C::warning.css()));
  rule(".stock-badge.error", fmt::format("background-color: {};", C::error.css()));
  // Boxes that frame a result or a warning: tinted with their colour, edged in it.
  for (const auto& [name, color] : {std::pair{"warning-box", C::warning},
                                    std::pair{"error-box", C::error},
                                    std::pair{"success-box", C::success}}) {
    rule(fmt::format(".{}", name),
         fmt::format("background-color: {}; border: 1px solid {}; border-radius: 10px; "
                     "padding: 10px 12px;",
                     color.withOpacity(0.12).css(), color.withOpacity(0.5).css()));
    rule(fmt::format(".{} label, .{} image", name, name), fmt::format("color: {};", color.css()));
  }
  rule(".empty-state image", fmt::format("color: {};", C::textMuted.css()));
  rule(".empty-state .empty-title",
       fmt::format("color: {}; font-size: 16px; font-weight: 500;", C::textSecondary.css()));
  rule(".empty-state .empty-message",
       fmt::format("color: {}; font-size: 13px;", C::textMuted.css()));

  // Dialogs, sheets and the transient bottom message.
  rule(".modal-barrier", "background-color: rgba(0,0,0,0.54);");
  rule(".dialog", fmt::format("background-color: {}; color: {}; border: 1px solid {}; "
                              "border-radius: 16px; padding: 24px;",
                              C::surface.css(), C::onSurface.css(), C::border.css()));
  rule(".dialog .dialog-title", "font-size: 20px; font-weight: 600;");
  rule(".dialog .dialog-message",
       fmt::format("color: {}; font-size: 14px;", C::textSecondary.css()));
  rule(".toast", fmt::format("background-color: {}; color: {}; border-radius: 8px; "
                             "padding: 12px 16px;",
                             C::surfaceVariant.css(), C::textPrimary.css()));
  rule(".toast.error",
       fmt::format("background-color: {}; color: {};", C::error.css(), C::onPrimary.css()));
  rule(".toast.success", fmt::format("background-color: {}; color: {};", Color{0xFF22C55E}.css(),
                                     C::onPrimary.css()));
  rule(".toast.warning", fmt::format("background-color: {}; color: {};", Color{0xFFF59E0B}.css(),
                                     C::onSecondary.css()));
  rule(".toast.progress", fmt::format("background-color: {}; color: {};", Color{0xFF3B82F6}.css(),
                                      C::onPrimary.css()));
  rule(".toast.checked", fmt::format("background-color: {}; color: {};", Color{0xFF14B8A6}.css(),
                                     C::onPrimary.css()));
  rule(".startup-error .error-title",
       fmt::format("color: {}; font-size: 20px; font-weight: 600;", C::error.css()));
  return css;
}

Glib::RefPtr<Gtk::CssProvider> AppTheme::dark() {
  static Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto p = Gtk::CssProvider::create();
    p->signal_parsing_error().connect(
        [](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
          logf("UI", "theme style sheet: line {}: {}", section ? section->get_start_line() + 1 : 0,
               error.what().raw());
        });
    p->load_from_data(darkCss());
    return p;
  }();
  return provider;
}

void AppTheme::install(const Glib::RefPtr<Gdk::Screen>& screen) {
  static std::set<GdkScreen*> installed;
  if (!screen || !installed.insert(screen->gobj()).second) return;
  AppIcons::install();
  if (auto settings = Gtk::Settings::get_for_screen(screen)) {
    settings->property_gtk_application_prefer_dark_theme() = true;
  }
  Gtk::StyleContext::add_provider_for_screen(screen, dark(),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void AppTheme::paint(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void AppTheme::paintText(Gtk::Widget& widget, const Color& color) {
  paint(widget, "label { color: " + color.css() + "; }");
}

namespace {

constexpr const char* kSheetsData = "morvane-area-sheets";

// The text of each area sheet, by its key, as first installed.
std::map<std::string, std::string>& areaSheets() {
  static std::map<std::string, std::string> sheets;
  return sheets;
}

}  // namespace

void AppTheme::installSheet(Gtk::Widget& widget, const std::string& key,
                            const std::function<std::string()>& css) {
  auto* keys = static_cast<std::set<std::string>*>(
      g_object_get_data(G_OBJECT(widget.gobj()), kSheetsData));
  if (keys == nullptr) {
    keys = new std::set<std::string>();
    g_object_set_data_full(G_OBJECT(widget.gobj()), kSheetsData, keys,
                           [](gpointer data) { delete static_cast<std::set<std::string>*>(data); });
  }
  keys->insert(key);
  if (areaSheets().count(key) != 0) return;
  auto screen = widget.get_screen();
  if (!screen) screen = Gdk::Screen::get_default();
  if (!screen) return;
  std::string text = css();
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(text);
  Gtk::StyleContext::add_provider_for_screen(screen, provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  areaSheets().emplace(key, std::move(text));
}

std::vector<std::string> AppTheme::sheetsInstalledBy(Gtk::Widget& widget) {
  std::vector<std::string> texts;
  const auto* keys = static_cast<const std::set<std::string>*>(
      g_object_get_data(G_OBJECT(widget.gobj()), kSheetsData));
  if (keys == nullptr) return texts;
  for (const auto& key : *keys) {
    if (auto found = areaSheets().find(key); found != areaSheets().end()) {
      texts.push_back(found->second);
    }
  }
  return texts;
}

}  // namespace morvane
