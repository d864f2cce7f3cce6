/*
 * Draws two panes in one window, inbound transfers to receive and an outbound one to send, and
 * redraws them from a few fields. Clicks, scans and query updates change outbound_, open_, lines_,
 * destination_ or sending_ and then call rebuild(), which throws the widgets away and builds the
 * pane those fields describe. Work that waits on the module, a dialog or the camera runs in
 * coroutines, which check after each wait that the screen is still there. An inbound scan or a
 * tapped line ends in receiveDialog(); outbound scans collect in lines_ until send() stores them
 * as a draft and then spools it.
 */
#include "app/ui/screens/stock/transfers_screen.h"

#include <algorithm>
#include <cmath>

#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/services/stock/stock_lines.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/number_entry.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/common/wrapped_label.h"
#include "app/ui/widgets/scanning/barcode_scanner_overlay.h"
#include "app/ui/widgets/scanning/scanner_input_listener.h"
#include "app/ui/widgets/stock/transfer_cards.h"
#include "app/ui/widgets/stock/transfer_parts.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"
#include "app/utils/input_bounds.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// Stands in for a list that has nothing to show, so it is centred and set off from what is above
// it.
Gtk::Label* centred(const std::string& text, const std::string& name) {
  auto* l = wrappedLabel(text, name);
  l->set_xalign(0.5);
  l->set_margin_top(24);
  return l;
}

}  // namespace

// The server's own words win, then the lack of any status code counts as unreachable, and last
// comes the bare number. The last text promises a saved draft, which holds because send() calls
// this after createOutboundDraft() has returned.
std::string TransfersScreen::sendFailureText(const ApiResponse& response) {
  if (auto text = response.errorMessage()) return *text;
  if (!response.statusCode) return kUnreachable;
  return "Sending failed (error " + std::to_string(*response.statusCode) + "); the draft is saved.";
}

TransfersScreen::TransfersScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      topBar_("Transfers", [this] { context_.router.pop(); }) {
  set_name("transfers-screen");
  get_style_context()->add_class("screen");
  pack_start(topBar_, Gtk::PACK_SHRINK);
  tabs_.set_margin_start(16);
  tabs_.set_margin_top(8);
  pack_start(tabs_, Gtk::PACK_SHRINK);
  body_.set_margin_start(16);
  body_.set_margin_end(16);
  body_.set_margin_top(12);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(body_);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  footer_.get_style_context()->add_class("top-bar");
  pack_start(footer_, Gtk::PACK_SHRINK);

  ProviderContainer& container = context_.container;
  module_ = container.read(stockModuleProvider);
  transfers_ = module_->watchStockTransfers();
  // The outbound pane draws nothing from this query, so an update leaves it alone. Switching back
  // to inbound rebuilds from the query's state at that moment, so nothing is missed.
  subscriptions_.push_back(transfers_->listen([this](const auto&) {
    if (!outbound_) rebuild();
  }));
  scanner_ = std::make_unique<ScannerInputListener>(
      *this, [this](const std::string& code) { handleWedgeScan(code); },
      *container.read(clockProvider));
  show_all_children();
  // Needs transfers_ to be set already, since the inbound list is read from it at once.
  rebuild();
}

// Null means either that the query has no value yet or that the transfer is not in its rows. The
// pointer leads into the query's own state, so use it at once and don't keep it across a co_await.
const StockTransfer* TransfersScreen::watched(const std::string& id) const {
  const auto& rows = transfers_->state().value;
  if (!rows) return nullptr;
  auto it = std::find_if(rows->begin(), rows->end(),
                         [&id](const StockTransfer& t) { return t.id == id; });
  return it == rows->end() ? nullptr : &*it;
}

// The count goes up even when the same text comes twice, so a repeat can be told from the message
// before it.
void TransfersScreen::message(const std::string& text, bool success) {
  lastMessage_ = text;
  ++messageCount_;
  showToast(*this, text, success ? ToastKind::success : ToastKind::warning);
}

// Often runs inside a click on a chip, card or button that it is about to remove, hence the
// deferred removal. The footer is hidden here and shown again by buildOutbound() alone.
void TransfersScreen::rebuild() {
  removeChildrenLater(tabs_);
  removeChildrenLater(body_);
  removeChildrenLater(footer_);
  footer_.hide();
  buildTabs();
  if (outbound_) {
    buildOutbound();
  } else if (!open_) {
    buildInboundList(transfers_->state().value.value_or(std::vector<StockTransfer>{}));
  } else if (const StockTransfer* transfer = watched(*open_)) {
    buildInboundDetail(*transfer);
  } else {
    // The open transfer has left the watched rows. open_ is kept until the button is pressed, so
    // if the transfer comes back in a later update the detail is drawn again.
    body_.pack_start(*centred(kNotReceivable, "transfer-gone"), Gtk::PACK_SHRINK);
    auto* back = Gtk::make_managed<Gtk::Button>("Back to the list");
    nameWidget(*back, "transfer-back", "Back to the list");
    back->signal_clicked().connect([this] {
      open_.reset();
      rebuild();
    });
    body_.pack_start(*back, Gtk::PACK_SHRINK);
  }
  tabs_.show_all();
  body_.show_all();
}

void TransfersScreen::buildTabs() {
  for (const bool outbound : {false, true}) {
    const std::string text = outbound ? "Outbound (send)" : "Inbound";
    auto* chip = Gtk::make_managed<Gtk::ToggleButton>(text);
    nameWidget(*chip, outbound ? "transfer-tab-outbound (send)" : "transfer-tab-inbound", text);
    // Set before the handler is connected: set_active(true) emits toggled, and a handler already
    // in place would call rebuild() from within rebuild() without end.
    chip->set_active(outbound == outbound_);
    chip->get_style_context()->add_class("category-tab");
    setStyleClass(*chip, "selected", outbound == outbound_);
    // The handler takes the chip's side, not its active state, so pressing Inbound while inbound
    // is shown leaves outbound_ false and draws the chip active again. open_ and lines_ are
    // untouched, so each pane is found as it was left.
    chip->signal_toggled().connect([this, outbound] {
      outbound_ = outbound;  // the selected chip stays selected
      rebuild();
    });
    tabs_.pack_start(*chip, Gtk::PACK_SHRINK);
  }
}

void TransfersScreen::buildInboundList(const std::vector<StockTransfer>& transfers) {
  if (transfers.empty()) {
    body_.pack_start(*centred(kNoTransfers, "transfer-none"), Gtk::PACK_SHRINK);
    return;
  }
  for (const auto& transfer : transfers) {
    auto* card = Gtk::make_managed<TransferCard>(transfer);
    // Copied because the vector behind transfer is a temporary made in rebuild(), gone long before
    // the click.
    const std::string id = transfer.id;
    card->signal_clicked().connect([this, id] {
      open_ = id;
      rebuild();
    });
    body_.pack_start(*card, Gtk::PACK_SHRINK);
  }
}

void TransfersScreen::buildInboundDetail(const StockTransfer& transfer) {
  body_.pack_start(*Gtk::make_managed<TransferDetailBar>(
                       transfer,
                       [this] {
                         open_.reset();
                         rebuild();
                       },
                       [this] { spawn(openCamera(false), "transfer camera"); }),
                   Gtk::PACK_SHRINK);

  for (const auto& line : stockItemList(transfer.itemsJson)) {
    auto* row = Gtk::make_managed<TransferLineCard>(line);
    // The id and name are copied into the handler, as the receive dialog may outlive this row. A
    // line without an item id can't be received, so its click does nothing.
    row->signal_clicked().connect([this, itemId = row->itemId(), name = row->name()] {
      if (itemId) spawn(receiveDialog(*itemId, name), "transfer receive");
    });
    body_.pack_start(*row, Gtk::PACK_SHRINK);
  }
}

void TransfersScreen::buildOutbound() {
  auto* band = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  band->pack_start(
      *wrappedLabel("Scan items into the outbound transfer", "transfer-outbound-prompt"),
      Gtk::PACK_EXPAND_WIDGET);
  auto* scan = Gtk::make_managed<Gtk::Button>();
  nameWidget(*scan, "transfer-outbound-scan", "Scan with the camera");
  scan->set_image_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_BUTTON);
  scan->set_sensitive(!sending_);
  scan->signal_clicked().connect([this] { spawn(openCamera(true), "transfer camera"); });
  band->pack_start(*scan, Gtk::PACK_SHRINK);
  body_.pack_start(*band, Gtk::PACK_SHRINK);

  // No early return here: the destination can be picked before the first item is scanned.
  if (lines_.empty()) {
    body_.pack_start(*centred(kNothingScanned, "transfer-outbound-empty"), Gtk::PACK_SHRINK);
  }
  for (const auto& line : lines_) {
    body_.pack_start(
        *Gtk::make_managed<TransferOutboundLine>(line.productId, line.name, line.quantity),
        Gtk::PACK_SHRINK);
  }

  auto* to = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  to->pack_start(*wrappedLabel("To: "), Gtk::PACK_SHRINK);
  const auto name = destination_ ? stockLineText(*destination_, "name") : std::nullopt;
  auto* where = wrappedLabel(name.value_or(kNoDestination), "transfer-destination");
  if (!destination_) AppTheme::paintText(*where, AppColors::textMuted);
  to->pack_start(*where, Gtk::PACK_EXPAND_WIDGET);
  auto* pick = Gtk::make_managed<Gtk::Button>("Pick");
  nameWidget(*pick, "transfer-destination-pick", "Pick");
  pick->set_sensitive(!sending_);
  pick->signal_clicked().connect([this] { spawn(pickDestination(), "transfer destination"); });
  to->pack_end(*pick, Gtk::PACK_SHRINK);
  footer_.pack_start(*to, Gtk::PACK_SHRINK);

  // One send at a time: a second press during a send would ship the same goods twice.
  const bool ready = !lines_.empty() && destination_ && !sending_;
  auto* action = Gtk::make_managed<Gtk::Button>(sending_ ? "Sending…" : "Send transfer");
  nameWidget(*action, "transfer-send", "Send transfer");
  PressSettle::kind(*action, PressKind::Commits);
  action->signal_clicked().connect([this] { spawn(send(), "transfer send"); });
  action->get_style_context()->add_class("filled");
  // Two lines without a destination leave the button insensitive, and so does a send under way,
  // since send() rebuilds as soon as it has set sending_.
  action->set_sensitive(ready);
  footer_.pack_start(*action, Gtk::PACK_SHRINK);
  // The footer itself is kept out of the screen's show_all: show what it holds by hand.
  for (Gtk::Widget* child : footer_.get_children()) child->show_all();
  footer_.show();
}

void TransfersScreen::handleWedgeScan(const std::string& code) {
  // The outbound pane and the inbound list take no wedge scans.
  if (outbound_ || !open_) return;
  spawn(inboundScan(code), "transfer scan");
}

// The flag tells which pane opened the camera, not which one is shown now. An inbound code is
// dropped if no transfer is open by the time it arrives.
void TransfersScreen::handleCameraScan(const std::string& code, bool outbound) {
  if (outbound) {
    spawn(outboundScan(code), "transfer outbound scan");
  } else if (open_) {
    spawn(inboundScan(code), "transfer scan");
  }
}

// Both callers check open_ before they start this, as it is dereferenced at once. The code is
// taken by value because the caller's string may be gone after the first wait.
Task<void> TransfersScreen::inboundScan(std::string code) {
  const std::string transferId = *open_;
  // A copy in the coroutine's own frame, so it can still be asked once the screen, and guard_ with
  // it, is destroyed. Check it after each co_await before touching a member.
  const AliveGuard alive = guard_;
  auto module = module_;
  const auto product = co_await module->productForScan(code);
  if (!alive.alive()) co_return;
  // Asked of the module by id instead of taken from watched(), whose pointer could not be held
  // across the waits.
  const auto transfer = co_await module->stockTransfer(transferId);
  if (!alive.alive()) co_return;
  if (!transfer || !product) {
    message(kNotOnTransfer, false);
    co_return;
  }
  if (!StockModule::poLineForProduct(stockItemList(transfer->itemsJson), product->id)) {
    message(kLineNotFound, false);
    co_return;
  }
  co_await receiveDialog(product->id, product->name);
}

Task<void> TransfersScreen::receiveDialog(std::string itemId, std::string title) {
  if (!open_) co_return;
  // Fixed before the dialog opens, so the receipt goes to this transfer even if open_ changes
  // meanwhile.
  const std::string transferId = *open_;
  const AliveGuard alive = guard_;
  auto module = module_;
  // Shared by the quantity field and this coroutine, so the text can be read after the dialog has
  // closed. Confirming without typing receives 1.
  auto text = std::make_shared<std::string>("1");
  const TransferReceiveContent parts = makeTransferReceiveContent(text);
  // Opened here but awaited further down: the confirm button has to exist before it can be tied to
  // the quantity field.
  auto asked = showDialog(
      *this, title, "", cancelAndConfirm("transfer-receive-confirm", "Receive", ActionCommits::yes),
      parts.content);
  if (Gtk::Button* receive = dialogAction(*parts.content, "transfer-receive-confirm")) {
    refuseWhileNotANumber(*receive, *parts.quantity);
  }
  const auto chosen = co_await std::move(asked);
  if (!alive.alive() || chosen != "transfer-receive-confirm") co_return;
  // Both fallbacks are 0, which the next check refuses, so text that gives no number never reaches
  // the module.
  const double quantity = readTypedField(*text).orDefault(0).value_or(0);
  // Written as a negation so that NaN is refused along with 0 and negative numbers; quantity <= 0
  // would let NaN through.
  if (!(quantity > 0)) {
    message(StockModule::kQuantityNotANumber, false);
    co_return;
  }
  // A barcode scanned into the field reads as a number too.
  if (!isBoundedStockQuantity(quantity)) {
    message(StockModule::kQuantityPastCeiling, false);
    co_return;
  }
  const auto userId = context_.container.read(authProvider)->state().userId;
  const bool received = co_await module->receiveTransferLine(itemId, transferId, userId, quantity);
  if (!alive.alive()) co_return;
  // No rebuild here: the detail is redrawn when transfers_ reports a change.
  message(received ? kReceived : kCannotReceive, received);
}

// Keeps one line per product, in the order of first scan: scanning A, B, A gives A with 2 and B
// with 1. The name from the latest scan replaces the older one.
void TransfersScreen::addOutbound(const std::string& productId, const std::string& name) {
  auto it = std::find_if(lines_.begin(), lines_.end(),
                         [&productId](const OutboundLine& l) { return l.productId == productId; });
  if (it == lines_.end()) {
    lines_.push_back({productId, name, 1});
  } else {
    it->name = name;
    it->quantity += 1;
  }
  rebuild();
}

Task<void> TransfersScreen::outboundScan(std::string code) {
  const AliveGuard alive = guard_;
  auto module = module_;
  const auto product = co_await module->productForScan(code);
  if (!alive.alive()) co_return;
  if (!product) {
    message(kProductNotFound, false);
    co_return;
  }
  // Checked after the lookup, because a send may have begun while it was waiting.
  if (sending_) co_return;  // the lines under way stay as they are sent
  addOutbound(product->id, product->name);
}

Task<void> TransfersScreen::pickDestination() {
  const AliveGuard alive = guard_;
  auto module = module_;
  const ApiResponse response = co_await module->api().locations();
  if (!alive.alive()) co_return;
  if (!response.isSuccess()) {
    message("Cannot load locations (error " +
                (response.statusCode ? std::to_string(*response.statusCode) : "null") + ").",
            false);
    co_return;
  }
  // An answer of another shape leaves this empty and ends in kNoLocations. Elements that are not
  // objects are skipped, so indexes count the kept options, not the server's array.
  std::vector<Json> options;
  if (response.data.is_object()) {
    const auto data = response.data.find("data");
    if (data != response.data.end() && data->is_array()) {
      for (const auto& element : *data) {
        if (element.is_object()) options.push_back(Json(element));
      }
    }
  }
  if (options.empty()) {
    message(kNoLocations, false);
    co_return;
  }
  auto* list = makeTransferDestinationList(options);
  auto dialog = showDialog(*this, "Choose the destination", "", std::vector<DialogAction>(), list);
  const auto chosen = co_await std::move(dialog);
  if (!alive.alive() || !chosen || sending_) co_return;
  // The list must answer with a decimal index into options, as std::stoul throws on other text.
  // With three options "2" picks the last one and "3" is ignored.
  const std::size_t index = std::stoul(*chosen);
  if (index >= options.size()) co_return;
  destination_ = options[index];
  rebuild();
}

Task<void> TransfersScreen::send() {
  if (sending_ || lines_.empty() || !destination_) co_return;
  const AliveGuard alive = guard_;
  auto module = module_;
  // Set before the first wait, so a second press finds it and returns. The rebuild then greys out
  // the scan, pick and send buttons.
  sending_ = true;
  rebuild();
  Json items = Json::array();
  for (const auto& line : lines_) {
    items.push_back({{"product_id", line.productId}, {"quantity_sent", line.quantity}});
  }
  // Copied now, so the waits below don't depend on destination_. A missing field is passed on as
  // an empty string.
  const std::string toId = stockLineText(*destination_, "id").value_or("");
  const std::string toName = stockLineText(*destination_, "name").value_or("");
  std::optional<std::string> draftId;
  try {
    // Without a registration both ids stay empty and the draft is still created.
    const auto registration = co_await readDeviceRegistration(context_.container);
    std::optional<std::string> businessId;
    std::optional<std::string> locationId;
    if (registration) {
      businessId = registration->businessId;
      locationId = registration->locationId;
    }
    draftId = co_await module->createOutboundDraft(businessId, locationId, items, toId, toName);
  } catch (const std::exception& e) {
    if (alive.alive()) {
      // The lines and the destination are kept, because nothing was stored and staff can press
      // Send again.
      sending_ = false;
      message(std::string("Could not save the transfer: ") + e.what(), false);
      rebuild();
    }
    co_return;
  }
  if (!alive.alive()) co_return;
  const ApiResponse response = co_await module->spoolTransferDraft(*draftId);
  if (!alive.alive()) co_return;
  // Whatever the outcome the pane starts over; a failed send stays stored as its draft.
  sending_ = false;
  // Cleared after a failed send too: the goods are already in the stored draft, and pressing Send
  // again would make a second one for them.
  lines_.clear();
  destination_.reset();
  if (response.isSuccess()) {
    message(kSent, true);
  } else {
    message(sendFailureText(response), false);
  }
  rebuild();
}

Task<void> TransfersScreen::openCamera(bool outbound) {
  const AliveGuard alive = guard_;
  auto factory = context_.container.read(cameraScannerProvider);
  const auto code = co_await BarcodeScannerOverlay::scanOnce(
      *this, factory->create(), *context_.container.read(clockProvider));
  // Closing the camera without a scan gives no code and ends here quietly.
  if (alive.alive() && code) handleCameraScan(*code, outbound);
}

}  // namespace morvane
