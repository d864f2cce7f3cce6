// Staff's way out of a catalog change the server kept refusing: send it again, merge a fix into
// it, or drop it and take the server's row back.
#include <gtest/gtest.h>

#include "app/database/daos/sync_dao.h"
#include "tests/services/catalog/catalog_fixture.h"

namespace morvane::testing {
namespace {

class CatalogFailedOpsTest : public CatalogFixture {
 protected:
  // "p1" as the server and the last pull know it, renamed here and refused ten times.
  void givenUp() {
    catalog->changeProduct("p1", {{"name", "Tea"}, {"price", 2.5}, {"business_id", "biz-1"}});
    ASSERT_GT(run(sync->pullMasterData()), 0);
    ASSERT_EQ(productRow("p1")->name, "Tea");
    run(db->run([this](Connection& c) {
      c.update(db->products(), ProductsCompanion{.name = std::string("Green tea")}, "\"id\" = ?",
               {std::string("p1")});
    }));
    run(outbox->enqueueProductUpdate("p1", {{"name", "Green tea"}}, productRow("p1")->dataVersion));
    catalog->failUpdates("p1", 10);
    for (int attempt = 0; attempt < 10; ++attempt) {
      push();
      waitOutBackOff();
    }
    ASSERT_EQ(ops().size(), 1u);
    ASSERT_EQ(ops()[0].status, "failed");
    ASSERT_EQ(push(), 0);  // given up: never picked again on its own
  }
};

TEST_F(CatalogFailedOpsTest, RetrySendsTheGivenUpChangeWithTheNextSync) {
  givenUp();
  run(outbox->retryFailedOp(ops()[0].id));
  EXPECT_EQ(ops()[0].status, "pending");
  EXPECT_EQ(ops()[0].attempts, 0);
  EXPECT_EQ(push(), 1);
  EXPECT_TRUE(ops().empty());
  EXPECT_EQ(catalog->products["p1"]["name"], "Green tea");
}

TEST_F(CatalogFailedOpsTest, AFixMergedIntoAGivenUpChangeIsSent) {
  givenUp();
  run(outbox->enqueueProductUpdate("p1", {{"price", 3.0}}, 1));
  EXPECT_EQ(ops()[0].status, "pending");
  EXPECT_EQ(ops()[0].attempts, 0);
  EXPECT_EQ(push(), 1);
  EXPECT_EQ(catalog->products["p1"]["name"], "Green tea");
  EXPECT_EQ(catalog->products["p1"]["price"], 3.0);
}

TEST_F(CatalogFailedOpsTest, DiscardDropsTheChangeAndTheNextPullRestoresTheServersRow) {
  givenUp();
  run(outbox->discardFailedOp(ops()[0].id));
  EXPECT_TRUE(ops().empty());
  EXPECT_EQ(productRow("p1")->name, "Green tea");  // until the pull
  run(sync->pullMasterData());
  EXPECT_EQ(productRow("p1")->name, "Tea");
}

TEST_F(CatalogFailedOpsTest, OnlyGivenUpChangesCanBeRetriedOrDiscarded) {
  insertProduct(product("p2"));
  run(outbox->enqueueProductUpdate("p2", {{"name", "Chai"}}, 0));
  const std::string id = ops()[0].id;
  run(outbox->markConflict(id, {{"name", "Theirs"}}));
  run(outbox->retryFailedOp(id));
  run(outbox->discardFailedOp(id));
  ASSERT_EQ(ops().size(), 1u);
  EXPECT_EQ(ops()[0].status, "conflict");
}

}  // namespace
}  // namespace morvane::testing
