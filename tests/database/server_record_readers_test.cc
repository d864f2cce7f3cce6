// The readers of loosely typed server JSON: MasterRecord, CatalogPayload and the stock payload.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/log.h"
#include "app/database/catalog_payload.h"
#include "app/database/master_record.h"
#include "app/database/stock_payload.h"
#include "tests/database/database_test_support.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// The message of the exception a read throws.
struct Fails {
  // Holds just the reason part that message() gives, such as "is not an integer". The table, key
  // and offending value belong to the full text, which has a test of its own further down.
  std::string message;
  // Comparing two variants compares the alternatives they hold, so EXPECT_EQ on an Outcome does
  // not compile without this operator.
  bool operator==(const Fails&) const = default;
};

// What a read gives: a value, or a failure.
template <typename T>
using Outcome = std::variant<T, Fails>;

// Turns a throwing read into a plain value, so one case table can list results and failures side
// by side. Callers name T explicitly, because it cannot be deduced from a lambda passed as a
// std::function. An exception of another type is not caught here and fails the running test.
template <typename T>
Outcome<T> attempt(const std::function<T()>& read) {
  try {
    // The value becomes the first alternative of the variant, so a read that succeeds can never
    // compare equal to a Fails.
    return read();
  } catch (const MasterRecordFormatException& e) {
    return Fails{e.message()};
  }
}

// Wraps a value as the object {"v": value}. The readers work on a whole row and look a key up in
// it, so the tests ask for "v" throughout. An absent key is written as Json::object() instead.
Json row(Json value) { return Json{{"v", std::move(value)}}; }

// Fractions are cut toward zero rather than floored, in text as in numbers: "-3.7" gives -3, not
// -4. Text may carry surrounding spaces and a hexadecimal form, so " 0x1F " is 1 * 16 + 15 = 31.
// Null and an absent key both give the caller's fallback, here 42, while a value of the wrong kind
// or text with trailing letters throws instead of falling back.
TEST(MasterRecordTest, IntegerReads) {
  struct Case {
    Json row;
    Outcome<std::int64_t> expected;
  };
  const Case cases[] = {
      {row("12"), 12},
      {row("12.9"), 12},
      {row("-3.7"), -3},
      {row(7.9), 7},
      {row(-7), -7},
      {row(" 0x1F "), 31},
      {row(nullptr), 42},
      {Json::object(), 42},
      {row(true), Fails{"is not an integer"}},
      {row("12abc"), Fails{"is not an integer"}},
      {row(Json::array()), Fails{"is not an integer"}},
  };
  for (const Case& c : cases) {
    const MasterRecord record("recipes", c.row);
    EXPECT_EQ(attempt<std::int64_t>([&] { return record.integer("v", 42); }), c.expected)
        << c.row.dump();
  }
  // With no fallback passed, an absent key reads as 0.
  EXPECT_EQ(MasterRecord("t", Json::object()).integer("v"), 0);
}

// Whole numbers widen to a double, and text is trimmed and may use an exponent. Text with a
// thousands comma or leading letters is refused rather than read in part, and so is "NaN", which
// would otherwise enter later sums as a value that equals nothing. As with integers, a boolean
// does not count as 0 or 1.
TEST(MasterRecordTest, NumberReads) {
  struct Case {
    Json row;
    Outcome<double> expected;
  };
  const Case cases[] = {
      {row(" 12.5 "), 12.5},
      {row(3), 3.0},
      {row("-1e3"), -1000.0},
      {row(nullptr), 1.0},
      {row("1,234.50"), Fails{"is not a number"}},
      {row("K 12"), Fails{"is not a number"}},
      {row("NaN"), Fails{"is not a number"}},
      {row(false), Fails{"is not a number"}},
  };
  for (const Case& c : cases) {
    const MasterRecord record("recipes", c.row);
    EXPECT_EQ(attempt<double>([&] { return record.number("v", 1.0); }), c.expected) << c.row.dump();
  }
  // The OrNull form has no fallback: null comes back as an empty optional, which keeps "no value"
  // distinct from a real 0.
  EXPECT_EQ(MasterRecord("t", row(nullptr)).numberOrNull("v"), std::nullopt);
  EXPECT_EQ(MasterRecord("t", row("2")).numberOrNull("v"), 2.0);
}

// Words are matched without regard to case, but unlike numeric text they are not trimmed, so "
// true" fails. The accepted words are a closed list: "t" and "F" are in it, "y" is not. Empty text
// means false, not the fallback, and a number is true unless it is zero.
TEST(MasterRecordTest, BooleanReads) {
  struct Case {
    Json row;
    Outcome<bool> expected;
  };
  const Case cases[] = {
      {row("YES"), true},
      {row("No"), false},
      {row(""), false},
      {row("t"), true},
      {row("F"), false},
      {row("0"), false},
      {row(2), true},
      {row(0.0), false},
      {row(true), true},
      {row(nullptr), true},  // the fallback
      {row("y"), Fails{"is not a boolean"}},
      {row(" true"), Fails{"is not a boolean"}},
      {row(Json::object()), Fails{"is not a boolean"}},
  };
  for (const Case& c : cases) {
    const MasterRecord record("products", c.row);
    // The fallback is true so that the null row can be told from the many inputs that read as
    // false.
    EXPECT_EQ(attempt<bool>([&] { return record.boolean("v", true); }), c.expected) << c.row.dump();
  }
}

// A zone in the text makes the result UTC: 18:30 at +06:30 is 18:30 - 6:30 = 12:00 UTC. Text
// without a zone is taken as local time, and time parts left out are zero. DateTime equality
// covers the kind as well as the instant, so these cases also pin which of the two comes back. A
// value that is not text and a text that does not parse fail with different messages.
TEST(MasterRecordTest, DateTimeReads) {
  struct Case {
    Json row;
    Outcome<std::optional<DateTime>> expected;
  };
  const Case cases[] = {
      {row("2025-03-01T12:00:00Z"), DateTime::utc(2025, 3, 1, 12)},
      {row("2025-03-01T18:30:00+06:30"), DateTime::utc(2025, 3, 1, 12)},
      {row("20250301T120000.250"), DateTime::local(2025, 3, 1, 12, 0, 0, 250)},
      {row("2025-03-01 12:00"), DateTime::local(2025, 3, 1, 12)},
      {row("2025-03-01"), DateTime::local(2025, 3, 1)},
      {row(nullptr), std::nullopt},
      {row(1'700'000'000), Fails{"is not a timestamp"}},
      {row(true), Fails{"is not a timestamp"}},
      {row("01/03/2025"), Fails{"is not an ISO-8601 timestamp"}},
      {row("2025-03-01T"), Fails{"is not an ISO-8601 timestamp"}},
      // Outside the years 1 to 9999 a date would be stored as another one.
      {row("9999-12-31T00:00:00Z"), DateTime::utc(9999, 12, 31)},
      {row("0001-01-01T12:00:00Z"), DateTime::utc(1, 1, 1, 12)},
      {row("999999-01-01T00:00:00Z"), Fails{"is outside the years 1 to 9999"}},
      {row("10000-01-01T00:00:00Z"), Fails{"is outside the years 1 to 9999"}},
      {row("-0005-01-01T00:00:00Z"), Fails{"is outside the years 1 to 9999"}},
  };
  for (const Case& c : cases) {
    const MasterRecord record("appointments", c.row);
    // Null is a valid outcome here, so T is itself an optional: an empty optional is a successful
    // read, apart from a Fails.
    EXPECT_EQ(attempt<std::optional<DateTime>>([&] { return record.dateTimeOrNull("v"); }),
              c.expected)
        << c.row.dump();
  }
}

// The same row goes through both readers, because they differ on scalars and on null. string()
// writes numbers and booleans as text and demands a value. json() refuses those scalars, but gives
// "{}" for null, an absent key and empty text. It hands other text through without parsing it,
// which is why "Tea" comes back as it is. Objects are dumped compactly with their keys in the
// order they arrived.
TEST(MasterRecordTest, TextAndJsonReads) {
  struct Case {
    Json row;
    Outcome<std::string> string;
    Outcome<std::string> json;
  };
  const Case cases[] = {
      {row("Tea"), "Tea", "Tea"},
      {row(12), "12", Fails{"is not a JSON object, list or string"}},
      {row(2.0), "2.0", Fails{"is not a JSON object, list or string"}},
      {row(true), "true", Fails{"is not a JSON object, list or string"}},
      {row(""), "", "{}"},
      {row(Json{{"seats", 4}, {"a", {1, 2}}}), R"({"seats":4,"a":[1,2]})",
       R"({"seats":4,"a":[1,2]})"},
      {row(nullptr), Fails{"is required but was absent or null"}, "{}"},
      {Json::object(), Fails{"is required but was absent or null"}, "{}"},
  };
  for (const Case& c : cases) {
    const MasterRecord record("assets", c.row);
    EXPECT_EQ(attempt<std::string>([&] { return record.string("v"); }), c.string) << c.row.dump();
    EXPECT_EQ(attempt<std::string>([&] { return record.json("v"); }), c.json) << c.row.dump();
    // value() supplies a null when the key is absent, so has() is expected to be false for an
    // absent key and a null alike, and true for empty text.
    EXPECT_EQ(record.has("v"), !c.row.value("v", Json()).is_null());
  }
  EXPECT_EQ(MasterRecord("t", row(nullptr)).stringOrNull("v"), std::nullopt);
}

// Pins the complete text, including the word used for each kind of value: String, Null, double and
// List. An absent key is reported in the same way as a null one.
TEST(MasterRecordTest, TheExceptionTextNamesTableKeyAndValue) {
  struct Case {
    std::function<void()> read;
    std::string text;
  };
  // The lambdas below hold this record by reference, so it has to be declared before them and
  // outlive the loop. It has no "name" key, which is what the second case relies on.
  const MasterRecord product("products", Json{{"price", "abc"}, {"flag", 1.5}, {"tags", {1}}});
  const Case cases[] = {
      {[&] { product.number("price"); },
       "MasterRecordFormatException: products.price is not a number (got String: abc)"},
      {[&] { product.string("name"); },
       "MasterRecordFormatException: products.name is required but was absent or null (got "
       "Null: null)"},
      {[&] { product.dateTimeOrNull("flag"); },
       "MasterRecordFormatException: products.flag is not a timestamp (got double: 1.5)"},
      {[&] { product.integer("tags"); },
       "MasterRecordFormatException: products.tags is not an integer (got List: [1])"},
  };
  for (const Case& c : cases) {
    // attempt() keeps nothing but the reason, so the exception is caught by hand here to reach
    // what() and table().
    try {
      c.read();
      // Without this a read that stopped throwing would pass unnoticed, since the checks sit in
      // the catch block.
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const MasterRecordFormatException& e) {
      EXPECT_EQ(e.what(), c.text);
      EXPECT_EQ(e.table(), "products");
    }
  }
}

class CatalogPayloadTest : public ::testing::Test {
 protected:
  // The stored row that payloads are laid over. Several values differ on purpose from what an
  // empty payload gives, such as the vertical "service" against "fnb" and position 3 against 0, so
  // a kept value cannot be mistaken for a default.
  Product base{"p1",
               "b1",
               "c1",
               "Tea",
               "SKU",
               "890",
               1500.0,
               "Cha",
               900.0,
               12.0,
               "standard",
               true,
               "https://img/1",
               "/photos/p1.jpg",
               "service",
               3,
               R"({"is_trackable":true,"origin":"hill"})",
               9};

  static ProductsCompanion build(Json payload, std::optional<Product> over = std::nullopt) {
    return CatalogPayload::productCompanionFromPayload("p9", payload, over);
  }
};

// In the expected record std::nullopt is a present null, which is written to the column, while a
// member left out is absent and is not written. The local image path and the data version must be
// absent, so that an upsert of server data leaves the stored ones alone.
TEST_F(CatalogPayloadTest, AnEmptyPayloadWithoutABaseGivesTheDefaults) {
  const ProductsCompanion product = build(Json::object());
  EXPECT_EQ(product, (ProductsCompanion{.id = "p9",
                                        .businessId = "",
                                        .categoryId = std::nullopt,
                                        .name = "",
                                        .sku = std::nullopt,
                                        .barcode = std::nullopt,
                                        .price = 0.0,
                                        .alternateName = std::nullopt,
                                        .costPrice = std::nullopt,
                                        .stockQuantity = std::nullopt,
                                        .taxClass = std::nullopt,
                                        .isActive = true,
                                        .imageUrl = std::nullopt,
                                        .vertical = "fnb",
                                        .position = 0,
                                        .customData = "{}"}));
  EXPECT_FALSE(product.localImagePath.present());
  EXPECT_FALSE(product.dataVersion.present());
  // Every column an insert requires is there, so it can be upserted whether stored or not.
  testing::TempDir dir;
  // Declared after the directory, so the database is destroyed before the directory that holds its
  // file.
  testing::ScratchDatabase db(dir.file("x.sqlite"));
  EXPECT_TRUE(db.products().validateIntegrity(product, true).isValid());
  EXPECT_TRUE(db.categories()
                  .validateIntegrity(
                      CatalogPayload::categoryCompanionFromPayload("c9", Json::object()), true)
                  .isValid());
}

// The two price keys carry the same unreadable text and still end differently: the price cannot be
// null, so it falls back to the stored 1500.0, while the cost can be null and is cleared.
TEST_F(CatalogPayloadTest, APayloadIsLaidOverTheStoredRow) {
  const ProductsCompanion product = build(Json{{"price", "abc"},
                                               {"cost_price", "abc"},
                                               {"category_id", nullptr},
                                               {"name", nullptr},
                                               {"vertical", "retail"},
                                               {"sku", "NEW"}},
                                          base);
  EXPECT_EQ(product.price.value(), 1500.0);        // an unreadable price falls through
  EXPECT_TRUE(product.costPrice.isNull());         // an unreadable cost clears it
  EXPECT_TRUE(product.categoryId.isNull());        // a present null clears
  EXPECT_EQ(product.name.value(), "Tea");          // a null name keeps the stored one
  EXPECT_EQ(product.vertical.value(), "service");  // the payload's vertical is not read
  EXPECT_EQ(product.sku.value(), "NEW");
  EXPECT_EQ(product.barcode.value(), "890");  // keys not in the payload keep the stored values
  EXPECT_EQ(product.stockQuantity.value(), 12.0);
  EXPECT_FALSE(product.localImagePath.present());
  EXPECT_FALSE(product.dataVersion.present());
}

// These two keys are read more leniently than MasterRecord reads them, and with other rules. As a
// flag, text counts as true only when it is exactly "true" or "1", so "TRUE" and "yes" are false;
// null and a list give true, and a number is true unless zero. As a position, "12.9" and 3.7 are
// cut to 12 and 3, and what cannot be read gives 0, even though the row beneath holds 3.
TEST_F(CatalogPayloadTest, FlagsAndPositionsNeverFail) {
  struct Case {
    Json value;
    bool isActive;
    std::int64_t position;
  };
  const Case cases[] = {
      {"TRUE", false, 0},       {"yes", false, 0},   {"false", false, 0}, {"true", true, 0},
      {"1", true, 1},           {"12.9", false, 12}, {"abc", false, 0},   {nullptr, true, 0},
      {Json::array(), true, 0}, {0, false, 0},       {false, false, 0},   {3.7, true, 3},
  };
  for (const Case& c : cases) {
    const auto product = build(Json{{"is_active", c.value}, {"position", c.value}}, base);
    EXPECT_EQ(product.isActive.value(), c.isActive) << c.value.dump();
    EXPECT_EQ(product.position.value(), c.position) << c.value.dump();
    // The category is built without a stored row and must still agree with the product on each
    // value.
    const auto category = CatalogPayload::categoryCompanionFromPayload(
        "c1", Json{{"is_active", c.value}, {"position", c.value}});
    EXPECT_EQ(category.isActive.value(), c.isActive) << c.value.dump();
    EXPECT_EQ(category.position.value(), c.position) << c.value.dump();
  }
}

// The merge starts from the stored object. A key it already holds is overwritten in place, so
// "origin" stays second when it turns into "sea", and new keys are appended. A null flag is stored
// as null rather than dropped. A custom_data that is no object and a modifier_group_ids that is no
// list are ignored, and stored text that does not parse counts as an empty object.
TEST_F(CatalogPayloadTest, CustomDataMergesInOrderOfFirstEntry) {
  struct Case {
    Json payload;
    std::optional<std::string> stored;
    std::string expected;
  };
  const Case cases[] = {
      {Json{{"is_trackable", nullptr}}, R"({"is_trackable":true,"origin":"hill"})",
       R"({"is_trackable":null,"origin":"hill"})"},
      {Json{{"custom_data", {{"origin", "sea"}, {"grade", "A"}}},
            {"modifier_group_ids", {"g1", "g2"}}},
       R"({"is_trackable":true,"origin":"hill"})",
       R"({"is_trackable":true,"origin":"sea","grade":"A","modifier_group_ids":["g1","g2"]})"},
      {Json{{"custom_data", "not an object"}, {"modifier_group_ids", "g1"}}, "not json", "{}"},
      {Json{{"is_trackable", false}}, std::nullopt, R"({"is_trackable":false})"},
  };
  for (const Case& c : cases) {
    std::optional<Product> over;
    if (c.stored) {
      // Works on a copy, so the case's custom data does not leak into the fixture's row. With no
      // stored text the product is built as a new one.
      over = base;
      over->customData = *c.stored;
    }
    EXPECT_EQ(build(c.payload, over).customData.value(), c.expected) << c.payload.dump();
  }
}

// A server's answer to a pushed edit is laid over the row too: a price no till charges keeps the
// stored one (none stored: 0, as no price at all), and is logged.
TEST_F(CatalogPayloadTest, APriceOutsideTheBoundsKeepsTheStoredOne) {
  // The sink installed below writes into this vector by reference, hence the hand-back of the
  // previous sink after the loop.
  std::vector<std::string> logged;
  const LogSink previous =
      setLogSink([&logged](const std::string& line) { logged.push_back(line); });
  for (const Json price : {Json(-1), Json(1e308), Json(1e15), Json(8850000000065), Json("-5")}) {
    SCOPED_TRACE(price.dump());
    // Both builds of a round log, so the count checked below starts from zero for each price.
    logged.clear();
    EXPECT_EQ(build({{"price", price}}, base).price, 1500.0);
    EXPECT_EQ(build({{"price", price}}).price, 0.0);
    // One line from each build: a refused price is logged whether or not there is a stored one to
    // keep.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("product p9: price"), std::string::npos) << logged[0];
  }
  setLogSink(previous);
  // The bounds apply to the number that was read, not to the form it came in: a price sent as text
  // is accepted when it lies within them.
  EXPECT_EQ(build({{"price", "2500.5"}}, base).price, 2500.5);
}

// Text keys are strict where flags and numbers are lenient: a number or a list is neither
// converted nor ignored. The error is std::invalid_argument, not the exception MasterRecord
// throws, so a caller that catches just the latter would miss it.
TEST_F(CatalogPayloadTest, ATextKeyHoldingAnotherKindIsAFault) {
  EXPECT_THROW(build(Json{{"name", 5}}), std::invalid_argument);
  EXPECT_THROW(build(Json{{"barcode", Json::array()}}, base), std::invalid_argument);
  EXPECT_THROW(CatalogPayload::categoryCompanionFromPayload("c", Json{{"parent_id", 3}}),
               std::invalid_argument);
}

// A present null clears the parent, while keys the payload lacks keep the stored values. Members
// not named in the expected record are absent, so the whole-record comparison also catches a
// column that is written by mistake.
TEST_F(CatalogPayloadTest, ACategoryIsLaidOverItsStoredRow) {
  const Category stored{"c1", "b1", "Hot", "root", "Pu", 4, true, "https://img/c", 6};
  const auto category = CatalogPayload::categoryCompanionFromPayload(
      "c1", Json{{"name", "Warm"}, {"parent_id", nullptr}}, stored);
  EXPECT_EQ(category, (CategoriesCompanion{.id = "c1",
                                           .businessId = "b1",
                                           .name = "Warm",
                                           .parentId = std::nullopt,
                                           .alternateName = "Pu",
                                           .position = 4,
                                           .isActive = true,
                                           .imageUrl = "https://img/c"}));
}

// Text that does not parse, or that holds something other than a list, gives an empty list instead
// of an error. Entries that are not objects are dropped; the rest keep their order and their
// values untouched, so the quantity "5.0" remains text.
TEST(StockPayloadTest, ItemListsKeepOnlyObjectsAndCanGrow) {
  struct Case {
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {"not json", "[]"},
      {"{}", "[]"},
      {"", "[]"},
      {R"([{"id":"a","quantity":"5.0"},2,"x",null,[1],{"id":"b"}])",
       R"([{"id":"a","quantity":"5.0"},{"id":"b"}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stockItemList(c.text).dump(), c.expected) << c.text;
  }
  // The empty result is a real array, so a caller can append to it without first checking whether
  // the text was readable.
  auto items = stockItemList("nothing");
  items.push_back(Json{{"id", "c"}});
  EXPECT_EQ(items.dump(), R"([{"id":"c"}])");
}

// Accepts trimmed numeric text and widens whole numbers, but answers an empty optional where
// MasterRecord's number() would throw. A boolean is refused here too rather than counted as 1.
TEST(StockPayloadTest, NumbersReadLikeTheCatalogs) {
  EXPECT_EQ(stockNumber(Json()), std::nullopt);
  EXPECT_EQ(stockNumber(Json(5)), 5.0);
  EXPECT_EQ(stockNumber(Json("2.5")), 2.5);
  EXPECT_EQ(stockNumber(Json(" 7 ")), 7.0);
  EXPECT_EQ(stockNumber(Json("x")), std::nullopt);
  EXPECT_EQ(stockNumber(Json(true)), std::nullopt);
  EXPECT_EQ(stockNumber(Json::object()), std::nullopt);
}

}  // namespace
}  // namespace morvane
