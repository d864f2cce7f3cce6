/*
 * Keeps a stack of four pages (loading, error, empty and grid) in step with the services notifier.
 * The constructor builds the pages once, subscribes, and shows the state of the moment; later
 * changes also go through show(), which picks the page and builds the cards anew from the list.
 * Width changes arrive separately through onWidth(), and the two paths meet in cardHeight_: new
 * cards are made at that height and standing ones are set to it. A tapped card hands its service
 * to the desk notifier.
 */
#include "app/ui/widgets/service_desk/service_grid.h"

#include <algorithm>
#include <string>

#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/toast_lane.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

constexpr int kColumns = 2;
constexpr int kGap = 10;
constexpr int kMargin = 16;
// Each card is 1.6 times as wide as high, whatever the width the tab is given.
constexpr double kCardAspect = 1.6;
constexpr int kMinCardHeight = 96;

}  // namespace

ServiceGrid::ServiceGrid(ScreenContext context)
    : services_(context.container.read(servicesListProvider)),
      desk_(context.container.read(serviceDeskUiProvider)) {
  set_name("service-grid");
  installServiceDeskStyle(*this);
  spinner_.set_name("service-grid-spinner");
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  add(spinner_, "loading");

  auto* failed = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  failed->set_name("service-grid-error");
  failed->set_valign(Gtk::ALIGN_CENTER);
  failed->set_halign(Gtk::ALIGN_CENTER);
  auto* errorIcon = deskIcon("dialog-error-symbolic", "desk-red");
  errorIcon->set_pixel_size(40);
  failed->pack_start(*errorIcon, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>("Failed to load services");
  title->get_style_context()->add_class("desk-heading");
  failed->pack_start(*title, Gtk::PACK_SHRINK);
  errorText_.set_name("service-grid-error-text");
  errorText_.set_line_wrap(true);
  errorText_.set_justify(Gtk::JUSTIFY_CENTER);
  errorText_.set_max_width_chars(50);
  errorText_.get_style_context()->add_class("desk-muted");
  errorText_.get_style_context()->add_class("desk-small");
  failed->pack_start(errorText_, Gtk::PACK_SHRINK);
  auto* retry = Gtk::make_managed<Gtk::Button>("Retry");
  nameWidget(*retry, "service-grid-retry", "Retry");
  retry->set_relief(Gtk::RELIEF_NONE);
  retry->set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  retry->set_always_show_image(true);
  retry->set_halign(Gtk::ALIGN_CENTER);
  retry->signal_clicked().connect([this] { services_->reload(); });
  failed->pack_start(*retry, Gtk::PACK_SHRINK);
  add(*failed, "error");

  auto* empty = Gtk::make_managed<EmptyStatePanel>("emoji-nature-symbolic", "No services found",
                                                   "Add services in the admin portal");
  empty->set_name("service-grid-empty");
  add(*empty, "empty");

  grid_.set_row_spacing(kGap);
  grid_.set_column_spacing(kGap);
  grid_.set_column_homogeneous(true);
  grid_.set_margin_start(kMargin);
  grid_.set_margin_end(kMargin);
  grid_.set_margin_top(kMargin);
  // The floating Walk-In button never hides the last row's price: the grid scrolls it clear.
  grid_.set_margin_bottom(kToastLane + kFloatingButtonHeight + 8);
  scroll_.set_name("service-grid-scroll");
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(grid_);
  tapsKeepScroll(scroll_);
  add(scroll_, "grid");
  // A Gtk::Stack switches only to a child that is itself visible, so the pages are shown before
  // show() picks one.
  show_all_children();
  changes_ = services_->listen([this](const AsyncValue<JsonMaps>& state) { show(state); });
  show(services_->state());
}

void ServiceGrid::show(const AsyncValue<JsonMaps>& state) {
  // A failed load hides the cards even if the state still carries an earlier list. With a reload
  // under way the error is passed over, so the spinner can replace the error page after Retry.
  if (state.error && !state.isLoading) {
    errorText_.set_text(state.errorText());
    set_visible_child("error");
    return;
  }
  // A reload behind visible cards leaves them up, while one started from the error or empty page
  // shows the spinner. Past this point the state holds a list, perhaps the one from before the
  // reload.
  if (!state.value || (state.isLoading && get_visible_child_name() != "grid")) {
    spinner_.start();
    set_visible_child("loading");
    return;
  }
  spinner_.stop();
  if (state.value->empty()) {
    set_visible_child("empty");
    return;
  }
  removeChildrenLater(grid_);
  for (std::size_t i = 0; i < state.value->size(); ++i) {
    // Fills row by row: index 5 goes to column 5 % 2 = 1, row 5 / 2 = 2.
    grid_.attach(*card((*state.value)[i], i), static_cast<int>(i % kColumns),
                 static_cast<int>(i / kColumns));
  }
  grid_.show_all();
  set_visible_child("grid");
}

void ServiceGrid::onWidth(int width) {
  // Takes off both margins and the gap, then halves the rest: a width of 412 gives (412 - 32 - 10)
  // / 2 = 185, and 185 / 1.6 cut to 115 for the height. A width of 320 gives 139 and then 86,
  // which is raised to 96.
  const int columnWidth = (width - 2 * kMargin - (kColumns - 1) * kGap) / kColumns;
  const int height = std::max(kMinCardHeight, static_cast<int>(columnWidth / kCardAspect));
  if (height == cardHeight_) return;
  cardHeight_ = height;
  for (Gtk::Widget* card : grid_.get_children()) card->set_size_request(-1, cardHeight_);
}

// Builds a card from whatever the JSON holds: without a name it reads "Service", without a price
// it shows 0, and a missing category or duration leaves its label out.
Gtk::Widget* ServiceGrid::card(const nlohmann::json& service, std::size_t index) {
  const std::string suffix = std::to_string(index);
  const std::string name = mapText(service, "name").value_or("Service");
  auto* button = Gtk::make_managed<Gtk::Button>();
  nameWidget(*button, "service-card-" + suffix, name);
  button->get_style_context()->add_class("desk-service-card");
  button->set_size_request(-1, cardHeight_);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* title = deskLabel(name, "service-card-name-" + suffix, "desk-info-value");
  title->set_line_wrap(true);
  title->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // The limit of two lines works only on a label that both wraps and ellipsizes, so these settings
  // belong together.
  title->set_lines(2);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_valign(Gtk::ALIGN_START);
  content->pack_start(*title, Gtk::PACK_SHRINK);
  const std::string category = mapText(service, "category_name").value_or("");
  if (!category.empty()) {
    content->pack_start(*deskLabel(category, "service-card-category-" + suffix, "desk-muted"),
                        Gtk::PACK_SHRINK);
  }
  auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bottom->set_valign(Gtk::ALIGN_END);
  bottom->pack_start(*deskLabel(Formatters::currency(mapNumber(service, "price").value_or(0)),
                                "service-card-price-" + suffix, "desk-teal"),
                     Gtk::PACK_SHRINK);
  if (const auto duration = mapNumber(service, "duration")) {
    const auto minutes = static_cast<long long>(*duration);
    bottom->pack_end(
        *deskLabel(std::to_string(minutes) + "min", "service-card-duration-" + suffix, "desk-pill"),
        Gtk::PACK_SHRINK);
  }
  content->pack_end(*bottom, Gtk::PACK_SHRINK);
  button->add(*content);
  // The handler holds its own copies of the notifier pointer and of the JSON, because `service`
  // refers into a state that may be replaced while the card still stands.
  auto desk = desk_;
  button->signal_clicked().connect([desk, service] { desk->addService(service); });
  return button;
}

}  // namespace morvane
