/*
 * Checks how a cashier's discount limit is read, how it refuses a cart's discount, and how
 * discounts already accepted are recognised. A fake source answers two lookups, the business
 * setting and the cashier's stored permissions, and the read turns them into a highest percentage,
 * or into 0 with a reason. Reads are coroutines, so runUntilDone drives each to its end before the
 * result is compared. The later tests build carts, take the discount as a share of the gross and
 * look at the refusal and its wording.
 */
#include "app/models/discount_ceiling.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/models/cart_state.h"

namespace morvane {
namespace {

// Answers from its fields and logs each lookup in order, so a test can tell not only what was read
// but also what was skipped.
class FakeCeilingSource : public DiscountCeilingSource {
 public:
  std::optional<std::string> businessLimit;
  std::map<std::string, std::string> permissionsByUser;
  bool failSettingRead = false;
  std::vector<std::string> reads;

  // The key is logged but not checked: whatever is asked for gets businessLimit. Only a test that
  // looks at reads pins the key's name.
  Task<std::optional<std::string>> businessSetting(std::string key) override {
    reads.push_back("setting:" + key);
    // Thrown inside a coroutine, so the error travels through the task and comes out of
    // runUntilDone.
    if (failSettingRead) throw std::runtime_error("disk I/O error");
    co_return businessLimit;
  }
  // An unknown user gives nullopt, as for a cashier with no row on the device. A known one gives
  // the text unparsed, so malformed JSON reaches the code under test.
  Task<std::optional<CashierPermissionsRecord>> cashier(std::string userId) override {
    reads.push_back("user:" + userId);
    auto it = permissionsByUser.find(userId);
    if (it == permissionsByUser.end()) co_return std::nullopt;
    co_return CashierPermissionsRecord{it->second};
  }
};

// An empty userId means nobody is signed in, while a set userId with empty permissions means the
// cashier has no row. The two lead to different reasons.
struct CeilingCase {
  const char* label;
  std::optional<std::string> business;
  std::optional<std::string> userId;
  std::optional<std::string> permissions;  // of user "u1"; none: no row
  DiscountCeiling expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the struct's
// raw bytes. It has to stay in the same namespace as CeilingCase.
void PrintTo(const CeilingCase& c, std::ostream* os) { *os << c.label; }

class DiscountCeilingCases : public ::testing::TestWithParam<CeilingCase> {};

TEST_P(DiscountCeilingCases, Reads) {
  const CeilingCase& c = GetParam();
  auto source = std::make_shared<FakeCeilingSource>();
  source->businessLimit = c.business;
  // No entry at all is a different case from the text "{}", which is a row that sets no limit.
  if (c.permissions) source->permissionsByUser["u1"] = *c.permissions;
  EXPECT_EQ(runUntilDone(DiscountCeiling::read(source, c.userId)), c.expected);
}

// Its meaning in the table depends on its place: no business limit, nobody signed in, no
// permissions row, or, in the expected result, no reason.
const std::optional<std::string> kNone;

// Of two readable limits the smaller wins: 20 and 15 give 15, 150 and 0 give 0. A missing or blank
// one leaves the other, and with neither the ceiling is 100. A value that is there but unreadable,
// negative or NaN gives 0 with a reason, never 100. The reason quotes the trimmed text, so " 20% "
// appears as "20%". Labels become test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscountCeilingCases,
    ::testing::Values(
        CeilingCase{
            "BothGiveTheSmaller", "20", "u1", R"({"max_discount_percent": 15})", {15, kNone}},
        CeilingCase{
            "BusinessSmaller", "10", "u1", R"({"max_discount_percent": "15"})", {10, kNone}},
        CeilingCase{"BusinessAlone", "20", "u1", R"({"other": 1})", {20, kNone}},
        CeilingCase{"RoleAlone", kNone, "u1", R"({"max_discount_percent": 12.5})", {12.5, kNone}},
        CeilingCase{"NeitherGives100", kNone, "u1", "{}", {100, kNone}},
        CeilingCase{"BlankValuesSetNoCeiling",
                    "   ",
                    "u1",
                    R"({"max_discount_percent": " "})",
                    {100, kNone}},
        CeilingCase{"NullEntrySetsNoCeiling",
                    kNone,
                    "u1",
                    R"({"max_discount_percent": null})",
                    {100, kNone}},
        CeilingCase{"ZeroAndAbove100TakenAsTheyAre",
                    "150",
                    "u1",
                    R"({"max_discount_percent": 0})",
                    {0, kNone}},
        CeilingCase{"TrimmedNumberReads", " 25 ", "u1", "{}", {25, kNone}},
        CeilingCase{"BusinessNotANumber",
                    " 20% ",
                    "u1",
                    "{}",
                    {0, R"(the business discount limit is not a number ("20%"))"}},
        CeilingCase{"BusinessNegative",
                    "-5",
                    "u1",
                    "{}",
                    {0, R"(the business discount limit is not a valid percentage ("-5"))"}},
        CeilingCase{"BusinessNaN",
                    "NaN",
                    "u1",
                    "{}",
                    {0, R"(the business discount limit is not a valid percentage ("NaN"))"}},
        CeilingCase{"RoleNotANumber",
                    "20",
                    "u1",
                    R"({"max_discount_percent": "lots"})",
                    {0, R"(your role's discount limit is not a number ("lots"))"}},
        CeilingCase{"RoleBooleanIsNotANumber",
                    kNone,
                    "u1",
                    R"({"max_discount_percent": true})",
                    {0, R"(your role's discount limit is not a number ("true"))"}},
        CeilingCase{"RoleNegative",
                    kNone,
                    "u1",
                    R"({"max_discount_percent": -1})",
                    {0, R"(your role's discount limit is not a valid percentage ("-1"))"}},
        CeilingCase{
            "NobodySignedIn", "20", kNone, "{}", {0, "no cashier is signed in on this device"}},
        CeilingCase{"CashierNotOnThisDevice",
                    "20",
                    "u1",
                    kNone,
                    {0, "this cashier's record has not reached this device"}},
        CeilingCase{"PermissionsMalformed",
                    "20",
                    "u1",
                    "{max: 5",
                    {0, "this cashier's permissions are stored malformed"}},
        CeilingCase{"PermissionsAList",
                    "20",
                    "u1",
                    "[10]",
                    {0, "this cashier's permissions are not a JSON object"}},
        // Stored as it came inside a JSON string, so no answer's limit measured it.
        CeilingCase{"PermissionsNestedPastTheParserLimit",
                    kNone,
                    "u1",
                    R"({"max_discount_percent":)" + std::string(100000, '[') +
                        std::string(100000, ']') + "}",
                    {0, "this cashier's permissions are stored malformed"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The business limit is read first, and a bad one ends the read. The permissions "[]" would give a
// reason of their own if they were reached, and the log shows that the cashier was not looked up.
TEST(DiscountCeilingTest, UnreadableBusinessLimitSkipsTheRole) {
  auto source = std::make_shared<FakeCeilingSource>();
  source->businessLimit = "abc";
  source->permissionsByUser["u1"] = "[]";
  const DiscountCeiling ceiling = runUntilDone(DiscountCeiling::read(source, "u1"));
  EXPECT_EQ(ceiling.reason, R"(the business discount limit is not a number ("abc"))");
  EXPECT_EQ(source->reads, std::vector<std::string>{"setting:max_discount_percent"});
}

// A failing source must not pass for a cashier limited to 0 %, so the exception reaches the caller
// instead of turning into a reason.
TEST(DiscountCeilingTest, ReadFailuresAreErrorsNotCeilings) {
  auto source = std::make_shared<FakeCeilingSource>();
  source->failSettingRead = true;
  EXPECT_THROW(runUntilDone(DiscountCeiling::read(source, "u1")), std::runtime_error);
}

// The ceiling holds for the order's whole discount: its line discounts and bill discount
// together, as a share of the gross.
TEST(DiscountCeilingTest, LineAndBillDiscountsAreHeldTogether) {
  struct Case {
    const char* label;
    double linePercent;  // on each of the two lines; 0 for none
    std::optional<double> billPercent;
    bool refused;
  };
  // Gross is two lines of 3 × 1000, so 6000. Lines at 5 % take 300; a bill discount of 6 % of the
  // remaining 5700 takes 342, and 642 is 10.7 %, refused. At 5 % the bill takes 285, and 585 is
  // 9.75 %, allowed. Exactly 10 % passes, so the limit is inclusive.
  const Case cases[] = {
      {"a line at 100%", 100, std::nullopt, true},
      {"lines at 10%", 10, std::nullopt, false},
      {"lines 5% and the bill 6%", 5, 6, true},
      {"lines 5% and the bill 5%", 5, 5, false},
      {"the bill alone at 10%", 0, 10, false},
      {"the bill alone at 10.5%", 0, 10.5, true},
      {"no discount", 0, std::nullopt, false},
  };
  const DiscountCeiling ceiling{10, std::nullopt};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CartState cart;
    for (const char* id : {"tea", "cake"}) {
      CartItemOptions options;
      options.quantity = 3;
      // With 0 the options keep no type and no value, so the line has no discount at all rather
      // than one of 0 %.
      if (c.linePercent > 0) {
        options.discountType = kPercentageDiscount;
        options.discountValue = c.linePercent;
      }
      cart.items.emplace_back(CartProduct{id, id, 1000}, options);
    }
    if (c.billPercent) {
      cart.discountType = kPercentageDiscount;
      cart.discountValue = *c.billPercent;
    }
    // Picks the wording: with line discounts in play the percentage covers more than the bill
    // discount, and the message has to say so.
    const bool lines = c.linePercent > 0;
    const std::optional<std::string> refusal =
        ceiling.refusal(cashierDiscountPercent(cart.totals()), lines);
    EXPECT_EQ(refusal.has_value(), c.refused);
    if (refusal) {
      // Only the start is compared, because the percentage differs by case; the full sentences are
      // checked once below.
      EXPECT_TRUE(refusal->starts_with(lines ? "Over the 10% limit — with the line discounts "
                                             : "Over the 10% limit — this is "))
          << *refusal;
    }
  }
  // 5% of the lines and 6% of what is left: 10.7% of the gross, which nobody typed.
  EXPECT_EQ(discountCeilingMessage(10, 10.7, true),
            "Over the 10% limit — with the line discounts this order is 10.7% off. The server "
            "would refuse the sale.");
  // Without the third argument the message takes the wording for an order with no line discounts.
  EXPECT_EQ(discountCeilingMessage(10, 10.5),
            "Over the 10% limit — this is 10.5%. The server would refuse the sale.");
  // An unreadable ceiling refuses any discount, and no discount is never refused.
  const DiscountCeiling unread{0, std::string("this device could not read your discount limit")};
  // When a ceiling has a reason, the message gives that reason instead of a limit, and even 1 % is
  // refused.
  EXPECT_EQ(unread.refusal(1), "Discount unavailable — this device could not read your discount "
                               "limit. Sync and try again.");
  EXPECT_EQ(unread.refusal(0), std::nullopt);
}

}  // namespace
// What a manager accepted of a received order's money off covers the order while no discount is
// new or larger; the record survives being stored as text and refuses what is not one.
TEST(DiscountCeilingTest, AcceptedDiscountsCoverOnlyWhatWasAccepted) {
  // Accepted: 300 off the two teas (10 % each) and 200 off the bill.
  const AcceptedDiscounts accepted{{{"tea", 300}}, 200};
  struct Case {
    const char* label;
    double teaPercent;
    int teas;
    double cakeFixed;  // 0: none
    double bill;       // fixed, 0: none
    bool covered;
  };
  // Amounts are compared, not rates. Three teas at 10 % are the accepted 300, but four come to 400
  // and are not covered, nor is 20 % of three, 600. The cake has no accepted entry, so 100 off it
  // counts as new. Smaller or absent discounts pass.
  const Case cases[] = {
      {"as accepted", 10, 3, 0, 200, true},
      {"less than accepted", 5, 3, 0, 0, true},
      {"no discount at all", 0, 3, 0, 0, true},
      {"the tea's discount larger", 20, 3, 0, 200, false},
      {"one more tea at the same rate", 10, 4, 0, 200, false},
      {"a new line discount", 10, 3, 100, 200, false},
      {"the bill discount larger", 10, 3, 0, 250, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CartState cart;
    CartItemOptions tea;
    tea.quantity = c.teas;
    if (c.teaPercent > 0) {
      tea.discountType = kPercentageDiscount;
      tea.discountValue = c.teaPercent;
    }
    // The product id "tea" ties this line to the accepted 300. The row id cannot, as each new line
    // gets a fresh one.
    cart.items.emplace_back(CartProduct{"tea", "Tea", 1000}, tea);
    CartItemOptions cake;
    if (c.cakeFixed > 0) {
      cake.discountType = "fixed";
      cake.discountValue = c.cakeFixed;
    }
    // The cake is in the cart in each case, so a line with neither a discount nor an accepted
    // entry must not break the cover.
    cart.items.emplace_back(CartProduct{"cake", "Cake", 2000}, cake);
    if (c.bill > 0) {
      cart.discountType = "fixed";
      cart.discountValue = c.bill;
    }
    EXPECT_EQ(accepted.covers(cart), c.covered);
  }
  // Writing the record as text and reading it back must give an equal record, or an accepted order
  // would lose its cover once stored.
  EXPECT_EQ(AcceptedDiscounts::fromJsonText(accepted.toJsonText()), accepted);
  // Refused in turn: empty text, a list, a missing bill, an amount given as text, and lines that
  // are not an object. Reading is stricter than for the permissions limit, where "15" as text is
  // accepted.
  for (const char* text :
       {"", "[]", "{\"lines\": {}}", "{\"lines\": {\"tea\": \"300\"}, \"bill\": 0}",
        "{\"lines\": [], \"bill\": 0}"}) {
    EXPECT_EQ(AcceptedDiscounts::fromJsonText(text), std::nullopt) << text;
  }
}

}  // namespace morvane
