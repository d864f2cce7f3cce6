// A till never meets its own edit as "changed by someone else": a resend whose first answer was
// lost finds the server's copy equal to it and takes it, and an editor opened before the till's
// previous save reached the server saves against the version that save got. A real change made
// elsewhere still parks the edit for staff.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/providers/catalog/catalog_mgmt_provider.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"
#include "tests/services/catalog/catalog_fixture.h"

namespace morvane {
namespace {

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

}  // namespace
}  // namespace morvane
