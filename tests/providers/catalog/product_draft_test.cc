/*
 * Covers a product form held as typed text: how it is filled from a stored product, when saving is
 * refused, and what it sends. Amounts and the position stay strings in draft.text until a method
 * reads them, so spaces, blanks and unreadable numbers are handled there. An edit goes out through
 * changedFields as a difference from the product the draft was built from, and a creation through
 * newProduct as a full record. The barcode step also needs a BarcodeLookup, whose answer counts
 * just for the text it was taken for.
 */
#include "app/providers/catalog/product_draft.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvane {
namespace {

using nlohmann::ordered_json;

// The stored product behind the edit tests. Their expected changes are differences from these
// values, so changing one here can alter what those cases expect to be sent.
Product tea() {
  Product p;
  p.id = "p1";
  p.name = "Tea";
  p.barcode = "123";
  p.sku = "TEA-1";
  p.price = 12500;
  p.costPrice = 10000;
  p.taxClass = "no_tax";
  p.categoryId = "drinks";
  p.position = 3;
  p.customData = R"({"is_trackable":true})";
  return p;
}

TEST(ProductDraftTest, AnEditStartsFromTheStoredProductAndSendsNothingUntouched) {
  const ProductDraft draft(tea());
  EXPECT_EQ(draft.text.barcode, "123");
  EXPECT_EQ(draft.text.name, "Tea");
  // The numeric 12500 is shown without decimals. Text that read back as another number would make
  // an untouched edit send a price.
  EXPECT_EQ(draft.text.price, "12500");
  EXPECT_EQ(draft.text.cost, "10000");
  EXPECT_EQ(draft.text.position, "3");
  EXPECT_EQ(draft.taxClass, "no_tax");
  // The tracking flag comes out of the JSON in customData, where tea() sets is_trackable to true.
  EXPECT_TRUE(draft.tracked);
  EXPECT_EQ(draft.changedFields(), ordered_json::object());
  EXPECT_EQ(ProductDraft().taxClass, "standard");
}

TEST(ProductDraftTest, ASaveIsRefusedForTheFirstRuleItBreaks) {
  // The refusal and the price error are separate results: saveRefusal gives one message, for the
  // first broken rule, while priceError looks at the price alone and is an empty string when there
  // is nothing to show.
  struct Case {
    const char* what;
    std::function<void(ProductDraft&)> edit;
    std::optional<std::string> refusal;
    std::string priceError;
  };
  const std::string refused = ProductDraft::kPriceRefused;
  const Case cases[] = {
      {"all fine", [](ProductDraft&) {}, std::nullopt, ""},
      {"no price is allowed", [](ProductDraft& d) { d.text.price = ""; }, std::nullopt, ""},
      {"price with spaces", [](ProductDraft& d) { d.text.price = " 12.5 "; }, std::nullopt, ""},
      {"free", [](ProductDraft& d) { d.text.price = "0"; }, std::nullopt, ""},
      {"blank name", [](ProductDraft& d) { d.text.name = "  "; }, ProductDraft::kNameRequired, ""},
      {"name before price",
       [](ProductDraft& d) {
         // Two rules are broken at once. The refusal names the missing name, yet priceError still
         // reports the -1.
         d.text.name = "";
         d.text.price = "-1";
       },
       ProductDraft::kNameRequired, refused},
      {"negative price", [](ProductDraft& d) { d.text.price = "-5"; }, refused, refused},
      {"no number", [](ProductDraft& d) { d.text.price = "12,5"; }, refused, refused},
      {"not finite", [](ProductDraft& d) { d.text.price = "Infinity"; }, refused, refused},
      {"supplier without cost", [](ProductDraft& d) { d.supplierId = "s1"; },
       ProductDraft::kSupplierCostRequired, ""},
      {"supplier with a negative cost",
       [](ProductDraft& d) {
         // The supplier cost is checked only once a supplier is chosen; the same "-2" without a
         // supplierId is accepted further down.
         d.supplierId = "s1";
         d.text.supplierCost = "-2";
       },
       ProductDraft::kSupplierCostRefused, ""},
      {"supplier at no cost",
       [](ProductDraft& d) {
         // Zero is a real cost, unlike a blank, which would be refused as missing.
         d.supplierId = "s1";
         d.text.supplierCost = "0";
       },
       std::nullopt, ""},
      {"a cost without a supplier is not linked",
       [](ProductDraft& d) { d.text.supplierCost = "-2"; }, std::nullopt, ""},
      {"a position left empty", [](ProductDraft& d) { d.text.position = ""; }, std::nullopt, ""},
      {"a grouped position", [](ProductDraft& d) { d.text.position = "1,200"; }, std::nullopt, ""},
      {"a position with a fraction", [](ProductDraft& d) { d.text.position = "1.5"; },
       ProductDraft::kPositionRefused, ""},
      {"a position that is no number", [](ProductDraft& d) { d.text.position = "1 2"; },
       ProductDraft::kPositionRefused, ""},
      {"a position past any integer", [](ProductDraft& d) { d.text.position = "1e300"; },
       ProductDraft::kPositionRefused, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a draft that would be accepted, so the edit alone decides the result.
    ProductDraft draft;
    draft.text.name = "Tea";
    draft.text.price = "12500";
    c.edit(draft);
    EXPECT_EQ(draft.saveRefusal(), c.refusal);
    EXPECT_EQ(draft.priceError(), c.priceError);
  }

  // Every amount typed on the page is held to the same bounds, each refused in its own words
  // before anything is saved or queued.
  struct Field {
    const char* name;
    // Puts the text into one field together with whatever makes that field count; for the supplier
    // cost that includes choosing a supplier.
    std::function<void(ProductDraft&, const char*)> type;
    std::string refusal;
  };
  const Field fields[] = {
      {"price", [](ProductDraft& d, const char* t) { d.text.price = t; }, refused},
      {"cost", [](ProductDraft& d, const char* t) { d.text.cost = t; },
       ProductDraft::kCostRefused},
      {"supplier cost",
       [](ProductDraft& d, const char* t) {
         d.supplierId = "s1";
         d.text.supplierCost = t;
       },
       ProductDraft::kSupplierCostRefused},
  };
  struct Typed {
    const char* text;
    bool taken;
  };
  // The upper bound lies above 999999999.5 and no higher than 1000000000, which is already
  // refused. NaN and "1e308" are here because both read as doubles, so a check that the text
  // parses would not stop them.
  const Typed typed[] = {{"-1", false},           {"1e308", false},     {"8850000000065", false},
                         {"1000000000", false},   {"NaN", false},       {"abc", false},
                         {"999999999.5", true},   {" 12.5 ", true},     {"0", true}};
  for (const Field& field : fields) {
    for (const Typed& t : typed) {
      SCOPED_TRACE(std::string(field.name) + " typed as \"" + t.text + "\"");
      ProductDraft draft;
      draft.text.name = "Tea";
      field.type(draft, t.text);
      EXPECT_EQ(draft.saveRefusal(),
                t.taken ? std::nullopt : std::optional<std::string>(field.refusal));
      // Just the price field feeds priceError, so a bad cost or supplier cost has to leave it
      // empty.
      EXPECT_EQ(draft.priceError(), !t.taken && field.refusal == refused ? refused : "");
    }
    // Left empty: only a chosen supplier asks for its cost.
    ProductDraft empty;
    empty.text.name = "Tea";
    field.type(empty, "");
    // A blank supplier cost has its own message, asking for the cost, rather than the one for an
    // amount out of bounds.
    EXPECT_EQ(empty.saveRefusal(),
              field.refusal == ProductDraft::kSupplierCostRefused
                  ? std::optional<std::string>(ProductDraft::kSupplierCostRequired)
                  : std::nullopt)
        << field.name;
  }

  ProductDraft linked;
  linked.text.supplierCost = "-2";
  // A refused amount reads as -1 whatever was typed: "-2" does not come back as -2.
  EXPECT_EQ(linked.supplierCost(), -1);
  linked.text.supplierCost = " 7.5";
  EXPECT_EQ(linked.supplierCost(), 7.5);
}

TEST(ProductDraftTest, IdentifyGoesOnOnlyOnAnAnswerForTheBarcodeTyped) {
  using C = ProductDraft::Continue;
  // A blank barcode has nothing to look up, so the step goes on even with an empty BarcodeLookup.
  ProductDraft blank;
  blank.text.barcode = " ";
  EXPECT_EQ(blank.continueFromIdentify(BarcodeLookup{}, false), C::proceed);
  // The cases capture this by reference, so it has to outlive the loop that runs them.
  LocalDuplicate local{tea()};
  struct Case {
    const char* what;
    std::function<void(BarcodeLookup&)> setUp;
    bool lookupRunning;
    C expected;
  };
  const Case cases[] = {
      {"never looked up", [](BarcodeLookup&) {}, false, C::lookUp},
      {"free barcode", [](BarcodeLookup& d) { d.take("999", NoDuplicate{}); }, false, C::proceed},
      {"a lookup is running", [](BarcodeLookup& d) { d.take("999", NoDuplicate{}); }, true,
       C::lookUp},
      {"the answer was for another text", [](BarcodeLookup& d) { d.take("99", NoDuplicate{}); },
       false, C::lookUp},
      {"duplicate", [&](BarcodeLookup& d) { d.take("999", local); }, false, C::blocked},
      {"duplicate on the server",
       [](BarcodeLookup& d) {
         // A duplicate known only from the server blocks just as a local one does.
         d.take("999", ServerDuplicate{{{"name", "Tea"}}});
       },
       false, C::blocked},
      {"duplicate acknowledged",
       [&](BarcodeLookup& d) {
         // The acknowledgement is set after take(), so it belongs to this answer and lifts the
         // block.
         d.take("999", local);
         d.duplicateAcknowledged = true;
       },
       false, C::proceed},
      {"a new answer needs a new acknowledgement",
       [&](BarcodeLookup& d) {
         // The same two steps in the other order: take() drops the earlier acknowledgement, so one
         // given for a previous duplicate can't wave this one through.
         d.duplicateAcknowledged = true;
         d.take("999", local);
       },
       false, C::blocked},
      {"cleared",
       [](BarcodeLookup& d) {
         // Clearing forgets the answer too, which puts the draft back to needing a lookup.
         d.take("999", NoDuplicate{});
         d.clear();
       },
       false, C::lookUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProductDraft draft;
    // The spaces are deliberate: the answer was taken for "999", so the typed text has to be
    // trimmed before the two are compared.
    draft.text.barcode = " 999 ";
    BarcodeLookup lookup;
    c.setUp(lookup);
    EXPECT_EQ(draft.continueFromIdentify(lookup, c.lookupRunning), c.expected);
  }
}

TEST(ProductDraftTest, AnEditSendsOnlyWhatChanged) {
  struct Case {
    const char* what;
    std::function<void(ProductDraft&)> edit;
    ordered_json sent;
  };
  // An emptied optional field is sent as null, which clears it, while an emptied price is left out
  // and the stored one stays. Numbers are compared by value: "12500.0" equals the stored 12500 and
  // sends nothing.
  const Case cases[] = {
      {"emptied price keeps the price", [](ProductDraft& d) { d.text.price = ""; }, {}},
      {"same price written otherwise", [](ProductDraft& d) { d.text.price = "12500.0"; }, {}},
      {"price", [](ProductDraft& d) { d.text.price = "13000"; }, {{"price", 13000.0}}},
      {"emptied cost", [](ProductDraft& d) { d.text.cost = ""; }, {{"cost_price", nullptr}}},
      {"name trimmed",
       [](ProductDraft& d) { d.text.name = " Green tea "; },
       {{"name", "Green tea"}}},
      {"emptied sku and barcode",
       [](ProductDraft& d) {
         // The sku is emptied first but barcode comes first in the expected object. An
         // ordered_json compares its members in order, so the order in which changedFields writes
         // them matters.
         d.text.sku = " ";
         d.text.barcode = "";
       },
       {{"barcode", nullptr}, {"sku", nullptr}}},
      {"alternate name",
       [](ProductDraft& d) { d.text.alternateName = "Trà"; },
       {{"alternate_name", "Trà"}}},
      {"category and tax class",
       [](ProductDraft& d) {
         // Having no category is itself a change from "drinks", so it goes out as null.
         d.categoryId.reset();
         d.taxClass = "standard";
       },
       {{"category_id", nullptr}, {"tax_class", "standard"}}},
      {"position", [](ProductDraft& d) { d.text.position = " +12 "; }, {{"position", 12}}},
      {"position written as a whole decimal",
       [](ProductDraft& d) { d.text.position = "12.0"; },
       {{"position", 12}}},
      {"position with a fraction is kept", [](ProductDraft& d) { d.text.position = "1.5"; }, {}},
      {"position past any integer is kept", [](ProductDraft& d) { d.text.position = "1e300"; }, {}},
      {"position no number is kept", [](ProductDraft& d) { d.text.position = "x"; }, {}},
      {"tracking", [](ProductDraft& d) { d.tracked = false; }, {{"is_trackable", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProductDraft draft(tea());
    c.edit(draft);
    // A case written with {} holds a JSON null, whereas changedFields returns an empty object when
    // nothing changed; the two would not compare equal.
    const ordered_json expected = c.sent.is_null() ? ordered_json::object() : c.sent;
    EXPECT_EQ(draft.changedFields(), expected);
  }
}

TEST(ProductDraftTest, ANewProductTakesTheTrimmedTextAndLeavesBlanksOut) {
  ProductDraft draft;
  // Designated initializers have to follow the order in which the fields are declared.
  draft.text = {.barcode = " 42 ",
                .name = " Tea ",
                .alternateName = "  ",
                .price = "",
                .cost = "x",
                .sku = "",
                .position = "7",
                .supplierCost = ""};
  draft.categoryId = "drinks";
  draft.tracked = true;
  // Unlike saveRefusal, newProduct doesn't reject bad text: the cost "x" becomes no cost and the
  // blank price becomes 0. A caller that wants such input refused has to ask saveRefusal first.
  const CatalogMgmtNotifier::NewProduct p = draft.newProduct("b1", "/tmp/photo.jpg");
  EXPECT_EQ(p.businessId, "b1");
  EXPECT_EQ(p.name, "Tea");
  EXPECT_EQ(p.barcode, "42");
  EXPECT_EQ(p.alternateName, std::nullopt);
  EXPECT_EQ(p.sku, std::nullopt);
  EXPECT_EQ(p.price, 0);
  EXPECT_EQ(p.costPrice, std::nullopt);
  EXPECT_EQ(p.position, 7);
  EXPECT_EQ(p.categoryId, "drinks");
  EXPECT_EQ(p.taxClass, "standard");
  EXPECT_TRUE(p.trackable);
  EXPECT_EQ(p.localImagePath, "/tmp/photo.jpg");
  // A position that can't be read falls back to 0, not to the 7 read before.
  draft.text.position = "seven";
  EXPECT_EQ(draft.newProduct("b1", std::nullopt).position, 0);
}

}  // namespace
}  // namespace morvane
