/*
 * Looks up stock levels by typed name or scanned code. Typing, scans and updates of the watched
 * levels all meet in offer, which filters the rows by the query and hands them to the result panel
 * with the last scanned code. The panel turns a new code into a product in the background, narrows
 * the rows to it and draws a card for each. A scan clears the typed query, while typing leaves the
 * scanned code in force, so a later search is still narrowed to the scanned product.
 */
#include "app/ui/screens/stock/stock_lookup_screen.h"

#include <fmt/format.h>

#include "app/providers/platform/clock_provider.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/services/stock/stock_level_view.h"
#include "app/services/stock/stock_module.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/page_keys.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/common/wrapped_label.h"
#include "app/ui/widgets/scanning/camera_scan.h"
#include "app/ui/widgets/scanning/scanner_input_listener.h"
#include "app/utils/app_colors.h"
#include "app/utils/text.h"

namespace morvane {

// The result panel: the rows the search offers, narrowed to the product the scanned code resolves
// to. It outlives the screen's rebuilds, so a resolution keeps applying to later searches.
class StockLookupScreen::LevelView : public Gtk::Box {
 public:
  explicit LevelView(std::shared_ptr<StockModule> module)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), module_(std::move(module)) {
    set_name("lookup-results");
    set_margin_start(16);
    set_margin_end(16);
    set_margin_top(12);
  }

  const std::optional<std::string>& resolved() const { return resolved_; }

  void receive(std::vector<InventoryLevel> rows, std::optional<std::string> code) {
    rows_ = std::move(rows);
    // Typing and level updates also arrive here, carrying the same code as before, so a lookup
    // starts just when the code differs from the last one. After one scan, five keystrokes bring
    // five sets of rows but no further lookup, and scanning the same code twice in a row looks it
    // up once.
    if (!shownOnce_ || code != code_) {
      shownOnce_ = true;
      code_ = code;
      if (code) spawn(resolve(*code), "lookup resolve");
    }
    // Draws without waiting for the lookup: until that answers, the rows are narrowed by the
    // previous resolution, if there is one. resolve then draws again.
    rebuild();
  }

 private:
  // Two scans in quick succession each resolve; the one that finishes last holds.
  Task<void> resolve(std::string code) {
    const AliveGuard alive = guard_;
    auto module = module_;
    const auto product = co_await module->productForScan(std::move(code));
    if (!alive.alive()) co_return;
    // A code that matches no product clears the earlier resolution, so the product of a previous
    // scan does not keep narrowing the rows.
    resolved_ = product ? std::optional(product->id) : std::nullopt;
    rebuild();
  }

  void rebuild() {
    removeChildrenLater(*this);
    const auto rows = StockLevelView::ofProduct(rows_, resolved_);
    // The text depends on whether a code has been scanned: with one, the panel says there is no
    // record here; without one, it shows the prompt, even when a typed name matched nothing.
    if (rows.empty()) {
      auto* empty = wrappedLabel(code_ ? StockLevelView::kNoRecordHere : StockLevelView::kPrompt,
                                 "lookup-empty");
      empty->set_xalign(0.5);
      pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
      show_all();
      return;
    }
    auto* chipRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("emblem-synchronizing-symbolic", Gtk::ICON_SIZE_BUTTON);
    // Starts empty and is filled by fillChip once the sync time has been read, so the cards appear
    // without waiting for it.
    auto* chip = wrappedLabel("", "lookup-last-synced");
    chipRow->pack_end(*chip, Gtk::PACK_SHRINK);
    chipRow->pack_end(*icon, Gtk::PACK_SHRINK);
    pack_start(*chipRow, Gtk::PACK_SHRINK);
    spawn(fillChip(chip, icon), "lookup last synced");
    for (const auto& row : rows) pack_start(*card(row), Gtk::PACK_SHRINK);
    show_all();
  }

  // The time is read again at every build; the chip it fills may be gone by then.
  Task<void> fillChip(Gtk::Label* chip, Gtk::Image* icon) {
    const AliveGuard alive = guard_;
    auto module = module_;
    const int build = ++builds_;
    const auto at = co_await module->levelsSyncedAt();
    if (!alive.alive() || build != builds_) co_return;
    chip->set_text(StockLevelView::lastSynced(at));
    // The icon takes the success colour when there is a sync time and the warning colour when
    // there is none; the age of that time plays no part.
    AppTheme::paint(*icon, fmt::format("image {{ color: {}; }}",
                                       (at ? AppColors::success : AppColors::warning).css()));
  }

  Gtk::Widget* card(const InventoryLevel& row) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    // The row id goes into the names of the card, its title, figures and button, which keeps them
    // apart when several rows are shown.
    box->set_name("lookup-card-" + row.id);
    box->get_style_context()->add_class("card");
    box->set_margin_bottom(4);
    auto* title = wrappedLabel(StockLevelView::title(row), "lookup-card-title-" + row.id);
    title->get_style_context()->add_class("title");
    title->set_margin_start(12);
    title->set_margin_top(8);
    box->pack_start(*title, Gtk::PACK_SHRINK);
    for (const auto& figure : StockLevelView::figures(row)) {
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      line->set_margin_start(12);
      line->set_margin_end(12);
      line->pack_start(*wrappedLabel(figure.label), Gtk::PACK_EXPAND_WIDGET);
      line->pack_end(
          *wrappedLabel(figure.value, std::string("lookup-") + figure.key + "-" + row.id),
          Gtk::PACK_SHRINK);
      box->pack_start(*line, Gtk::PACK_SHRINK);
    }
    auto* whereElse = Gtk::make_managed<Gtk::Button>("Where else is it? (online)");
    nameWidget(*whereElse, "lookup-where-else-" + row.id, "Where else is it? (online)");
    whereElse->get_style_context()->add_class("text");
    whereElse->set_halign(Gtk::ALIGN_START);
    // Copies the row, because the vector it comes from is local to rebuild and gone before the
    // click.
    whereElse->signal_clicked().connect([this, row] { spawn(showElsewhere(row), "where else"); });
    box->pack_start(*whereElse, Gtk::PACK_SHRINK);
    return box;
  }

  Task<void> showElsewhere(InventoryLevel row) {
    const AliveGuard alive = guard_;
    auto module = module_;
    const auto places = co_await module->availabilityFor(row.itemType, row.itemId);
    // Checked before any widget is made: the dialog needs this panel as its anchor, and a list
    // built without one would have no parent to own it.
    if (!alive.alive()) co_return;
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    // An empty answer still opens the dialog, with a line saying so, so the press always gets a
    // visible reply once the answer is in.
    if (places.empty()) {
      list->pack_start(*wrappedLabel(StockLevelView::kNowhereElse, "lookup-nowhere-else"),
                       Gtk::PACK_SHRINK);
    }
    int index = 0;
    for (const auto& place : places) {
      const auto [name, figures] = StockLevelView::locationEntry(place);
      // Places are numbered by position: the first gets lookup-location-0 for its heading and
      // lookup-location-0-figures for its figures.
      const std::string key = "lookup-location-" + std::to_string(index++);
      auto* heading = wrappedLabel(name, key);
      heading->get_style_context()->add_class("title");
      list->pack_start(*heading, Gtk::PACK_SHRINK);
      list->pack_start(*wrappedLabel(figures, key + "-figures"), Gtk::PACK_SHRINK);
    }
    const std::string title = row.itemName.value_or(row.id) + " — where it is";
    list->show_all_children();
    // The dialog has no actions and its result is not read. Nothing of the panel is used after the
    // wait, so no second look at the guard is needed.
    auto dialog = showDialog(*this, title, "", std::vector<DialogAction>(), list);
    co_await std::move(dialog);
  }

  std::shared_ptr<StockModule> module_;
  AliveGuard guard_{*this};
  // Kept as received, before narrowing to the product, so that resolve can narrow them again when
  // it finishes without asking the screen for rows.
  std::vector<InventoryLevel> rows_;
  std::optional<std::string> code_;
  std::optional<std::string> resolved_;
  bool shownOnce_ = false;
  int builds_ = 0;
};

StockLookupScreen::StockLookupScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      topBar_("Stock lookup", [this] { context_.router.pop(); }) {
  set_name("stock-lookup-screen");
  get_style_context()->add_class("screen");
  pack_start(topBar_, Gtk::PACK_SHRINK);

  search_.set_name("lookup-search");
  search_.set_placeholder_text("Search a product or ingredient");
  search_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_.signal_changed().connect([this] {
    // Trimmed and lower-cased once here, so typing " Oat Milk " searches for "oat milk". The field
    // itself keeps what was typed.
    query_ = lowerCased(trimmedText(search_.get_text()));
    offer();
  });
  nameWidget(scan_, "lookup-scan", "Scan with the camera");
  scan_.set_image_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_BUTTON);
  scan_.signal_clicked().connect([this] { spawn(openCamera(), "lookup camera"); });
  searchBand_.set_margin_start(16);
  searchBand_.set_margin_end(16);
  searchBand_.set_margin_top(12);
  searchBand_.pack_start(search_, Gtk::PACK_EXPAND_WIDGET);
  searchBand_.pack_start(scan_, Gtk::PACK_SHRINK);
  pack_start(searchBand_, Gtk::PACK_SHRINK);

  ProviderContainer& container = context_.container;
  auto module = container.read(stockModuleProvider);
  panel_ = std::make_unique<LevelView>(module);
  answered_ = std::make_unique<AnsweredRows>(search_, *panel_);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No sideways scrolling: cards have to fit the width, and long results scroll vertically.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*panel_);
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);

  levels_ = module->watchLevels();
  subscriptions_.push_back(levels_->listen([this](const auto&) { offer(); }));
  scanner_ = std::make_unique<ScannerInputListener>(
      *this, [this](const std::string& code) { handleScan(code); }, *container.read(clockProvider));
  // A code is looked up by scanning it whether or not staff were typing a name: a scan typed into
  // the search field is a scan too, and it empties the field.
  scanner_->takeScansTypedInto(search_);
  show_all_children();
  // offer dereferences levels_, panel_ and answered_, so the first call has to wait until all
  // three are set. The search field's handler is connected earlier, but nothing changes the text
  // during construction.
  offer();
  // The screen opens on scans: the field takes the keyboard only when staff tap it.
  signal_map().connect([this] { dropHandedFocus(*this); });
}

const std::optional<std::string>& StockLookupScreen::resolvedProduct() const {
  return panel_->resolved();
}

void StockLookupScreen::handleScan(const std::string& code) {
  // Set before the field is touched, because clearing the field calls offer through the change
  // handler and that call must already carry the new code.
  scanned_ = code;
  query_.clear();
  // Setting an empty field to empty text raises no change signal, so offer is called directly in
  // that case. With text in the field, clearing it does the job, and calling offer as well would
  // draw the panel twice.
  if (search_.get_text().empty()) {
    offer();
  } else {
    search_.set_text("");  // its change handler offers the rows again
  }
}

void StockLookupScreen::offer() {
  const auto& rows = levels_->state().value;
  // Before the query has its first value an empty list is passed, so the panel shows its empty
  // text instead of waiting.
  panel_->receive(StockLevelView::offered(rows.value_or(std::vector<InventoryLevel>{}), query_,
                                          scanned_.has_value()),
                  scanned_);
  // Told after the panel has taken the rows, and given the field's text as typed, not the trimmed
  // query_.
  answered_->answered(search_.get_text());
}

Task<void> StockLookupScreen::openCamera() {
  const AliveGuard alive = guard_;
  const auto code = co_await scanOneCode(*this, context_.container);
  // Coming back from the camera without a code changes nothing; a code takes the same path as one
  // from the wedge scanner.
  if (alive.alive() && code) handleScan(*code);
}

}  // namespace morvane
