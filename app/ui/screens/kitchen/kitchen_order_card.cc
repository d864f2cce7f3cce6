/*
 * Draws one kitchen ticket as a card with a coloured header, its items and the buttons its status
 * allows. Two paths refresh it: the timer runs tick, which changes only the waiting time and the
 * age classes, while update runs build, which replaces the parts inside the card. Colours come
 * from a style sheet generated once from the same status and age tables, so drawing only swaps CSS
 * classes. Button presses go out through onAction_, and the card does not change its own order_ in
 * response.
 */
#include "app/ui/screens/kitchen/kitchen_order_card.h"

#include <fmt/format.h>

#include <utility>

#include "app/ui/theme/app_icons.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

// These keys end up in class names both in the sheet and on the widgets. The counts 4 and 3 given
// to setOnly have to match the lengths of these arrays.
constexpr const char* kStatuses[] = {"pending", "accepted", "fired", "other"};
constexpr const char* kAges[] = {"fresh", "late", "overdue"};

// Maps a status without a colour class of its own, such as "completed", to "other". The result is
// thus one of kStatuses, which setOnly needs in order to take the class off again.
std::string statusKey(const std::string& status) {
  for (const char* known : kStatuses) {
    if (status == known) return known;
  }
  return "other";
}

// The cast drops part minutes, so 7 min 59 s still counts as 7 and is fresh; late runs from 8
// minutes and overdue from 15. A ticket dated ahead of the clock gives a negative wait and is
// fresh too.
const char* ageKey(std::chrono::milliseconds waited) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(waited).count();
  return minutes < 8 ? kAges[0] : minutes < 15 ? kAges[1] : kAges[2];
}

// Doubled braces are literal braces to fmt, and the numbers refer to the colours in the order of
// the argument list. Some are used twice, as {5} is for the notes and the fire button, so a colour
// put in the middle shifts all later numbers.
std::string kitchenCss() {
  std::string css = fmt::format(
      ".kitchen-card {{ background-color: {0}; border-radius: 12px; }}\n"
      ".kitchen-header {{ border-radius: 12px 12px 0 0; padding: 8px 10px; }}\n"
      ".kitchen-mono {{ font-family: \"DejaVu Sans Mono\", monospace; font-weight: 700; }}\n"
      ".kitchen-tag {{ border-radius: 6px; padding: 1px 6px; font-size: 12px; "
      "font-weight: 600; }}\n"
      ".kitchen-station {{ background-color: {1}; color: {2}; }}\n"
      ".kitchen-course {{ background-color: {3}; color: #3B82F6; }}\n"
      ".kitchen-qty {{ color: {4}; font-family: \"DejaVu Sans Mono\", monospace; "
      "font-weight: 700; }}\n"
      ".kitchen-notes {{ color: {5}; font-style: italic; font-size: 12px; }}\n"
      ".kitchen-empty-items {{ color: {2}; }}\n"
      "button.kitchen-action {{ background-image: none; color: white; border: none; "
      "border-radius: 8px; padding: 8px; font-weight: 600; }}\n"
      "button.kitchen-action.accept {{ background-color: #3B82F6; }}\n"
      "button.kitchen-action.fire {{ background-color: {5}; }}\n"
      "button.kitchen-action.complete {{ background-color: {6}; }}\n",
      AppColors::surface.css(), AppColors::surfaceVariant.css(), AppColors::textSecondary.css(),
      Color{0xFF3B82F6}.withOpacity(0.15).css(), AppColors::primary.css(), AppColors::warning.css(),
      AppColors::success.css());
  // The "other" class gets the look that kitchenStatusLook returns for an empty status. The
  // comparison goes through std::string because two const char pointers would be compared by
  // address and not by text.
  for (const char* status : kStatuses) {
    const Color color = kitchenStatusLook(status == std::string("other") ? "" : status).color;
    css += fmt::format(
        ".kitchen-header.status-{0} {{ background-color: {1}; }}\n"
        ".kitchen-status.status-{0} {{ background-color: {2}; color: {3}; }}\n",
        status, color.withOpacity(0.10).css(), color.withOpacity(0.15).css(), color.css());
  }
  // One sample from each band of ageKey, in the order of kAges: 0 for fresh, 8 for late, 15 for
  // overdue. If the limits in ageKey move, the samples have to move with them, or a class gets the
  // colours of another band.
  const std::chrono::minutes samples[] = {std::chrono::minutes(0), std::chrono::minutes(8),
                                          std::chrono::minutes(15)};
  for (int i = 0; i < 3; ++i) {
    const KitchenAge age = kitchenAge(samples[i]);
    css += fmt::format(
        ".kitchen-card.age-{0} {{ border: 1.5px solid {1}; }}\n"
        ".kitchen-elapsed.age-{0} {{ color: {2}; }}\n",
        kAges[i], age.border.css(), age.text.css());
  }
  return css;
}

// Takes off all the known classes before adding the one wanted, so that a card going from fresh to
// late does not carry both. The key has to be one of keys; a class outside the list would never be
// removed again.
void setOnly(Gtk::Widget& widget, const char* prefix, const char* const* keys, std::size_t count,
             const std::string& key) {
  auto style = widget.get_style_context();
  for (std::size_t i = 0; i < count; ++i) style->remove_class(std::string(prefix) + keys[i]);
  style->add_class(prefix + key);
}

// Returns a managed label without a parent; the caller has to pack it, and the container then owns
// it.
Gtk::Label& tag(const std::string& text, const std::string& name, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->get_style_context()->add_class("kitchen-tag");
  label->get_style_context()->add_class(cssClass);
  return *label;
}

}  // namespace

// tick runs once by hand so that the card shows its waiting time from the start instead of after
// the first kTick. build then packs elapsed_, already filled, into the header.
KitchenOrderCard::KitchenOrderCard(const KitchenOrder& order, Clock& clock, OnAction onAction)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      order_(order),
      clock_(clock),
      onAction_(std::move(onAction)) {
  AppTheme::installSheet(*this, "kitchen-card", kitchenCss);
  get_style_context()->add_class("kitchen-card");
  header_.get_style_context()->add_class("kitchen-header");
  label_.get_style_context()->add_class("kitchen-mono");
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.set_xalign(0);
  elapsed_.get_style_context()->add_class("kitchen-mono");
  elapsed_.get_style_context()->add_class("kitchen-elapsed");
  body_.set_margin_start(10);
  body_.set_margin_end(10);
  body_.set_margin_top(8);
  body_.set_margin_bottom(10);
  pack_start(header_, Gtk::PACK_SHRINK);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  tick();
  timer_ = Timer::periodic(clock_, kTick, [this] { tick(); });
  build();
}

// An equal order returns early and keeps the widgets, so the board can pass every ticket through
// here on each change of the list. order_ is stored before tick, which reads the creation time
// from it; for the same ticket the running timer is enough.
void KitchenOrderCard::update(const KitchenOrder& order) {
  if (order == order_) return;
  const bool another = order.id != order_.id;
  order_ = order;
  if (another) tick();
  build();
}

// Works out the wait afresh from the clock and the creation time instead of adding up ticks, so a
// late or missed tick leaves no lasting error.
void KitchenOrderCard::tick() {
  waited_ = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() -
                                                                  order_.createdAt.toTimePoint());
  showAge();
}

// The age goes on two widgets because the sheet colours the card's border and the elapsed text by
// separate rules.
void KitchenOrderCard::showAge() {
  elapsed_.set_text(kitchenElapsed(waited_));
  const std::string age = ageKey(waited_);
  setOnly(*this, "age-", kAges, 3, age);
  setOnly(elapsed_, "age-", kAges, 3, age);
}

// Empties the header and the body and packs them again from order_. It needs no clock: the text of
// elapsed_ is left as tick last set it.
void KitchenOrderCard::build() {
  const std::string& id = order_.id;
  set_name("kitchen-card-" + id);
  PressSettle::subject(*this, "ticket " + id);
  const KitchenStatusLook look = kitchenStatusLook(order_.status);
  const std::string status = statusKey(order_.status);
  // Updates arrive from the watched query, never inside a click on this card: the old parts go
  // at once (a managed part is destroyed as it is removed).
  for (Gtk::Widget* child : header_.get_children()) header_.remove(*child);
  // label_ and elapsed_ are members and not managed, so removal only takes them out of the header;
  // they are packed again below.
  for (Gtk::Widget* child : body_.get_children()) body_.remove(*child);
  setOnly(header_, "status-", kStatuses, 4, status);
  label_.set_name("kitchen-label-" + id);
  label_.set_text(extractOrderLabel(order_));
  header_.pack_start(label_, Gtk::PACK_EXPAND_WIDGET);
  if (order_.station) {
    header_.pack_start(tag(*order_.station, "kitchen-station-" + id, "kitchen-station"),
                       Gtk::PACK_SHRINK);
  }
  elapsed_.set_name("kitchen-elapsed-" + id);
  header_.pack_start(elapsed_, Gtk::PACK_SHRINK);

  auto* course = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  course->pack_start(tag("Course " + std::to_string(order_.courseNumber), "kitchen-course-" + id,
                         "kitchen-course"),
                     Gtk::PACK_SHRINK);
  // Shows the tag text from the look, while its colour comes from the class made of statusKey's
  // result, matching the ".kitchen-status.status-" rules of the sheet.
  Gtk::Label& state = tag(look.tag, "kitchen-status-" + id, "kitchen-status");
  state.get_style_context()->add_class("status-" + status);
  course->pack_end(state, Gtk::PACK_SHRINK);
  body_.pack_start(*course, Gtk::PACK_SHRINK);
  body_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* items = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  items->set_name("kitchen-items-" + id);
  const std::vector<KitchenItem> parsed = parseKitchenItems(order_.items);
  // An order whose items parse to nothing gets a line saying so instead of an empty area.
  if (parsed.empty()) {
    auto* none = Gtk::make_managed<Gtk::Label>("No items");
    none->get_style_context()->add_class("kitchen-empty-items");
    items->pack_start(*none, Gtk::PACK_SHRINK);
  }
  for (const KitchenItem& item : parsed) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* qty = Gtk::make_managed<Gtk::Label>(std::to_string(item.quantity) + "x");
    qty->get_style_context()->add_class("kitchen-qty");
    line->pack_start(*qty, Gtk::PACK_SHRINK);
    auto* name = Gtk::make_managed<Gtk::Label>(item.name);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    name->set_xalign(0);
    line->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    items->pack_start(*line, Gtk::PACK_SHRINK);
    // Notes can be absent or present but empty; neither adds a line.
    if (item.notes && !item.notes->empty()) {
      auto* notes = Gtk::make_managed<Gtk::Label>(*item.notes);
      notes->get_style_context()->add_class("kitchen-notes");
      notes->set_xalign(0);
      notes->set_line_wrap(true);
      items->pack_start(*notes, Gtk::PACK_SHRINK);
    }
  }
  // The board requests a fixed height for each card, so a long order scrolls inside it. The
  // buttons are packed outside this window and stay in view.
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*items);
  body_.pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);

  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  footer->set_homogeneous(true);
  // One button for each action the status allows, in the order of look.actions; an empty list
  // leaves the footer without buttons. The last branch of each choice serves any action that is
  // neither accept nor fire, so a new action needs its own case in all three.
  for (KitchenAction action : look.actions) {
    const char* text = action == KitchenAction::accept ? "Accept"
                       : action == KitchenAction::fire ? "Fire"
                                                       : "Complete";
    const char* key = action == KitchenAction::accept ? "accept"
                      : action == KitchenAction::fire ? "fire"
                                                      : "complete";
    const char* icon = action == KitchenAction::accept ? AppIcons::kTickCircle
                       : action == KitchenAction::fire ? AppIcons::kFlame
                                                       : AppIcons::kDoubleTick;
    auto* button = Gtk::make_managed<Gtk::Button>(text);
    // Uses the text of label_, which has to be set before this point, as is done with the header
    // above.
    nameWidget(*button, std::string("kitchen-") + key + "-" + id,
               std::string(text) + " " + label_.get_text());
    PressSettle::kind(*button, PressKind::Commits);
    button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    button->set_always_show_image(true);
    button->get_style_context()->add_class("kitchen-action");
    button->get_style_context()->add_class(key);
    PressSettle::kind(*button, PressKind::Commits);
    // The id is read from order_ at the press and not captured, so the action goes to the ticket
    // the card holds at that moment.
    button->signal_clicked().connect([this, action] { onAction_(order_.id, action); });
    footer->pack_start(*button);
  }
  body_.pack_start(*footer, Gtk::PACK_SHRINK);
  // The parts packed above are new and start hidden, so they have to be shown after each rebuild
  // and not just once in the constructor.
  show_all_children();
}

}  // namespace morvane
