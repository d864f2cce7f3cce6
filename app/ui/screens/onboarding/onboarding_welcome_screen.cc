/*
 * Builds a static page with a headline, two lines of text and two buttons, and keeps no state of
 * its own beyond the context. The constructor fills body_ first and then hands it to a scaffold,
 * which becomes the single child of the page. From then on the page acts only through its two
 * click handlers, each of which sends the router to another route.
 */
#include "app/ui/screens/onboarding/onboarding_welcome_screen.h"

#include "app/ui/screens/auth/sign_in_look.h"
#include "app/ui/screens/onboarding/onboarding_scaffold.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

OnboardingWelcomeScreen::OnboardingWelcomeScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context) {
  set_name("onboarding-welcome-screen");

  auto* tile = Gtk::make_managed<Gtk::Label>("M");
  tile->set_name("welcome-tile");
  tile->get_style_context()->add_class("signin-tile");
  tile->set_halign(Gtk::ALIGN_CENTER);
  body_.pack_start(*tile, Gtk::PACK_SHRINK);
  body_.pack_start(*SignInLook::text("welcome-headline", "Start selling free", "title-large"),
                   Gtk::PACK_SHRINK);
  body_.pack_start(
      *SignInLook::text("welcome-line-1",
                        "One device, one business — no credit card, no setup fees.", "body-medium"),
      Gtk::PACK_SHRINK);
  body_.pack_start(
      *SignInLook::text("welcome-line-2", "Free for your first business.", "body-medium"),
      Gtk::PACK_SHRINK);

  nameWidget(start_, "get-started-button", "Get Started Free");
  start_.get_style_context()->add_class("filled");
  // The handler reads the member context_, since the constructor's parameter is gone by the time
  // of a click.
  start_.signal_clicked().connect([this] { context_.router.go("/onboarding/vertical"); });
  body_.pack_start(start_, Gtk::PACK_SHRINK);
  nameWidget(haveCode_, "have-activation-code-button", "I already have an activation code");
  haveCode_.get_style_context()->add_class("text");
  haveCode_.signal_clicked().connect([this] { context_.router.go("/activate"); });
  body_.pack_start(haveCode_, Gtk::PACK_SHRINK);

  pack_start(*Gtk::make_managed<OnboardingScaffold>(
                 context, 1, "Welcome to Morvane",
                 Glib::ustring("Set up your till and start selling in minutes."), false, body_),
             Gtk::PACK_EXPAND_WIDGET);
  // Runs last, so that it reaches the scaffold packed just above.
  show_all_children();
}

}  // namespace morvane
