/*
 * Builds the bar above the opening count and the bar below it, and redraws each from values the
 * caller passes to render(). Neither bar keeps a copy of those values: the widgets hold what is
 * shown. Presses go straight to the callbacks given at construction. The constructors show all
 * children, and render() then hides the parts that don't apply, so it has to come after any later
 * show_all.
 */
#include "app/ui/widgets/shifts/shift_open_parts.h"

#include <utility>

#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

ShiftOpenTopBar::ShiftOpenTopBar(std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  get_style_context()->add_class("top-bar");
  nameWidget(back_, "open-shift-back", "Back to dashboard");
  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.get_style_context()->add_class("icon");
  back_.set_tooltip_text("Back to dashboard");
  back_.signal_clicked().connect(std::move(onBack));
  pack_start(back_, Gtk::PACK_SHRINK);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  title_.set_name("open-shift-title");
  title_.set_xalign(0);
  title_.get_style_context()->add_class("title");
  subtitle_.set_name("open-shift-business");
  subtitle_.set_xalign(0);
  subtitle_.get_style_context()->add_class("body-medium");
  titles->pack_start(title_, Gtk::PACK_SHRINK);
  titles->pack_start(subtitle_, Gtk::PACK_SHRINK);
  titles->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  currencyChip_.set_name("open-shift-currency");
  currencyChip_.get_style_context()->add_class("cash-chip");
  currencyChip_.set_valign(Gtk::ALIGN_CENTER);
  pack_end(currencyChip_, Gtk::PACK_SHRINK);
  show_all_children();
}

void ShiftOpenTopBar::render(const std::string& business, bool showBusiness, bool busy,
                             const std::optional<std::string>& currency) {
  subtitle_.set_text(business);
  subtitle_.set_visible(showBusiness);
  back_.set_sensitive(!busy);
  // Without a currency the chip is emptied as well as hidden, so no earlier code stays in it.
  currencyChip_.set_text(currency.value_or(""));
  currencyChip_.set_visible(currency.has_value());
}

ShiftOpenFooter::ShiftOpenFooter(std::function<void()> onSubmit)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16) {
  get_style_context()->add_class("top-bar");
  caption_.set_name("opening-cash-caption");
  caption_.set_xalign(0);
  caption_.get_style_context()->add_class("cash-caption");
  amount_.set_name("opening-cash-total");
  amount_.set_xalign(0);
  amount_.get_style_context()->add_class("cash-amount");
  detail_.set_name("opening-cash-detail");
  detail_.set_xalign(0);
  detail_.get_style_context()->add_class("body-medium");
  text_.pack_start(caption_, Gtk::PACK_SHRINK);
  text_.pack_start(amount_, Gtk::PACK_SHRINK);
  text_.pack_start(detail_, Gtk::PACK_SHRINK);
  pack_start(text_, Gtk::PACK_EXPAND_WIDGET);
  nameWidget(submit_, "open-shift-submit", "Open shift");
  PressSettle::kind(submit_, PressKind::Commits);
  submit_.get_style_context()->add_class("filled");
  submitContent_.add(*Gtk::make_managed<Gtk::Label>("Open shift"), "label");
  // The label and the spinner share a stack, which by default takes the size of its largest child,
  // so the button doesn't change size when it turns busy.
  submitContent_.add(submitSpinner_, "busy");
  submit_.add(submitContent_);
  submit_.set_valign(Gtk::ALIGN_CENTER);
  submit_.signal_clicked().connect(std::move(onSubmit));
  pack_end(submit_, Gtk::PACK_SHRINK);
  show_all_children();
}

// Texts are set before the accessible name, which reads the amount back from its label. Busy only
// swaps the button's content: sensitivity follows `enabled` alone, so a caller that wants presses
// refused meanwhile must clear that too.
void ShiftOpenFooter::render(const View& view) {
  caption_.set_text(view.caption);
  amount_.set_text(view.amount);
  detail_.set_text(view.detail);
  caption_.set_visible(!view.low);
  detail_.set_visible(!view.low);
  if (auto accessible = amount_.get_accessible()) {
    // With the caption and detail hidden, the amount's accessible name carries the detail instead,
    // after the words "Opening cash."; the other branch puts the plain amount back once the window
    // is tall enough.
    accessible->set_name(view.low ? Glib::ustring("Opening cash. " + view.detail)
                                  : amount_.get_text());
  }
  // The button is packed at the end, so turning the box vertical moves it from beside the texts to
  // below them.
  set_orientation(view.stacked ? Gtk::ORIENTATION_VERTICAL : Gtk::ORIENTATION_HORIZONTAL);
  submit_.set_sensitive(view.enabled);
  submitContent_.set_visible_child(view.busy ? "busy" : "label");
  if (view.busy) {
    submitSpinner_.start();
  } else {
    // Stopped as well as hidden, so the spinner doesn't stay active behind the label.
    submitSpinner_.stop();
  }
}

}  // namespace morvane
