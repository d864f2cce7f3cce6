/*
 * Shows one card per kind of business and pushes the business route with the chosen key; a text
 * button leads to the activation page instead. The constructor builds the cards from options(), so
 * adding an entry there is enough to get another card. Nothing is selected or remembered on this
 * page: the key travels with the push.
 */
#include "app/ui/screens/onboarding/onboarding_vertical_screen.h"

#include <fmt/format.h>

#include "app/ui/screens/onboarding/onboarding_scaffold.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"

namespace morvane {

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The key does several jobs: it forms the widget names, picks the accent colour and is
// passed to the next route. Changing one therefore affects more than the label shown.
const std::vector<VerticalOption>& OnboardingVerticalScreen::options() {
  static const std::vector<VerticalOption> kOptions = {
      {"fnb", "Restaurant / Café", "🍽"},
      {"quick_sale", "Mini-mart / Retail", "🛒"},
      {"push_cart", "Push Cart / Kiosk", "🛴"},
      {"spa", "Spa & Salon", "💆"},
      {"hotel", "Hotel", "🏨"},
      {"ktv", "KTV / Night Club", "🎤"},
      {"gym", "Gym & Fitness", "🏋"},
      {"rental", "Rental", "🔑"},
  };
  return kOptions;
}

OnboardingVerticalScreen::OnboardingVerticalScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context) {
  set_name("onboarding-vertical-screen");

  for (const VerticalOption& option : options()) {
    auto* card = Gtk::make_managed<Gtk::Button>();
    nameWidget(*card, "vertical-option-" + option.key, option.label);
    card->get_style_context()->add_class("signin-option");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
    auto* icon = Gtk::make_managed<Gtk::Label>(option.icon);
    icon->set_name("vertical-icon-" + option.key);
    icon->get_style_context()->add_class("signin-option-icon");
    // The tile is the vertical's own accent, faint.
    auto tint = Gtk::CssProvider::create();
    // Doubled braces are fmt's escape for literal ones; only the single pair takes the colour,
    // giving "label { background-color: <colour>; }".
    tint->load_from_data(
        fmt::format("label {{ background-color: {}; }}",
                    AppColors::getVerticalAccent(option.key).withOpacity(0.18).css()));
    // Attached to this icon's own style context, so each tile keeps its own tint although every
    // rule has the same "label" selector. The +2 ranks it above styles added at plain application
    // priority, which would otherwise be able to win.
    icon->get_style_context()->add_provider(tint, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    auto* label = Gtk::make_managed<Gtk::Label>(option.label);
    label->set_halign(Gtk::ALIGN_START);
    label->get_style_context()->add_class("title-medium");
    auto* chevron = Gtk::make_managed<Gtk::Image>();
    chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
    row->pack_start(*icon, Gtk::PACK_SHRINK);
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(*chevron, Gtk::PACK_SHRINK);
    card->add(*row);
    // The key is copied into the handler, so a later press does not depend on the loop's variable.
    card->signal_clicked().connect(
        [this, key = option.key] { context_.router.push("/onboarding/business", key); });
    body_.pack_start(*card, Gtk::PACK_SHRINK);
  }
  nameWidget(useCode_, "use-activation-code-button", "Use an activation code instead");
  useCode_.get_style_context()->add_class("text");
  useCode_.signal_clicked().connect([this] { context_.router.go("/activate"); });
  body_.pack_start(useCode_, Gtk::PACK_SHRINK);

  // Step 2 fills the first two progress segments and, being above 1, lets the back arrow show.
  pack_start(*Gtk::make_managed<OnboardingScaffold>(
                 context, 2, "What kind of business?",
                 Glib::ustring("You can add more types or upgrade later."), true, body_),
             Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

}  // namespace morvane
