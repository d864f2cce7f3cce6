/*
 * Shows the list of stock takes or, once one is opened, its lines with the steps its status
 * allows. The open take, the banner and the step under way are kept in members; changing one is
 * followed by a full rebuild, and so is each change in the watched list of takes. Scanner, camera
 * and a tapped line all end in the same quantity dialog, which hands the count to the stock
 * module. Submit, recount and approve share one pattern: copy the take, start the request, lock
 * the buttons, then show the answer as a banner.
 */
#include "app/ui/screens/stock/counting_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/stock/stock_module.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/number_entry.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/common/wrapped_label.h"
#include "app/ui/widgets/scanning/camera_scan.h"
#include "app/ui/widgets/scanning/scanner_input_listener.h"
#include "app/ui/widgets/stock/stock_page.h"
#include "app/utils/app_colors.h"
#include "app/utils/number_text.h"

namespace morvane {
namespace {

// The doubled braces are fmt escapes for single ones, so a colour whose css() is "red" gives
// "label { color: red; }".
void paintText(Gtk::Widget& widget, const Color& color) {
  AppTheme::paint(widget, fmt::format("label {{ color: {}; }}", color.css()));
}

// A step of the take (submit, recount, approve): it is sent, so it commits.
Gtk::Button* footerButton(const char* key, const char* text) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  nameWidget(*button, key, text);
  PressSettle::kind(*button, PressKind::Commits);
  button->get_style_context()->add_class("filled");
  return button;
}

}  // namespace

CountingScreen::CountingScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      topBar_("Counting", [this] { context_.router.pop(); }) {
  set_name("counting-screen");
  get_style_context()->add_class("screen");
  pack_start(topBar_, Gtk::PACK_SHRINK);
  packStockPage(*this, scroll_, body_, footer_);
  // Gives recount and approve equal widths when both are shown.
  footer_.set_homogeneous(true);

  ProviderContainer& container = context_.container;
  module_ = container.read(stockModuleProvider);
  sync_ = container.read(syncServiceProvider);
  // takes_ has to be set before the first rebuild, which reads its state. The listener covers
  // later changes, and the rebuild at the end of the constructor draws what is already there.
  takes_ = module_->watchStockTakes();
  subscriptions_.push_back(takes_->listen([this](const auto&) { rebuild(); }));
  scanner_ = std::make_unique<ScannerInputListener>(
      *this, [this](const std::string& code) { handleScan(code); }, *container.read(clockProvider));
  // Must precede rebuild, which hides the footer until there is a button in it; showing everything
  // afterwards would bring the empty footer back.
  show_all_children();
  rebuild();
}

// The pointer leads into the watched list, so it is good only until that list changes; the steps
// copy the take before they wait. Null means that no take is open, that the list has not arrived,
// or that the open ID is not in it, and rebuild then falls back to the list.
const StockTake* CountingScreen::shownTake() const {
  if (!openTake_ || !takes_->state().value) return nullptr;
  const auto& takes = *takes_->state().value;
  auto it = std::find_if(takes.begin(), takes.end(),
                         [this](const StockTake& t) { return t.id == *openTake_; });
  return it == takes.end() ? nullptr : &*it;
}

void CountingScreen::open(std::optional<std::string> takeId) {
  // A banner belongs to the take it was raised on, so opening one clears it. Going back to the
  // list may leave it set, because the list does not draw it and the next take opened clears it.
  if (takeId) banner_.reset();
  openTake_ = std::move(takeId);
  rebuild();
}

// Records the step that is out and redraws, which locks the footer. The steps clear stepOut_ again
// before they show their answer.
void CountingScreen::stepStarted(StockTakeAction action) {
  stepOut_ = action;
  rebuild();
}

void CountingScreen::setBanner(std::string text) {
  banner_ = std::move(text);
  rebuild();
}

// Runs from inside clicks on cards and on the back button, so the children being cleared can
// include the button whose handler is still running. The footer starts hidden on each pass, and
// buildDetail shows it only when it adds a button.
void CountingScreen::rebuild() {
  removeChildrenLater(body_);
  removeChildrenLater(footer_);
  footer_.hide();
  if (const StockTake* take = shownTake()) {
    buildDetail(*take);
  } else {
    buildList(takes_->state().value.value_or(std::vector<StockTake>{}));
  }
  body_.show_all();
}

void CountingScreen::buildList(const std::vector<StockTake>& takes) {
  if (takes.empty()) {
    auto* empty = wrappedLabel(kNoTakes, "count-no-takes");
    empty->set_xalign(0.5);
    body_.pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
    return;
  }
  for (const auto& take : takes) {
    auto* card = Gtk::make_managed<Gtk::Button>();
    nameWidget(*card, "take-card-" + take.id, StockTakeView::cardTitle(take));
    card->get_style_context()->add_class("card");
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* heading = wrappedLabel(StockTakeView::cardTitle(take), "take-card-title-" + take.id);
    heading->get_style_context()->add_class("title");
    texts->pack_start(*heading, Gtk::PACK_SHRINK);
    texts->pack_start(
        *wrappedLabel(StockTakeView::cardSubtitle(take), "take-card-detail-" + take.id),
        Gtk::PACK_SHRINK);
    card->add(*texts);
    // The handler keeps its own copy of the ID, since take refers to an element of a list that
    // does not outlive this call.
    const std::string id = take.id;
    card->signal_clicked().connect([this, id] { open(id); });
    body_.pack_start(*card, Gtk::PACK_SHRINK);
  }
}

// The status picks the controls: "in_progress" gets the camera and submit, "pending_review" gets
// recount and approve if there are lines for review, and any other status leaves the footer
// hidden.
void CountingScreen::buildDetail(const StockTake& take) {
  const bool inProgress = take.status == "in_progress";
  const auto lines = StockTakeView::byZone(take.itemsJson);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* back = Gtk::make_managed<Gtk::Button>();
  nameWidget(*back, "count-back", "Back to the list");
  back->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back->signal_clicked().connect([this] { open(std::nullopt); });
  header->pack_start(*back, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* progress = wrappedLabel(StockTakeView::progress(lines), "count-progress");
  progress->get_style_context()->add_class("title");
  texts->pack_start(*progress, Gtk::PACK_SHRINK);
  if (take.status == "pending_review") {
    auto* held = wrappedLabel(StockTakeView::kHeldForReview, "count-held-for-review");
    paintText(*held, AppColors::warning);
    texts->pack_start(*held, Gtk::PACK_SHRINK);
  }
  if (inProgress && take.blindCount) {
    texts->pack_start(*wrappedLabel(StockTakeView::kBlindNote, "count-blind-note"),
                      Gtk::PACK_SHRINK);
  }
  header->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  if (inProgress) {
    auto* scan = Gtk::make_managed<Gtk::Button>();
    nameWidget(*scan, "count-scan", "Scan with the camera");
    scan->set_image_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_BUTTON);
    scan->signal_clicked().connect([this] { spawn(openCamera(), "counting camera"); });
    header->pack_start(*scan, Gtk::PACK_SHRINK);
  }
  body_.pack_start(*header, Gtk::PACK_SHRINK);

  if (banner_) {
    auto* band = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    AppTheme::paint(*band, fmt::format("box {{ background-color: {}; border-radius: 10px; "
                                       "padding: 10px 12px; }}",
                                       AppColors::primary.withOpacity(0.15).css()));
    band->pack_start(*wrappedLabel(*banner_, "count-banner"), Gtk::PACK_EXPAND_WIDGET);
    body_.pack_start(*band, Gtk::PACK_SHRINK);
  }

  const bool showSystem = StockTakeView::showsSystemFigures(take);
  for (const auto& line : lines) {
    auto* row = Gtk::make_managed<Gtk::Button>();
    nameWidget(*row, "count-line-" + line.id, line.title);
    row->get_style_context()->add_class("card");
    auto* rowTexts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    rowTexts->pack_start(*wrappedLabel(line.title, "count-line-title-" + line.id),
                         Gtk::PACK_SHRINK);
    auto* detail =
        wrappedLabel(StockTakeView::subtitle(line, showSystem), "count-line-detail-" + line.id);
    paintText(*detail,
              line.reviewStatus == "flagged" ? AppColors::error : AppColors::textSecondary);
    rowTexts->pack_start(*detail, Gtk::PACK_SHRINK);
    row->add(*rowTexts);
    // A line without an item ID gets no click handler, as promptCount could not record a count for
    // it. The handler copies the line and the take's ID because both sources may be gone by the
    // time of the tap.
    if (line.itemId) {
      const std::string takeId = take.id;
      row->signal_clicked().connect([this, takeId, line] {
        spawn(promptCount(takeId, line, line.itemName), "count dialog");
      });
    }
    body_.pack_start(*row, Gtk::PACK_SHRINK);
  }

  // While a step is out its button says so and no step can be pressed: the step is sent once.
  const auto label = [this](StockTakeAction action, const char* text, const char* underWay) {
    // An empty stepOut_ equals no action, so the normal texts show. With submit under way the
    // submit button reads "Submitting count…".
    return stepOut_ == action ? underWay : text;
  };
  Gtk::Button* buttons[2] = {nullptr, nullptr};
  if (inProgress) {
    buttons[0] = footerButton(
        "count-complete",
        label(StockTakeAction::submit, "Submit count (complete)", "Submitting count…"));
    buttons[0]->signal_clicked().connect([this] { spawn(submit(), "submit count"); });
  } else if (take.status == "pending_review" && StockTakeView::hasLinesForReview(lines)) {
    buttons[0] = footerButton(
        "count-recount",
        label(StockTakeAction::recount, "Send flagged for recount", "Sending for recount…"));
    buttons[0]->signal_clicked().connect([this] { spawn(recount(), "recount"); });
    buttons[1] = footerButton("count-approve",
                              label(StockTakeAction::approve, "Approve (manager)", "Approving…"));
    buttons[1]->signal_clicked().connect([this] { spawn(approve(), "approve count"); });
  }
  for (Gtk::Button* button : buttons) {
    if (button == nullptr) continue;
    // Any step under way disables all the footer buttons, not just the one that was pressed.
    button->set_sensitive(!stepOut_);
    footer_.pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
    // The show_all in rebuild covers body_ and not the footer, so each button and the footer
    // itself are shown here.
    button->show();
    footer_.show();
  }
}

void CountingScreen::handleScan(const std::string& code) {
  // A code scanned while the list is showing is dropped. The check must stay ahead of scan, which
  // dereferences openTake_ in its first statement.
  if (!openTake_) return;
  spawn(scan(code), "counting scan");
}

Task<void> CountingScreen::scan(std::string code) {
  // Copied before the first wait, so the count still goes to the take that was open at the scan
  // even if the operator has moved to another one since.
  const std::string takeId = *openTake_;
  const AliveGuard alive = guard_;
  auto module = module_;
  const auto product = co_await module->productForScan(code);
  if (!alive.alive()) co_return;
  const auto take = co_await module->stockTake(takeId);
  if (!alive.alive()) co_return;
  // An unknown code and a take that can no longer be found end with the same message.
  if (!take || !product) {
    lastMessage_ = StockTakeView::kNotOnCount;
    showToast(*this, lastMessage_, ToastKind::warning);
    co_return;
  }
  const auto lines = StockTakeView::linesOfItem(StockTakeView::lines(take->itemsJson), product->id);
  std::optional<StockTakeLineView> line;
  if (lines.size() == 1) {
    line = lines.front();
  } else if (lines.size() > 1) {
    // The item is counted in several zones: the figure belongs to the shelf the operator is at.
    std::vector<DialogAction> zones;
    // Each choice is keyed by line ID and not by zone name, so two unzoned lines stay apart. Line
    // "7" in zone "Back" has the key "count-zone-7" and the label "Back".
    for (const auto& l : lines) zones.push_back({"count-zone-" + l.id, l.zone.value_or("Unzoned")});
    zones.push_back({"cancel", "Cancel"});
    const auto chosen = co_await showDialog(
        *this, "Which zone?", product->name + " is counted in more than one zone.", zones);
    if (!alive.alive() || !chosen) co_return;
    for (const auto& l : lines) {
      if (*chosen == "count-zone-" + l.id) line = l;
    }
    // Cancel matches none of the keys, so line is still empty and nothing is asked.
    if (!line) co_return;
  }
  co_await promptCount(takeId, line, product->name);
}

// Parameters are taken by value because the coroutine outlives the click or scan that began it.
Task<void> CountingScreen::promptCount(std::string takeId, std::optional<StockTakeLineView> line,
                                       std::string title) {
  const AliveGuard alive = guard_;
  auto module = module_;
  // The typed text is mirrored into shared storage, so it can be read after the dialog has closed
  // without touching the entry.
  auto text = std::make_shared<std::string>();
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  content->pack_start(*wrappedLabel("Counted quantity"), Gtk::PACK_SHRINK);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_name("count-quantity");
  auto* word = wrappedLabel("", "count-quantity-error");
  word->get_style_context()->add_class("error-text");
  keepRefusalLine(*word, 1);
  asNumberField(*entry, *word);
  entry->signal_changed().connect([entry, text] { *text = entry->get_text(); });
  content->pack_start(*entry, Gtk::PACK_SHRINK);
  content->pack_start(*word, Gtk::PACK_SHRINK);
  auto* hint = wrappedLabel("The figure on the shelf, in the entry unit");
  hint->get_style_context()->add_class("body-small");
  content->pack_start(*hint, Gtk::PACK_SHRINK);
  content->show_all_children();
  // One place for every line's dialog: "Record" is where it was for the line before, whichever
  // line of the list was tapped.
  auto asked =
      showDialog(*this, title, "", cancelAndConfirm("count-confirm", "Record", ActionCommits::yes),
                 content, true, std::nullopt, PickerRoom::fixed());
  // The dialog is started above but awaited only below, which leaves room to find its Record
  // button and tie it to the entry.
  if (Gtk::Button* record = dialogAction(*content, "count-confirm")) {
    refuseWhileNotANumber(*record, *entry);
  }
  const auto chosen = co_await std::move(asked);
  if (!alive.alive() || chosen != "count-confirm") co_return;
  const auto counted = StockTakeView::countFromText(*text);
  // When no count comes out, the typed field is read again to find the reason: refused text is
  // reported as not a number, and a readable number as below zero. What is left, such as a blank
  // field, ends further down without a message.
  if (!counted && readTypedField(*text).refused()) {
    lastMessage_ = StockTakeView::kCountNotANumber;
    showToast(*this, lastMessage_, ToastKind::warning);
    co_return;
  }
  if (!counted && readTypedField(*text).state == TypedField::State::number) {
    lastMessage_ = StockTakeView::kCountBelowZero;
    showToast(*this, lastMessage_, ToastKind::warning);
    co_return;
  }
  if (!counted || !line || !line->itemId) co_return;
  // The limit itself is accepted; only a larger count is turned away.
  if (*counted > StockTakeView::kCountCeiling) {
    lastMessage_ = StockTakeView::kCountPastCeiling;
    showToast(*this, lastMessage_, ToastKind::warning);
    co_return;
  }
  // Read after the dialog, so the count carries the user signed in when it is recorded, not when
  // the dialog opened.
  const auto userId = context_.container.read(authProvider)->state().userId;
  co_await module->recordCountLine(line->id, *line->itemId, takeId, userId, *counted);
}

Task<void> CountingScreen::submit() {
  const StockTake* shown = shownTake();
  if (!shown) co_return;
  // A copy is needed because stepStarted rebuilds the screen and the list may be replaced during
  // the wait, which would leave shown dangling.
  const StockTake take = *shown;
  const AliveGuard alive = guard_;
  auto module = module_;
  auto sync = sync_;
  const std::string takeId = take.id;
  // Counts the server has not applied would be missing from the completed take (and come back as
  // conflicts): they go first, and the take is submitted only once none is left.
  std::function<Task<int>()> pushCounts = [sync, takeId] {
    return sync->service().pushStockOpsOf(takeId);
  };
  auto completing = module->completeStockTake(take, std::move(pushCounts));
  stepStarted(StockTakeAction::submit);
  const StockModule::TakeStep step = co_await std::move(completing);
  if (!alive.alive() || !step.sent) co_return;
  // Cleared before setBanner, whose rebuild would otherwise draw the buttons still locked.
  stepOut_.reset();
  // Some counts did not reach the server, so the take was not completed. With 2 waiting, the
  // banner reports them and the buttons work again for another try.
  if (step.countsWaiting > 0) {
    setBanner(StockTakeView::countsStillWaiting(step.countsWaiting));
    co_return;
  }
  setBanner(StockTakeView::banner(StockTakeAction::submit, step.response));
}

Task<void> CountingScreen::recount() {
  const StockTake* shown = shownTake();
  if (!shown) co_return;
  const StockTake take = *shown;
  const AliveGuard alive = guard_;
  auto module = module_;
  // The IDs for the recount are taken from the copied take, so a list that changes during the wait
  // does not alter what was asked for.
  auto sending = module->recountStockTake(
      take, StockTakeView::recountIds(StockTakeView::lines(take.itemsJson)));
  stepStarted(StockTakeAction::recount);
  const StockModule::TakeStep step = co_await std::move(sending);
  if (!alive.alive() || !step.sent) co_return;
  stepOut_.reset();
  setBanner(StockTakeView::banner(StockTakeAction::recount, step.response));
}

Task<void> CountingScreen::approve() {
  const StockTake* shown = shownTake();
  if (!shown) co_return;
  const StockTake take = *shown;
  const AliveGuard alive = guard_;
  auto module = module_;
  auto approving = module->approveStockTake(take);
  stepStarted(StockTakeAction::approve);
  const StockModule::TakeStep step = co_await std::move(approving);
  if (!alive.alive() || !step.sent) co_return;
  stepOut_.reset();
  setBanner(StockTakeView::banner(StockTakeAction::approve, step.response));
}

Task<void> CountingScreen::openCamera() {
  const AliveGuard alive = guard_;
  const auto code = co_await scanOneCode(*this, context_.container);
  // No code means that nothing was scanned. A code joins the scanner's path, where handleScan
  // checks again that a take is open.
  if (alive.alive() && code) handleScan(*code);
}

}  // namespace morvane
