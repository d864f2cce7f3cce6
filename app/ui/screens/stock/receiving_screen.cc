/*
 * Runs the receiving page from four pieces of state: the watched orders, the selected order, the
 * quantities staged per order and the submitting flag. Selecting, staging, submitting and an
 * update of the watched orders all end in rebuild, which draws the body and footer anew from that
 * state. A tap on a line leads straight to promptQuantity, while wedge and camera codes go through
 * handleScan and scan first; the confirmed figure then lands in stage. submit works on a copy of
 * the order's staging and clears the order's entry at the end. The coroutines hold their own
 * module pointer and check the alive guard after waiting, before they touch the screen again.
 */
#include "app/ui/screens/stock/receiving_screen.h"

#include <algorithm>
#include <cmath>

#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/services/stock/stock_lines.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/number_entry.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/status_badge.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/common/wrapped_label.h"
#include "app/ui/widgets/scanning/camera_scan.h"
#include "app/ui/widgets/scanning/scanner_input_listener.h"
#include "app/ui/widgets/stock/stock_page.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"
#include "app/utils/input_bounds.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// Decides which orders the page lists and lets staff open; the match is exact, so a status outside
// these four, or in other letter case, keeps an order out. A received order stays in, and can
// therefore take a further quantity that its line badges then show as over.
bool usable(const std::string& status) {
  return status == "draft" || status == "sent" || status == "partial" || status == "received";
}

}  // namespace

// Staged quantities count as if already received, so the badge moves as soon as a quantity is
// added and before anything is recorded. For ordered 10 and received 4, staging 8 gives 12 and an
// over badge of 2, staging 3 gives 7 and an under badge of 3, and staging 6 gives complete. With
// ordered 0 there is no badge, whatever came in.
std::optional<std::pair<std::string, ReceivingScreen::Badge>> ReceivingScreen::badgeFor(
    double ordered, double received, double staged) {
  if (ordered == 0) return std::nullopt;
  const double got = received + staged;
  if (got > ordered) return std::pair{"OVER by " + Formatters::trim(got - ordered), Badge::over};
  if (got < ordered) return std::pair{"under by " + Formatters::trim(ordered - got), Badge::under};
  return std::pair{std::string("complete"), Badge::complete};
}

ReceivingScreen::ReceivingScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      topBar_("Receiving", [this] { context_.router.pop(); }) {
  set_name("receiving-screen");
  get_style_context()->add_class("screen");
  pack_start(topBar_, Gtk::PACK_SHRINK);
  packStockPage(*this, scroll_, body_, footer_);

  ProviderContainer& container = context_.container;
  module_ = container.read(stockModuleProvider);
  orders_ = module_->watchPurchaseOrders();
  subscriptions_.push_back(orders_->listen([this](const auto&) { rebuild(); }));
  scanner_ = std::make_unique<ScannerInputListener>(
      *this, [this](const std::string& code) { handleScan(code); }, *container.read(clockProvider));
  // Must come before rebuild: showing all children afterwards would bring back the footer that
  // rebuild hides while no order is open.
  show_all_children();
  // Draws at once without waiting for the query. Until orders_ has a value, usableOrders returns
  // an empty list and the page shows the no-orders text.
  rebuild();
}

// Uses find rather than the map's index operator, so asking about an order with nothing staged
// returns 0 and adds no empty entry for it.
double ReceivingScreen::stagedOn(const std::string& orderId, const std::string& lineId) const {
  auto order = staged_.find(orderId);
  if (order == staged_.end()) return 0;
  for (const auto& [id, quantity] : order->second) {
    if (id == lineId) return quantity;
  }
  return 0;
}

std::vector<PurchaseOrder> ReceivingScreen::usableOrders() const {
  std::vector<PurchaseOrder> out;
  for (const auto& order : orders_->state().value.value_or(std::vector<PurchaseOrder>{})) {
    if (usable(order.status)) out.push_back(order);
  }
  return out;
}

void ReceivingScreen::message(const std::string& text, bool success) {
  lastMessage_ = text;
  showToast(*this, text, success ? ToastKind::success : ToastKind::warning);
}

void ReceivingScreen::select(std::optional<std::string> orderId) {
  selected_ = std::move(orderId);
  rebuild();
}

// Adds to what the line already holds instead of replacing it: staging 2 and then 3 on the same
// line leaves one entry of 5. A line staged for the first time goes to the end, which is also the
// order submit records in.
void ReceivingScreen::stage(const std::string& orderId, const std::string& lineId,
                            double quantity) {
  Staging& staging = staged_[orderId];
  auto it = std::find_if(staging.begin(), staging.end(),
                         [&lineId](const auto& entry) { return entry.first == lineId; });
  if (it == staging.end()) {
    staging.emplace_back(lineId, quantity);
  } else {
    it->second += quantity;
  }
  rebuild();
}

// May run inside the click handler of a button it is about to remove, as when the back button
// calls select, so the old children must outlast that handler.
void ReceivingScreen::rebuild() {
  removeChildrenLater(body_);
  removeChildrenLater(footer_);
  const auto orders = usableOrders();
  if (!selected_) {
    footer_.hide();
    buildList(orders);
  } else {
    auto order = std::find_if(orders.begin(), orders.end(),
                              [this](const PurchaseOrder& o) { return o.id == *selected_; });
    // The open order is missing from the mirror or its status is no longer usable. selected_ and
    // the staged quantities stay as they are, so if an update makes the order usable again, the
    // next rebuild shows it with its staging intact.
    if (order == orders.end()) {
      footer_.hide();
      body_.pack_start(*wrappedLabel(kGone, "receipt-gone"), Gtk::PACK_SHRINK);
      auto* back = Gtk::make_managed<Gtk::Button>("Back to the list");
      nameWidget(*back, "receipt-back", "Back to the list");
      back->signal_clicked().connect([this] { select(std::nullopt); });
      body_.pack_start(*back, Gtk::PACK_SHRINK);
    } else {
      buildOrder(*order);
    }
  }
  body_.show_all();
}

void ReceivingScreen::buildList(const std::vector<PurchaseOrder>& orders) {
  if (orders.empty()) {
    body_.pack_start(*wrappedLabel(kNoOrders, "receipt-no-orders"), Gtk::PACK_SHRINK);
    return;
  }
  for (const auto& order : orders) {
    auto* card = Gtk::make_managed<Gtk::Button>();
    const std::string title = order.poNumber.value_or(order.id);
    nameWidget(*card, "po-card-" + order.id, title);
    card->get_style_context()->add_class("card");
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* heading = wrappedLabel(title);
    heading->get_style_context()->add_class("title");
    texts->pack_start(*heading, Gtk::PACK_SHRINK);
    texts->pack_start(*wrappedLabel(order.supplierName.value_or("-") + " · " + order.status),
                      Gtk::PACK_SHRINK);
    card->add(*texts);
    // The order belongs to a vector local to rebuild that is gone by the time the card is clicked,
    // so the handler keeps its own copy of the id.
    const std::string id = order.id;
    card->signal_clicked().connect([this, id] { select(id); });
    body_.pack_start(*card, Gtk::PACK_SHRINK);
  }
}

void ReceivingScreen::buildOrder(const PurchaseOrder& order) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* back = Gtk::make_managed<Gtk::Button>();
  nameWidget(*back, "receipt-back", "Back to the list");
  back->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back->signal_clicked().connect([this] { select(std::nullopt); });
  bar->pack_start(*back, Gtk::PACK_SHRINK);
  auto* number = wrappedLabel(order.poNumber.value_or(order.id), "receipt-po-number");
  number->get_style_context()->add_class("title");
  bar->pack_start(*number, Gtk::PACK_EXPAND_WIDGET);
  auto* scan = Gtk::make_managed<Gtk::Button>();
  nameWidget(*scan, "receipt-scan", "Scan with the camera");
  scan->set_image_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_BUTTON);
  scan->signal_clicked().connect([this] { spawn(openCamera(), "receiving camera"); });
  bar->pack_start(*scan, Gtk::PACK_SHRINK);
  bar->pack_start(*wrappedLabel(order.status, "receipt-po-status"), Gtk::PACK_SHRINK);
  body_.pack_start(*bar, Gtk::PACK_SHRINK);

  // The lines come from the order's JSON on each build, so received figures follow the mirror
  // while the staged ones come from staged_.
  const Json lines = stockItemList(order.itemsJson);
  for (const auto& line : lines) {
    const std::string lineId = stockLineText(line, "id").value_or("");
    const double ordered = stockLineQuantity(line, "quantity_ordered");
    const double received = stockLineQuantity(line, "quantity_received");
    const double staged = stagedOn(order.id, lineId);
    auto* row = Gtk::make_managed<Gtk::Button>();
    nameWidget(*row, "po-line-" + lineId, stockLineName(line));
    row->get_style_context()->add_class("card");
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    top->pack_start(*wrappedLabel(stockLineName(line)), Gtk::PACK_SHRINK);
    if (const auto badge = badgeFor(ordered, received, staged)) {
      const Color color = badge->second == Badge::over    ? AppColors::error
                          : badge->second == Badge::under ? AppColors::warning
                                                          : AppColors::success;
      auto* chip = Gtk::make_managed<StatusBadge>(badge->first, color);
      chip->set_name("po-line-badge-" + lineId);
      top->pack_start(*chip, Gtk::PACK_SHRINK);
    }
    texts->pack_start(*top, Gtk::PACK_SHRINK);
    std::string detail =
        "ordered " + Formatters::trim(ordered) + " · received " + Formatters::trim(received);
    if (staged > 0) detail += " · +" + Formatters::trim(staged) + " queued";
    texts->pack_start(*wrappedLabel(detail, "po-line-detail-" + lineId), Gtk::PACK_SHRINK);
    row->add(*texts);
    const std::string orderId = order.id;
    // The handler holds copies of the order id and the JSON line, since both sources end with this
    // build. The dialog therefore works on the line as it was drawn.
    row->signal_clicked().connect(
        [this, orderId, line] { spawn(promptQuantity(orderId, line), "receiving quantity"); });
    body_.pack_start(*row, Gtk::PACK_SHRINK);
  }

  // Only this order's staging counts here.
  const auto staging = staged_.find(order.id);
  // count is the number of lines and total the sum of their quantities: lines staged with 2 and
  // 3.5 give 2 lines and 5.5 units.
  int count = 0;
  double total = 0;
  if (staging != staged_.end()) {
    for (const auto& [id, quantity] : staging->second) {
      ++count;
      total += quantity;
    }
  }
  auto* summary = wrappedLabel(count == 0 ? std::string("Scan to add to this receipt.")
                                          : std::to_string(count) + " line(s), " +
                                                Formatters::trim(total) + " units this pass",
                               "receipt-summary");
  footer_.pack_start(*summary, Gtk::PACK_EXPAND_WIDGET);
  auto* record = Gtk::make_managed<Gtk::Button>("Record receipt");
  nameWidget(*record, "receipt-submit", "Record receipt");
  PressSettle::kind(*record, PressKind::Commits);
  record->get_style_context()->add_class("filled");
  // Off with nothing staged, and off while a submission runs. The button is made anew on each
  // build, so the state has to come from submitting_ and not from the old button.
  record->set_sensitive(count > 0 && !submitting_);
  record->signal_clicked().connect([this] { spawn(submit(), "record receipt"); });
  footer_.pack_end(*record, Gtk::PACK_SHRINK);
  // The show_all at the end of rebuild covers body_ alone, so the footer and its children are
  // shown here.
  summary->show();
  record->show();
  footer_.show();
}

// Without an open order a code has nothing to apply to and is dropped without a message. The check
// also covers the dereference of selected_ at the start of scan.
void ReceivingScreen::handleScan(const std::string& code) {
  if (!selected_) return;
  spawn(scan(code), "receiving scan");
}

Task<void> ReceivingScreen::scan(std::string code) {
  // The order is fixed before the first wait. If staff open another order while the lookups run,
  // the quantity is still asked for, and staged on, the order that was open at the scan.
  const std::string orderId = *selected_;
  const AliveGuard alive = guard_;
  auto module = module_;
  const auto product = co_await module->productForScan(code);
  const auto order = co_await module->purchaseOrder(orderId);
  if (!alive.alive()) co_return;
  // An unknown product and an order gone from the mirror share one message; a known product that
  // the order lacks gets its own message below, with the product's name.
  if (!product || !order) {
    message(kNotFound, false);
    co_return;
  }
  const auto line = StockModule::poLineForProduct(stockItemList(order->itemsJson), product->id);
  if (!line) {
    message(product->name + " is not on this purchase order.", false);
    co_return;
  }
  co_await promptQuantity(orderId, *line);
}

Task<void> ReceivingScreen::promptQuantity(std::string orderId, Json line) {
  const AliveGuard alive = guard_;
  // The handler and this coroutine share the string, so the typed text can still be read once the
  // dialog and its entry are gone. It starts at 1 because the entry's own 1 is set before the
  // change handler is connected; confirming without typing adds 1.
  auto text = std::make_shared<std::string>("1");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  content->pack_start(*wrappedLabel("Received quantity (this pass)"), Gtk::PACK_SHRINK);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_name("receipt-quantity");
  entry->set_text("1");
  auto* word = wrappedLabel("", "receipt-quantity-error");
  word->get_style_context()->add_class("error-text");
  keepRefusalLine(*word, 1);
  asNumberField(*entry, *word);
  entry->signal_changed().connect([entry, text] { *text = entry->get_text(); });
  content->pack_start(*entry, Gtk::PACK_SHRINK);
  content->pack_start(*word, Gtk::PACK_SHRINK);
  content->show_all_children();
  // The task is kept and awaited further down, because the confirm button has to be found and tied
  // to the entry while the dialog is open.
  auto asked = showDialog(*this, stockLineName(line), "",
                          cancelAndConfirm("receipt-confirm", "Add"), content);
  if (Gtk::Button* add = dialogAction(*content, "receipt-confirm")) {
    refuseWhileNotANumber(*add, *entry);
  }
  const auto chosen = co_await std::move(asked);
  if (!alive.alive() || chosen != "receipt-confirm") co_return;
  const double quantity = readTypedField(*text).orDefault(0).value_or(0);
  // Text that yields no figure has become 0 by now. Written as a negated comparison, the test
  // turns away zero, negative figures and NaN alike, where quantity <= 0 would let NaN through.
  if (!(quantity > 0)) {
    message(StockModule::kQuantityNotANumber, false);
    co_return;
  }
  const std::string lineId = stockLineText(line, "id").value_or("");
  // A barcode scanned into the field reads as a number too: past the bound, with what this pass
  // already holds for the line, nothing is staged.
  if (!isBoundedStockQuantity(stagedOn(orderId, lineId) + quantity)) {
    message(StockModule::kQuantityPastCeiling, false);
    co_return;
  }
  // Nothing is awaited between the bound check and this call, so the sum that was tested is the
  // sum that gets stored.
  stage(orderId, lineId, quantity);
}

Task<void> ReceivingScreen::submit() {
  // The flag is tested here as well as on the button, so a second press arriving before the button
  // is redrawn starts no second recording.
  if (!selected_ || submitting_) co_return;
  const std::string orderId = *selected_;
  auto staging = staged_.find(orderId);
  if (staging == staged_.end() || staging->second.empty()) co_return;
  // A copy, because staged_ can change during the waits below: staging another line may reallocate
  // the vector being walked.
  const Staging lines = staging->second;
  const AliveGuard alive = guard_;
  auto module = module_;
  // Read before the first wait, while context_ is certain to exist; the loop below may outlive the
  // screen.
  const auto userId = context_.container.read(authProvider)->state().userId;
  submitting_ = true;
  rebuild();
  const auto order = co_await module->purchaseOrder(orderId);
  if (!alive.alive()) co_return;
  // Nothing was recorded, so the staging is left in place and the button is released for another
  // try.
  if (!order) {
    submitting_ = false;
    rebuild();
    co_return;
  }
  const Json orderLines = stockItemList(order->itemsJson);
  int recorded = 0;
  // Works on locals alone and does not consult the guard, so closing the screen midway does not
  // stop the remaining lines from being recorded. Lines go one at a time in staging order. A
  // staged line that the freshly read order no longer has, or that names no item, is skipped and
  // not counted.
  for (const auto& [lineId, quantity] : lines) {
    const Json* line = nullptr;
    for (const auto& l : orderLines) {
      if (stockLineText(l, "id") == lineId) {
        line = &l;
        break;
      }
    }
    if (line == nullptr) continue;
    const auto itemId = stockLineItem(*line);
    if (!itemId) continue;
    const bool received =
        co_await module->receiveIntoPurchaseOrder(*itemId, orderId, quantity, userId);
    if (received) ++recorded;
  }
  if (!alive.alive()) co_return;
  submitting_ = false;
  staged_.erase(orderId);
  // The count covers the calls that returned true: with three lines staged and one of them
  // skipped, the message says 2.
  if (recorded > 0) {
    message("Recorded " + std::to_string(recorded) + " line(s). Queued for sync.", true);
  } else {
    message(kNothingRecorded, false);
  }
  rebuild();
}

Task<void> ReceivingScreen::openCamera() {
  const AliveGuard alive = guard_;
  const auto code = co_await scanOneCode(*this, context_.container);
  // Goes through handleScan and not straight to scan, so selected_ is checked again in case the
  // order was left while the camera was open.
  if (alive.alive() && code) handleScan(*code);
}

}  // namespace morvane
