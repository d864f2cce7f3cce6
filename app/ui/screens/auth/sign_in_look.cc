/*
 * Assembles a GTK style sheet from the app's colours and hands out labels and a scroller for pages
 * that use it. The sheet is plain text built rule by rule, and install() passes the builder itself
 * on to the theme. The label helpers only attach class names, so a class renamed in a rule must be
 * renamed where it is attached too. Labels and scroller are managed widgets: the container they
 * are packed into frees them.
 */
#include "app/ui/screens/auth/sign_in_look.h"

#include <glib.h>

#include <fmt/format.h>

#include "app/ui/theme/app_theme.h"
#include "app/utils/app_colors.h"

namespace morvane {

std::string SignInLook::css() {
  using C = AppColors;
  std::string css;
  // Doubled braces print as literal ones: selector ".a" with body "color: red;" appends ".a {
  // color: red; }" and a line break.
  auto rule = [&css](std::string_view selector, std::string_view body) {
    css += fmt::format("{} {{ {} }}\n", selector, body);
  };
  rule(".signin-brand",
       fmt::format("font-family: \"JetBrains Mono\", \"DejaVu Sans Mono\", monospace; "
                   "font-size: 32px; font-weight: 800; letter-spacing: 8px; color: {};",
                   C::primary.css()));
  // Matches only a label that also has the class "small"; family, weight and colour still come
  // from the rule above.
  rule(".signin-brand.small", "font-size: 20px; letter-spacing: 5px;");
  // A radius of 8px is half of the 16px side, which turns the square box into a round dot.
  rule(".signin-pin-dot", fmt::format("min-width: 16px; min-height: 16px; border-radius: 8px; "
                                      "background-color: {};",
                                      C::surfaceVariant.css()));
  rule(".signin-pin-dot.filled", fmt::format("background-color: {};", C::primary.css()));
  rule(".signin-error-text", fmt::format("color: {};", C::error.css()));
  // One error colour at three strengths: 12% for the fill, 40% for the border, full for the text.
  rule(".signin-error-box",
       fmt::format("background-color: {}; border: 1px solid {}; border-radius: 10px; "
                   "padding: 12px; color: {};",
                   C::error.withOpacity(0.12).css(), C::error.withOpacity(0.4).css(),
                   C::error.css()));
  rule(".signin-field-label", fmt::format("color: {}; font-size: 13px;", C::textSecondary.css()));
  rule("entry.signin-mono",
       "font-family: \"JetBrains Mono\", \"DejaVu Sans Mono\", monospace; letter-spacing: 2px;");
  rule(".signin-progress-segment", fmt::format("min-height: 4px; border-radius: 2px; "
                                               "background-color: {};",
                                               C::surfaceVariant.css()));
  rule(".signin-progress-segment.filled", fmt::format("background-color: {};", C::primary.css()));
  rule(".signin-tile", fmt::format("background-color: {}; border-radius: 20px; color: {}; "
                                   "font-size: 36px; font-weight: 800; min-width: 72px; "
                                   "min-height: 72px;",
                                   C::primary.css(), C::onPrimary.css()));
  // GTK themes may paint buttons with an image over the background colour, so image and shadow are
  // switched off to let the colour show.
  rule("button.signin-option",
       fmt::format("background-image: none; box-shadow: none; background-color: {}; "
                   "border: 1px solid {}; border-radius: 12px; padding: 12px; color: {};",
                   C::surface.css(), C::border.css(), C::textPrimary.css()));
  rule(".signin-option-icon",
       "border-radius: 10px; min-width: 44px; min-height: 44px; "
       "font-size: 22px;");
  rule(".signin-done-check", "color: #22C55E; font-size: 56px; font-weight: 800;");
  return css;
}

void SignInLook::install(Gtk::Widget& widget) { AppTheme::installSheet(widget, "sign-in", css); }

Gtk::Label* SignInLook::brandTitle(const Glib::ustring& name) {
  auto* label = Gtk::make_managed<Gtk::Label>(kProductName);
  label->set_name(name);
  label->get_style_context()->add_class("signin-brand");
  return label;
}

Gtk::Label* SignInLook::fieldLabel(const char* text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("signin-field-label");
  label->set_halign(Gtk::ALIGN_START);
  return label;
}

Gtk::Label* SignInLook::text(const Glib::ustring& name, const Glib::ustring& text,
                             const char* styleClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  // A null class leaves the label in the theme's default look.
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  return label;
}

Gtk::ScrolledWindow* SignInLook::centredColumn(Gtk::Box& column, int width) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The width is a minimum, not a cap: wider content still stretches the column. -1 leaves the
  // height to the content.
  column.set_size_request(width, -1);
  column.set_halign(Gtk::ALIGN_CENTER);
  column.set_valign(Gtk::ALIGN_CENTER);
  column.set_margin_top(32);
  column.set_margin_bottom(32);
  scroller->add(column);
  scroller->set_hexpand(true);
  scroller->set_vexpand(true);
  return scroller;
}

std::string SignInLook::serverLabel(const std::string& baseUrl) {
  // The whole text is the fallback, kept when the URL does not parse (no scheme, for example) or
  // has an empty host. Otherwise port and path are dropped.
  std::string label = baseUrl;
  if (GUri* uri = g_uri_parse(baseUrl.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    const char* host = g_uri_get_host(uri);
    // The host points into the parsed URI, so it is copied before the URI is released.
    if (host != nullptr && host[0] != '\0') label = host;
    g_uri_unref(uri);
  }
  return "Server: " + label;
}

}  // namespace morvane
