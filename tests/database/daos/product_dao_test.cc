// ProductDao: the catalog queries of the sale screen, the scanners and the catalog management.
#include "app/database/daos/product_dao.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/database/catalog_dao_fixture.h"

namespace morvane {
namespace {

using testing::onWorker;

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Checks the catalog queries against products, categories, modifier groups and modifiers that the
// fixture's helpers insert directly. Single reads and barcode lookups also find inactive products,
// while the lists, except the one of all products, keep to active rows and follow the stored
// position. Watched lists are read only after a given number of runs has finished, so a test can
// tell a rerun from a stale value. Results are reduced to their ids for comparison.
template <typename Row>
std::vector<std::string> idsOf(const std::vector<Row>& rows) {
  std::vector<std::string> ids;
  for (const Row& row : rows) ids.push_back(row.id);
  return ids;
}

class ProductDaoTest : public testing::CatalogDaoTest {
 protected:
  // The name is derived from the id, and the defaults give an active product in "c1" without a
  // barcode. Passing std::nullopt as the category stores a product that belongs to none.
  void addProduct(const std::string& id, std::int64_t position, bool active = true,
                  std::optional<std::string> category = "c1",
                  std::optional<std::string> barcode = std::nullopt,
                  const std::string& customData = "{}") {
    onWorker(db, [&](Connection& c) {
      c.insert(db.products(), ProductsCompanion{.id = id,
                                                .businessId = "b1",
                                                .categoryId = category,
                                                .name = "P " + id,
                                                .barcode = barcode,
                                                .price = 1.0,
                                                .isActive = active,
                                                .position = position,
                                                .customData = customData});
    });
  }
  void addCategory(const std::string& id, std::int64_t position, bool active = true) {
    onWorker(db, [&](Connection& c) {
      c.insert(db.categories(), CategoriesCompanion{.id = id,
                                                    .businessId = "b1",
                                                    .name = "C " + id,
                                                    .position = position,
                                                    .isActive = active});
    });
  }
  void addGroup(const std::string& id, bool active = true) {
    onWorker(db, [&](Connection& c) {
      c.insert(db.modifierGroups(),
               ModifierGroupsCompanion::insert(id, "b1", "G " + id, {.isActive = active}));
    });
  }
  // The group's id is stored as given, and the group itself need not exist: the test of a group's
  // modifiers adds no groups at all.
  void addModifier(const std::string& id, const std::string& group, bool active = true) {
    onWorker(db, [&](Connection& c) {
      c.insert(db.modifiers(),
               ModifiersCompanion::insert(id, "b1", group, "M " + id, {.isActive = active}));
    });
  }
  // Waits until the watch has finished at least the given number of runs, then returns a reference
  // into its current state. The caller must keep the watch alive and use the value before the next
  // run replaces it. More runs than asked for also pass, so an exact count needs its own check.
  template <typename T>
  const T& settledValue(const std::shared_ptr<WatchedQuery<T>>& watched, int runs) {
    EXPECT_TRUE(pumpUntil([&] { return watched->completedRuns() >= runs; }));
    EXPECT_FALSE(watched->state().hasError()) << watched->state().errorText();
    return *watched->state().value;
  }

  ProductDao& dao = db.productDao();
};

TEST_F(ProductDaoTest, ABarcodeFindsActiveAndInactiveProductsExactlyAsStored) {
  addProduct("p1", 0, /*active=*/false, "c1", "8850001");
  addProduct("p2", 1, true, "c1", "ABC-1");
  addProduct("p3", 2, true, "c1", "shared");
  addProduct("p4", 3, true, "c1", "shared");
  EXPECT_EQ(await(dao.getByBarcode("8850001"))->id, "p1");
  EXPECT_EQ(await(dao.getByBarcode("ABC-1"))->id, "p2");
  // The code is compared byte for byte: other letter case or a leading space finds nothing, so any
  // tidying of scanner input is up to the caller.
  EXPECT_FALSE(await(dao.getByBarcode("abc-1")));
  EXPECT_FALSE(await(dao.getByBarcode(" ABC-1")));
  EXPECT_FALSE(await(dao.getByBarcode("")));
  // Two products may share a barcode. The lookup then returns one of them instead of failing, and
  // which one is left open.
  EXPECT_THAT(await(dao.getByBarcode("shared"))->id, ::testing::AnyOf("p3", "p4"));
}

TEST_F(ProductDaoTest, AProductIsReadByIdWhetherActiveOrNot) {
  addProduct("p1", 0, /*active=*/false);
  EXPECT_EQ(await(dao.getProduct("p1"))->name, "P p1");
  EXPECT_FALSE(await(dao.getProduct("p2")));
}

TEST_F(ProductDaoTest, WatchedListsFilterAndOrderByPosition) {
  // Inserted out of order, so neither insertion order nor id order can pass for order by position.
  addProduct("p-late", 9);
  addProduct("p-off", 1, /*active=*/false);
  addProduct("p-first", 0, true, "c2");
  addProduct("p-mid", 5, true, std::nullopt);
  addCategory("c-late", 3);
  addCategory("c-off", 1, /*active=*/false);
  addCategory("c-first", 0);

  auto active = dao.watchProducts();
  auto all = dao.watchAllProducts();
  auto inC1 = dao.watchProductsByCategory("c1");
  auto categories = dao.watchCategories();
  EXPECT_THAT(idsOf(settledValue(active, 1)), ElementsAre("p-first", "p-mid", "p-late"));
  EXPECT_THAT(idsOf(settledValue(all, 1)), ElementsAre("p-first", "p-off", "p-mid", "p-late"));
  // "p-off" is in "c1" too but inactive, and "p-mid" has no category, so it appears in the general
  // lists and in no category's list.
  EXPECT_THAT(idsOf(settledValue(inC1, 1)), ElementsAre("p-late"));
  EXPECT_THAT(idsOf(settledValue(categories, 1)), ElementsAre("c-first", "c-late"));
}

TEST_F(ProductDaoTest, AWatchedListRunsAgainAfterACommitAndNotAfterARollback) {
  addProduct("p1", 0);
  auto active = dao.watchProducts();
  // The first run has to be over before the writes start; otherwise it could already include them
  // and the count at the end would mean nothing.
  ASSERT_THAT(idsOf(settledValue(active, 1)), ElementsAre("p1"));

  // The insert itself succeeds, and the exception then rolls it back, so "p2" must neither appear
  // in the list nor cause a run.
  EXPECT_THROW(runUntilDone(db.transaction([this](Connection& c) {
                 c.insert(
                     db.products(),
                     ProductsCompanion{.id = "p2", .businessId = "b1", .name = "N", .price = 1.0});
                 throw std::runtime_error("abandoned");
               })),
               std::runtime_error);
  // A committed write to a table the list does not read does not run it either.
  addCategory("c9", 0);
  addProduct("p3", 1);
  EXPECT_THAT(idsOf(settledValue(active, 2)), ElementsAre("p1", "p3"));
  // One run for the start and one for "p3"; the rollback and the new category added none.
  EXPECT_EQ(active->completedRuns(), 2);
}

TEST_F(ProductDaoTest, ModifierGroupsComeFromTheProductsCustomData) {
  addGroup("g1");
  addGroup("g2", /*active=*/false);
  addGroup("g3");
  struct Case {
    std::string customData;
    std::vector<std::string> groups;
  };
  // Inactive and unknown groups are dropped one by one, but a list with an entry that is not a
  // string is rejected as a whole: ["g1",3] gives nothing, not "g1". A value of the wrong type, an
  // array at the top level and text that is not JSON also give an empty result and no error.
  const std::vector<Case> cases = {
      {"{}", {}},
      {R"({"modifier_group_ids":["g1","g2"]})", {"g1"}},
      {R"({"modifier_group_ids":["g3","missing","g1"]})", {"g1", "g3"}},
      {R"({"modifier_group_ids":[]})", {}},
      {R"({"modifier_group_ids":null})", {}},
      {R"({"modifier_group_ids":"g1"})", {}},
      {R"({"modifier_group_ids":["g1",3]})", {}},
      {R"(["g1"])", {}},
      {"not json", {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "p" + std::to_string(++n);
    addProduct(id, n, true, "c1", std::nullopt, c.customData);
    // Compared without regard to order, as the groups need not come in the order in which the
    // product lists them.
    EXPECT_THAT(idsOf(await(dao.getModifierGroupsForProduct(id))),
                ::testing::UnorderedElementsAreArray(c.groups))
        << c.customData;
  }
  // An unknown product gives an empty list, just like a product without groups.
  EXPECT_TRUE(await(dao.getModifierGroupsForProduct("no-such-product")).empty());
}

TEST_F(ProductDaoTest, AGroupsModifiersAreItsActiveOnes) {
  addModifier("m1", "g1");
  addModifier("m2", "g1", /*active=*/false);
  addModifier("m3", "g2");
  addModifier("m4", "g1");
  // "m2" is left out as inactive and "m3" because it belongs to another group.
  EXPECT_THAT(idsOf(await(dao.getModifiersForGroup("g1"))), UnorderedElementsAre("m1", "m4"));
  EXPECT_TRUE(await(dao.getModifiersForGroup("g9")).empty());
}

}  // namespace
}  // namespace morvane
