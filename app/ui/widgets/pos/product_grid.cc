#include "app/ui/widgets/pos/product_grid.h"

#include <utility>

#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/breakpoints.h"
#include "app/utils/formatters.h"

namespace morvane {

TileStock TileStock::of(const ProductAvailability* entry, InsufficientStockBehavior rule) {
  TileStock stock;
  if (entry == nullptr) return stock;
  stock.out = entry->remaining && *entry->remaining < 1;
  stock.low = !stock.out && (entry->low || (entry->remaining && *entry->remaining < 6));
  stock.blocked = stock.out && rule == InsufficientStockBehavior::blockSale;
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
  flow_.set_selection_mode(Gtk::SELECTION_NONE);
  flow_.set_homogeneous(true);
  flow_.set_row_spacing(8);
  flow_.set_column_spacing(8);
  flow_.set_valign(Gtk::ALIGN_START);
  flow_.set_min_children_per_line(columns_);
  flow_.set_max_children_per_line(columns_);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(flow_);
  empty_.set_name("product-grid-empty");
  stack_.add(scroll_, "grid");
  stack_.add(empty_, "empty");
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  signal_size_allocate().connect([this](Gtk::Allocation& a) { onAllocated(a); }, false);
  show_all();
}

void ProductGrid::show(const std::vector<Product>& products, const AvailabilityMap& availability,
                       InsufficientStockBehavior rule) {
  for (Gtk::Widget* child : flow_.get_children()) flow_.remove(*child);
  tiles_.clear();
  products_ = products;
  tiles_.reserve(products_.size());
  for (const Product& product : products_) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    nameWidget(*button, "product-tile-" + product.id, product.name);
    button->get_style_context()->add_class("product-tile");
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    content->set_valign(Gtk::ALIGN_CENTER);
    content->pack_start(*Gtk::make_managed<Gtk::Image>("applications-other-symbolic",
                                                       Gtk::ICON_SIZE_DND),
                        Gtk::PACK_SHRINK);
    auto* name = Gtk::make_managed<Gtk::Label>(product.name);
    name->set_lines(2);
    name->set_line_wrap(true);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    name->set_justify(Gtk::JUSTIFY_CENTER);
    content->pack_start(*name, Gtk::PACK_SHRINK);
    auto* price = Gtk::make_managed<Gtk::Label>(Formatters::currency(product.price));
    price->get_style_context()->add_class("monospace");
    content->pack_start(*price, Gtk::PACK_SHRINK);
    overlay->add(*content);
    auto* badge = Gtk::make_managed<Gtk::Label>();
    badge->set_name("product-badge-" + product.id);
    badge->set_halign(Gtk::ALIGN_END);
    badge->set_valign(Gtk::ALIGN_START);
    badge->get_style_context()->add_class("stock-badge");
    badge->set_no_show_all(true);
    overlay->add_overlay(*badge);
    button->add(*overlay);
    const std::size_t index = tiles_.size();
    button->signal_clicked().connect([this, index] {
      const Tile& tile = tiles_.at(index);
      if (!tile.blocked) onTap_(*tile.product);
    });
    flow_.add(*button);
    tiles_.push_back({&products_[index], button, badge});
  }
  showStock(availability, rule);
  flow_.show_all();
  stack_.set_visible_child(products_.empty() ? "empty" : "grid");
}

void ProductGrid::showStock(const AvailabilityMap& availability, InsufficientStockBehavior rule) {
  for (Tile& tile : tiles_) applyStock(tile, availability, rule);
}

void ProductGrid::applyStock(Tile& tile, const AvailabilityMap& availability,
                             InsufficientStockBehavior rule) {
  const auto entry = availability.find(tile.product->id);
  const TileStock stock =
      TileStock::of(entry == availability.end() ? nullptr : &entry->second, rule);
  tile.blocked = stock.blocked;
  tile.button->set_opacity(stock.dimmed ? TileStock::kDimmedOpacity : 1.0);
  setStyleClass(*tile.button, "out-of-stock", stock.dimmed);
  if (stock.badge) {
    tile.badge->set_text(*stock.badge);
    setStyleClass(*tile.badge, "error", stock.out);
    setStyleClass(*tile.badge, "warning", !stock.out);
    tile.badge->show();
  } else {
    tile.badge->hide();
  }
}

void ProductGrid::onAllocated(Gtk::Allocation& allocation) {
  const int width = get_toplevel() ? get_toplevel()->get_allocated_width() : allocation.get_width();
  const int columns = Breakpoints::productGridCrossAxisCount(width);
  if (columns == columns_) return;
  columns_ = columns;
  flow_.set_min_children_per_line(columns_);
  flow_.set_max_children_per_line(columns_);
}

CategoryTabs::CategoryTabs(OnSelect onSelect) : onSelect_(std::move(onSelect)) {
  set_name("category-tabs");
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  set_size_request(-1, 48);
  add(strip_);
  show({}, std::nullopt);
}

void CategoryTabs::show(const std::vector<Category>& categories,
                        const std::optional<std::string>& selected) {
  for (Gtk::Widget* child : strip_.get_children()) strip_.remove(*child);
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
  setStyleClass(*tab, "selected", selected);
  tab->signal_clicked().connect([this, id] { onSelect_(id); });
  strip_.pack_start(*tab, Gtk::PACK_SHRINK);
  tabs_.emplace_back(id, tab);
  return *tab;
}

void CategoryTabs::select(const std::optional<std::string>& selected) {
  for (auto& [id, tab] : tabs_) setStyleClass(*tab, "selected", id == selected);
}

}  // namespace morvane
