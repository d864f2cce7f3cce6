/*
 * Builds the frame around an onboarding page's body: header, progress bar, title and subtitle in a
 * centred column. The constructor lays out the fixed structure once and leaves everything that
 * depends on the step to reframe(), which a page can call again later. Widgets whose visibility
 * reframe() decides are kept out of show_all, so its choice survives the screen's own
 * show_all_children().
 */
#include "app/ui/screens/onboarding/onboarding_scaffold.h"

#include "app/ui/screens/auth/sign_in_look.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

namespace {
// Shared by the back arrow, the spacer that replaces it and the spacer on the right. Equal widths
// on both sides keep the brand centred and stop it from shifting when the arrow disappears.
constexpr int kSideWidth = 48;
}

OnboardingScaffold::OnboardingScaffold(ScreenContext context, int step, const Glib::ustring& title,
                                       std::optional<Glib::ustring> subtitle, bool showBack,
                                       Gtk::Widget& body)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context) {
  get_style_context()->add_class("screen");
  SignInLook::install(*this);

  nameWidget(back_, "onboarding-back-button", "Back");
  back_.set_tooltip_text("Back");
  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.get_style_context()->add_class("icon");
  back_.set_size_request(kSideWidth, -1);
  // Set by the screen before it shows its children, whose show_all must not bring it back.
  back_.set_no_show_all(true);
  back_.signal_clicked().connect([this] {
    // With no page beneath, a press does nothing.
    if (context_.router.canPop()) context_.router.pop();
  });
  backSpace_.set_size_request(kSideWidth, -1);
  // Set by the screen before it shows its children, whose show_all must not bring it back.
  backSpace_.set_no_show_all(true);
  auto* brand = SignInLook::brandTitle("onboarding-brand");
  brand->get_style_context()->add_class("small");
  auto* rightSpace = Gtk::make_managed<Gtk::Box>();
  rightSpace->set_size_request(kSideWidth, -1);
  header_.pack_start(back_, Gtk::PACK_SHRINK);
  header_.pack_start(backSpace_, Gtk::PACK_SHRINK);
  header_.pack_start(*brand, Gtk::PACK_EXPAND_WIDGET);
  header_.pack_start(*rightSpace, Gtk::PACK_SHRINK);
  column_.pack_start(header_, Gtk::PACK_SHRINK);

  progress_.set_homogeneous(true);
  // Names count from 0 while steps count from 1, so step 1 corresponds to "progress-segment-0".
  for (int i = 0; i < kSteps; ++i) {
    segment_[i].set_name("progress-segment-" + std::to_string(i));
    segment_[i].get_style_context()->add_class("signin-progress-segment");
    progress_.pack_start(segment_[i], Gtk::PACK_EXPAND_WIDGET);
  }
  column_.pack_start(progress_, Gtk::PACK_SHRINK);

  title_.set_name("onboarding-title");
  title_.get_style_context()->add_class("headline-large");
  title_.set_halign(Gtk::ALIGN_START);
  title_.set_line_wrap(true);
  title_.set_xalign(0);
  subtitle_.set_name("onboarding-subtitle");
  subtitle_.get_style_context()->add_class("body-medium");
  subtitle_.set_halign(Gtk::ALIGN_START);
  subtitle_.set_line_wrap(true);
  subtitle_.set_xalign(0);
  // Set by the screen before it shows its children, whose show_all must not bring it back.
  subtitle_.set_no_show_all(true);
  column_.pack_start(title_, Gtk::PACK_SHRINK);
  column_.pack_start(subtitle_, Gtk::PACK_SHRINK);
  column_.pack_start(body, Gtk::PACK_SHRINK);

  pack_start(*SignInLook::centredColumn(column_, kColumnWidth), Gtk::PACK_EXPAND_WIDGET);
  // Uses the same path as later changes, so the first view and a reframed one cannot differ in
  // their rules.
  reframe(step, title, std::move(subtitle), showBack);
  show_all_children();
}

// Can be called repeatedly and in either direction, because each part is set outright rather than
// adjusted from its former state.
void OnboardingScaffold::reframe(int step, const Glib::ustring& title,
                                 std::optional<Glib::ustring> subtitle, bool showBack) {
  // Step 1 with showBack true still gives no arrow; step 3 with showBack true gives one.
  const bool back = showBack && step > 1;
  back_.set_visible(back);
  // The opposite of the arrow, so exactly one of the two fills the left side of the header.
  backSpace_.set_visible(!back);
  for (int i = 0; i < kSteps; ++i) {
    auto style = segment_[i].get_style_context();
    // Step 2 fills segments 0 and 1 and clears 2 and 3. The removal matters when the step goes
    // down, since a class stays on the widget until it is taken off.
    if (i < step) {
      style->add_class("filled");
    } else {
      style->remove_class("filled");
    }
  }
  title_.set_text(title);
  subtitle_.set_text(subtitle.value_or(""));
  // An absent subtitle hides the label, so it leaves no gap in the column; an empty but present
  // string would still keep the label visible.
  subtitle_.set_visible(subtitle.has_value());
}

}  // namespace morvane
