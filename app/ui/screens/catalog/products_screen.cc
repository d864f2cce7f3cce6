/*
 * Shows the catalog as a searchable list with category chips and banners, and opens the product
 * wizard over it. A change of the catalog or the permissions runs rebuild, which sets the banners,
 * the chips and the filtered indexes in shown_; placeRows then binds a small pool of row widgets
 * to the part of the list in view, and scrolling repeats only that last step. Scans from the wedge
 * and the camera meet in handleScannedValue, which passes them to an open wizard, a matching
 * product or the search field. The coroutines test a guard before they touch the screen, as it can
 * be gone by then.
 */
#include "app/ui/screens/catalog/products_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "app/providers/platform/clock_provider.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/providers/sync/sync_providers.h"
#include "app/ui/screens/catalog/product_wizard.h"
#include "app/ui/screens/catalog/product_wizard_page.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/catalog/product_list_row.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/page_keys.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/scanning/barcode_scanner_overlay.h"
#include "app/utils/app_colors.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

// Goes byte by byte. The lambda takes an unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for bytes above 127.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Expects q in lower case already, since only the field is lowered here. A missing field is
// searched as an empty text, so it matches no query that has characters.
bool contains(const std::optional<std::string>& field, const std::string& q) {
  return lower(field.value_or("")).find(q) != std::string::npos;
}

void paintBanner(Gtk::Box& banner, Gtk::Label& text, const Color& color) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(AppIcons::kSyncProblem, Gtk::ICON_SIZE_BUTTON);
  AppTheme::paint(*icon, fmt::format("image {{ color: {}; }}", color.css()));
  AppTheme::paint(banner, fmt::format("box {{ background-color: {}; border: 1px solid {}; "
                                      "border-radius: 10px; padding: 10px 12px; }}",
                                      color.withOpacity(0.15).css(), color.css()));
  AppTheme::paint(text, fmt::format("label {{ color: {}; font-weight: bold; }}", color.css()));
  text.set_xalign(0);
  banner.pack_start(*icon, Gtk::PACK_SHRINK);
  banner.pack_start(text, Gtk::PACK_EXPAND_WIDGET);
}

}  // namespace

std::string ProductsScreen::conflictBannerText(int count) {
  return count == 1 ? "1 conflict needs attention"
                    : fmt::format("{} conflicts need attention", count);
}

std::string ProductsScreen::pendingBannerText(int count) {
  return count == 1 ? "1 catalog change waiting to sync"
                    : fmt::format("{} catalog changes waiting to sync", count);
}

// Lists "All" first, which has no category, then each top-level category followed by its direct
// children. Drinks with a child Juice gives "All", "Drinks", "Drinks › Juice". A category whose
// parent is not itself top-level gets no chip.
std::vector<ProductsScreen::Chip> ProductsScreen::chips(const std::vector<Category>& categories) {
  std::vector<Chip> chips{{std::nullopt, "All"}};
  for (const Category& parent : categories) {
    if (parent.parentId) continue;
    chips.push_back({parent.id, parent.name});
    for (const Category& child : categories) {
      if (child.parentId == parent.id) {
        chips.push_back({child.id, parent.name + " › " + child.name});
      }
    }
  }
  return chips;
}

// The pointers lead into state.entries, so they hold only as long as that state does. rebuildList
// applies the same filter to its prepared keys; a change to the rules here has to be made there
// too, or listedIds and the rows will differ.
std::vector<const CatalogProductEntry*> ProductsScreen::listed(
    const CatalogMgmtState& state, const std::string& query,
    const std::optional<std::string>& category) {
  const std::string q = lower(std::string(trimmed(query)));
  std::vector<const CatalogProductEntry*> shown;
  for (const CatalogProductEntry& entry : state.entries) {
    const Product& p = entry.product;
    // Compares the product's own category only, so choosing a parent does not bring in products
    // filed under its children.
    if (category && p.categoryId != category) continue;
    if (!q.empty() && !contains(p.name, q) && !contains(p.sku, q) && !contains(p.barcode, q)) {
      continue;
    }
    shown.push_back(&entry);
  }
  return shown;
}

std::string ProductsScreen::emptyText(const std::string& query) {
  // The trimmed query decides which text is shown, but the message quotes it as typed. A query of
  // spaces counts as no query.
  if (!trimmed(query).empty()) return "Nothing matches \"" + query + "\".";
  return "No products yet — create one with \"+ New\".";
}

ProductsScreen::ProductsScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      catalog_(context.container.read(catalogMgmtProvider)),
      permissions_(context.container.read(catalogPermissionsProvider)),
      sync_(context.container.read(syncProvider)),
      topBar_("Products", [router = &context.router] { router->back(); }),
      scanner_(
          *this, [this](const std::string& code) { handleScannedValue(code); },
          *context.container.read(clockProvider)) {
  set_name("products-screen");
  get_style_context()->add_class("screen");
  buildNewButton();
  pack_start(topBar_, Gtk::PACK_SHRINK);

  denied_.set_name("products-no-permission");
  denied_.set_line_wrap(true);
  denied_.set_justify(Gtk::JUSTIFY_CENTER);
  body_.set_margin_start(12);
  body_.set_margin_end(12);
  body_.set_margin_top(8);
  buildBanners();
  buildSearchBar();
  chipsScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipsScroll_.add(chips_);
  body_.pack_start(chipsScroll_, Gtk::PACK_SHRINK);
  buildList();
  content_.add(denied_, "denied");
  content_.add(body_, "body");
  pack_start(content_, Gtk::PACK_EXPAND_WIDGET);

  // Only the catalog listener marks the search keys stale. A change of permissions rebuilds with
  // the keys at hand, and a change of the sync state touches nothing but the notice.
  subscriptions_.push_back(
      catalog_->listen([this](const CatalogMgmtState&) { onCatalogChanged(); }));
  subscriptions_.push_back(permissions_->listen([this](const auto&) { rebuild(); }));
  subscriptions_.push_back(sync_->listen([this](const SyncState&) { showNotice(); }));
  show_all_children();
  // Has to follow show_all_children, which would otherwise bring back the New button that rebuild
  // hides from users who may not create.
  rebuild();
  showNotice();
  // The screen takes scans: a key the wedge's burst does not carry (a slow scanner's Enter, a
  // keyboard's) must reach no button, so whatever focus the switch of screens handed over goes.
  signal_map().connect([this] { dropFocusSoon(); });
}

void ProductsScreen::dropFocusSoon() { dropHandedFocus(*this); }

void ProductsScreen::buildNewButton() {
  nameWidget(new_, "products-new", "New");
  auto* newContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* addIcon = Gtk::make_managed<Gtk::Image>();
  addIcon->set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  newContent->pack_start(*addIcon, Gtk::PACK_SHRINK);
  newContent->pack_start(*Gtk::make_managed<Gtk::Label>("New"), Gtk::PACK_SHRINK);
  new_.add(*newContent);
  new_.signal_clicked().connect([this] { openEditor(std::nullopt); });
  // Never the keyboard's, as the back arrow: a lone Enter or Space would open a new product.
  new_.set_can_focus(false);
  topBar_.pack_end(new_, Gtk::PACK_SHRINK);
}

// Fixes the banners' look and their order from top to bottom: notice, conflicts, pending changes.
// Whether they show is decided later, by showNotice for the first and rebuild for the other two.
void ProductsScreen::buildBanners() {
  conflictBanner_.set_name("products-conflict-banner");
  conflictText_.set_name("products-conflict-banner-text");
  paintBanner(conflictBanner_, conflictText_, AppColors::error);
  pendingBanner_.set_name("products-pending-banner");
  pendingText_.set_name("products-pending-banner-text");
  paintBanner(pendingBanner_, pendingText_, AppColors::warning);
  noticeBanner_.set_name("products-notice-banner");
  noticeText_.set_name("products-notice-banner-text");
  noticeText_.set_line_wrap(true);
  paintBanner(noticeBanner_, noticeText_, AppColors::warning);
  body_.pack_start(noticeBanner_, Gtk::PACK_SHRINK);
  body_.pack_start(conflictBanner_, Gtk::PACK_SHRINK);
  body_.pack_start(pendingBanner_, Gtk::PACK_SHRINK);
}

// When the notice goes, the label keeps its last text and only the room around it is closed. The
// text is set only if it differs, which spares a needless layout.
void ProductsScreen::showNotice() {
  const std::optional<std::string>& notice = sync_->state().catalogNotice;
  if (notice && noticeText_.get_text() != *notice) noticeText_.set_text(*notice);
  noticeRoom_.show(notice.has_value());
}

void ProductsScreen::buildSearchBar() {
  nameWidget(search_, "products-search", "Search products");
  search_.set_placeholder_text("Search name, SKU or barcode…");
  search_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_.signal_changed().connect([this] {
    // query_ must be set before the rebuild, which filters by it and not by the entry. The list
    // returns to the top because the old scroll position means nothing among new results.
    query_ = search_.get_text();
    rebuildList(true);
  });
  nameWidget(scan_, "products-scan", "Scan a barcode");
  scan_.set_tooltip_text("Scan a barcode");
  scan_.set_image_from_icon_name("camera-photo-symbolic");
  scan_.signal_clicked().connect([this] { openCameraScanner(); });
  searchBar_.pack_start(search_, Gtk::PACK_EXPAND_WIDGET);
  searchBar_.pack_start(scan_, Gtk::PACK_SHRINK);
  body_.pack_start(searchBar_, Gtk::PACK_SHRINK);
}

// The list box holds above_, the pooled rows, below_ and the empty text, in that order. The two
// spacers stand in for the rows that have no widget, so the scrollbar moves as if every listed
// product had one. They and the empty text are kept out of show_all, since placeRows alone decides
// when they show.
void ProductsScreen::buildList() {
  empty_.set_name("products-empty");
  empty_.set_line_wrap(true);
  empty_.set_justify(Gtk::JUSTIFY_CENTER);
  empty_.set_vexpand(true);
  empty_.set_no_show_all(true);
  AppTheme::paint(empty_, fmt::format("label {{ color: {}; }}", AppColors::textSecondary.css()));
  list_.set_name("products-list");
  list_.set_margin_bottom(12);
  above_.set_no_show_all(true);
  below_.set_no_show_all(true);
  list_.pack_start(above_, Gtk::PACK_SHRINK);
  list_.pack_start(below_, Gtk::PACK_SHRINK);
  list_.pack_start(empty_, Gtk::PACK_EXPAND_WIDGET);
  listScroll_.set_name("products-list-scroll");
  listScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  listScroll_.add(list_);
  listScroll_.get_vadjustment()->signal_value_changed().connect([this] { placeRows(); });
  // The rows are measured once they wear the window's styles, and the room above and below them
  // follows that measure.
  listScroll_.signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    // A widget outside a window gets its topmost ancestor from get_toplevel, hence the second
    // test. Once a height is known the handler does nothing more.
    if (rowHeight_ != 0 || !listScroll_.get_toplevel()->get_is_toplevel()) return;
    rowPitch();
    placeRows();
  });
  // A taller list than the rows made so far fill gets more rows, once it has its size.
  listScroll_.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    const int height = allocation.get_height();
    if (static_cast<int>(rows_.size()) * rowPitch() >= height + 2 * rowPitch()) return;
    // Adding children in the middle of an allocation would disturb the layout under way, so the
    // rows are made in an idle call. The screen can be gone by then, which the guard tells.
    Glib::signal_idle().connect_once([this, height, guard = guard_] {
      if (!guard.alive()) return;
      ensureRows(height);
      placeRows();
    });
  });
  body_.pack_start(listScroll_, Gtk::PACK_EXPAND_WIDGET);
  // A starting height, so that there are rows before the list has a size. With a pitch of 72 it
  // gives 720 / 72 + 2 = 12 rows.
  ensureRows(720);
}

ProductListRow::Actions ProductsScreen::rowActions() {
  // Opening passes on only the id: openEditor looks the product up again in the current state.
  return {
      .open = [this](const CatalogProductEntry& e) { openEditor(e.product.id); },
      .showActions = [this](const CatalogProductEntry& e, Gtk::Widget& row) {
        showRowActions(e, row);
      },
      .showConflict = [this](const CatalogProductEntry& e) { showConflictCard(e); },
      .swiped = [this](const CatalogProductEntry& e,
                       bool towardsEnd) { swipe(e.product, towardsEnd); },
  };
}

// The distance from one row's top to the next, gap included, on which all the scroll arithmetic
// rests. The height is measured once, on the first pooled row, and then forced on every row, since
// index times pitch is right only if they are all equally tall. Until then the estimate is used
// and rowHeight_ stays 0.
int ProductsScreen::rowPitch() {
  // Until the list is in a window its styles are not all known: a row is about this tall.
  constexpr int kEstimatedRowHeight = 64;
  if (rowHeight_ == 0 && !rows_.empty() && listScroll_.get_toplevel()->get_is_toplevel()) {
    // Measured on a row wearing every pill, so that no product's row is taller.
    CatalogProductEntry probe;
    probe.product.id = "probe";
    probe.product.name = "Probe";
    probe.product.alternateName = "Probe";
    probe.product.isActive = false;
    probe.isNew = true;
    probe.conflictOp = PendingCatalogOp{};
    probe.pendingOp = PendingCatalogOp{};
    ProductListRow& row = *rows_.front();
    // A copy, taken before the probe is bound in its place, so that the row can be given back its
    // product after the measuring.
    const CatalogProductEntry shown = row.entry();
    const bool visible = row.get_visible();
    row.bind(probe, false);
    row.show();  // a hidden widget measures nothing
    int minimum = 0, natural = 0;
    row.get_preferred_height(minimum, natural);
    if (visible) {
      row.bind(shown, permissions().canUpdate);
    } else {
      row.unbind();
    }
    // The preferred height includes the margins, while a size request does not, so they come off
    // here. With a natural height of 80 and a gap of 8 as the only margin, 72 is stored and the
    // pitch is 80 again. The floor of 1 keeps a measured height apart from 0, which means not yet
    // measured.
    rowHeight_ = std::max(natural - row.get_margin_top() - row.get_margin_bottom(), 1);
    for (ProductListRow* r : rows_) r->set_size_request(-1, rowHeight_);
  }
  return (rowHeight_ == 0 ? kEstimatedRowHeight : rowHeight_) + kRowGap;
}

// Grows the pool to cover the given height and never shrinks it. A row made after the measuring
// gets the fixed height here; earlier ones got it from rowPitch.
void ProductsScreen::ensureRows(int height) {
  auto add = [this] {
    auto* row = Gtk::make_managed<ProductListRow>(rowActions());
    row->set_margin_bottom(kRowGap);
    row->set_no_show_all(true);
    if (rowHeight_ > 0) row->set_size_request(-1, rowHeight_);
    list_.pack_start(*row, Gtk::PACK_SHRINK);
    // pack_start puts the row last, behind below_ and the empty text. With 3 rows already there it
    // moves to index 4: above_ is at 0 and the rows at 1 to 3, so it lands just before below_.
    list_.reorder_child(*row, static_cast<int>(rows_.size()) + 1);  // after the room above
    rows_.push_back(row);
  };
  // rowPitch can measure only if there is a row, so the first one is made before it is asked.
  if (rows_.empty()) add();
  const int wanted = height / rowPitch() + 2;  // a row cut at the top and one at the bottom
  while (static_cast<int>(rows_.size()) < wanted) add();
}

ProductsScreen::~ProductsScreen() = default;

// While the permissions are loading, have failed or are absent, this answers a default-constructed
// value, so callers need not tell those states apart.
CatalogPermissions ProductsScreen::permissions() const {
  const auto& s = permissions_->state();
  if (s.isLoading || s.hasError() || !s.value) return {};
  return *s.value;
}

// Returns copies of the ids, in list order, which stay valid after the catalog state changes.
std::vector<std::string> ProductsScreen::listedIds() const {
  std::vector<std::string> ids;
  for (const CatalogProductEntry* entry : listed(catalog_->state(), query_, selectedCategory_)) {
    ids.push_back(entry->product.id);
  }
  return ids;
}

void ProductsScreen::rebuild() {
  const CatalogPermissions can = permissions();
  new_.set_visible(can.canCreate);
  // Either right opens the list. Someone who may only update sees the products but not the New
  // button.
  const bool allowed = can.canCreate || can.canUpdate;
  content_.set_visible_child(allowed ? static_cast<Gtk::Widget&>(body_) : denied_);
  if (!allowed) return;

  const CatalogMgmtState& state = catalog_->state();
  conflictRoom_.show(state.conflictCount > 0);
  conflictText_.set_text(conflictBannerText(state.conflictCount));
  pendingRoom_.show(state.pendingCount > 0);
  pendingText_.set_text(pendingBannerText(state.pendingCount));
  rebuildChips();
  rebuildList();
}

// shownChips_ and chipButtons_ run in parallel, so both are replaced together. While the
// categories stay the same the buttons are kept and only their marks change, which also spares a
// tapped button from being destroyed inside its own click.
void ProductsScreen::rebuildChips() {
  const auto next = chips(catalog_->state().categories);
  if (next == shownChips_) {
    // Setting a toggle emits its click: the chips' own handler must not see these.
    markingChips_ = true;
    for (std::size_t i = 0; i < shownChips_.size(); ++i) {
      chipButtons_[i]->set_active(shownChips_[i].categoryId == selectedCategory_);
    }
    markingChips_ = false;
    return;
  }
  shownChips_ = next;
  chipButtons_.clear();
  for (Gtk::Widget* child : chips_.get_children()) chips_.remove(*child);
  markingChips_ = true;
  for (const Chip& c : shownChips_) {
    auto* chip = Gtk::make_managed<Gtk::ToggleButton>(c.label);
    nameWidget(*chip, "products-chip-" + c.categoryId.value_or("all"), c.label);
    chip->set_active(c.categoryId == selectedCategory_);
    chipButtons_.push_back(chip);
    // The id is captured by value, since shownChips_ is replaced when the categories change.
    chip->signal_clicked().connect([this, id = c.categoryId] {
      if (markingChips_) return;
      if (id == selectedCategory_) {
        rebuildChips();  // tapping the selected chip keeps it selected
        return;
      }
      selectedCategory_ = id;
      rebuildChips();
      rebuildList(true);
    });
    chips_.pack_start(*chip, Gtk::PACK_SHRINK);
  }
  markingChips_ = false;
  chips_.show_all();
}

// The flag has to be up before rebuild, or the filter would pair the new entries with the old
// keys. If rebuild stops early for lack of rights, the flag stays up for the next rebuildList.
void ProductsScreen::onCatalogChanged() {
  keysStale_ = true;
  rebuild();
}

// Fills shown_ with indexes into state.entries, in catalog order, and leaves it empty without
// rights. The lower-case texts are made once per catalog change, so a keystroke only has to search
// them. A query of " MILK " is looked up as "milk".
void ProductsScreen::rebuildList(bool toTop) {
  shown_.clear();
  const CatalogPermissions can = permissions();
  if (can.canCreate || can.canUpdate) {
    const CatalogMgmtState& state = catalog_->state();
    if (keysStale_) {
      keys_.clear();
      keys_.reserve(state.entries.size());
      for (const CatalogProductEntry& entry : state.entries) {
        const Product& p = entry.product;
        keys_.push_back({lower(p.name), lower(p.sku.value_or("")), lower(p.barcode.value_or(""))});
      }
      keysStale_ = false;
    }
    const std::string q = lower(std::string(trimmed(query_)));
    for (std::size_t i = 0; i < state.entries.size(); ++i) {
      if (selectedCategory_ && state.entries[i].product.categoryId != selectedCategory_) continue;
      // keys_ has one element for each entry at the same index, so i serves both.
      const SearchKey& key = keys_[i];
      if (!q.empty() && key.name.find(q) == std::string::npos &&
          key.sku.find(q) == std::string::npos && key.barcode.find(q) == std::string::npos) {
        continue;
      }
      shown_.push_back(i);
    }
  }
  auto adjustment = listScroll_.get_vadjustment();
  if (toTop && adjustment->get_value() != 0) {
    adjustment->set_value(0);  // its change places the rows
    return;
  }
  // Reached also when the list is already at the top: setting 0 again would emit no change, and
  // the rows would keep their old products.
  placeRows();
}

// Binds the pool to the products in view and sizes the spacers for the rest. With 100 listed, a
// pitch of 72, a pool of 12 and the scroll at 1500, first is 20; above_ is 1440 high and below_ 68
// * 72 = 4896. With the 864 of the rows that makes 7200, the height of 100 rows, whatever the
// scroll position.
void ProductsScreen::placeRows() {
  const CatalogMgmtState& state = catalog_->state();
  const int listed = static_cast<int>(shown_.size());
  const int pitch = rowPitch();
  const int pool = static_cast<int>(rows_.size());
  const double at = listScroll_.get_vadjustment()->get_value();
  // The upper bound keeps the pool full at the end: scrolled to 7000 in that example, 97 is cut to
  // 88 and the rows show 88 to 99. With fewer products than rows the bound is 0.
  const int first = std::clamp(static_cast<int>(at / pitch), 0, std::max(0, listed - pool));
  const int count = std::min(pool, listed - first);
  const bool canSwipe = permissions().canUpdate;
  for (int k = 0; k < pool; ++k) {
    ProductListRow& row = *rows_[k];
    if (k < count) {
      row.bind(state.entries[shown_[first + k]], canSwipe);
      row.show();
    } else {
      // Rows beyond the end of the list give up their product, so a short result leaves none from
      // the previous one.
      row.unbind();
    }
  }
  above_.set_size_request(-1, first * pitch);
  above_.set_visible(first > 0);
  const int rest = listed - first - count;
  below_.set_size_request(-1, rest * pitch);
  below_.set_visible(rest > 0);
  const bool allowed = permissions().canCreate || permissions().canUpdate;
  if (allowed && listed == 0) empty_.set_text(emptyText(query_));
  empty_.set_visible(allowed && listed == 0);
  answered_.answered(query_);
}

// An open wizard gets the scan first, whatever the list's permissions say. Otherwise the first
// product whose trimmed barcode equals the trimmed code is opened, regardless of the query and the
// chosen category; with no match the code becomes the search.
void ProductsScreen::handleScannedValue(const std::string& code) {
  if (ProductWizard* wizard = openWizard()) {
    wizard->acceptScannedBarcode(code);
    return;
  }
  const CatalogPermissions can = permissions();
  if (!can.canCreate && !can.canUpdate) return;
  const std::string wanted(trimmed(code));
  for (const CatalogProductEntry& entry : catalog_->state().entries) {
    if (entry.product.barcode && trimmed(*entry.product.barcode) == wanted) {
      openEditor(entry.product.id);
      return;
    }
  }
  search_.set_text(code);  // the change handler takes it as the query
  query_ = code;
  // The entry emits no change when it already holds this very text, so the rebuild is asked for
  // here as well.
  rebuildList(true);
}

// A code found by the camera closes the overlay with that code as its result, and runCamera picks
// it up from there. The overlay's callback needs nothing of this screen.
void ProductsScreen::openCameraScanner() {
  auto factory = context_.container.read(cameraScannerProvider);
  auto page = BarcodeScannerOverlay::show(
      *this, factory->create(),
      [](BarcodeScannerOverlay& overlay, const std::string& code) { closeModal(overlay, code); },
      *context_.container.read(clockProvider));
  spawn(runCamera(this, guard_, std::move(page)), "products camera");
}

Task<void> ProductsScreen::runCamera(ProductsScreen* self, AliveGuard guard,
                                     Task<std::optional<std::string>> page) {
  const std::optional<std::string> code = co_await std::move(page);
  // No code means the overlay was closed without a scan, and the list stays as it was.
  if (!guard.alive() || !code) co_return;
  self->handleScannedValue(*code);
}

// Without an id the wizard starts a new product. With one, the product is copied out of the state,
// so the page does not depend on later catalog changes.
void ProductsScreen::openEditor(std::optional<std::string> productId) {
  std::optional<Product> product;
  if (productId) {
    const auto& entries = catalog_->state().entries;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const auto& e) { return e.product.id == *productId; });
    if (it == entries.end()) return;  // it left the catalog since the tap
    product = it->product;
  }
  OverlayHost* host = OverlayHost::of(*this);
  // Tested before the page is made, so no managed widget is left without a parent.
  if (host == nullptr) return;
  // Kept apart because product is handed on by move below, while the choice of handle after that
  // still needs the answer.
  const bool editing = product.has_value();
  auto* page = Gtk::make_managed<ProductWizardPage>(
      editing ? product->name : std::string("New Product"), context_.container, std::move(product),
      [this, guard = guard_](Gtk::Widget& page, const std::string& id) {
        // The wizard asking for an existing product closes its own page first, then the screen
        // opens that product, so the two pages do not pile up. The guard covers a screen that is
        // gone by then.
        closeModal(page, std::nullopt);
        if (guard.alive()) openEditor(id);
      },
      *context_.container.read(clockProvider));
  (editing ? editWizard_ : newWizard_) = {&page->wizard(), AliveGuard(page->wizard())};
  page->show();
  spawn(runEditor(this, guard_, host->present(*page, ModalPlacement::fill, false)),
        "products wizard page");
}

Task<void> ProductsScreen::runEditor(ProductsScreen* self, AliveGuard guard,
                                     Task<std::optional<std::string>> page) {
  co_await std::move(page);
  // The screen stayed mapped beneath the page, so the row tapped to open it would keep the focus:
  // a keyboard's Enter or a slow scanner's late one would open that product again.
  if (guard.alive()) self->dropFocusSoon();
}

// The order of the tests matters: guard is unset until a page has been opened, and wizard may be
// dereferenced only while the guard says it lives. A wizard that still exists but has left the
// overlay host no longer counts as open.
ProductWizard* ProductsScreen::WizardHandle::live() const {
  if (!guard || !guard->alive() || OverlayHost::of(*wizard) == nullptr) return nullptr;
  return wizard;
}

// If both wizards are live, the one editing an existing product gets the scan.
ProductWizard* ProductsScreen::openWizard() const {
  if (ProductWizard* w = editWizard_.live()) return w;
  return newWizard_.live();
}

}  // namespace morvane
