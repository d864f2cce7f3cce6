/*
 * Asks for the business's name and the owner's name, then pushes the account route with both and
 * the vertical it was given. Each edit reruns refresh(), which enables Continue only while
 * canContinue() holds. The button and Enter in the second entry both end in continueToAccount(),
 * which checks again before it navigates.
 */
#include "app/ui/screens/onboarding/onboarding_business_screen.h"

#include <glib.h>

#include <map>

#include "app/ui/screens/auth/sign_in_look.h"
#include "app/ui/screens/onboarding/onboarding_scaffold.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/text.h"

namespace morvane {

OnboardingBusinessScreen::OnboardingBusinessScreen(ScreenContext context, std::string vertical)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context), vertical_(std::move(vertical)) {
  set_name("onboarding-business-screen");

  // Refers to the member entries instead of copying them, so one loop can set up both fields while
  // the widgets stay owned by the screen.
  struct Field {
    Gtk::Entry& entry;
    const char* name;
    const char* label;
    const char* hint;
    const char* icon;
  };
  for (const Field& field :
       {Field{businessName_, "business-name-entry", "Business name", "Golden Lotus Cafe",
              "go-home-symbolic"},
        Field{yourName_, "your-name-entry", "Your name", "Aung Aung", "avatar-default-symbolic"}}) {
    body_.pack_start(*SignInLook::fieldLabel(field.label), Gtk::PACK_SHRINK);
    nameWidget(field.entry, field.name, field.label);
    field.entry.set_placeholder_text(field.hint);
    field.entry.set_icon_from_icon_name(field.icon, Gtk::ENTRY_ICON_PRIMARY);
    field.entry.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_WORDS);
    field.entry.signal_changed().connect([this] { refresh(); });
    body_.pack_start(field.entry, Gtk::PACK_SHRINK);
  }
  // Only the last field submits on Enter; the business name entry has no such handler.
  yourName_.signal_activate().connect([this] { continueToAccount(); });

  nameWidget(continue_, "continue-button", "Continue");
  continue_.get_style_context()->add_class("filled");
  continue_.signal_clicked().connect([this] { continueToAccount(); });
  body_.pack_start(continue_, Gtk::PACK_SHRINK);

  pack_start(
      *Gtk::make_managed<OnboardingScaffold>(
          context, 3, "Tell us about the business",
          Glib::ustring("Just the essentials — you can refine the details later."), true, body_),
      Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  // Both entries start empty, so this first call leaves Continue insensitive until both are
  // filled.
  refresh();
}

// Judges trimmed text, so a name made only of spaces counts as empty.
bool OnboardingBusinessScreen::canContinue() const {
  return !trimmedText(businessName_.get_text()).empty() &&
         !trimmedText(yourName_.get_text()).empty();
}

void OnboardingBusinessScreen::refresh() { continue_.set_sensitive(canContinue()); }

void OnboardingBusinessScreen::continueToAccount() {
  // Needed for the Enter path, which fires even while the button is insensitive.
  if (!canContinue()) return;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  // The names are trimmed again here because the entries keep what was typed: " Golden Lotus "
  // travels as "Golden Lotus".
  context_.router.push(
      "/onboarding/account",
      std::map<std::string, std::string>{{"vertical", vertical_},
                                         {"business_name", trimmedText(businessName_.get_text())},
                                         {"your_name", trimmedText(yourName_.get_text())}});
}

}  // namespace morvane
