// The products screen over a signed-in terminal whose fake server takes catalog changes and
// serves them back through the pull; two categories, Drinks and its child Tea.
#ifndef MORVANE_TESTS_UI_SCREENS_CATALOG_CATALOG_SCREEN_FIXTURE_H_
#define MORVANE_TESTS_UI_SCREENS_CATALOG_CATALOG_SCREEN_FIXTURE_H_

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/providers/catalog/catalog_mgmt_provider.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/catalog/catalog_pending_ops.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/screens/catalog/products_screen.h"
#include "app/ui/widgets/catalog/product_list_row.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "database/tables/categories.h"
#include "database/tables/users_table.h"
#include "tests/support/catalog_rows.h"
#include "tests/ui/support/terminal_fixture.h"
#include "tools/dev_server/demo_catalog.h"
#include "tools/dev_server/sync_backend.h"

namespace morvane {

using testing::findAs;
using testing::findByName;
using testing::pump;
using testing::shelfProduct;

// Every widget below `root`, depth first.
inline void visit(Gtk::Widget& root, const std::function<void(Gtk::Widget&)>& fn) {
  // The widget itself is handed over before its children are listed, so the callback sees a parent
  // first. Children that a container treats as internal are not returned by get_children and are
  // therefore not visited.
  fn(root);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) visit(*child, fn);
  }
}

inline Category category(std::string id, std::string name, std::optional<std::string> parent = {}) {
  Category c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.parentId = std::move(parent);
  return c;
}

class CatalogScreenFixture : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    // The sync backend goes in first because the catalog endpoints are built on it. Both are kept
    // as members so that a test can change the server's side later on.
    backend_ = dev::SyncBackend::install(server_);
    catalog_ = dev::CatalogEndpoints::install(server_, backend_);
    catalog_->serveLookup(server_);
    storeIssuedTokens("u1");
    dbRun([this](Connection& c) {
      c.insert(db_->categories(), CategoriesCompanion{.id = std::string("c-drinks"),
                                                      .businessId = std::string("b1"),
                                                      .name = std::string("Drinks")});
      c.insert(db_->categories(), CategoriesCompanion{.id = std::string("c-tea"),
                                                      .businessId = std::string("b1"),
                                                      .name = std::string("Tea"),
                                                      .parentId = std::string("c-drinks"),
                                                      .position = std::int64_t{1}});
    });
  }

  // Returns once the work is done, which is why callers can capture their locals by reference.
  void dbRun(std::function<void(Connection&)> fn) {
    runUntilDone(db_->run([fn = std::move(fn)](Connection& c) { fn(c); }));
  }
  void user(std::string role, std::string permissions) {
    storeSignedInUser(std::move(role), std::move(permissions));
  }
  void product(Product p, std::optional<std::string> category = std::nullopt) {
    // The argument replaces a categoryId already set on the product, so leaving it out means no
    // category.
    p.categoryId = std::move(category);
    dbRun([this, p](Connection& c) { c.insert(db_->products(), p.toCompanion()); });
  }
  // Signed in as `role`, on the products screen with its catalog loaded.
  ProductsScreen& open(std::string role = "owner", std::string permissions = "{}") {
    user(role, permissions);
    signIn("retail", role);
    app_->router().go("/products");
    pump();
    auto* s = dynamic_cast<ProductsScreen*>(&screen());
    EXPECT_NE(s, nullptr) << "shown: " << screenName();
    // A test must insert a product before calling open(): with an empty catalog this wait runs out
    // and the expectation fails.
    EXPECT_TRUE(waitFor([this] { return !catalogState().entries.empty(); }));
    return *s;
  }
  const CatalogMgmtState& catalogState() { return container_.read(catalogMgmtProvider)->state(); }
  // Returns a reference into the provider's current state. Use it at once, because the list may be
  // replaced when the catalog changes, and copy what has to outlast that. An unknown id throws.
  const CatalogProductEntry& entry(const std::string& id) {
    for (const auto& e : catalogState().entries) {
      if (e.product.id == id) return e;
    }
    throw std::runtime_error("no product " + id);
  }
  // Lists the texts in the order the widgets are visited, with CONFLICT standing for the conflict
  // mark. A product without a card gives an empty list, the same as a card with no pills.
  std::vector<std::string> pills(const std::string& id) {
    std::vector<std::string> out;
    Gtk::Widget* card = findByName(*app_, "products-open-" + id);
    if (!card) return out;
    visit(*card, [&](Gtk::Widget& w) {
      // The return skips this one widget; visit still goes on to its children, which are judged by
      // their own flag.
      if (!w.get_visible()) return;  // a row keeps the pills its product does not wear, hidden
      if (w.get_name() == "products-pill") out.push_back(dynamic_cast<Gtk::Label&>(w).get_text());
      if (w.get_name() == "products-conflict-" + id) out.push_back("CONFLICT");
    });
    return out;
  }
  ProductListRow& row(const std::string& id) {
    auto* r = findAs<ProductListRow>(*app_, "products-row-" + id);
    if (!r) throw std::runtime_error("no swipeable row " + id);
    return *r;
  }
  void search(const std::string& text) {
    testing::enterText(*app_, "products-search", text);
  }
  std::size_t modals() { return OverlayHost::of(screen())->modalCount(); }
  std::vector<PendingCatalogOp> ops() {
    return runUntilDone(CatalogPendingOps(*db_).unsettledOps());
  }
  int push() {
    // The push needs the server, so the terminal is put online first and stays online afterwards.
    online(true);
    return runUntilDone(container_.read(syncServiceProvider)->service().pushCatalogOps());
  }
  // A product the server has, mirrored here at the server's version: a change made here is made
  // against it.
  void synced(const std::string& id, const std::string& name) {
    // The server's copy is made first because the version comes from it. Copying that data_version
    // into the local row is what makes a later local change count as based on the server's current
    // state.
    catalog_->changeProduct(id, {{"name", name}, {"price", 2.5}, {"business_id", "b1"}});
    Product p = shelfProduct(id, name, std::nullopt);
    p.dataVersion = catalog_->products[id]["data_version"].get<std::int64_t>();
    product(p);
  }

  std::shared_ptr<dev::SyncBackend> backend_;
  std::shared_ptr<dev::CatalogEndpoints> catalog_;
};

}  // namespace morvane

#endif  // MORVANE_TESTS_UI_SCREENS_CATALOG_CATALOG_SCREEN_FIXTURE_H_
