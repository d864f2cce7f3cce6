#include "app/ui/screens/stock/stock_screen.h"

#include <algorithm>
#include <set>

#include "app/providers/stock/stock_module_providers.h"
#include "app/providers/stock/stock_providers.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/page_keys.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/stock/stock_conflict_card.h"
#include "app/utils/app_colors.h"

namespace morvane {

const std::vector<StockScreen::Section>& StockScreen::sections() {
  static const std::vector<Section> kSections = {
      {"Receiving", "Scan goods into a purchase order at this location.", "/stock/receiving"},
      {"Counting", "Scan-to-count, progress by zone, blind mode honoured.", "/stock/counting"},
      {"Transfers", "Receive an inbound transfer (shrinkage captured) or send one out.",
       "/stock/transfers"},
      {"Waste", "Record waste at the point of discovery — queued offline.", "/inventory/waste"},
      {"Lookup", "On-hand, available-to-sell and other locations (online).", "/stock/lookup"},
  };
  return kSections;
}

std::string StockScreen::sectionKey(const std::string& route) {
  std::string key = route;
  std::replace(key.begin(), key.end(), '/', '-');
  return "stock-section" + key;
}

StockScreen::StockScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      topBar_("Stock", [this] { context_.router.pop(); }) {
  set_name("stock-screen");
  get_style_context()->add_class("screen");

  queued_.set_name("stock-queued-count");
  queued_.set_margin_end(16);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("label { color: " + AppColors::warning.css() + "; }");
  queued_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  topBar_.pack_end(queued_, Gtk::PACK_SHRINK);
  pack_start(topBar_, Gtk::PACK_SHRINK);

  spinner_.set_name("stock-loading");
  spinner_.start();
  noAccess_.set_name("stock-no-access");
  noAccess_.set_valign(Gtk::ALIGN_CENTER);
  noAccess_.pack_start(
      *Gtk::make_managed<Gtk::Image>("system-lock-screen-symbolic", Gtk::ICON_SIZE_DIALOG),
      Gtk::PACK_SHRINK);
  noAccess_.pack_start(*Gtk::make_managed<Gtk::Label>(InventoryPermissions::kNoAccess),
                       Gtk::PACK_SHRINK);

  buildHub();
  content_.add(spinner_, "loading");
  content_.add(noAccess_, "no-access");
  content_.add(scroll_, "hub");
  pack_start(content_, Gtk::PACK_EXPAND_WIDGET);

  ProviderContainer& container = context_.container;
  module_ = container.read(stockModuleProvider);
  permissions_ = container.read(inventoryPermissionsProvider);
  pending_ = container.read(stockPendingCountProvider);
  queue_ = container.read(stockReviewQueueProvider);
  subscriptions_.push_back(permissions_->listen([this](const auto&) { refresh(); }));
  subscriptions_.push_back(pending_->listen([this](const auto&) { refresh(); }));
  subscriptions_.push_back(queue_->listen([this](const auto&) { refreshQueue(); }));
  show_all_children();
  refresh();
  refreshQueue();
  // A hub of cards to tap: no card waits for the keyboard with a focus ring nobody asked for.
  signal_map().connect([this] { dropHandedFocus(*this); });
}

// A card per stock task, then the changes the server refused, to review.
void StockScreen::buildHub() {
  for (const auto& section : sections()) {
    auto* card = Gtk::make_managed<Gtk::Button>();
    nameWidget(*card, sectionKey(section.route), section.title);
    card->get_style_context()->add_class("card");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* title = Gtk::make_managed<Gtk::Label>(section.title);
    title->set_xalign(0);
    title->get_style_context()->add_class("title");
    auto* explanation = Gtk::make_managed<Gtk::Label>(section.explanation);
    explanation->set_xalign(0);
    explanation->set_line_wrap(true);
    texts->pack_start(*title, Gtk::PACK_SHRINK);
    texts->pack_start(*explanation, Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    row->pack_end(*Gtk::make_managed<Gtk::Image>("go-next-symbolic", Gtk::ICON_SIZE_BUTTON),
                  Gtk::PACK_SHRINK);
    card->add(*row);
    const std::string route = section.route;
    card->signal_clicked().connect([this, route] { context_.router.push(route); });
    list_.pack_start(*card, Gtk::PACK_SHRINK);
  }
  queueHeading_.set_name("stock-review-heading");
  queueHeading_.set_xalign(0);
  queueHeading_.get_style_context()->add_class("title");
  list_.pack_start(queueHeading_, Gtk::PACK_SHRINK);
  list_.pack_start(queueRows_, Gtk::PACK_SHRINK);
  list_.set_margin_start(16);
  list_.set_margin_end(16);
  list_.set_margin_top(12);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  tapsKeepScroll(scroll_);
}

void StockScreen::refresh() {
  const auto& permissions = permissions_->state();
  // The spinner is the first page until the rights are read. A read again, or a sign-out clearing
  // them as the screen goes, keeps the page shown: flashing the spinner back hides the hub under
  // staff's finger, and a spinner shown again just before the screen goes is left listed, freed,
  // by the accessibility bridge.
  if (permissions.value) {
    content_.set_visible_child(permissions.value->canOpenHub() ? "hub" : "no-access");
  }
  const int queued = pending_->state().value.value_or(0);
  queued_.set_text(std::to_string(queued) + " queued");
  queued_.set_visible(queued > 0);
}

void StockScreen::refreshQueue() {
  const auto& state = queue_->state();
  const std::vector<PendingStockOp> rows = state.value.value_or(std::vector<PendingStockOp>{});
  // Rebuilt only when an operation came, went or changed state, so an open card stays open while
  // the rest of the queue moves.
  std::string shape;
  for (const auto& row : rows) shape += row.id + ":" + row.status + ";";
  // Set on every answer: the first one, an empty queue, has the shape of nothing shown yet.
  queueHeading_.set_visible(!rows.empty());
  if (shape == shownQueue_) return;
  shownQueue_ = shape;
  // A card open on an operation that is still listed stays open across the rebuild.
  std::set<std::string> open;
  for (Gtk::Widget* child : queueRows_.get_children()) {
    auto* shown = dynamic_cast<StockConflictReviewRow*>(child);
    if (shown != nullptr && shown->expanded()) open.insert(shown->id());
  }
  // The change may come from a click inside a row.
  removeChildrenLater(queueRows_);
  for (const auto& row : rows) {
    auto* reviewRow = Gtk::make_managed<StockConflictReviewRow>(row, module_);
    queueRows_.pack_start(*reviewRow, Gtk::PACK_SHRINK);
    if (open.count(row.id) > 0 && (row.status == "conflict" || row.status == "failed")) {
      reviewRow->toggle();
    }
  }
  queueRows_.show_all();
}

}  // namespace morvane
