// A guest's folio read from the server's answer: the totals, the lines' fallbacks and the grouping
// by outlet.
#include "app/models/folio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

using nlohmann::json;

TEST(FolioTest, TotalsPaidAndBalanceAsTheServerWritesThem) {
  struct Case {
    const char* body;
    double total;
    double paid;
    double balance;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"charges":[{"amount":40},{"amount":"2.5"}]})", 42.5, 0, 42.5},
           {R"({"charges":[{"amount":40}],"total_amount":null,"amount_paid":"12.5"})", 40, 12.5,
            27.5},
           {R"({"charges":[],"total_amount":"100","amount_paid":"abc"})", 100, 0, 100},
           {R"({"total_amount":100,"amount_paid":120})", 100, 120, -20},
           {R"({"total_amount":"n/a","amount_paid":true,"charges":null})", 0, 0, 0},
       }) {
    const FolioData folio = FolioData::fromJson(json::parse(c.body));
    EXPECT_EQ(folio.totalAmount, c.total) << c.body;
    EXPECT_EQ(folio.amountPaid, c.paid) << c.body;
    EXPECT_EQ(folio.balance, c.balance) << c.body;
  }
}

TEST(FolioTest, LinesTakeTheirFallbacks) {
  const FolioData folio = FolioData::fromJson(json::parse(R"({
      "guest_name": "Aung Min", "room_name": 101, "charges": [
        {"amount": 5},
        {"outlet_type": "spa", "name": "Massage", "quantity": "2", "amount": 70},
        {"outlet_type": "gift_shop", "description": "Scarf", "name": "ignored", "quantity": "x"}]})"));
  EXPECT_EQ(folio.guestName, "Aung Min");
  EXPECT_EQ(folio.roomName, "101");
  ASSERT_EQ(folio.lines.size(), 3u);
  EXPECT_EQ(folio.lines[0], (FolioLineItem{"pos", "", 1, 5}));
  EXPECT_EQ(folio.lines[1], (FolioLineItem{"spa", "Massage", 2, 70}));
  EXPECT_EQ(folio.lines[2], (FolioLineItem{"gift_shop", "Scarf", 1, 0}));
  EXPECT_EQ(FolioData::fromJson(json::object()).guestName, "");
}

TEST(FolioTest, AnOutletSplitByAnotherFormsOneGroupWhereItFirstOccurs) {
  const FolioData folio = FolioData::fromJson(json::parse(R"({"charges": [
      {"outlet_type": "restaurant", "description": "Lunch", "amount": 10},
      {"outlet_type": "spa", "description": "Sauna", "amount": 30},
      {"outlet_type": "restaurant", "description": "Dinner", "amount": 15}]})"));
  const auto groups = folio.groupedByOutlet();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, "restaurant");
  ASSERT_EQ(groups[0].second.size(), 2u);
  EXPECT_EQ(groups[0].second[0].description, "Lunch");
  EXPECT_EQ(groups[0].second[1].description, "Dinner");
  EXPECT_EQ(groups[1].first, "spa");
  EXPECT_EQ(folio.outletSubtotals(),
            (std::vector<std::pair<std::string, double>>{{"restaurant", 25}, {"spa", 30}}));
}

TEST(FolioTest, AnAnswerOfAnotherShapeIsRefused) {
  for (const char* bad : {R"({"charges":"none"})", R"([])"}) {
    EXPECT_THROW(FolioData::fromJson(json::parse(bad)), std::runtime_error) << bad;
  }
}

// A charge that is not an object is left out; the others make the folio and, without a total from
// the server, its total.
TEST(FolioTest, AChargeThatIsNotAnObjectCostsOnlyItself) {
  for (const char* bad : {"1", R"("Minibar")", "null", "[]"}) {
    SCOPED_TRACE(bad);
    const FolioData folio = FolioData::fromJson(json::parse(
        std::string(R"({"charges":[{"description":"Lunch","amount":25},)") + bad +
        R"(,{"description":"Spa","amount":30}],"amount_paid":5})"));
    ASSERT_EQ(folio.lines.size(), 2u);
    EXPECT_EQ(folio.lines[0].description, "Lunch");
    EXPECT_EQ(folio.lines[1].description, "Spa");
    EXPECT_EQ(folio.totalAmount, 55);
    EXPECT_EQ(folio.balance, 50);
  }
}

// Whether the folio holds a charge this terminal posted: only by the transaction a line names.
// Lines without names can show that it lacks the charge (an item finds no line of its own), never
// that it holds it: another till's identical charge reads the same.
TEST(FolioTest, AChargeIsFoundOnTheFolioOnlyByItsTransaction) {
  const json items = json::parse(R"([
      {"description": "Latte", "quantity": 2, "unit_price": 3500},
      {"description": "Tax", "quantity": 1, "unit_price": 350}])");
  const auto line = [](const char* description, double quantity, double amount,
                       const char* outlet = "minimart") {
    return json{{"outlet_type", outlet},
                {"description", description},
                {"quantity", quantity},
                {"amount", amount}};
  };
  json named = line("Latte", 2, 7000);
  named["transaction_id"] = "ch-1";
  named["charge_id"] = "charge-7";
  json other = line("Latte", 2, 7000);
  other["transaction_id"] = "ch-2";
  struct Case {
    const char* name;
    json folio;
    FolioHolding holding;
    const char* serverChargeId;
  } cases[] = {
      {"named, its transaction",
       {{"charges", {line("Room night", 1, 50000), named}}},
       FolioHolding::holds,
       "charge-7"},
      {"named, another transaction only",
       {{"charges", {other, line("Tax", 1, 350)}}},
       FolioHolding::lacks,
       ""},
      {"unnamed, every item",
       {{"charges", {line("Tax", 1, 350), line("Latte", 2, 7000)}}},
       FolioHolding::indistinct,
       ""},
      {"unnamed, an item missing",
       {{"charges", {line("Latte", 2, 7000)}}},
       FolioHolding::lacks,
       ""},
      {"unnamed, another outlet",
       {{"charges", {line("Latte", 2, 7000, "spa"), line("Tax", 1, 350)}}},
       FolioHolding::lacks,
       ""},
      {"unnamed, another amount",
       {{"charges", {line("Latte", 1, 3500), line("Tax", 1, 350)}}},
       FolioHolding::lacks,
       ""},
      {"no charges list", {{"total_amount", 0}}, FolioHolding::unknown, ""},
      {"not an object", json::array(), FolioHolding::unknown, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FolioMatch match = matchFolioCharge(c.folio, {"ch-1"}, "minimart", items);
    EXPECT_EQ(match.holding, c.holding);
    EXPECT_EQ(match.serverChargeId, c.serverChargeId);
  }
  // One folio line answers for one item only: the same dish charged twice needs two lines.
  const json twice = json::parse(R"([
      {"description": "Tea", "quantity": 1, "unit_price": 500},
      {"description": "Tea", "quantity": 1, "unit_price": 500}])");
  EXPECT_EQ(
      matchFolioCharge({{"charges", {line("Tea", 1, 500)}}}, {"ch-1"}, "minimart", twice).holding,
      FolioHolding::lacks);
  EXPECT_EQ(matchFolioCharge({{"charges", {line("Tea", 1, 500), line("Tea", 1, 500)}}}, {"ch-1"},
                             "minimart", twice)
                .holding,
            FolioHolding::indistinct);
}

// Without transaction ids only a count can say, and only that the folio lacks the charge: the
// lines this terminal's confirmed charges of the stay account for are theirs, and a line left
// over may be this charge's or another till's.
TEST(FolioTest, WithoutIdsTheLinesLeftByTheStaysConfirmedChargesNeverConfirmOne) {
  const json items = json::parse(R"([{"description": "Tea", "quantity": 3, "unit_price": 5000}])");
  const json line = {
      {"outlet_type", "minimart"}, {"description", "Tea"}, {"quantity", 3}, {"amount", 15000}};
  const json withCake = json::parse(R"([
      {"description": "Tea", "quantity": 3, "unit_price": 5000},
      {"description": "Cake", "quantity": 1, "unit_price": 3000}])");
  const FolioRival confirmed{.outletType = "minimart", .items = items, .confirmed = true};
  const FolioRival unsettled{.outletType = "minimart", .items = items, .confirmed = false};
  struct Case {
    const char* name;
    int lines;  // of Tea × 3 on the folio
    std::vector<FolioRival> rivals;
    FolioHolding holding;
  } cases[] = {
      {"its line only", 1, {}, FolioHolding::indistinct},
      {"a confirmed twin takes the one line", 1, {confirmed}, FolioHolding::lacks},
      {"a line left over the confirmed twin", 2, {confirmed}, FolioHolding::indistinct},
      {"a confirmed order holding the line among others",
       1,
       {{.outletType = "minimart", .items = withCake, .confirmed = true}},
       FolioHolding::lacks},
      {"a confirmed twin at another outlet",
       1,
       {{.outletType = "spa", .items = items, .confirmed = true}},
       FolioHolding::indistinct},
      {"one line left for two unsettled twins",
       2,
       {confirmed, unsettled},
       FolioHolding::indistinct},
      {"a line left for each unsettled twin", 3, {confirmed, unsettled}, FolioHolding::indistinct},
      {"no line left for either", 1, {confirmed, unsettled}, FolioHolding::lacks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json folio = {{"charges", json::array()}};
    for (int i = 0; i < c.lines; ++i) folio["charges"].push_back(line);
    EXPECT_EQ(matchFolioCharge(folio, {"ch-2"}, "minimart", items, c.rivals).holding, c.holding);
  }
  // A folio longer than any stay runs to is not counted through: it says nothing.
  const json huge = {{"charges", std::vector<json>(kMaxFolioLines + 1, line)}};
  EXPECT_EQ(matchFolioCharge(huge, {"ch-2"}, "minimart", items).holding, FolioHolding::unknown);
}

}  // namespace
}  // namespace morvane
