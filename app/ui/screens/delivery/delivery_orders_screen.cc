/*
 * Shows delivery orders by platform and stage and sends the staff's actions to the delivery
 * notifier. While the screen is mapped, a change in the notifier runs showState(), which sorts the
 * orders into sections and fits the cards to them; choosing a chip or needing more cards while
 * scrolling runs it too. A button press goes from the card through onAction() to runAction(),
 * which waits for the notifier and shows a toast on failure. cards_ finds a card by order id,
 * shown_ holds headers and cards in screen order, and showState() replaces both in the same pass.
 */
#include "app/ui/screens/delivery/delivery_orders_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "app/providers/platform/clock_provider.h"
#include "app/ui/screens/delivery/delivery_order_card.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/floor/floor_style.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

using Json = nlohmann::json;

std::string screenCss() {
  return fmt::format(
      ".delivery-header {{ font-weight: 700; font-size: 13px; letter-spacing: 1px; "
      "margin-top: 8px; }}\n"
      ".delivery-header.incoming {{ color: {0}; }}\n"
      ".delivery-header.kitchen {{ color: {1}; }}\n"
      ".delivery-header.completed {{ color: {2}; }}\n",
      AppColors::warning.css(), AppColors::primary.css(), AppColors::textSecondary.css());
}

// The key ends the header's widget name and is also its style class, so it must match the
// selectors in screenCss().
const char* sectionKey(DeliverySection section) {
  switch (section) {
    case DeliverySection::incoming:
      return "incoming";
    case DeliverySection::inKitchen:
      return "kitchen";
    case DeliverySection::completedToday:
      return "completed";
  }
  return "";
}

// runAction() compares the chosen id with "cancel", so these ids are part of its logic.
std::vector<DialogAction> keepOrCancel() {
  return {
      DialogAction{"keep", "Keep", DialogActionStyle::text},
      DialogAction{"cancel", "Cancel Order", DialogActionStyle::destructive, ActionCommits::yes}};
}

}  // namespace

DeliveryOrdersScreen::DeliveryOrdersScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      delivery_(context.container.read(deliveryProvider)),
      clock_(*context.container.read(clockProvider)) {
  set_name("delivery-orders-screen");
  get_style_context()->add_class("screen");
  AppTheme::installSheet(*this, "delivery-screen", screenCss);
  installFloorStyle(*this);  // the platform chips look like the floor's zone chips
  pack_start(*Gtk::make_managed<TopBar>("Delivery Orders", [this] { context_.router.back(); }),
             Gtk::PACK_SHRINK);

  buildPlatformChips();
  error_.set_name("delivery-error");
  error_.get_style_context()->add_class("error-text");
  error_.set_line_wrap(true);
  error_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  error_.set_margin_start(16);
  error_.set_margin_end(16);
  pack_start(error_, Gtk::PACK_SHRINK);

  buildOrderArea();
  // Comes before showState(), which hides the error label and the headers with nothing under them;
  // called afterwards, it would make them visible again.
  show_all_children();
  showChips();
  showState();
  // Each opening loads the orders again; the list is followed only while it is on screen (the
  // router may keep a screen it has left).
  signal_map().connect([this] {
    // Prevents a second subscription if the screen is mapped while one is active. The showState()
    // after listening catches up with changes made while nothing was listening.
    if (changes_.active()) return;
    changes_ = delivery_->listen([this](const DeliveryState&) { showState(); });
    showState();
    spawn(delivery_->init(), "delivery init");
  });
  signal_unmap().connect([this] { changes_.cancel(); });
}

// Loading, empty, or the orders under their section headers.
void DeliveryOrdersScreen::buildOrderArea() {
  spinner_.set_name("delivery-spinner");
  auto* empty = Gtk::make_managed<EmptyStatePanel>("document-open-recent-symbolic",
                                                   "No delivery orders",
                                                   "Orders from delivery platforms appear here");
  empty->set_name("delivery-empty");
  list_.set_name("delivery-list");
  list_.set_valign(Gtk::ALIGN_START);
  list_.set_margin_top(8);
  list_.set_margin_bottom(16);
  for (DeliverySection section : {DeliverySection::incoming, DeliverySection::inKitchen,
                                  DeliverySection::completedToday}) {
    auto* header = Gtk::make_managed<Gtk::Label>(deliverySectionTitle(section));
    header->set_name(std::string("delivery-section-") + sectionKey(section));
    header->set_xalign(0);
    header->get_style_context()->add_class("delivery-header");
    header->get_style_context()->add_class(sectionKey(section));
    list_.pack_start(*header, Gtk::PACK_SHRINK);
    headers_[section] = header;
  }
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  tapsKeepScroll(scroll_);
  area_.add(spinner_, "loading");
  area_.add(*empty, "empty");
  area_.add(scroll_, "list");
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
}

// One chip per delivery platform, in a row that scrolls when it is wider than the screen.
void DeliveryOrdersScreen::buildPlatformChips() {
  auto* chipScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  chipScroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipScroll->set_size_request(-1, 48);
  auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  chips->get_style_context()->add_class("delivery-chips");
  chips->set_margin_start(12);
  chips->set_margin_end(12);
  chips->set_valign(Gtk::ALIGN_CENTER);
  for (const DeliveryPlatform& platform : deliveryPlatforms()) {
    auto* chip = Gtk::make_managed<Gtk::Button>(platform.chip);
    nameWidget(*chip, std::string("delivery-chip-") + platform.key, platform.chip);
    chip->get_style_context()->add_class("zone-chip");
    const std::string key = platform.key;
    chip->signal_clicked().connect([this, key] { select(key); });
    chips->pack_start(*chip, Gtk::PACK_SHRINK);
    chips_.push_back(chip);
  }
  chipScroll->add(*chips);
  pack_start(*chipScroll, Gtk::PACK_SHRINK);
}

std::vector<DeliveryOrderCard*> DeliveryOrdersScreen::cards() const {
  std::vector<DeliveryOrderCard*> shown;
  // shown_ mixes headers and cards; the cast gives null for a header, which leaves the cards in
  // screen order.
  for (Gtk::Widget* widget : shown_) {
    if (auto* card = dynamic_cast<DeliveryOrderCard*>(widget)) shown.push_back(card);
  }
  return shown;
}

void DeliveryOrdersScreen::select(std::string platform) {
  platform_ = std::move(platform);
  showChips();
  showState();
}

void DeliveryOrdersScreen::showChips() {
  for (Gtk::Button* chip : chips_) {
    setStyleClass(*chip, "selected", chip->get_name() == "delivery-chip-" + platform_);
  }
}

// Cards are kept by order id and only moved: one status event redraws one card.
void DeliveryOrdersScreen::showState() {
  const DeliveryState& state = delivery_->state();
  error_.set_text(state.error.value_or(""));
  error_.set_visible(state.error.has_value());
  // While loading, the old cards and shown_ are left as they were, so a later pass can reuse the
  // cards by id.
  if (state.loading) {
    spinner_.start();
    area_.set_visible_child("loading");
    return;
  }
  spinner_.stop();
  const std::vector<DeliverySectionOrders> sections =
      deliverySections(state.orders, platform_, clock_.now());
  std::vector<Gtk::Widget*> wanted;
  std::map<std::string, DeliveryOrderCard*> kept;
  unbuilt_ = false;
  for (const DeliverySectionOrders& section : sections) {
    // A section that starts at the limit gets no header either. With 16 rows, ten incoming, nine
    // kitchen and some completed orders, the pass builds ten and six cards, sets unbuilt_ at the
    // seventh kitchen order, and stops here before the completed section. budget_ reads unbuilt_
    // to learn that there is more to build.
    if (kept.size() >= budget_.rows()) {
      unbuilt_ = true;
      break;
    }
    wanted.push_back(headers_.at(section.section));
    for (const Json* order : section.orders) {
      const std::string id = deliveryOrderId(*order);
      // Tested before the budget, so a repeated id met at the limit is passed over and does not
      // count as an order still to build.
      if (kept.count(id) != 0) continue;  // one card per id
      if (kept.size() >= budget_.rows()) {
        unbuilt_ = true;
        break;
      }
      DeliveryOrderCard* card = nullptr;
      // A card found is taken out of cards_ and goes into kept. What remains in cards_ after the
      // loops belongs to orders no longer wanted and is deleted, so without the erase a card still
      // in use would be deleted too.
      if (auto found = cards_.find(id); found != cards_.end()) {
        card = found->second;
        card->update(*order);
        cards_.erase(found);
      } else {
        card = Gtk::make_managed<DeliveryOrderCard>(
            *order, [this](const Json& shown, DeliveryAction action) { onAction(shown, action); });
        card->show();
      }
      kept.emplace(id, card);
      wanted.push_back(card);
    }
  }
  // Deleted, not removed: gtkmm keeps a managed widget that leaves its container alive.
  for (auto& [id, gone] : cards_) delete gone;
  // Until shown_ is replaced below it still lists the cards just deleted, so cards() must not be
  // called in between.
  cards_ = std::move(kept);
  // The headers stay in the list, hidden when their section is empty.
  const std::set<Gtk::Widget*> keep(wanted.begin(), wanted.end());
  for (auto& [section, header] : headers_) header->set_visible(keep.count(header) != 0);
  // After step i the first i + 1 children are in place. If the list holds the incoming header,
  // card A and two hidden headers, and card B is wanted after A, B is packed at position 4 and
  // then moved to 2, which leaves the hidden headers at the end.
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    Gtk::Widget* widget = wanted[i];
    if (widget->get_parent() != &list_) list_.pack_start(*widget, Gtk::PACK_SHRINK);
    list_.reorder_child(*widget, static_cast<int>(i));
  }
  shown_ = std::move(wanted);
  area_.set_visible_child(shown_.empty() ? "empty" : "list");
}

void DeliveryOrdersScreen::onAction(const Json& order, DeliveryAction action) {
  // The id is copied out here because order refers into the card, which a later showing may delete
  // while the action waits.
  spawn(runAction(this, guard_, delivery_, deliveryOrderId(order), action), "delivery action");
}

// Static, with what it needs as parameters that the coroutine keeps: the shared pointer holds the
// notifier even if the screen goes, and after a wait self may be used only once the guard says it
// is alive.
Task<void> DeliveryOrdersScreen::runAction(DeliveryOrdersScreen* self, AliveGuard guard,
                                           std::shared_ptr<DeliveryNotifier> delivery,
                                           std::string id, DeliveryAction action) {
  if (action == DeliveryAction::cancel) {
    const std::optional<std::string> chosen = co_await showDialog(
        *self, "Cancel Order", "Cancel this delivery order? This cannot be undone.",
        keepOrCancel());
    // An empty result also differs from "cancel", so without a choice the order is kept.
    if (!guard.alive() || chosen != "cancel") co_return;
  }
  // The card is looked up by id at each use, since showState() may have deleted it while the
  // action ran; then nothing is done.
  const auto sending = [self, &id](bool on) {
    if (const auto card = self->cards_.find(id); card != self->cards_.end()) {
      card->second->setSending(on);
    }
  };
  sending(true);
  auto running = delivery->run(id, action);
  const std::optional<std::string> failure = co_await std::move(running);
  if (!guard.alive()) co_return;
  sending(false);
  // No value means success. The buttons are freed before this test, so a failed step can be tried
  // again.
  if (!failure) co_return;
  showToast(*self, "Action failed: " + *failure, ToastKind::error);
}

}  // namespace morvane
