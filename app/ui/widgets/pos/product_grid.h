// The products of the sale screen as tiles with their price and stock state, and the strip of
// category tabs that filters them.
//
// Names: tiles "product-tile-<id>", their badges "product-badge-<id>", the empty text
// "product-grid-empty"; tabs "category-tab-all" and "category-tab-<id>".
#ifndef MORVANE_APP_UI_WIDGETS_POS_PRODUCT_GRID_H_
#define MORVANE_APP_UI_WIDGETS_POS_PRODUCT_GRID_H_

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/sales/material_index.h"
#include "app/services/sales/material_service.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "database/tables/categories.h"
#include "database/tables/products.h"

namespace morvane {

// How one tile shows its stock.
struct TileStock {
  static constexpr double kDimmedOpacity = 0.55;

  bool out = false;
  bool low = false;
  bool blocked = false;  // out under blockSale: taps are ignored
  bool dimmed = false;
  std::optional<std::string> badge;  // "86'd", "Low" or "<n> left"; none: no badge

  static TileStock of(const ProductAvailability* entry, InsufficientStockBehavior rule);
};

// Only the tiles in and near the visible rows exist: a category of thousands of products opens
// as fast as one of ten, and scrolling hands the same tiles on to the products that come into
// view. Tiles that show no product carry no name.
class ProductGrid : public Gtk::Box {
 public:
  using OnTap = std::function<void(const Product&)>;

  explicit ProductGrid(OnTap onTap);
  ~ProductGrid() override;

  // Shows these products; the availability map and rule decide their badges.
  void show(const std::vector<Product>& products, const AvailabilityMap& availability,
            InsufficientStockBehavior rule);
  // Only the badges and states change (stock or cart moved).
  void showStock(const AvailabilityMap& availability, InsufficientStockBehavior rule);
  int columns() const { return columns_; }
  // A fixed number of columns (the room-service menu has three); 0 follows the window's width.
  void setFixedColumns(int columns);
  // The room-service menu's tiles, before anything is shown: the name (two lines at most) over
  // the price and an add mark, kMenuTileHeight high, where the sale screen's are near-square
  // with a picture.
  static constexpr int kMenuTileHeight = 88;
  void useMenuTiles() { menuTiles_ = true; }

 private:
  static constexpr int kSpacing = 8;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Tile {
    Gtk::Button* button;
    Gtk::Label* name;
    Gtk::Label* price;
    Gtk::Label* badge;
    std::size_t product = kNone;  // index into products_
    bool blocked = false;
    int x = 0;  // where the layout holds it
    int y = 0;
  };
  Tile& makeTile();
  void bind(Tile& tile, std::size_t product);
  void applyStock(Tile& tile);
  void layOut();
  void scheduleLayOut();
  int rowHeight(int tileWidth);
  void onAllocated(Gtk::Allocation& allocation);

  OnTap onTap_;
  std::vector<Product> products_;
  AvailabilityMap availability_;
  InsufficientStockBehavior rule_ = InsufficientStockBehavior::warnOnly;
  std::vector<std::unique_ptr<Tile>> tiles_;
  Gtk::Stack stack_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Layout layout_;
  EmptyStatePanel empty_{AppIcons::kShelf, "No products found", ""};
  int columns_ = 4;
  int fixedColumns_ = 0;
  bool menuTiles_ = false;
  int tileWidth_ = 0;
  int rowHeight_ = 0;  // measured for tileWidth_
  sigc::connection pendingLayOut_;
};

class CategoryTabs : public Gtk::ScrolledWindow {
 public:
  using OnSelect = std::function<void(std::optional<std::string> categoryId)>;

  explicit CategoryTabs(OnSelect onSelect);
  void show(const std::vector<Category>& categories, const std::optional<std::string>& selected);
  // Marks the tab of `selected` without rebuilding the strip (a tab's own tap calls this).
  void select(const std::optional<std::string>& selected);

 private:
  Gtk::Button& addTab(const Glib::ustring& name, const Glib::ustring& label, bool selected,
                      std::optional<std::string> id);

  OnSelect onSelect_;
  std::vector<std::pair<std::optional<std::string>, Gtk::Button*>> tabs_;
  Gtk::Box strip_{Gtk::ORIENTATION_HORIZONTAL, 4};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_PRODUCT_GRID_H_
