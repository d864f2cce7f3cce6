// How each answer to a queued catalog change settles it, parks it, sends it again or gives it
// up, and what staff are told: above all the 404s, of which only the server's word that the
// product itself is gone switches the product off.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/database/daos/transaction_dao.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/held_orders.h"
#include "database/tables/pending_catalog_ops.h"
#include "database/tables/products.h"
#include "tests/services/catalog/catalog_fixture.h"
#include "tests/support/fake_membership_source.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::CatalogFixture;

using testing::kApi;

using CatalogPushAnswersTest = CatalogFixture;

TEST_F(CatalogPushAnswersTest, EachAnswerToAnUpdateSettlesParksRetriesOrDropsIt) {
  struct Case {
    const char* name;
    std::vector<DevReply> replies;  // scripted for PUT /products/p1
    int settled;
    bool opLeft;
    std::string status;
    int attempts;
    std::optional<std::string> lastError;
    std::optional<std::string> conflictPayload;
    bool rowLeft;
    std::string rowName;
    std::int64_t rowVersion;
    bool rowActive = true;
  };
  // A 404 that is not the server's own word (a captive portal, a proxy, a route it lacks) is a
  // request that failed: the op goes again, uncounted, and the product stays on sale.
  const auto notTheServers = [](const char* name, DevReply reply) {
    return Case{name,         {std::move(reply)}, 0,    true,  "pending", 0,
                std::nullopt, std::nullopt,       true, "Tea", 3};
  };
  // A 404 in the server's words about something else than the product (a route it lacks, a
  // business or device it no longer knows) refuses the request: counted, in words naming the
  // product and the change, and the product stays on sale.
  const auto aboutSomethingElse = [](const char* name, DevReply reply, const std::string& said) {
    return Case{name,
                {std::move(reply)},
                0,
                true,
                "pending",
                1,
                "The server refused the change (name) of \"Tea\" (error 404: " + said +
                    "). It will be retried automatically.",
                std::nullopt,
                true,
                "Tea",
                3};
  };
  // Switched off, never deleted, at version 0 (whatever the server lists of it later brings it
  // back); the change staff saved stays, given up, in words that name the product.
  const auto switchedOff = [](const char* name, DevReply reply) {
    return Case{name,
                {std::move(reply)},
                1,
                true,
                "failed",
                1,
                "The server no longer has \"Tea\" (error 404): it was switched off here and your "
                "change (name) was not saved. Discard the change, or check the product on the "
                "server.",
                std::nullopt,
                true,
                "Tea",
                0,
                false};
  };
  const std::vector<Case> cases = {
      {"accepted with a render",
       {DevReply::json({{"id", "p1"}, {"name", "Green tea!"}, {"data_version", "8"}})},
       1,
       false,
       "",
       0,
       std::nullopt,
       std::nullopt,
       true,
       "Green tea!",
       8},
      {"no content: not the server's proof",
       {DevReply::empty(204)},
       0,
       true,
       "pending",
       0,
       std::nullopt,
       std::nullopt,
       true,
       "Tea",
       3},
      {"a text body: not the server's proof",
       {DevReply::text(200, "ok")},
       0,
       true,
       "pending",
       0,
       std::nullopt,
       std::nullopt,
       true,
       "Tea",
       3},
      {"conflict",
       {DevReply::json(409, {{"server", {{"name", "Theirs"}, {"data_version", 5}}}})},
       1,
       true,
       "conflict",
       0,
       std::nullopt,
       R"({"data_version":5,"name":"Theirs"})",
       true,
       "Tea",
       3},
      {"conflict without the server's copy",
       {DevReply::error(409, "stale")},
       1,
       true,
       "conflict",
       0,
       std::nullopt,
       "{}",
       true,
       "Tea",
       3},
      switchedOff("gone, in the server's words",
                  DevReply::error(404, "Product not found", "not_found")),
      switchedOff("gone, named as the product",
                  DevReply::error(404, "Gone", "product_not_found")),
      notTheServers("a portal's page answering 404",
                    DevReply::text(404, "<html>Sign in to the hotel Wi-Fi</html>", "text/html")),
      notTheServers("an empty object answering 404", DevReply::json(404, json::object())),
      notTheServers("a 404 naming no code", DevReply::error(404, "Not found")),
      aboutSomethingElse("a 404 whose code says something else",
                         DevReply::error(404, "No route", "routing_error"), "No route"),
      aboutSomethingElse("the business is not known",
                         DevReply::error(404, "Business not found", "business_not_found"),
                         "Business not found"),
      aboutSomethingElse("the device is not known",
                         DevReply::error(404, "Device not found", "device_not_found"),
                         "Device not found"),
      aboutSomethingElse("another entity is not found",
                         DevReply::error(404, "Category not found", "category_not_found"),
                         "Category not found"),
      aboutSomethingElse("a route the server lacks",
                         DevReply::error(404, "No route for PUT /api/v1/products/p1", "not_found"),
                         "No route for PUT /api/v1/products/p1"),
      aboutSomethingElse("a device it no longer knows, in the plain code",
                         DevReply::error(404, "Device not found", "not_found"), "Device not found"),
      // The plain code says only that something is missing: the words say what.
      aboutSomethingElse("a category missing, in the plain code",
                         DevReply::error(404, "Category not found", "not_found"),
                         "Category not found"),
      aboutSomethingElse("a location missing, in the plain code",
                         DevReply::error(404, "Location not found", "not_found"),
                         "Location not found"),
      aboutSomethingElse("an outlet missing, in the plain code",
                         DevReply::error(404, "Outlet not found", "not_found"), "Outlet not found"),
      // The product named inside another noun: the words are about the category.
      aboutSomethingElse("a product's category missing, in the plain code",
                         DevReply::error(404, "Product category not found", "not_found"),
                         "Product category not found"),
      aboutSomethingElse("the category of a product missing, in the plain code",
                         DevReply::error(404, "Category of product not found", "not_found"),
                         "Category of product not found"),
      // The product named after a preposition, with what leads up to it, or as a step of a path:
      // the words are about something else (a supplier's price, a category, an address).
      aboutSomethingElse("a supplier price for the product missing, by its id",
                         DevReply::error(404, "Supplier price for product p1 not found",
                                         "not_found"),
                         "Supplier price for product p1 not found"),
      aboutSomethingElse("the category of the product missing, by its id",
                         DevReply::error(404, "The category of product p1 was not found",
                                         "not_found"),
                         "The category of product p1 was not found"),
      aboutSomethingElse("a resource at the product's address missing",
                         DevReply::error(404, "Resource /api/v1/products/p1 not found",
                                         "not_found"),
                         "Resource /api/v1/products/p1 not found"),
      aboutSomethingElse("a supplier price for the product missing",
                         DevReply::error(404, "Supplier price for the product not found",
                                         "not_found"),
                         "Supplier price for the product not found"),
      switchedOff("gone, named with its id in the plain code",
                  DevReply::error(404, "Product p1 not found", "not_found")),
      switchedOff("gone, named by its id in the plain code",
                  DevReply::error(404, "Couldn't find p1", "not_found")),
      {"refused as entered",
       {DevReply::json(422, {{"errors", {{"price", {"must be greater than 0"}}}}})},
       0,
       true,
       "pending",
       1,
       "The price must be zero or more.",
       std::nullopt,
       true,
       "Tea",
       3},
      {"server error (the client's own two retries included)",
       {DevReply::error(500, "boom"), DevReply::error(500, "boom"), DevReply::error(500, "boom")},
       0,
       true,
       "pending",
       1,
       "The server refused to save the product (error 500). It will be retried automatically.",
       std::nullopt,
       true,
       "Tea",
       3},
      {"no answer",
       {DevReply::drop()},
       0,
       true,
       "pending",
       0,
       std::nullopt,
       std::nullopt,
       true,
       "Tea",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearAll();
    syncedProductWithEdit();
    if (c.replies.size() == 1 && c.replies[0].kind == DevReply::Kind::drop) {
      // Every try, the transport's own and the client's retries included, gets no answer.
      server.answerAlways("PUT", kApi + "/products/p1", c.replies[0]);
    } else {
      server.script("PUT", kApi + "/products/p1", c.replies);
    }
    EXPECT_EQ(push(), c.settled);

    const auto sent = received("PUT", "/products/p1");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].json(),
              json({{"product", {{"name", "Green tea"}}}, {"base_data_version", 3}}));
    const auto left = ops();
    ASSERT_EQ(left.size(), c.opLeft ? 1u : 0u);
    if (c.opLeft) {
      EXPECT_EQ(left[0].status, c.status);
      EXPECT_EQ(left[0].attempts, c.attempts);
      EXPECT_EQ(left[0].lastError, c.lastError);
      EXPECT_EQ(left[0].conflictServerPayload, c.conflictPayload);
    }
    const auto row = productRow("p1");
    ASSERT_EQ(row.has_value(), c.rowLeft);
    if (row) {
      EXPECT_EQ(row->name, c.rowName);
      EXPECT_EQ(row->dataVersion, c.rowVersion);
      EXPECT_EQ(row->isActive, c.rowActive);
    }
  }
}

// The price edit the server refused stays on the switched-off row; the held order is recalled at
// what it was held at.
TEST_F(CatalogPushAnswersTest, AProductGoneOnTheServerThatAHeldOrderNamesIsSwitchedOffNotDeleted) {
  insertProduct(product("p1", "Croissant", 3500.0));
  Product sandwich = product("p2", "Club Sandwich", 6500.0);
  sandwich.dataVersion = 3;
  insertProduct(sandwich);
  CartNotifier cart{[] { return std::make_shared<testing::FakeMembershipSource>(); }};
  cart.setTaxConfig({"no_tax", 0, 0});
  cart.addItem({"p1", "Croissant", 3500.0});
  cart.addItem({"p2", "Club Sandwich", 6500.0});
  cart.addItem({"p2", "Club Sandwich", 6500.0});
  const double heldTotal = cart.state().totals().grandTotal;
  const std::optional<std::string> held = run(holdCart(*db, cart, SaleSigner{"b1", "u1"}));
  ASSERT_TRUE(held);

  run(db->run([](Connection& c) {
    c.execute("UPDATE \"products\" SET \"price\" = 6800 WHERE \"id\" = 'p2'");
  }));
  run(outbox->enqueueProductUpdate("p2", {{"price", 6800.0}}, 3));
  server.script("PUT", kApi + "/products/p2",
                {DevReply::error(404, "Product not found", "not_found")});
  EXPECT_EQ(push(), 1);
  ASSERT_EQ(ops().size(), 1u);
  EXPECT_EQ(ops()[0].lastError,
            "The server no longer has \"Club Sandwich\" (error 404): it was switched off here "
            "and your change (price) was not saved. Discard the change, or check the product on "
            "the server.");
  const auto kept = productRow("p2");
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->isActive);

  const auto order = run(db->transactionDao().getTransaction(*held));
  ASSERT_TRUE(order);
  auto lines = run(db->transactionDao().getItemsForTransaction(*held));
  run(recallHeldOrder(*db, cart, *order, std::move(lines)));
  double quantity = 0;
  for (const CartItem& item : cart.state().items) quantity += item.quantity();
  EXPECT_EQ(quantity, 3);
  EXPECT_EQ(cart.state().totals().grandTotal, heldTotal);
}

}  // namespace
}  // namespace morvane
