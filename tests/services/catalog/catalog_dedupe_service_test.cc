/*
 * Checks the two ways a product can clash with an existing one. A barcode is looked for in the
 * local products first and then, when online, on the server, where a refusal, an unusable reply or
 * a lost connection counts as no duplicate. The softer check compares a SKU across categories and
 * a name within one. The helpers turn each result into a short text such as "local:p1", so that a
 * test can compare it in one line.
 */
#include "app/services/catalog/catalog_dedupe_service.h"

#include <gtest/gtest.h>

#include "tests/services/catalog/catalog_fixture.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::CatalogFixture;

class CatalogDedupeServiceTest : public CatalogFixture {
 protected:
  // Values are stored exactly as given, outer blanks included, which the SKU cases rely on.
  Product stored(std::string id, std::string name, std::optional<std::string> barcode,
                 std::optional<std::string> sku = std::nullopt,
                 std::optional<std::string> category = std::nullopt, bool active = true) {
    Product row = product(std::move(id), std::move(name));
    row.barcode = std::move(barcode);
    row.sku = std::move(sku);
    row.categoryId = std::move(category);
    row.isActive = active;
    insertProduct(row);
    return row;
  }
  // The count runs over the whole test, so a check that must not ask compares it before and after.
  std::size_t lookups() { return received("GET", "/products/lookup").size(); }
  // "none", "local:<id>", "server:<id>".
  std::string check(std::string barcode, std::optional<std::string> editing = std::nullopt) {
    const DuplicateResult r = run(dedupe.resolveBarcode(std::move(barcode), std::move(editing)));
    if (const auto* local = std::get_if<LocalDuplicate>(&r)) return "local:" + local->product.id;
    if (const auto* remote = std::get_if<ServerDuplicate>(&r)) {
      // A server product without an id shows as "server:?".
      return "server:" + remote->product.value("id", std::string("?"));
    }
    return "none";
  }
  // "none", "sku:<id>", "name:<id>".
  std::string collision(std::optional<std::string> category, std::optional<std::string> editing,
                        std::string name, std::optional<std::string> sku) {
    const auto r = run(dedupe.checkSoftCollision(std::move(category), std::move(editing),
                                                 std::move(name), std::move(sku)));
    if (!r) return "none";
    if (const auto* s = std::get_if<SkuCollision>(&*r)) return "sku:" + s->product.id;
    return "name:" + std::get<NameCollision>(*r).product.id;
  }

  // The flag is read through the fixture on each call, so a test can go offline after the service
  // is built.
  CatalogDedupeService dedupe{db, CatalogApiService(ApiClient(clientOptions)),
                              [this] { return online; }};
};

TEST_F(CatalogDedupeServiceTest, LocalBarcodesComeFirstAndTheEditedProductIsNoDuplicate) {
  stored("p1", "Tea", "4006381333931");
  stored("old", "Old soap", "111", std::nullopt, std::nullopt, /*active=*/false);
  // The server would report a duplicate for whatever it is asked, so a "none" below shows that it
  // was not consulted.
  server.api("GET", "/products/lookup", [](dev::DevRequest&) {
    return DevReply::json({{"product", {{"id", "srv-1"}}}});
  });

  EXPECT_EQ(check("4006381333931", "p1"), "none");
  EXPECT_EQ(lookups(), 0u);  // its own barcode: the server is not asked
  EXPECT_EQ(check("4006381333931"), "local:p1");
  EXPECT_EQ(check("4006381333931", "p2"), "local:p1");
  EXPECT_EQ(check("111"), "local:old");  // archived products count
  EXPECT_EQ(lookups(), 0u);
}

TEST_F(CatalogDedupeServiceTest, TheServerIsAskedOnlyOnlineAndItsTroubleIsNoDuplicate) {
  json reply = {{"product", {{"id", "srv-1"}, {"name", "Tea"}}}};
  int status = 200;
  // The handler holds references, so later changes to status and reply apply to the next lookup.
  server.api("GET", "/products/lookup",
             [&](dev::DevRequest&) { return DevReply::json(status, reply); });

  EXPECT_EQ(check("999"), "server:srv-1");
  EXPECT_EQ(check("999", "srv-1"), "none");  // the server's copy of the edited product

  struct Trouble {
    const char* what;
    int status;
    json body;
  };
  for (const Trouble& t : {Trouble{"not found", 404, json{{"error", "Not found"}}},
                           Trouble{"refused", 500, json{{"error", "boom"}}},
                           Trouble{"no product", 200, json{{"product", nullptr}}},
                           Trouble{"not an object", 200, json::array({1})}}) {
    status = t.status;
    reply = t.body;
    EXPECT_EQ(check("999"), "none") << t.what;
  }

  // The good reply is put back as well, so that "none" can only come from being offline and not
  // from the last bad body.
  online = false;
  status = 200;
  reply = {{"product", {{"id", "srv-1"}}}};
  const auto asked = lookups();
  EXPECT_EQ(check("999"), "none");
  EXPECT_EQ(lookups(), asked);
}

TEST_F(CatalogDedupeServiceTest, AnUnreachableServerIsNoDuplicate) {
  server.api("GET", "/products/lookup", [](dev::DevRequest&) { return DevReply::drop(); });
  EXPECT_EQ(check("999"), "none");
}

TEST_F(CatalogDedupeServiceTest, SoftCollisions) {
  stored("latte", "  Latte ", std::nullopt, "LAT-1", "drinks");
  stored("plain", "Plain", std::nullopt, std::nullopt, std::nullopt);
  stored("spaced-sku", "Muffin", std::nullopt, " MUF ", "food");

  struct Case {
    const char* what;
    std::optional<std::string> category;
    std::optional<std::string> editing;
    std::string name;
    std::optional<std::string> sku;
    const char* expected;
  };
  // Names are compared without outer blanks or case, within one category, and two products without
  // a category count as the same one. An entered SKU is trimmed but keeps its case: " LAT-1 "
  // finds "LAT-1", while "lat-1" does not. The stored SKU is taken as it is, so "MUF" misses " MUF
  // ".
  const Case cases[] = {
      {"same name, any case and blanks, same category", "drinks", {}, "LATTE", {}, "name:latte"},
      {"same name in another category", "food", {}, "latte", {}, "none"},
      {"no category matches no category", {}, {}, "plain", {}, "name:plain"},
      {"the edited product is left out", "drinks", "latte", "Latte", "LAT-1", "none"},
      {"same SKU in any category, over the name", "food", {}, "Latte", " LAT-1 ", "sku:latte"},
      {"SKU differing in case", "food", {}, "Other", "lat-1", "none"},
      {"the stored SKU is not trimmed", "food", {}, "Other", "MUF", "none"},
      {"an empty SKU is no SKU", "food", {}, "Other", "  ", "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(collision(c.category, c.editing, c.name, c.sku), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace morvane
