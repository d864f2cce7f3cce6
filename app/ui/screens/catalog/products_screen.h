// Route "/products": the catalog of the terminal, every product active or not with its sync
// state, and the start of every catalog change made here. Changes go through the catalog
// management notifier, which writes the local tables and queues the outbox; the screen never talks
// to the server. A change that fails locally is reported in a red transient message.
#ifndef MORVANE_APP_UI_SCREENS_CATALOG_PRODUCTS_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_CATALOG_PRODUCTS_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/catalog/catalog_mgmt_provider.h"
#include "app/providers/catalog/catalog_permissions.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/sync/sync_notifier.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/catalog/product_list_row.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/answered_rows.h"
#include "app/ui/widgets/common/banner_room.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/scanning/scanner_input_listener.h"

namespace morvane {

class ProductWizard;

class ManagedSyncService;

class ProductsScreen : public Gtk::Box {
 public:
  static constexpr const char* kNoPermission = "You do not have permission to manage products.";
  static constexpr int kRowGap = 6;  // between two rows of the list

  struct Chip {
    std::optional<std::string> categoryId;  // none: "All"
    std::string label;
    bool operator==(const Chip&) const = default;
  };

  static std::string conflictBannerText(int count);
  static std::string pendingBannerText(int count);
  // "All", then each top category followed by its direct sub-categories as "Parent › Child".
  static std::vector<Chip> chips(const std::vector<Category>& categories);
  // The entries shown for a search text (as typed) and a selected category, in state order.
  static std::vector<const CatalogProductEntry*> listed(const CatalogMgmtState& state,
                                                        const std::string& query,
                                                        const std::optional<std::string>& category);
  static std::string emptyText(const std::string& query);

  explicit ProductsScreen(ScreenContext context);
  ~ProductsScreen() override;

  // What the screen shows (tests).
  const std::string& query() const { return query_; }
  const std::optional<std::string>& selectedCategory() const { return selectedCategory_; }
  std::vector<std::string> listedIds() const;

  // What a scan does, from the wedge scanner or the camera page: an open wizard takes it first.
  void handleScannedValue(const std::string& code);
  // The wizard page open over this screen, or null.
  ProductWizard* openWizard() const;

 private:
  void buildNewButton();
  void buildBanners();
  void showNotice();
  void buildSearchBar();
  void buildList();
  CatalogPermissions permissions() const;
  void rebuild();
  void rebuildChips();
  // Filters the catalog for the query and category into `shown_`, then places the rows; `toTop`
  // starts the list from its first product again.
  void rebuildList(bool toTop = false);
  // Binds the rows to the listed products in view and sizes the room above and below them.
  void placeRows();
  // The height of one row and the gap under it: every row is as tall as one with every pill.
  int rowPitch();
  // Enough rows to fill `height` pixels of list, whatever the scroll position.
  void ensureRows(int height);
  void openCameraScanner();
  void openEditor(std::optional<std::string> productId);
  void showRowActions(const CatalogProductEntry& entry, Gtk::Widget& row);
  ProductListRow::Actions rowActions();
  void showConflictCard(const CatalogProductEntry& entry);
  void swipe(const Product& product, bool towardsEnd);
  void onCatalogChanged();
  // Runs a catalog action; its failure shows in a red transient message.
  void act(Task<void> action, std::string label);
  static Task<void> runAction(ProductsScreen* self, AliveGuard guard, Task<void> action);
  // A change given up is dropped, then the catalog read again at once: the row holds the change
  // dropped until the server's copy comes back, and the product shows what the server stores (its
  // price, whether it is on sale) as soon as the server answers, not the refused change.
  static Task<void> runDiscard(ProductsScreen* self, AliveGuard guard, Task<void> discard,
                               std::shared_ptr<ManagedSyncService> sync);
  // "Take server's": its notice, when it cleared something staff find the product by, stays on
  // screen as a warning.
  static Task<void> runTakeServer(ProductsScreen* self, AliveGuard guard,
                                  Task<std::optional<std::string>> action);
  static Task<void> runRowActions(ProductsScreen* self, AliveGuard guard, CatalogProductEntry entry,
                                  Task<std::optional<std::string>> sheet);
  static Task<void> runConflict(ProductsScreen* self, AliveGuard guard, PendingCatalogOp op,
                                Task<std::optional<std::string>> dialog);
  static Task<void> runCamera(ProductsScreen* self, AliveGuard guard,
                              Task<std::optional<std::string>> page);
  static Task<void> runEditor(ProductsScreen* self, AliveGuard guard,
                              Task<std::optional<std::string>> page);
  // Takes the keyboard focus off the screen's controls once the current event is over: the screen
  // takes scans, and a key outside a scan's burst must reach no button or row.
  void dropFocusSoon();

  // A wizard page opened from here, while it lives.
  struct WizardHandle {
    ProductWizard* wizard = nullptr;
    std::optional<AliveGuard> guard;
    // While its page is on screen: a closed page leaves the overlay host.
    ProductWizard* live() const;
  };

  ScreenContext context_;
  std::shared_ptr<CatalogMgmtNotifier> catalog_;
  std::shared_ptr<CatalogPermissionsNotifier> permissions_;
  std::shared_ptr<SyncNotifier> sync_;
  std::vector<Subscription> subscriptions_;
  AliveGuard guard_{*this};

  std::string query_;
  std::optional<std::string> selectedCategory_;
  std::vector<Chip> shownChips_;
  std::vector<Gtk::ToggleButton*> chipButtons_;  // one per shown chip, owned by chips_
  bool markingChips_ = false;

  TopBar topBar_;
  Gtk::Button new_;
  Gtk::Stack content_;
  Gtk::Label denied_{kNoPermission};
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box conflictBanner_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label conflictText_;
  Gtk::Box pendingBanner_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label pendingText_;
  // What the sync has to tell of the catalog as a whole (the server's went back to an earlier
  // copy).
  Gtk::Box noticeBanner_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label noticeText_;
  // A banner that goes keeps its room for a moment: the list does not lift under a finger.
  BannerRoom conflictRoom_{conflictBanner_, *context_.container.read(clockProvider)};
  BannerRoom pendingRoom_{pendingBanner_, *context_.container.read(clockProvider)};
  BannerRoom noticeRoom_{noticeBanner_, *context_.container.read(clockProvider)};
  Gtk::Box searchBar_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Entry search_;
  Gtk::Button scan_;
  Gtk::ScrolledWindow chipsScroll_;
  Gtk::Box chips_{Gtk::ORIENTATION_HORIZONTAL, 6};
  // The list makes rows only for what is in view (the catalog may hold thousands of products);
  // the room of the rows above and below stands empty, so the scroll bar measures the whole list.
  Gtk::ScrolledWindow listScroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  // The rows answer the search at once (filtered in place); said so each time they are placed.
  AnsweredRows answered_{search_, list_};
  Gtk::Box above_;
  Gtk::Box below_;
  Gtk::Label empty_;
  std::vector<ProductListRow*> rows_;  // owned by list_
  int rowHeight_ = 0;
  // What each product is searched by, lower-cased once per catalog change, in entries order.
  struct SearchKey {
    std::string name, sku, barcode;
  };
  std::vector<SearchKey> keys_;
  bool keysStale_ = true;
  std::vector<std::size_t> shown_;  // listed entries, as indices into the catalog's entries
  ScannerInputListener scanner_;
  WizardHandle newWizard_;
  WizardHandle editWizard_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_CATALOG_PRODUCTS_SCREEN_H_
