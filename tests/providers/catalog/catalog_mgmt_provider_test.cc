/*
 * Tests the catalogue management screen's state and the changes made through it. A pure function
 * first combines products with outbox operations into entries and counts. The notifier tests then
 * use a real database in a temporary directory: a change writes the product and its operation, and
 * the notifier publishes a new state some time later. Database results can therefore be checked
 * once the change's task is done, while published state has to be waited for.
 */
#include "app/providers/catalog/catalog_mgmt_provider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/product_dao.h"
#include "app/database/relational/connection.h"
#include "app/services/catalog/catalog_pending_ops.h"
#include "tests/support/catalog_rows.h"
#include "tests/support/started_task.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using testing::shelfProduct;

PendingCatalogOp op(std::string entityType, std::optional<std::string> entityId,
                    std::string clientUuid, std::string kind, std::string status) {
  PendingCatalogOp o;
  // Built before clientUuid and status are moved from below. Joining the three parts gives the
  // operations in this file's table distinct ids, which the expectations compare.
  o.id = "op-" + clientUuid + "-" + kind + "-" + status;
  o.entityType = std::move(entityType);
  o.entityId = std::move(entityId);
  o.clientUuid = std::move(clientUuid);
  o.op = std::move(kind);
  o.payload = "{}";
  o.status = std::move(status);
  return o;
}

TEST(CatalogMgmtStateTest, EachProductShowsItsNewnessConflictAndWaitingChange) {
  const std::vector<Product> products = {
      shelfProduct("new-syncing", "A", {}), shelfProduct("conflicted", "B", {}),
      shelfProduct("failed", "C", {}), shelfProduct("queued", "D", {}),
      shelfProduct("settled", "E", {})};
  // A create has no entity id yet and finds its product through the client UUID, here
  // "new-syncing". The supplier link names the product "queued" as its entity but has another
  // entity type, so it must not appear as that product's waiting change.
  const std::vector<PendingCatalogOp> ops = {
      op("product", std::nullopt, "new-syncing", "create", "syncing"),
      op("product", "conflicted", "x1", "update", "conflict"),
      op("product", "failed", "x2", "toggle", "failed"),
      op("product", "queued", "x3", "update", "syncing"),
      op("product", "queued", "x4", "toggle", "pending"),
      op("supplier_price_list", "queued", "x5", "create", "pending"),
      op("category", "cat-1", "x6", "update", "conflict"),
  };
  const CatalogMgmtState state = buildCatalogMgmtState(products, {}, ops);

  struct Expected {
    bool isNew;
    std::optional<std::string> pendingId;
    std::optional<std::string> conflictId;
  };
  // One row per product, in the order of the products above. A waiting create sets isNew and is
  // not repeated as a pending operation.
  const std::vector<Expected> expected = {
      {true, std::nullopt, std::nullopt},
      {false, std::nullopt, ops[1].id},
      {false, ops[2].id, std::nullopt},
      {false, ops[4].id, std::nullopt},  // "pending" before "syncing", whatever their order
      {false, std::nullopt, std::nullopt},
  };
  ASSERT_EQ(state.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const CatalogProductEntry& e = state.entries[i];
    SCOPED_TRACE(e.product.id);
    EXPECT_EQ(e.isNew, expected[i].isNew);
    // Ids are compared, with an absent operation turned into nullopt, so a wrong operation fails
    // as well as a missing one.
    EXPECT_EQ(e.pendingOp ? std::optional(e.pendingOp->id) : std::nullopt, expected[i].pendingId);
    EXPECT_EQ(e.conflictOp ? std::optional(e.conflictOp->id) : std::nullopt,
              expected[i].conflictId);
  }
  // The five are the create, the failed toggle, both changes of "queued" and the supplier link;
  // syncing and failed operations count as waiting too.
  EXPECT_EQ(state.pendingCount, 5);  // supplier link included, conflicts not
  // The category conflict counts although no product entry shows it.
  EXPECT_EQ(state.conflictCount, 2);
}

class CatalogMgmtNotifierTest : public ::testing::Test {
 protected:
  // The initializers rely on the order of the members: the directory must exist before the
  // database opens in it, and the database before the notifier refers to it.
  CatalogMgmtNotifierTest()
      : db_(std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir_.path()))),
        notifier_(std::make_unique<CatalogMgmtNotifier>(*db_)) {}

  void insert(const Product& p) {
    runUntilDone(
        db_->run([this, p](Connection& c) { c.insert(db_->products(), p.toCompanion()); }));
  }
  // The result is dereferenced unchecked, so the product must exist.
  Product row(const std::string& id) { return *runUntilDone(db_->productDao().getProduct(id)); }
  // Queries the outbox anew at each call, independently of what the notifier has published.
  std::vector<PendingCatalogOp> ops() {
    return runUntilDone(CatalogPendingOps(*db_).unsettledOps());
  }
  // Until the notifier has published a state that passes.
  bool settles(const std::function<bool(const CatalogMgmtState&)>& done) {
    // The state is fetched again on each try, because publishing replaces it while the loop runs.
    return pumpUntil([&] { return done(notifier_->state()); });
  }
  std::string file(const std::string& name) {
    const std::string path = dir_.file(name);
    // The temporary stream closes at the end of the statement, so the file is on disk before its
    // path is handed out. The text is filler; the tests look only at whether the file exists.
    std::ofstream(path) << "jpeg";
    return path;
  }

  testing::TempDir dir_;
  std::shared_ptr<AppDatabase> db_;
  std::unique_ptr<CatalogMgmtNotifier> notifier_;
};

TEST_F(CatalogMgmtNotifierTest, CreatedProductIsListedAsNewWithItsCreateQueued) {
  CatalogMgmtNotifier::NewProduct p;
  p.businessId = "biz-1";
  p.name = "Oolong";
  p.price = 3.5;
  p.barcode = "480";
  p.trackable = true;
  const std::string id = runUntilDone(notifier_->createProduct(p));

  ASSERT_TRUE(settles([](const CatalogMgmtState& s) {
    return s.entries.size() == 1 && s.entries[0].isNew;
  }));
  const CatalogProductEntry& entry = notifier_->state().entries[0];
  EXPECT_EQ(entry.product.id, id);
  EXPECT_TRUE(entry.isNew);
  // The queued create shows through isNew and the count, not as a separate waiting change.
  EXPECT_FALSE(entry.pendingOp);
  // The trackable flag has no column of its own in this check; it is stored inside the custom data
  // JSON.
  EXPECT_EQ(entry.product.customData, R"({"is_trackable":true})");
  ASSERT_EQ(ops().size(), 1u);
  EXPECT_EQ(ops()[0].op, "create");
  EXPECT_EQ(notifier_->state().pendingCount, 1);
}

TEST_F(CatalogMgmtNotifierTest, SavingEditsWritesAndQueuesThemAndEmptyChangesDoNothing) {
  insert(shelfProduct("p1", "Tea", "123"));
  Product before = row("p1");
  // An empty set of changes must neither touch the row nor queue an operation the server would
  // have nothing to do with.
  runUntilDone(notifier_->saveProduct(nlohmann::ordered_json::object(), before));
  EXPECT_TRUE(ops().empty());
  EXPECT_EQ(row("p1").name, "Tea");

  runUntilDone(notifier_->saveProduct({{"name", "Green tea"}, {"price", 3.0}}, before));
  EXPECT_EQ(row("p1").name, "Green tea");
  EXPECT_DOUBLE_EQ(row("p1").price, 3.0);
  ASSERT_EQ(ops().size(), 1u);
  EXPECT_EQ(ops()[0].op, "update");
}

TEST_F(CatalogMgmtNotifierTest, ArchivingAndRestoringTurnTheProductAtOnceAndQueueTheChange) {
  insert(shelfProduct("p1", "Tea", "123"));
  runUntilDone(notifier_->setArchived(row("p1"), true));
  EXPECT_FALSE(row("p1").isActive);
  ASSERT_EQ(ops().size(), 1u);
  EXPECT_EQ(ops()[0].op, "archive");
  // The row was already inactive above; this waits for the screen's state to show both the change
  // and its waiting operation.
  ASSERT_TRUE(settles([](const CatalogMgmtState& s) {
    return s.entries.size() == 1 && !s.entries[0].product.isActive && s.entries[0].pendingOp;
  }));

  runUntilDone(notifier_->setArchived(row("p1"), false));
  EXPECT_TRUE(row("p1").isActive);
  ASSERT_EQ(ops().size(), 1u);  // merged into the one op of the product
  // The merged operation has to carry the latest value, or the server would archive a product that
  // is active here.
  EXPECT_NE(ops()[0].payload.find("\"is_active\":true"), std::string::npos);
}

TEST_F(CatalogMgmtNotifierTest, TogglingSwitchesAvailabilityAndQueuesIt) {
  insert(shelfProduct("p1", "Tea", "123"));
  runUntilDone(notifier_->toggleAvailability(row("p1")));
  EXPECT_FALSE(row("p1").isActive);
  ASSERT_EQ(ops().size(), 1u);
  // Archiving also clears isActive, so the operation's kind is what tells the two changes apart.
  EXPECT_EQ(ops()[0].op, "toggle");
}

// Drops the id that createProduct returns, so a create fits the same list of Task<void> changes as
// the others.
Task<void> created(CatalogMgmtNotifier* notifier, CatalogMgmtNotifier::NewProduct product) {
  auto create = notifier->createProduct(std::move(product));
  co_await std::move(create);
}

// Takes its arguments by value, so the coroutine frame owns them after the temporaries in the
// calling lambda are gone.
Task<void> saved(CatalogMgmtNotifier* notifier, nlohmann::ordered_json changes, Product product) {
  auto save = notifier->saveProduct(std::move(changes), std::move(product));
  co_await std::move(save);
}

// A change and its outbox operation are stored together or not at all: when the outbox cannot
// take the operation (here a full disk, played by a trigger), the product stays as it was, so no
// change exists that the server would never hear of.
TEST_F(CatalogMgmtNotifierTest, AChangeWhoseOperationCannotBeQueuedIsNotStored) {
  insert(shelfProduct("p1", "Tea", "123"));
  runUntilDone(db_->run([](Connection& c) {
    // Both statements are blocked, since queuing may insert a new operation or update one it
    // merges into. ABORT undoes only the failing statement, so a product write made earlier in the
    // same transaction disappears only if the whole transaction is rolled back.
    for (const char* when : {"INSERT", "UPDATE"}) {
      c.execute(std::string("CREATE TRIGGER \"full_") + when + "\" BEFORE " + when +
                    " ON \"pending_catalog_ops\" BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                {});
    }
  }));
  // Squeezes the table into one string, such as "1:Tea/1" for one active product named Tea. An
  // added row, a new name and a flipped flag would each alter it.
  const auto productRows = [this] {
    return runUntilDone(db_->run([](Connection& c) {
      return c.selectFirst("SELECT COUNT(*) || ':' || GROUP_CONCAT(\"name\" || '/' || "
                           "\"is_active\") FROM \"products\"",
                           {})
          ->at(0)
          .text();
    }));
  };
  const Product tea = row("p1");
  CatalogMgmtNotifier::NewProduct oolong;
  oolong.businessId = "biz-1";
  oolong.name = "Oolong";
  oolong.price = 3.5;
  // Functions rather than finished tasks, so that each change is created in its own turn. As each
  // must leave nothing behind, the same snapshot of the product serves them all.
  const std::vector<std::pair<const char*, std::function<Task<void>()>>> changes = {
      {"create", [&] { return created(notifier_.get(), oolong); }},
      {"update",
       [&] {
         return saved(notifier_.get(), {{"name", "Green tea"}}, tea);
       }},
      {"toggle", [&] { return notifier_->toggleAvailability(tea); }},
      {"archive", [&] { return notifier_->setArchived(tea, true); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    EXPECT_ANY_THROW(runUntilDone(change()));
    EXPECT_EQ(productRows(), "1:Tea/1");
    EXPECT_TRUE(ops().empty());
  }
}

TEST_F(CatalogMgmtNotifierTest, StagingAnotherPhotoDeletesTheFirstButTheSamePathDeletesNothing) {
  insert(shelfProduct("p1", "Tea", "123"));
  const std::string first = file("first.jpg");
  const std::string second = file("second.jpg");
  runUntilDone(notifier_->stageProductImage(row("p1"), first));
  // Staging the path already stored must not treat it as the replaced photo, or the file still in
  // use would be deleted.
  runUntilDone(notifier_->stageProductImage(row("p1"), first));
  EXPECT_TRUE(std::filesystem::exists(first));
  runUntilDone(notifier_->stageProductImage(row("p1"), second));
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(second));
  EXPECT_EQ(row("p1").localImagePath, second);
  // Staging is local to the terminal's row and puts nothing in the outbox.
  EXPECT_TRUE(ops().empty());
}

// A screen lets go of the notifier while its queries and a change still wait behind other work
// on the worker; they then run after it is gone, and must need nothing of it: the change is
// stored with its operation all the same.
TEST_F(CatalogMgmtNotifierTest, WorkStillQueuedWhenTheNotifierGoesNeedsNothingOfIt) {
  insert(shelfProduct("p1", "Tea", "123"));
  const Product tea = row("p1");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // This job occupies the database worker until the promise is fulfilled, so work submitted later
  // stays queued behind it. The job holds its own copy of the shared future.
  db_->submit([released](Connection&) { released.wait(); },
              [](std::exception_ptr, std::uint64_t) {});
  // Built while the worker is blocked, so its first queries are still waiting when it is
  // destroyed.
  notifier_ = std::make_unique<CatalogMgmtNotifier>(*db_);
  testing::StartedTask<void> toggle(notifier_->toggleAvailability(tea));
  // The notifier has to go before the worker is released; the other way round, the queued work
  // could finish while it still existed and the test would prove nothing.
  notifier_.reset();
  release.set_value();
  ASSERT_TRUE(pumpUntil([&] { return toggle.done(); }));
  toggle.get();
  // The helpers read through the database, which outlives the notifier, so the stored result can
  // still be checked.
  EXPECT_FALSE(row("p1").isActive);
  ASSERT_EQ(ops().size(), 1u);
  EXPECT_EQ(ops()[0].op, "toggle");
}

TEST_F(CatalogMgmtNotifierTest, SupplierLinksCountAsWaiting) {
  insert(shelfProduct("p1", "Tea", "123"));
  runUntilDone(notifier_->queueSupplierPriceList("p1", "sup-1", 1.25));
  ASSERT_TRUE(settles([](const CatalogMgmtState& s) { return s.pendingCount == 1; }));
  EXPECT_FALSE(notifier_->state().entries[0].pendingOp);  // not an op of the product itself
}

}  // namespace
}  // namespace morvane
