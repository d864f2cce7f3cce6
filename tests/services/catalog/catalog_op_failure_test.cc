/*
 * Checks the functions that turn server answers to catalog changes into something the terminal can
 * use. One maps a status and body to no failure or to a kind with a sentence for the operator; the
 * others bring product and category objects into a uniform shape and read their data version.
 * Nothing here needs a server or database, as the inputs are JSON values written out in each test.
 */
#include "app/services/catalog/catalog_op_failure.h"

#include <gtest/gtest.h>

#include <string>

#include "app/services/catalog/catalog_renders.h"

namespace morvane {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

TEST(ParseCatalogFailureTest, EachStatusGivesItsKindAndOperatorText) {
  struct Case {
    const char* name;
    // Empty means that no reply came, which does not count as a failure of the change itself.
    std::optional<int> status;
    json body;
    // Put into the sentence as it stands, without a capital even at its start. The rows keep it in
    // step with isCategory.
    std::string noun;
    bool isCategory;
    std::optional<CatalogFailureKind> kind;  // none: no failure
    std::string message;
  };
  const std::string gone =
      " no longer exists on the server \u2014 it was removed elsewhere. "
      "Your change was dropped.";
  // A 404 needs no usable body, and a 500 or 403 reports its number and not the server's text. A
  // 422 matches its messages without regard to case. They may be a text under "error", a text,
  // list or field map under "errors", or just a "code"; a null "error" is passed over. Two
  // messages are handled one by one and joined by a blank: "  Barcode Looks  Odd " matches nothing
  // and only has its blanks tidied, while "sku is invalid" becomes the general sentence.
  const std::vector<Case> cases = {
      {"no reply", std::nullopt, json(), "the product", false, std::nullopt, ""},
      {"accepted", 201, json::object(), "the product", false, std::nullopt, ""},
      {"conflict",
       409,
       {{"server", {{"id", "p1"}}}},
       "the product",
       false,
       CatalogFailureKind::conflict,
       "This was changed by someone else while you were offline."},
      {"product gone", 404, json(), "the product", false, CatalogFailureKind::notFound,
       "This product" + gone},
      {"category gone", 404, "not json", "the category", true, CatalogFailureKind::notFound,
       "This category" + gone},
      {"server error",
       500,
       {{"error", "boom"}},
       "the product",
       false,
       CatalogFailureKind::unknown,
       "The server refused to save the product (error 500). It will be retried automatically."},
      {"forbidden link", 403, json(), "the supplier link", false, CatalogFailureKind::unknown,
       "The server refused to save the supplier link (error 403). It will be retried "
       "automatically."},
      {"price field list",
       422,
       {{"errors", {{"price", {"must be greater than or equal to 0"}}}}},
       "the product",
       false,
       CatalogFailureKind::validation,
       "The price must be zero or more."},
      {"price invalid",
       422,
       {{"error", "Price is weird"}},
       "the product",
       false,
       CatalogFailureKind::validation,
       "The price entered is not valid."},
      {"blank name",
       422,
       {{"error", "NAME can't be BLANK"}},
       "the product",
       false,
       CatalogFailureKind::validation,
       "A name is required."},
      {"name taken goes on",
       422,
       {{"error", "name has already been taken"}},
       "the product",
       false,
       CatalogFailureKind::validation,
       "That name or code is already in use."},
      {"category",
       422,
       {{"errors", {"Category must exist"}}},
       "the product",
       false,
       CatalogFailureKind::validation,
       "The chosen category no longer exists."},
      {"code only",
       422,
       {{"code", "sku_taken"}},
       "the product",
       false,
       CatalogFailureKind::validation,
       "That name or code is already in use."},
      {"not a number",
       422,
       {{"errors", {{"position", "is not a number"}}}},
       "the category",
       true,
       CatalogFailureKind::validation,
       "One of the entered values is not valid."},
      {"two messages, unmatched keeps case",
       422,
       {{"errors", {"  Barcode Looks  Odd ", "sku is invalid"}}},
       "the product",
       false,
       CatalogFailureKind::validation,
       "Barcode Looks Odd One of the entered values is not valid."},
      {"null error falls to errors",
       422,
       {{"error", nullptr}, {"errors", "Price negative"}},
       "the product",
       false,
       CatalogFailureKind::validation,
       "The price must be zero or more."},
      {"no messages", 422, json::object(), "the product", false, CatalogFailureKind::validation,
       "the product could not be saved as entered."},
      {"no body", 422, json(), "the category", true, CatalogFailureKind::validation,
       "the category could not be saved as entered."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto failure = parseCatalogFailure(c.body, c.noun, c.isCategory, c.status);
    // This has to stop the test on a mismatch, because the lines after it read both optionals.
    ASSERT_EQ(failure.has_value(), c.kind.has_value());
    if (!failure) continue;
    EXPECT_EQ(failure->kind(), *c.kind);
    EXPECT_EQ(failure->message(), c.message);
    EXPECT_EQ(failure->serverObject().has_value(), *c.kind == CatalogFailureKind::conflict);
  }
}

TEST(ParseCatalogFailureTest, AConflictKeepsTheServersObjectOrAnEmptyOne) {
  const auto with = parseCatalogFailure({{"server", {{"id", "p1"}, {"data_version", 4}}}},
                                        "the product", false, 409);
  // The keys come out sorted, since json sorts them on the way in and ordered_json then keeps that
  // order.
  EXPECT_EQ(with->serverObject()->dump(), R"({"data_version":4,"id":"p1"})");
  // A "server" value that is not an object still gives a conflict, with an empty object in its
  // place.
  const auto without = parseCatalogFailure({{"server", "gone"}}, "the product", false, 409);
  EXPECT_EQ(*without->serverObject(), ordered_json::object());
}

TEST(CatalogRendersTest, AProductRenderFoldsGroupsAndTrackingIntoCustomDataAndNestsCategory) {
  const json server = {{"id", 42},
                       {"name", "Tea"},
                       {"price", "2.50"},
                       {"category_id", "flat-ignored"},
                       {"category", {{"id", 7}, {"name", "Drinks"}}},
                       {"custom_data", {{"colour", "red"}}},
                       {"modifier_groups", {{{"id", 3}}, "g4", {{"name", "no id"}}}},
                       {"is_trackable", true},
                       {"data_version", "5"}};
  // The nested category wins over the flat category_id, and its number 7 becomes the text "7",
  // while the product's own id stays a number. Group ids become text as well: the id 3 gives "3",
  // "g4" stays, and a group without an id gives "null".
  const ordered_json render = normalizeProductRender(server);
  EXPECT_EQ(render["id"], 42);
  EXPECT_EQ(render["price"], "2.50");
  EXPECT_TRUE(render["sku"].is_null());
  EXPECT_EQ(render["category_id"], "7");
  EXPECT_EQ(render["custom_data"]["colour"], "red");
  EXPECT_EQ(render["custom_data"]["modifier_group_ids"], ordered_json({"3", "g4", "null"}));
  EXPECT_EQ(render["custom_data"]["is_trackable"], true);
  EXPECT_EQ(renderDataVersion(render), 5);

  // With a null category the category_id key is left out altogether, unlike the missing sku above,
  // which is present as null. custom_data becomes an object even when the server sends none.
  const ordered_json bare = normalizeProductRender({{"id", "p1"}, {"category", nullptr}});
  EXPECT_FALSE(bare.contains("category_id"));
  EXPECT_EQ(bare["custom_data"], ordered_json::object());
  EXPECT_EQ(renderDataVersion(bare), std::nullopt);
}

TEST(CatalogRendersTest, ACategoryRenderCopiesItsKeysAndDataVersionsReadOnlyWholeNumbers) {
  // Only known keys are copied: x is dropped, and a known key the server left out, such as
  // image_url, is present as null.
  const ordered_json render =
      normalizeCategoryRender({{"id", "c1"}, {"parent_id", 9}, {"name", "Food"}, {"x", 1}});
  EXPECT_EQ(render["parent_id"], "9");
  EXPECT_TRUE(render["image_url"].is_null());
  EXPECT_FALSE(render.contains("x"));
  // Whole numbers count both as numbers and as text, so "12" gives 12. Fractions are refused and
  // not rounded, in either form.
  for (const auto& [value, expected] :
       std::vector<std::pair<ordered_json, std::optional<std::int64_t>>>{{3, 3},
                                                                         {"12", 12},
                                                                         {"1.5", std::nullopt},
                                                                         {2.5, std::nullopt},
                                                                         {"", std::nullopt},
                                                                         {"x", std::nullopt},
                                                                         {nullptr, std::nullopt}}) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(renderDataVersion({{"data_version", value}}), expected);
  }
}

}  // namespace
}  // namespace morvane
