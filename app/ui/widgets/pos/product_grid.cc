/*
 * Draws products as tiles in a scrolling grid, with a strip of category tabs. A new list first
 * points the existing tiles at the new positions of their products. One layout pass then works out
 * the rows near the view, gives spare tiles to products that lack one and moves each into place.
 * Scrolling runs that pass at once, while size changes put it off to an idle callback. Tiles refer
 * to products by index, so the indices and the stored list must change together. Taps go out
 * through the callbacks given at construction.
 */
#include "app/ui/widgets/pos/product_grid.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/breakpoints.h"
#include "app/utils/formatters.h"

namespace morvane {

// Turns a product's availability into what its tile shows. A null entry gives the defaults: no
// badge, full opacity, taps accepted. Under blockSale a remaining of 0 gives out, blocked, dimmed
// and "86'd"; under warnOnly the same figure dims the tile but leaves it tappable.
TileStock TileStock::of(const ProductAvailability* entry, InsufficientStockBehavior rule) {
  TileStock stock;
  if (entry == nullptr) return stock;
  // An unknown remaining never counts as out.
  stock.out = entry->remaining && *entry->remaining < 1;
  // Low is either flagged on the entry or a remaining below 6, and it excludes out: 5 gives "5
  // left", 0 is out. A flagged entry with no figure gets the plain "Low".
  stock.low = !stock.out && (entry->low || (entry->remaining && *entry->remaining < 6));
  stock.blocked = stock.out && rule == InsufficientStockBehavior::blockSale;
  // allowNegative hides the badge and the dimming, but out and low are still set for the caller.
  const bool showsStock = rule != InsufficientStockBehavior::allowNegative;
  stock.dimmed = stock.out && showsStock;
  if (showsStock && (stock.out || stock.low)) {
    stock.badge = stock.out                ? std::string("86'd")
                  : !entry->remaining      ? std::string("Low")
                                           : std::to_string(*entry->remaining) + " left";
  }
  return stock;
}

ProductGrid::ProductGrid(OnTap onTap)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), onTap_(std::move(onTap)) {
  set_name("product-grid");
  scroll_.set_name("product-grid-scroll");
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(layout_);
  scroll_.get_vadjustment()->signal_value_changed().connect([this] { layOut(); });
  layout_.signal_size_allocate().connect([this](Gtk::Allocation&) { scheduleLayOut(); });
  empty_.set_name("product-grid-empty");
  stack_.add(scroll_, "grid");
  stack_.add(empty_, "empty");
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  signal_size_allocate().connect([this](Gtk::Allocation& a) { onAllocated(a); }, false);
  show_all_children();
}

ProductGrid::~ProductGrid() {
  // The idle callback holds a bare pointer to this grid, so it must not outlive it.
  pendingLayOut_.disconnect();
  // A grid freed on its own, not with its screen: its parts go one by one, and the stack would
  // show the grid again as the empty page goes, just before the grid goes too (see
  // container_children.h).
  hideStackPages(GTK_WIDGET(gobj()));
}

void ProductGrid::show(const std::vector<Product>& products, const AvailabilityMap& availability,
                       InsufficientStockBehavior rule) {
  // A list read again (a pull landing, a sale taking stock) leaves every tile on its product, and
  // the grid where it was scrolled: a tile bound anew or moved between a press and its release
  // loses the tap, and the tile under a finger must stay the one the person sees. Only the tiles
  // of products that went are freed.
  std::unordered_map<std::string, std::size_t> indexOf;
  // Maps ids to positions in the new list, so that each tile can be found its product again
  // without a search through the list.
  for (std::size_t i = 0; i < products.size(); ++i) indexOf.emplace(products[i].id, i);
  // Order counts too: the same ids in another order are a different list, and the scroll position
  // is then reset.
  const bool sameProducts =
      std::equal(products.begin(), products.end(), products_.begin(), products_.end(),
                 [](const Product& a, const Product& b) { return a.id == b.id; });
  // Must run before products_ is replaced, because each tile's index still points into the old
  // list. A tile whose product went is only marked kNone here; the layout pass below reuses or
  // hides it.
  for (auto& tile : tiles_) {
    if (tile->product == kNone) continue;
    const auto found = indexOf.find(products_[tile->product].id);
    tile->product = found == indexOf.end() ? kNone : found->second;
  }
  products_ = products;
  availability_ = availability;
  rule_ = rule;
  // Even a tile that kept its product is bound again, since its index, name, price or stock may
  // have changed.
  for (auto& tile : tiles_) {
    if (tile->product != kNone) bind(*tile, tile->product);
  }
  // Comes before layOut(), which reads the scroll position to choose the rows to build.
  if (!sameProducts) scroll_.get_vadjustment()->set_value(0);
  layOut();
  stack_.set_visible_child(products_.empty() ? "empty" : "grid");
}

// Updates tiles in place without a layout pass. Products without a tile need nothing now: they
// read the stored map and rule when they are bound.
void ProductGrid::showStock(const AvailabilityMap& availability, InsufficientStockBehavior rule) {
  availability_ = availability;
  rule_ = rule;
  for (auto& tile : tiles_) {
    if (tile->product != kNone) applyStock(*tile);
  }
}

// Builds an unbound tile, appends it to tiles_ and returns it; the caller binds, sizes and places
// it. The tile style is read here, so a later change of menuTiles_ does not alter tiles already
// built.
ProductGrid::Tile& ProductGrid::makeTile() {
  auto tile = std::make_unique<Tile>();
  tile->button = Gtk::make_managed<Gtk::Button>();
  tile->button->get_style_context()->add_class("product-tile");
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  tile->name = Gtk::make_managed<Gtk::Label>();
  tile->name->set_lines(2);
  tile->name->set_line_wrap(true);
  mayBeCut(*tile->name);
  tile->price = Gtk::make_managed<Gtk::Label>();
  tile->price->get_style_context()->add_class("monospace");
  if (menuTiles_) {
    tile->name->set_xalign(0);
    tile->name->set_max_width_chars(1);  // wraps at the tile's width, never widens it
    content->pack_start(*tile->name, Gtk::PACK_EXPAND_WIDGET);
    auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    tile->price->set_xalign(0);
    bottom->pack_start(*tile->price, Gtk::PACK_EXPAND_WIDGET);
    auto* add = Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
    add->get_style_context()->add_class("menu-tile-add");
    bottom->pack_end(*add, Gtk::PACK_SHRINK);
    content->pack_end(*bottom, Gtk::PACK_SHRINK);
  } else {
    content->set_valign(Gtk::ALIGN_CENTER);
    content->pack_start(
        *Gtk::make_managed<Gtk::Image>("applications-other-symbolic", Gtk::ICON_SIZE_DND),
        Gtk::PACK_SHRINK);
    tile->name->set_justify(Gtk::JUSTIFY_CENTER);
    content->pack_start(*tile->name, Gtk::PACK_SHRINK);
    content->pack_start(*tile->price, Gtk::PACK_SHRINK);
  }
  overlay->add(*content);
  tile->badge = Gtk::make_managed<Gtk::Label>();
  tile->badge->set_halign(Gtk::ALIGN_END);
  tile->badge->set_valign(Gtk::ALIGN_START);
  tile->badge->get_style_context()->add_class("stock-badge");
  // Shown with a stock figure; the grid shows each new tile with show_all.
  tile->badge->set_no_show_all(true);
  overlay->add_overlay(*tile->badge);
  tile->button->add(*overlay);
  // The tile lives on the heap behind a unique_ptr, so this pointer stays valid when tiles_ grows.
  Tile* self = tile.get();
  tile->button->signal_clicked().connect([this, self] {
    // The product is looked up at the tap, so a tile handed on reports the one it shows now. kNone
    // is the largest size_t and fails the range check.
    if (self->product < products_.size() && !self->blocked) onTap_(products_[self->product]);
  });
  // Matches the initial x and y of Tile, which layOut() compares against before it moves anything.
  layout_.put(*tile->button, 0, 0);
  tile->button->show_all();
  tiles_.push_back(std::move(tile));
  return *tiles_.back();
}

// Points a tile at products_[index], or with kNone clears its names and hides it for reuse.
// Position is left to layOut().
void ProductGrid::bind(Tile& tile, std::size_t index) {
  tile.product = index;
  if (index == kNone) {
    tile.button->set_name("");
    tile.badge->set_name("");
    PressSettle::subject(*tile.button, "");
    tile.button->hide();
    return;
  }
  const Product& product = products_[index];
  nameWidget(*tile.button, "product-tile-" + product.id, product.name);
  PressSettle::subject(*tile.button, "product " + product.id);
  tile.badge->set_name("product-badge-" + product.id);
  tile.name->set_text(product.name);
  tile.price->set_text(Formatters::currency(product.price));
  applyStock(tile);
  tile.button->show();
}

// Needs a tile bound to a valid index. A product absent from the map is treated as having no stock
// entry.
void ProductGrid::applyStock(Tile& tile) {
  const auto entry = availability_.find(products_[tile.product].id);
  const TileStock stock =
      TileStock::of(entry == availability_.end() ? nullptr : &entry->second, rule_);
  tile.blocked = stock.blocked;
  tile.button->set_opacity(stock.dimmed ? TileStock::kDimmedOpacity : 1.0);
  setStyleClass(*tile.button, "out-of-stock", stock.dimmed);
  if (stock.badge) {
    tile.badge->set_text(*stock.badge);
    setStyleClass(*tile.badge, "error", stock.out);
    // A badge exists only for out or low, so not out means low here.
    setStyleClass(*tile.badge, "warning", !stock.out);
    tile.badge->show();
  } else {
    tile.badge->hide();
  }
}

// Returns the height shared by all rows, measured once per tile width. Measuring borrows the first
// tile and leaves it unbound, so layOut() calls this before it sorts tiles into shown and spare,
// and the borrowed one is then bound again.
int ProductGrid::rowHeight(int tileWidth) {
  if (tileWidth == tileWidth_ && rowHeight_ > 0) return rowHeight_;
  // Every row is as tall as a tile whose name takes its two lines.
  Tile& probe = tiles_.empty() ? makeTile() : *tiles_.front();
  bind(probe, kNone);
  probe.button->show();
  probe.name->set_text(std::string(120, 'W'));
  probe.price->set_text(Formatters::currency(0));
  // Drops the size set by an earlier measurement; otherwise the old row height would be a lower
  // bound for the new one.
  probe.button->set_size_request(-1, -1);
  int minimum = 0;
  int natural = 0;
  probe.button->get_preferred_height_for_width(tileWidth, minimum, natural);
  probe.button->hide();
  tileWidth_ = tileWidth;
  // Tiles are 1.1 times as wide as high (menu tiles a fixed height), unless a two-line name
  // needs more.
  rowHeight_ = std::max(
      {natural, menuTiles_ ? kMenuTileHeight : static_cast<int>(tileWidth / 1.1), 1});
  // Tiles built later get the same request in layOut().
  for (auto& tile : tiles_) tile->button->set_size_request(tileWidth_, rowHeight_);
  return rowHeight_;
}

void ProductGrid::scheduleLayOut() {
  // Several allocations before the idle runs share one layout pass.
  if (pendingLayOut_.connected()) return;
  // Never from inside an allocation: moving tiles there would ask for another one.
  pendingLayOut_ = Glib::signal_idle().connect([this] {
    layOut();
    return false;
  });
}

void ProductGrid::layOut() {
  // This pass does the work of any that is still waiting.
  pendingLayOut_.disconnect();
  // Before its first allocation the grid lays out for its window, so the tiles of a list shown
  // at once exist at once; the allocation then corrects the geometry.
  Gtk::Widget* window = get_toplevel();
  const int width = layout_.get_allocated_width() > 1 ? layout_.get_allocated_width()
                    : window != nullptr               ? window->get_allocated_width()
                                                      : 0;
  // With no width or no products, every tile is unbound and hidden but kept for the next list.
  if (width <= 1 || products_.empty()) {
    for (auto& tile : tiles_) {
      if (tile->product != kNone || tile->button->get_visible()) bind(*tile, kNone);
    }
    layout_.set_size(1, 1);
    return;
  }
  // The gaps lie between columns only: a width of 824 with 4 columns gives (824 - 24) / 4 = 200.
  const int tileWidth = std::max((width - kSpacing * (columns_ - 1)) / columns_, 1);
  const int rowStep = rowHeight(tileWidth) + kSpacing;
  const std::size_t columns = static_cast<std::size_t>(columns_);
  // Rounds up, so 10 products in 4 columns take 3 rows. The last row has no gap below it, hence
  // the kSpacing taken off the height.
  const std::size_t rows = (products_.size() + columns - 1) / columns;
  layout_.set_size(width, static_cast<guint>(rows * rowStep - kSpacing));

  // The rows in view and one screen's worth on either side, so a fling finds them built.
  const auto adjustment = scroll_.get_vadjustment();
  const double page = adjustment->get_page_size() > 0   ? adjustment->get_page_size()
                     : layout_.get_allocated_height() > 1 ? layout_.get_allocated_height()
                                                          : window->get_allocated_height();
  const double top = adjustment->get_value();
  // With a row step of 189, a page of 600 and a scroll position of 1000, rows 2 to 11 are built;
  // lastRow is 12, one past the end. In 4 columns that is products 8 to 47, if the list is that
  // long.
  const auto firstRow = static_cast<std::size_t>(std::max(0.0, (top - page) / rowStep));
  const std::size_t lastRow =
      std::min(rows, static_cast<std::size_t>((top + 2 * page) / rowStep) + 1);
  const std::size_t first = firstRow * columns;
  const std::size_t last = std::min(products_.size(), lastRow * columns);

  std::vector<bool> shown(last - first, false);
  std::vector<Tile*> spare;
  for (auto& tile : tiles_) {
    // Tiles already on a product in range are left alone; kNone is never below last, so unbound
    // tiles land among the spares.
    if (tile->product >= first && tile->product < last) {
      shown[tile->product - first] = true;
    } else {
      spare.push_back(tile.get());
    }
  }
  for (std::size_t index = first; index < last; ++index) {
    if (shown[index - first]) continue;
    Tile* tile = nullptr;
    if (spare.empty()) {
      tile = &makeTile();
      tile->button->set_size_request(tileWidth_, rowHeight_);
    } else {
      tile = spare.back();
      spare.pop_back();
    }
    bind(*tile, index);
  }
  for (Tile* tile : spare) {
    // A tile can be unbound yet still visible when show() has just dropped its product, hence the
    // second test.
    if (tile->product != kNone || tile->button->get_visible()) bind(*tile, kNone);
  }
  for (auto& tile : tiles_) {
    if (tile->product == kNone) continue;
    const auto column = static_cast<int>(tile->product % columns);
    const auto row = static_cast<int>(tile->product / columns);
    const int x = column * (tileWidth + kSpacing);
    const int y = row * rowStep;
    // Moving a tile asks for a new allocation, which schedules another pass. Skipping tiles
    // already in place lets that cycle end.
    if (tile->x != x || tile->y != y) {
      layout_.move(*tile->button, x, y);
      tile->x = x;
      tile->y = y;
    }
  }
}

void ProductGrid::onAllocated(Gtk::Allocation& allocation) {
  // Breakpoints go by the width of the whole window, not by the grid's share of it.
  const int width = get_toplevel() ? get_toplevel()->get_allocated_width() : allocation.get_width();
  const int columns =
      fixedColumns_ > 0 ? fixedColumns_ : Breakpoints::productGridCrossAxisCount(width);
  if (columns == columns_) return;
  columns_ = columns;
  scheduleLayOut();
}

// A positive count takes effect at the next idle. With 0 the present count stays until the next
// allocation picks one from the window's width.
void ProductGrid::setFixedColumns(int columns) {
  fixedColumns_ = columns;
  if (columns > 0 && columns != columns_) {
    columns_ = columns;
    scheduleLayOut();
  }
}

CategoryTabs::CategoryTabs(OnSelect onSelect) : onSelect_(std::move(onSelect)) {
  set_name("category-tabs");
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  set_size_request(-1, 48);
  add(strip_);
  // Builds the "All" tab at once, so tabs_ always starts with it and category i sits at i + 1.
  show({}, std::nullopt);
}

void CategoryTabs::show(const std::vector<Category>& categories,
                        const std::optional<std::string>& selected) {
  // The same categories read again keep their tabs, relabelled in place: a tab rebuilt between a
  // press and its release would lose the tap.
  const bool sameTabs = tabs_.size() == categories.size() + 1 &&
                        std::equal(categories.begin(), categories.end(), tabs_.begin() + 1,
                                   [](const Category& category, const auto& tab) {
                                     return tab.first == category.id;
                                   });
  if (sameTabs) {
    for (std::size_t i = 0; i < categories.size(); ++i) {
      Gtk::Button& tab = *tabs_[i + 1].second;
      if (tab.get_label() != categories[i].name) {
        tab.set_label(categories[i].name);
        nameWidget(tab, tab.get_name(), categories[i].name);
      }
    }
    select(selected);
    return;
  }
  for (Gtk::Widget* child : strip_.get_children()) strip_.remove(*child);
  // The pairs hold bare pointers to the buttons just removed, so they are dropped before new tabs
  // are added.
  tabs_.clear();
  addTab("category-tab-all", "All", !selected, std::nullopt);
  for (const Category& category : categories) {
    addTab("category-tab-" + category.id, category.name, selected == category.id, category.id);
  }
  show_all();
}

Gtk::Button& CategoryTabs::addTab(const Glib::ustring& name, const Glib::ustring& label,
                                  bool selected, std::optional<std::string> id) {
  auto* tab = Gtk::make_managed<Gtk::Button>(label);
  nameWidget(*tab, name, label);
  tab->get_style_context()->add_class("category-tab");
  // The selected tab is drawn semi-bold: every tab keeps that width, so selecting one moves none.
  keepBoldWidth(*tab);
  setStyleClass(*tab, "selected", selected);
  // A tap only reports the id, nullopt for "All"; the mark moves when select() or show() is
  // called.
  tab->signal_clicked().connect([this, id] { onSelect_(id); });
  strip_.pack_start(*tab, Gtk::PACK_SHRINK);
  tabs_.emplace_back(id, tab);
  return *tab;
}

// nullopt matches the "All" tab. An id that belongs to no tab leaves none marked.
void CategoryTabs::select(const std::optional<std::string>& selected) {
  for (auto& [id, tab] : tabs_) setStyleClass(*tab, "selected", id == selected);
}

}  // namespace morvane
