// How a stock take reads on the counting screen and how its online actions are worded.
#include "app/services/stock/stock_take_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/api/api_response.h"
#include "database/tables/stock_takes.h"

namespace morvane {
namespace {

// Builds a take in memory. The scope is fixed to "location", which is where the card title's first
// word comes from; status, blindness, lines and location name are what the tests vary.
StockTake take(std::string status, bool blind, std::string items,
               std::optional<std::string> location = std::nullopt) {
  StockTake t;
  t.id = "st-1";
  t.businessId = "b1";
  t.status = std::move(status);
  t.scopeType = "location";
  t.blindCount = blind;
  t.locationName = std::move(location);
  t.itemsJson = std::move(items);
  return t;
}

// An empty status stands for a request that got no answer. Without a body the data is JSON null,
// so the banner must cope with having neither an error nor a code to read.
ApiResponse answer(std::optional<int> status, nlohmann::json body = nullptr) {
  ApiResponse r;
  r.statusCode = status;
  r.data = std::move(body);
  return r;
}

// Each line is uneven in its own way: figures as text or number, an unreadable count, a numeric
// id, no zone, no item. L1 and L2 share product P in two zones, and L4's count of zero must not
// pass for a missing one.
constexpr const char* kLines = R"([
  {"id": "L1", "item_name": "Croissant", "zone": "Front", "counted_quantity": "4.0",
   "system_quantity": 12, "product": {"id": "P", "name": "Croissant"}},
  {"id": "L2", "zone": "Back", "counted_quantity": "lots", "system_quantity": "6",
   "review_status": "flagged", "product": {"id": "P", "name": "Croissant"}},
  {"id": 3, "item_name": "Flour", "review_status": "recounted",
   "ingredient": {"id": "I", "name": "Flour"}},
  {"id": "L4", "item_name": "Mystery", "zone": "Back", "counted_quantity": 0}
])";

TEST(StockTakeViewTest, LinesSortByZoneWithUnzonedFirstAndReadTheirFiguresLeniently) {
  // The numeric id 3 is read as the text "3". That line has no zone and leads; Back then gives L2
  // and L4, and Front gives L1.
  const auto lines = StockTakeView::byZone(kLines);
  std::vector<std::string> order;
  for (const auto& l : lines) order.push_back(l.id);
  EXPECT_EQ(order, (std::vector<std::string>{"3", "L2", "L4", "L1"}));
  EXPECT_EQ(lines[0].title, "Flour");
  // L2 has no item_name, so its title is made of id and zone, although its product carries a name.
  EXPECT_EQ(lines[1].title, "L2 — Back");
  EXPECT_EQ(lines[0].itemId, "I");
  EXPECT_EQ(lines[2].itemId, std::nullopt);
  // A counted text that is not a number counts on the card but not in the progress.
  EXPECT_EQ(StockTakeView::progress(lines), "2 of 4 counted · 3 zone(s)");
  // L1, L2 and L4 make 3 here because L2's "lots" is present, while progress above drops it and
  // gives 2. Lines without a zone count there as a zone of their own, hence 3 zones. The blind
  // mark and the location appear only when the take has them.
  EXPECT_EQ(StockTakeView::cardSubtitle(take("in_progress", true, kLines, "Main")),
            "3 of 4 counted · blind · Main");
  EXPECT_EQ(StockTakeView::cardTitle(take("in_progress", false, "[]")),
            "location count · in_progress");

  const auto none = StockTakeView::lines("[]");
  EXPECT_EQ(StockTakeView::progress(none), "0 of 0 counted · 0 zone(s)");
  // Items that can't be parsed read as no lines at all, so the card still gets a subtitle.
  EXPECT_EQ(StockTakeView::cardSubtitle(take("in_progress", false, "not json")), "0 of 0 counted");
}

TEST(StockTakeViewTest, SystemFiguresAreWithheldOnlyWhileABlindTakeIsCounted) {
  const auto lines = StockTakeView::lines(kLines);
  struct Case {
    const char* status;
    bool blind;
    bool shown;
  };
  // Both conditions are needed to hide the figures: a blind take shows them once it leaves
  // in_progress, and an open take that isn't blind shows them from the start.
  for (const Case& c : {Case{"in_progress", true, false}, Case{"pending_review", true, true},
                        Case{"completed", true, true}, Case{"in_progress", false, true}}) {
    SCOPED_TRACE(std::string(c.status) + (c.blind ? " blind" : ""));
    const bool shown = StockTakeView::showsSystemFigures(take(c.status, c.blind, kLines));
    EXPECT_EQ(shown, c.shown);
    // subtitle doesn't look at the take itself. The caller has to pass the answer of
    // showsSystemFigures, or a blind count would reveal its system figure.
    EXPECT_EQ(StockTakeView::subtitle(lines[0], shown),
              c.shown ? "counted: 4 · system: 12" : "counted: 4");
  }
  // An unreadable count shows a dash, not zero, and the review status stands between the two
  // figures.
  EXPECT_EQ(StockTakeView::subtitle(lines[1], true), "counted: — · flagged · system: 6");
  // L4 has no system quantity, so that part is left out even though the figures may be shown; its
  // zero is a real count.
  EXPECT_EQ(StockTakeView::subtitle(lines[3], true), "counted: 0");
}

TEST(StockTakeViewTest, ReviewButtonsAndRecountIdsFollowTheReviewStatus) {
  const auto lines = StockTakeView::lines(kLines);
  EXPECT_TRUE(StockTakeView::hasLinesForReview(lines));
  // Both flagged and recounted lines are sent back, in the order of the JSON, while a flagged line
  // is what brings up the buttons.
  EXPECT_EQ(StockTakeView::recountIds(lines), (std::vector<std::string>{"L2", "3"}));
  // Only "recounted": no buttons, but the line is still sent back on a recount.
  const auto recounted = StockTakeView::lines(R"([{"id": "A", "review_status": "recounted"}])");
  EXPECT_FALSE(StockTakeView::hasLinesForReview(recounted));
  EXPECT_EQ(StockTakeView::recountIds(recounted), std::vector<std::string>{"A"});
  // One item in two zones: both lines are its lines.
  EXPECT_EQ(StockTakeView::linesOfItem(lines, "P").size(), 2u);
  EXPECT_TRUE(StockTakeView::linesOfItem(lines, "nobody").empty());
}

// A count is read as every typed number is; it has no default, and nothing below zero counts.
TEST(StockTakeViewTest, ACountIsATypedNumberOfZeroOrMore) {
  // A comma or space passes as a thousands separator, as in "1,500" and "1 500", but "1 2" and
  // "2,5" are refused rather than read as 12 or 25. "1e999" is beyond a double's range and must
  // not come out as infinity. Empty text gives no value, which keeps it apart from a typed 0.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"0", 0.0},
      {"12", 12.0},
      {" 2.5 ", 2.5},
      {"3.", 3.0},
      {".5", 0.5},
      {"1.2.3", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"1,500", 1500.0},
      {"1 500", 1500.0},
      {"1 2", std::nullopt},
      {"2,5", std::nullopt},
      {"NaN", std::nullopt},
      {"1e999", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(StockTakeView::countFromText(text), value) << '"' << text << '"';
  }
}

TEST(StockTakeViewTest, BannersNameTheOutcomeAndNeverAStatusThatDidNotCome) {
  using A = StockTakeAction;
  // This body has both an error and a code, and the expected banner is the app's own sentence, not
  // "Held": a known code outranks the server's words.
  const nlohmann::json pending = {{"error", "Held"}, {"code", "count_pending_review"}};
  const nlohmann::json conflict = {{"error", "Same user"}, {"code", "approver_conflict"}};
  const nlohmann::json recount = {{"code", "recount_required"}};
  const nlohmann::json words = {{"error", "Take is locked"}};
  struct Case {
    A action;
    ApiResponse response;
    std::string banner;
  };
  // The wording is chosen in steps: success, then a known code, then the server's error text, then
  // a sentence with the status number. Approve with 422 shows why the status alone can't decide:
  // recount_required and a plain error need different banners. Without a status, the banner names
  // none.
  const std::vector<Case> cases = {
      {A::submit, answer(200), "Count submitted — variances posted on the server."},
      {A::submit, answer(422, pending),
       "Flagged variances — the count is held for a manager to approve or recount."},
      {A::submit, answer(409, words), "Take is locked"},
      {A::submit, answer(500), "The server refused to submit the count (error 500)."},
      {A::submit, answer(std::nullopt),
       "The server could not be reached — the count was not submitted."},
      {A::recount, answer(201),
       "Flagged lines sent back for a second count (the first count is kept)."},
      {A::recount, answer(403, words), "Take is locked"},
      {A::recount, answer(404), "Recount refused (error 404)."},
      {A::recount, answer(std::nullopt),
       "The server could not be reached — nothing was sent for recount."},
      {A::approve, answer(200), "Approved — variances posted."},
      {A::approve, answer(403, conflict),
       "You counted on this count — a second user must approve."},
      {A::approve, answer(422, recount), "Some flagged lines still need a second count first."},
      {A::approve, answer(422, words), "Take is locked"},
      {A::approve, answer(403), "Approval refused (error 403)."},
      {A::approve, answer(std::nullopt),
       "The server could not be reached — the count was not approved."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StockTakeView::banner(c.action, c.response), c.banner);
  }
}

}  // namespace
}  // namespace morvane
