// A till never meets its own edit as "changed by someone else": a resend whose first answer was
// lost finds the server's copy equal to it and takes it, and an editor opened before the till's
// previous save reached the server saves against the version that save got. A real change made
// elsewhere still parks the edit for staff.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/database/app_database.h"
#include "app/database/daos/sync_dao.h"
#include "app/providers/catalog/catalog_mgmt_provider.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"
#include "tests/services/catalog/catalog_fixture.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::CatalogFixture;
using testing::kApi;

class CatalogOwnEditsTest : public CatalogFixture {
 protected:
  // Green Tea at 2,000 K, version 1, here and on the server.
  void greenTea() {
    Product row = product("p1", "Green Tea", 2000);
    row.dataVersion = 1;
    insertProduct(row);
    catalog->products["p1"] = {
        {"id", "p1"}, {"name", "Green Tea"}, {"price", 2000.0}, {"data_version", 1}};
  }
  std::vector<std::int64_t> sentBases() {
    std::vector<std::int64_t> bases;
    for (const auto& request : received("PUT", "/products/p1")) {
      bases.push_back(request.json().value("base_data_version", std::int64_t{-1}));
    }
    return bases;
  }
};

// Fault before: the server applied the first PUT and its answer was lost; the resend under the
// same base met 409 with a copy equal to the edit, and the op became a conflict (2,300 / 2,300).
TEST_F(CatalogOwnEditsTest, AResendMeetingACopyEqualToItIsTakenNotAConflict) {
  struct Case {
    const char* name;
    json change;
    // What another device did to the server's copy after the first PUT (null: nothing).
    json elsewhere;
    bool conflict;
    double price;  // here, after the runs
  };
  const std::vector<Case> cases = {
      {"a price, answer lost", {{"price", 2300.0}}, nullptr, false, 2300},
      {"a price and availability, answer lost",
       {{"price", 2300.0}, {"is_active", false}},
       nullptr,
       false,
       2300},
      // The server's copy holds another price: someone else's change, which staff must see.
      {"changed again elsewhere", {{"price", 2300.0}}, {{"price", 2400.0}}, true, 2300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearAll();
    catalog->products.clear();
    greenTea();
    CatalogMgmtNotifier notifier(*db);
    run(notifier.saveProduct(c.change, *productRow("p1")));
    // The first request is applied and its answer lost, and so is the client's own retry's: the
    // run ends with the op unanswered.
    server.loseAnswers("PUT", kApi + "/products/p1", 4);
    push();
    ASSERT_EQ(ops().size(), 1u);
    EXPECT_EQ(catalog->products["p1"]["price"], 2300.0);
    if (!c.elsewhere.is_null()) {
      for (const auto& [field, value] : c.elsewhere.items()) {
        catalog->products["p1"][field] = value;
      }
      catalog->products["p1"]["data_version"] = 9;
    }
    server.clearScripts();
    waitOutBackOff();
    push();
    const std::vector<PendingCatalogOp> left = ops();
    if (c.conflict) {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(left[0].status, "conflict");
    } else {
      EXPECT_TRUE(left.empty()) << left[0].status;
      // Taken with the server's version, which the next change is made against.
      EXPECT_EQ(productRow("p1")->dataVersion, catalog->products["p1"]["data_version"]);
    }
    EXPECT_DOUBLE_EQ(productRow("p1")->price, c.price);
    for (std::int64_t base : sentBases()) EXPECT_EQ(base, 1);
  }
}

// Fault before: the editor's copy (version 1) was the base of the second save although the
// till's first save had been taken at version 2: 409, "Green Tea was edited on another device…"
// (2,760 / 2,750), and the first save's fields written back over the row.
TEST_F(CatalogOwnEditsTest, AnEditorOpenedBeforeThePreviousSaveWasTakenSavesAgainstItsVersion) {
  struct Case {
    const char* name;
    json second;
  };
  const std::vector<Case> cases = {
      {"the same field again", {{"price", 2760.0}}},
      {"another field", {{"name", "Green Tea (pot)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearAll();
    catalog->products.clear();
    greenTea();
    CatalogMgmtNotifier notifier(*db);
    const Product opened = *productRow("p1");  // the editor opened now, kept open
    run(notifier.saveProduct({{"price", 2750.0}}, opened));
    push();
    ASSERT_TRUE(ops().empty());
    const std::int64_t accepted = productRow("p1")->dataVersion;
    ASSERT_GT(accepted, 1);
    run(notifier.saveProduct(c.second, opened));
    const std::vector<PendingCatalogOp> queued = ops();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].baseDataVersion, accepted);
    push();
    EXPECT_TRUE(ops().empty()) << ops()[0].status;
    const std::optional<Product> row = productRow("p1");
    // The first save's price is not written back by the editor's older copy.
    EXPECT_DOUBLE_EQ(row->price, c.second.contains("price") ? 2760.0 : 2750.0);
    EXPECT_EQ(row->name, c.second.value("name", std::string("Green Tea")));
    EXPECT_EQ(sentBases(), (std::vector<std::int64_t>{1, accepted}));
  }
}

// Fault before: a save built on the stored row's version whoever moved it, so another device's
// change pulled while the editor was open went out as the base and was overwritten unseen (the
// server took 2,300 over 2,500 with no conflict anywhere).
TEST_F(CatalogOwnEditsTest, AnEditorOpenAcrossAnotherDevicesChangeMeetsItBeforeSending) {
  struct Case {
    const char* name;
    // What another device made of the product on the server (v2) while the editor was open.
    json elsewhere;
    bool pulled;         // this till's pull brought it before Save
    bool ownSave;        // this till saved the price from the same editor first, and it was taken
    json change;         // what staff then saved
    const char* status;  // of the op right after Save, before any push
    std::int64_t base;   // -1: the version the till's own save reached
  };
  const std::vector<Case> cases = {
      {"the same field, pulled",
       {{"price", 2500.0}},
       true,
       false,
       {{"price", 2300.0}},
       "conflict",
       1},
      {"the same field, not pulled (the server raises it)",
       {{"price", 2500.0}},
       false,
       false,
       {{"price", 2300.0}},
       "pending",
       1},
      {"another field, pulled",
       {{"name", "Green Tea (pot)"}},
       true,
       false,
       {{"price", 2300.0}},
       "pending",
       2},
      {"the till's own save taken between",
       nullptr,
       false,
       true,
       {{"price", 2300.0}},
       "pending",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearAll();
    catalog->products.clear();
    greenTea();
    CatalogMgmtNotifier notifier(*db);
    const Product opened = *productRow("p1");
    std::int64_t base = c.base;
    if (c.ownSave) {
      EXPECT_EQ(run(notifier.saveProduct({{"price", 2250.0}}, opened)),
                CatalogMgmtNotifier::SaveOutcome::queued);
      push();
      ASSERT_TRUE(ops().empty());
      base = productRow("p1")->dataVersion;
      ASSERT_GT(base, 1);
    }
    if (!c.elsewhere.is_null()) {
      json record = catalog->products["p1"];
      for (const auto& [field, value] : c.elsewhere.items()) record[field] = value;
      record["data_version"] = 2;
      catalog->products["p1"] = record;
      record["business_id"] = "biz-1";
      if (c.pulled)
        run(db->syncDao().upsertMasterRecord("products", nlohmann::ordered_json(record)));
    }
    server.clearReceived();
    const auto outcome = run(notifier.saveProduct(c.change, opened));
    std::vector<PendingCatalogOp> queued = ops();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].status, c.status);
    EXPECT_EQ(queued[0].baseDataVersion, base);
    EXPECT_EQ(outcome == CatalogMgmtNotifier::SaveOutcome::heldAsConflict,
              std::string(c.status) == "conflict");
    push();
    if (std::string(c.status) == "conflict") {
      // Nothing went: staff choose on the card, which shows the other device's price.
      EXPECT_TRUE(received("PUT", "/products/p1").empty());
      EXPECT_EQ(catalog->products["p1"]["price"], 2500.0);
      EXPECT_EQ(json::parse(*ops()[0].conflictServerPayload)["price"], 2500.0);
      // Keeping mine is a choice made knowing the other change: it goes on the stored version.
      run(notifier.resolveKeepMine(ops()[0]));
      push();
      EXPECT_TRUE(ops().empty());
      EXPECT_EQ(catalog->products["p1"]["price"], 2300.0);
    } else if (c.elsewhere.contains("price")) {
      // Not pulled: the server's answer raises it, as before.
      ASSERT_EQ(ops().size(), 1u);
      EXPECT_EQ(ops()[0].status, "conflict");
    } else {
      EXPECT_TRUE(ops().empty()) << ops()[0].status;
      EXPECT_EQ(catalog->products["p1"]["price"], 2300.0);
      EXPECT_EQ(catalog->products["p1"]["name"],
                c.elsewhere.is_object() ? c.elsewhere["name"] : json("Green Tea"));
    }
  }
}

// Fault before: an answer's version was taken whatever it said, so a copy at 3 or -7 after an edit
// on base 4 set the product back; and a copy whose price is the text "NaN" counted as holding the
// change, as NaN is never more than 0.005 from anything.
TEST_F(CatalogOwnEditsTest, AnAnswerNeverSetsTheVersionBackAndANonFiniteCopyHoldsNothing) {
  struct Case {
    const char* name;
    int status;
    json price;
    json version;
    bool conflict;
    std::int64_t stored;  // the product's version here after the answer
  };
  const std::vector<Case> cases = {
      {"409 equal, version below the base", 409, 2300.0, 3, false, 4},
      {"409 equal, negative version", 409, 2300.0, -7, false, 4},
      {"409 equal, version as a negative text", 409, 2300.0, "-7", false, 4},
      {"409 equal, a newer version", 409, 2300.0, 5, false, 5},
      {"409 with a NaN price text", 409, "NaN", 5, true, 4},
      {"409 with an Infinity price text", 409, "Infinity", 5, true, 4},
      {"200, version below the base", 200, 2300.0, 3, false, 4},
      {"200, negative version", 200, 2300.0, -7, false, 4},
      {"200, a newer version", 200, 2300.0, 6, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearAll();
    Product row = product("p1", "Green Tea", 2000);
    row.dataVersion = 4;
    insertProduct(row);
    CatalogMgmtNotifier notifier(*db);
    run(notifier.saveProduct({{"price", 2300.0}}, *productRow("p1")));
    const json copy = {
        {"id", "p1"}, {"name", "Green Tea"}, {"price", c.price}, {"data_version", c.version}};
    server.script("PUT", kApi + "/products/p1",
                  {c.status == 409
                       ? DevReply::json(
                             409, {{"code", "stale_version"}, {"error", "stale"}, {"server", copy}})
                       : DevReply::json(c.status, copy)});
    push();
    const std::vector<PendingCatalogOp> left = ops();
    if (c.conflict) {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(left[0].status, "conflict");
    } else {
      EXPECT_TRUE(left.empty()) << left[0].status;
    }
    EXPECT_EQ(productRow("p1")->dataVersion, c.stored);
    EXPECT_DOUBLE_EQ(productRow("p1")->price, 2300);
  }
}

}  // namespace
}  // namespace morvane
