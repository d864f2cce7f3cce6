// Route "/pos": the till. Products as a grid by category or a barcode and SKU keypad on the left,
// the cart on the right; wedge and camera scans; table orders sent to the kitchen as stored open
// orders; payment.
//
// Names: "pos-screen", "pos-back", "pos-business-name", "pos-user-name", "pos-camera",
// "pos-mode-toggle", "pos-products-error", the kitchen dialogs' actions "dialog-action-tables"
// and "dialog-action-dismiss".
#ifndef MORVANE_APP_UI_SCREENS_POS_POS_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_POS_POS_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/services/sales/material_service.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/pos/cart_panel.h"
#include "app/ui/widgets/pos/product_grid.h"
#include "app/ui/widgets/pos/product_keypad.h"
#include "app/ui/widgets/scanning/scanner_input_listener.h"
#include "database/tables/categories.h"
#include "database/tables/products.h"

namespace morvane {

class CameraScanner;
class CartNotifier;
template <typename T>
class DerivedValue;
template <typename T>
class WatchedQuery;

class PosScreen : public Gtk::Box {
 public:
  PosScreen(ScreenContext context, std::optional<std::string> tableId,
            std::optional<std::string> tableName, std::optional<std::string> txnId);
  ~PosScreen() override;

  // What the screen shows (tests).
  bool sending() const { return sending_; }
  bool keypadMode() const { return keypadMode_; }
  const std::optional<std::string>& selectedCategory() const { return selectedCategory_; }
  ProductGrid& grid() { return grid_; }

  // The operations its widgets trigger (also reached by tests).
  Task<void> handleProductTap(Product product) {
    return productTap(this, alive_, std::move(product));
  }
  Task<void> handleScannedValue(std::string text) { return scanned(this, alive_, std::move(text)); }
  Task<void> sendToKitchen() { return kitchenSend(this, alive_); }
  Task<void> onBill() { return bill(this, alive_); }

 private:
  static Task<void> productTap(PosScreen* self, AliveGuard guard, Product product);
  static Task<void> scanned(PosScreen* self, AliveGuard guard, std::string text);
  static Task<void> cameraScan(PosScreen* self, AliveGuard guard,
                               std::unique_ptr<CameraScanner> scanner);
  static Task<void> kitchenSend(PosScreen* self, AliveGuard guard);
  static Task<void> bill(PosScreen* self, AliveGuard guard);
  static Task<void> startAfterSettingAside(PosScreen* self, AliveGuard guard);
  // The back arrow: lines not yet stored with a bound order are settled first.
  static Task<void> leave(PosScreen* self, AliveGuard guard);
  // The steps of building the screen: the top bar; products and cart side by side; the user's,
  // business's and tax settings; the categories, products and their stock.
  void packHeader();
  void packBody();
  void followSettings();
  void followCatalog();
  void firstFrame();
  // A fresh order, or the order or table the route names.
  void startOrder();
  void selectCategory(std::optional<std::string> categoryId);
  void followProducts();
  void showProducts();
  void showCategories();
  void showStock();
  void toggleMode();
  void openBarcodeScanner();
  void warnIfOutOfStock(const Product& product);
  InsufficientStockBehavior stockRule() const;

  ScreenContext context_;
  std::optional<std::string> tableId_;
  std::optional<std::string> tableName_;
  std::optional<std::string> txnId_;
  std::shared_ptr<CartNotifier> cart_;
  std::shared_ptr<WatchedQuery<std::vector<Category>>> categories_;
  std::shared_ptr<WatchedQuery<std::vector<Product>>> allProducts_;
  std::shared_ptr<WatchedQuery<std::vector<Product>>> shownProducts_;
  std::shared_ptr<DerivedValue<AvailabilityMap>> availability_;
  std::shared_ptr<AsyncNotifier<InsufficientStockBehavior>> rule_;
  std::shared_ptr<AsyncNotifier<std::string>> businessName_;
  std::vector<Subscription> subscriptions_;
  Subscription productsSubscription_;
  sigc::connection firstFrame_;

  std::optional<std::string> selectedCategory_;
  bool keypadMode_ = false;
  bool firstFrameScheduled_ = false;
  bool sending_ = false;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Button back_;
  Gtk::Label brand_{"MORVANE"};
  Gtk::Label businessNameLabel_;
  Gtk::Button camera_;
  Gtk::Label userName_;
  Gtk::Paned body_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box left_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Button modeToggle_;
  CategoryTabs tabs_;
  Gtk::Stack area_;
  ProductGrid grid_;
  ProductKeypad keypad_;
  Gtk::Spinner loading_;
  Gtk::Label error_;
  CartPanel cartPanel_;
  AliveGuard alive_{*this};
  ScannerInputListener scanner_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_POS_POS_SCREEN_H_
