// The materials store: master data reads, the movement ledger of sales, voids and waste, the
// waste push bookkeeping, and the settling of movements once the server's figures include them.
#include "app/database/daos/material_dao.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/database/app_database.h"
#include "database/tables/transactions.h"
#include "tests/database/database_test_support.h"
#include "tests/support/fake_clock.h"

namespace morvane {
namespace {

using std::chrono::seconds;
using testing::onWorker;

// Exercises the ledger of stock movements together with the stored stock figures. Sales, voids and
// waste add signed movements, and these stay until the server's own figure includes them and
// settling deletes them. What may be deleted depends on the sync status of the sale for sale
// movements, and on the movement's own status for waste. The tests prepare rows directly on the
// database worker, call the store, and read the ledger back by id. The directory and the clock are
// declared before the database, which is built from them.
class MaterialDaoTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::FakeClock clock;
  AppDatabase db{std::make_shared<FixedDocumentsDir>(dir.path()), clock};
  MaterialDao& dao = db.materialDao();

  template <typename T>
  T run(Task<T> task) {
    return runUntilDone(std::move(task));
  }
  DateTime now() const { return DateTime::fromTimePoint(clock.now()); }
  DateTime secondsAgo(int s) const { return now().plusMicroseconds(-std::int64_t{s} * 1'000'000); }
  // An empty job on the database worker serves as a barrier. The tests call it before they look at
  // a watch, so that the run started by an earlier write has finished; without it they could read
  // the state from before the write.
  void settle() {
    onWorker(db, [](Connection&) {});
  }

  void addIngredient(const std::string& id, double stock = 0) {
    onWorker(db, [&](Connection& c) {
      c.insert(db.ingredients(), IngredientsCompanion{.id = id,
                                                      .businessId = "b",
                                                      .name = id,
                                                      .unit = "g",
                                                      .baseUnit = "g",
                                                      .dimension = "mass",
                                                      .currentStock = stock});
    });
  }
  void addSale(const std::string& id, const std::string& syncStatus) {
    onWorker(db, [&](Connection& c) {
      c.insert(db.transactions(), TransactionsCompanion::insert(id, "b", "u", "dev", now(), 1,
                                                                "sum", {.syncStatus = syncStatus}));
    });
  }
  // Only builds the record; the caller decides which call stores it. The quantity is negative
  // because a sale takes stock away, and it is in the ingredient's base unit.
  StockDeltasCompanion sale(const std::string& id, const std::string& ingredient,
                            const std::string& transaction, double quantity = -300) {
    return StockDeltasCompanion::insert(id, "b", ingredient, "sale", quantity, now(),
                                        {.transactionId = transaction});
  }
  // A waste movement in the given push state.
  void addWaste(const std::string& id, const std::string& ingredient, const std::string& status,
                int attempts = 0, std::optional<DateTime> lastAttempt = std::nullopt) {
    // The entered amount is kept beside the base quantity: 2 kg entered is -2000 in grams. Push
    // state, attempts and last attempt are set directly, so a test can start in the middle of a
    // retry history.
    onWorker(db, [&](Connection& c) {
      c.insert(db.stockDeltas(),
               StockDeltasCompanion::insert(id, "b", ingredient, "waste", -2000, now(),
                                            {.enteredQuantity = 2.0,
                                             .enteredUnit = "kg",
                                             .reason = "Spoilage",
                                             .syncStatus = status,
                                             .syncAttempts = attempts,
                                             .lastAttemptAt = lastAttempt}));
    });
  }
  // Sorted by id, so the expected lists in the tests are in alphabetical order, not in order of
  // insertion.
  std::vector<std::string> deltaIds() {
    return onWorker(db, [this](Connection& c) {
      std::vector<std::string> ids;
      for (const auto& d : c.selectRows(db.stockDeltas(), {}, {}, "\"id\"")) ids.push_back(d.id);
      return ids;
    });
  }
  // Dereferences the row unchecked: the id must be in the ledger.
  StockDelta delta(const std::string& id) {
    return *onWorker(
        db, [&](Connection& c) { return c.selectFirstRow(db.stockDeltas(), "\"id\" = ?", {id}); });
  }
};

using Ids = std::vector<std::string>;

TEST_F(MaterialDaoTest, MasterDataReadsAndWatches) {
  auto watched = dao.watchIngredients();
  settle();
  // The watch has already delivered an empty list, so the single row seen below is the result of a
  // second run.
  EXPECT_TRUE(watched->state().value->empty());
  addIngredient("flour", 5);
  settle();
  ASSERT_EQ(watched->state().value->size(), 1u);
  EXPECT_EQ(run(dao.getIngredient("flour"))->currentStock, 5.0);
  EXPECT_EQ(run(dao.getIngredient("sugar")), std::nullopt);
  EXPECT_EQ(run(dao.getIngredients()).size(), 1u);
  EXPECT_TRUE(run(dao.getRecipes()).empty());
  EXPECT_TRUE(run(dao.getRecipeItems()).empty());

  // The result is the number of rows changed. An ingredient that is not stored gives 0 and is not
  // created, and the other columns of a stored one stay as they are.
  EXPECT_EQ(run(dao.setServerStock("flour", 12.5)), 1);
  EXPECT_EQ(run(dao.setServerStock("sugar", 1)), 0);
  const Ingredient flour = *run(dao.getIngredient("flour"));
  EXPECT_EQ(flour.currentStock, 12.5);
  EXPECT_EQ(flour.name, "flour");
}

TEST_F(MaterialDaoTest, DeltasAreInsertedAllOrNone) {
  auto watched = dao.watchStockDeltas();
  settle();
  // The base for the counts below, taken once the first run is over.
  const int runs = watched->completedRuns();
  run(dao.insertDeltas({}));
  settle();
  EXPECT_EQ(watched->completedRuns(), runs);  // nothing written, nothing announced

  run(dao.insertDeltas({sale("d1", "flour", "t1"), sale("d2", "sugar", "t1")}));
  // "d3" is new but "d1" is already stored, so the duplicate also takes back the movement written
  // before it.
  EXPECT_THROW(run(dao.insertDeltas({sale("d3", "flour", "t2"), sale("d1", "flour", "t2")})),
               std::exception);
  EXPECT_EQ(deltaIds(), (Ids{"d1", "d2"}));
  settle();
  EXPECT_EQ(watched->state().value->size(), 2u);
  // Of the three calls only the batch with d1 and d2 caused a run.
  EXPECT_EQ(watched->completedRuns(), runs + 1);  // the failed batch was never delivered

  EXPECT_TRUE(run(dao.hasDeltasForTransaction("t1")));
  EXPECT_FALSE(run(dao.hasDeltasForTransaction("t2")));
  EXPECT_EQ(run(dao.getDeltasForTransaction("t1")).size(), 2u);
  // Returns how many movements went: both at first, then 0, so repeating the call is harmless.
  EXPECT_EQ(run(dao.deleteDeltasForTransaction("t1")), 2);
  EXPECT_EQ(run(dao.deleteDeltasForTransaction("t1")), 0);
}

TEST_F(MaterialDaoTest, ASalesConsumptionIsRecordedOnce) {
  EXPECT_TRUE(run(dao.recordSaleDeltas("t1", {sale("a", "flour", "t1")})));
  // The second movement has a fresh id, so no key clashes. It is refused because the transaction
  // already has movements, and false tells the caller that nothing was written.
  EXPECT_FALSE(run(dao.recordSaleDeltas("t1", {sale("b", "flour", "t1")})));
  EXPECT_EQ(deltaIds(), (Ids{"a"}));
}

TEST_F(MaterialDaoTest, AVoidGivesTheConsumptionBackOnce) {
  struct Case {
    const char* saleStatus;  // nullptr: the sale is not stored
    int restored;
    int deleted;
  };
  // For a synced sale the two movements stay and two opposite ones are added. In each other state,
  // and when the sale is not stored at all, its movements are simply deleted and nothing is added.
  const Case cases[] = {{"synced", 2, 0},
                        {"pending", 0, 2},
                        {"void_pending", 0, 2},
                        {"failed", 0, 2},
                        {nullptr, 0, 2}};
  for (const Case& c : cases) {
    // The cases use the same ids again, so both tables have to be emptied first.
    onWorker(db, [](Connection& conn) {
      conn.execute("DELETE FROM \"stock_deltas\"");
      conn.execute("DELETE FROM \"transactions\"");
    });
    if (c.saleStatus) addSale("t1", c.saleStatus);
    // The movement of "t2" is there to show that a void touches its own transaction only; it must
    // survive each case.
    run(dao.insertDeltas({sale("s1", "flour", "t1", -300), sale("s2", "milk", "t1", -50),
                          sale("other", "flour", "t2")}));
    // The counter makes the ids of the restores predictable and keeps counting across calls within
    // one case. A second restore would appear as "r3" and "r4" in the ledger.
    int next = 0;
    auto newId = [&next] { return "r" + std::to_string(++next); };
    const VoidRestoreResult result = run(dao.restoreDeltasForVoid("t1", newId));
    EXPECT_EQ(result.restored, c.restored) << (c.saleStatus ? c.saleStatus : "none");
    EXPECT_EQ(result.deleted, c.deleted) << (c.saleStatus ? c.saleStatus : "none");
    if (c.restored > 0) {
      const StockDelta restore = delta("r1");
      EXPECT_EQ(restore.movementType, "void_restore");
      // The sign is turned around: -300 of flour comes back as 300, and -50 of milk as 50 in "r2".
      EXPECT_EQ(restore.quantityBase, 300.0);
      EXPECT_EQ(restore.ingredientId, "flour");
      EXPECT_EQ(restore.businessId, "b");
      EXPECT_EQ(restore.transactionId, "t1");
      EXPECT_EQ(delta("r2").quantityBase, 50.0);
      // Asked again: nothing more is given back.
      const VoidRestoreResult again = run(dao.restoreDeltasForVoid("t1", newId));
      EXPECT_EQ(again.restored, 0);
      EXPECT_EQ(deltaIds(), (Ids{"other", "r1", "r2", "s1", "s2"}));
    } else {
      EXPECT_EQ(deltaIds(), (Ids{"other"}));
    }
  }
}

TEST_F(MaterialDaoTest, PendingWasteFollowsTheRetryRule) {
  struct Case {
    const char* id;
    const char* status;
    int attempts;
    std::optional<int> secondsAgo;
    bool due;
  };
  // After three attempts the wait is 240 seconds, and the limit itself is enough: 240 is due, 200
  // is not. Ten attempts rule a movement out even when no last attempt is stored. "failed" and
  // "synced" are ruled out by their status, however long ago the last attempt was.
  const Case cases[] = {
      {"never-tried", "pending", 0, std::nullopt, true},
      {"three-200s", "pending", 3, 200, false},
      {"three-240s", "pending", 3, 240, true},
      {"ten", "pending", 10, std::nullopt, false},
      {"failed", "failed", 10, 5000, false},
      {"synced", "synced", 0, std::nullopt, false},
  };
  for (const Case& w : cases) {
    std::optional<DateTime> last;
    if (w.secondsAgo) last = secondsAgo(*w.secondsAgo);
    addWaste(w.id, "flour", w.status, w.attempts, last);
  }
  // Sales and restores lie in the same table as waste, so they are added to show that the waste
  // queries leave them out.
  run(dao.insertDeltas({sale("sale", "flour", "t1")}));
  onWorker(db, [this](Connection& c) {
    c.insert(db.stockDeltas(),
             StockDeltasCompanion::insert("restore", "b", "flour", "void_restore", 300, now()));
  });

  Ids due;
  for (const auto& d : run(dao.getPendingWasteDeltas())) due.push_back(d.id);
  EXPECT_EQ(due, (Ids{"never-tried", "three-240s"}));
  Ids failed;
  for (const auto& d : run(dao.getFailedWasteDeltas())) failed.push_back(d.id);
  // "ten" is in neither list: its attempts are used up, but its status is still pending.
  EXPECT_EQ(failed, (Ids{"failed"}));

  // "three-200s" becomes due once its 240 seconds have passed.
  clock.advance(seconds(40));
  due.clear();
  for (const auto& d : run(dao.getPendingWasteDeltas())) due.push_back(d.id);
  EXPECT_EQ(due, (Ids{"never-tried", "three-200s", "three-240s"}));
}

TEST_F(MaterialDaoTest, PendingWasteIsAtMostFiftyOldestFirst) {
  // Inserted newest first, so neither insertion order nor id order is the answer by accident.
  for (int age = 0; age < 55; ++age) {
    char id[8];
    // The newest row, age 0, gets "w54" and the oldest, age 54, gets "w00". Three characters and
    // the terminating zero fit into the buffer of 8.
    std::snprintf(id, sizeof id, "w%02d", 54 - age);
    const DateTime createdAt = secondsAgo(age);
    onWorker(db, [&](Connection& c) {
      c.insert(db.stockDeltas(),
               StockDeltasCompanion::insert(id, "b", "flour", "waste", -1, createdAt));
    });
  }
  const auto due = run(dao.getPendingWasteDeltas());
  ASSERT_EQ(due.size(), 50u);
  EXPECT_EQ(due.front().id, "w00");
  // The limit cuts off the newest end: "w50" to "w54" wait until older movements have left the
  // queue.
  EXPECT_EQ(due.back().id, "w49");
}

TEST_F(MaterialDaoTest, TheWastePushRecordsSuccessAndGivesUpAtTheTenthFailure) {
  // Starting at 8 attempts, two failures are enough to cross the limit: the first gives 9 and
  // stays pending, the second gives 10 and turns the movement to failed.
  addWaste("w", "flour", "pending", 8);
  EXPECT_TRUE(run(dao.recordWasteFailure("w", "Empty response")));
  StockDelta row = delta("w");
  EXPECT_EQ(row.syncStatus, "pending");
  EXPECT_EQ(row.syncAttempts, 9);
  EXPECT_EQ(row.lastSyncError, "Empty response");
  // Compared in whole seconds; the finer part of the stored time is not checked.
  EXPECT_EQ(row.lastAttemptAt->unixSeconds(), now().unixSeconds());
  EXPECT_TRUE(run(dao.recordWasteFailure("w", "timeout")));
  row = delta("w");
  EXPECT_EQ(row.syncStatus, "failed");
  EXPECT_EQ(row.syncAttempts, 10);
  // False means that no such movement was found, and no row is made for it.
  EXPECT_FALSE(run(dao.recordWasteFailure("missing", "x")));

  // Synced only from "pending": a movement given up meanwhile stays as it is.
  EXPECT_FALSE(run(dao.markWasteSynced("w")));
  EXPECT_EQ(delta("w").syncStatus, "failed");
  addWaste("ok", "flour", "pending");
  // Success changes the status but is not counted as an attempt, so the counter stays at 0.
  EXPECT_TRUE(run(dao.markWasteSynced("ok")));
  row = delta("ok");
  EXPECT_EQ(row.syncStatus, "synced");
  EXPECT_EQ(row.syncAttempts, 0);
  EXPECT_FALSE(run(dao.markWasteSynced("missing")));
}

TEST_F(MaterialDaoTest, SettlingDeletesOnlyWhatTheServerHasCounted) {
  addSale("pushed", "synced");
  addSale("waiting", "pending");
  addSale("voided", "void_pending");
  // One sale for each state that matters: pushed, not yet pushed, and with a void that is still to
  // be sent.
  run(dao.insertDeltas({sale("pushed-sale", "flour", "pushed"),
                        sale("waiting-sale", "flour", "waiting"),
                        sale("voided-sale", "flour", "voided")}));
  onWorker(db, [this](Connection& c) {
    c.insert(db.stockDeltas(),
             StockDeltasCompanion::insert("voided-restore", "b", "flour", "void_restore", 300,
                                          now(), {.transactionId = "voided"}));
  });
  addWaste("waste-synced", "flour", "synced");
  addWaste("waste-pending", "flour", "pending");
  addWaste("waste-failed", "flour", "failed", 10);

  // The two are "pushed-sale" and "waste-synced". The void still pending holds back both the
  // sale's movement and its restore, and waste that failed stays as well, since the server has not
  // counted it.
  EXPECT_EQ(run(dao.settleConfirmedDeltas({"flour"})), 2);
  EXPECT_EQ(deltaIds(), (Ids{"voided-restore", "voided-sale", "waiting-sale", "waste-failed",
                             "waste-pending"}));

  // Once the waiting sale is pushed, the next settling takes its movement.
  onWorker(db, [](Connection& c) {
    c.execute("UPDATE \"transactions\" SET \"sync_status\" = 'synced' WHERE \"id\" = 'waiting'");
  });
  // The status is read from the sale at the time of settling, so the change of the sale's row is
  // enough and the movement itself needs no update.
  EXPECT_EQ(run(dao.settleConfirmedDeltas({"flour"})), 1);
  EXPECT_EQ(run(dao.settleConfirmedDeltas({})), 0);
}

TEST_F(MaterialDaoTest, TheStockRefreshSettlesOnlyIngredientsWhoseFigureItStored) {
  addIngredient("flour", 100);
  addSale("pushed", "synced");
  // "milk" is not stored here: the server's figure for it has nowhere to go, so its movements
  // must stay in the ledger. "sugar" is stored but the report did not name it.
  addIngredient("sugar", 40);
  // All three movements belong to the same synced sale, so their push state cannot explain which
  // ones remain; only the ingredient can.
  run(dao.insertDeltas({sale("flour-sale", "flour", "pushed"), sale("milk-sale", "milk", "pushed"),
                        sale("sugar-sale", "sugar", "pushed")}));
  addWaste("flour-waste", "flour", "synced");
  addWaste("sugar-waste", "sugar", "synced");

  // The report names two ingredients, but only flour has a row to take its figure, so 1 is stored.
  // The 2 settled are the flour sale and the flour waste: the new figure already includes them,
  // and keeping them would count them twice.
  const ServerStockResult result = run(dao.storeServerStock({{"flour", 70.0}, {"milk", 9.0}}));
  EXPECT_EQ(result.stored, 1);
  EXPECT_EQ(result.settled, 2);
  // The server's figure replaces the old 100 as it stands; the movement of -300 is not applied to
  // it.
  EXPECT_EQ(run(dao.getIngredient("flour"))->currentStock, 70.0);
  EXPECT_EQ(run(dao.getIngredient("sugar"))->currentStock, 40.0);
  EXPECT_EQ(deltaIds(), (Ids{"milk-sale", "sugar-sale", "sugar-waste"}));
}

TEST_F(MaterialDaoTest, TheDatabaseHandsOutOneMaterialsStore) {
  MaterialDao& store = db.materialDao();
  // Compares addresses, so both calls must give the very same object and not just an equal one.
  EXPECT_EQ(&store, &db.materialDao());
  EXPECT_TRUE(run(store.getIngredients()).empty());
}

}  // namespace
}  // namespace morvane
