// The counting and stock lookup screens in the running app against the demo server: a take that
// counts one item in two zones, counted by tap and by wedge scan, submitted with its counts and
// sent back for a recount; levels found by name and by scan, and other locations asked online.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/services/stock/stock_take_view.h"
#include "app/ui/screens/stock/counting_screen.h"
#include "app/ui/screens/stock/stock_lookup_screen.h"
#include "app/ui/screens/stock/stock_screen.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/ui/screens/stock/stock_app_fixture.h"
#include "app/ui/widgets/common/number_entry.h"
#include "app/utils/number_text.h"
#include "tests/ui/support/typed_numbers.h"
#include "tools/dev_server/demo_stock.h"

namespace morvane::testing {
namespace {

using Json = nlohmann::json;

constexpr const char* kEspresso = "8850000000010";   // in the catalog, not on the take

class CountingScreenTest : public StockAppTest {
 protected:
  CountingScreen& counting() { return dynamic_cast<CountingScreen&>(screen()); }
  void openTake(const std::string& pin = "1234", const std::string& userId = "user-owner",
                const std::string& permissions = "{}") {
    signInWith(pin, userId, permissions);
    openHub();
    tap(StockScreen::sectionKey("/stock/counting"));
    ASSERT_TRUE(waitForScreen("counting-screen"));
    ASSERT_TRUE(pumpUntil([&] { return shown("take-card-st-1"); }));
    tap("take-card-st-1");
    ASSERT_TRUE(pumpUntil([&] { return shown("count-progress"); }));
  }
  // Waits for the count dialog, types the figure and records it.
  void record(const std::string& figure) {
    ASSERT_TRUE(pumpUntil([&] { return find("count-quantity") != nullptr; }));
    setText("count-quantity", figure);
    tap("dialog-action-count-confirm");
    pump();
  }
  void scan(const char* code) { ASSERT_TRUE(typeKeys(window_->window(), code, true)); }
  // The take's line as the terminal stores it.
  Json storedLine(const std::string& lineId) {
    for (const auto& line : Json::parse(w.scalar("SELECT items_json FROM stock_takes "
                                                 "WHERE id = 'st-1'"))) {
      if (line["id"] == lineId) return line;
    }
    return nullptr;
  }
  Json queuedPayload(const std::string& lineId) {
    return Json::parse(w.scalar("SELECT payload FROM pending_stock_ops WHERE payload LIKE '%\"" +
                                lineId + "\"%'"));
  }
  // The paths the server received, in order, among the stock push and the take's actions.
  std::vector<std::string> stockCalls() {
    std::vector<std::string> out;
    for (const auto& request : w.server.received()) {
      if (request.path.find("/sync/stock_ops") != std::string::npos ||
          request.path.find("/stock_takes/") != std::string::npos) {
        out.push_back(request.path.substr(request.path.rfind('/') + 1));
      }
    }
    return out;
  }
  void waitForIdleSync() {
    ASSERT_TRUE(pumpUntil([&] { return !sync().isSyncing(); }));
  }
};

TEST_F(CountingScreenTest, ATwoZoneTakeIsCountedByTapAndScanSubmittedAndSentBackForRecount) {
  signInWith("1234", "user-owner", "{}");
  openHub();
  tap(StockScreen::sectionKey("/stock/counting"));
  ASSERT_TRUE(waitForScreen("counting-screen"));
  ASSERT_TRUE(pumpUntil([&] { return shown("take-card-st-1"); }));
  EXPECT_EQ(labelText("take-card-title-st-1"), "location count · in_progress");
  EXPECT_EQ(labelText("take-card-detail-st-1"), "0 of 3 counted · Main");
  expectLaidOut("the list of takes");
  tap("take-card-st-1");
  ASSERT_TRUE(pumpUntil([&] { return shown("count-progress"); }));
  EXPECT_EQ(labelText("count-progress"), "0 of 3 counted · 3 zone(s)");
  EXPECT_EQ(labelText("count-line-title-stl-2"), "Croissant — Back");
  expectLaidOut("a take opened, nothing counted");

  // A tap records on the tapped line: zone Back, and Front keeps its blank.
  tap("count-line-stl-2");
  record("4");
  ASSERT_TRUE(
      pumpUntil([&] { return labelText("count-line-detail-stl-2") == "counted: 4 · system: 6"; }));
  EXPECT_EQ(labelText("count-line-detail-stl-1"), "counted: — · system: 12");
  EXPECT_EQ(storedLine("stl-2")["counted_quantity"], "4.0");
  EXPECT_FALSE(storedLine("stl-1").contains("counted_quantity"));
  const Json queued = queuedPayload("stl-2");
  EXPECT_EQ(queued["id"], "stl-2");
  EXPECT_EQ(queued["zone"], "Back");

  // A scan of the item counted in two zones asks which one.
  scan(kCroissant);
  ASSERT_TRUE(pumpUntil([&] { return find("dialog-action-count-zone-stl-1") != nullptr; }));
  EXPECT_TRUE(shown("dialog-action-count-zone-stl-2"));
  expectLaidOut("which zone the scan counts");
  tap("dialog-action-count-zone-stl-1");
  record("11");
  ASSERT_TRUE(pumpUntil(
      [&] { return labelText("count-line-detail-stl-1") == "counted: 11 · system: 12"; }));
  EXPECT_EQ(storedLine("stl-2")["counted_quantity"], "4.0");
  // An item on one line goes straight to its count. A figure that is no number ("1 2" for 12) is
  // refused with a word and counts nothing; zero is a count.
  scan(kSandwich);
  record("1 2");
  EXPECT_EQ(counting().lastMessage(), StockTakeView::kCountNotANumber);
  EXPECT_EQ(w.count("pending_stock_ops"), 2);
  scan(kSandwich);
  record("0");
  ASSERT_TRUE(
      pumpUntil([&] { return labelText("count-progress") == "3 of 3 counted · 3 zone(s)"; }));
  EXPECT_EQ(storedLine("stl-3")["counted_quantity"], "0.0");
  EXPECT_EQ(w.count("pending_stock_ops"), 3);

  // Submit carries the three counts to the server before it completes the take.
  waitForIdleSync();
  w.server.clearReceived();
  tap("count-complete");
  ASSERT_TRUE(pumpUntil([&] { return counting().banner().has_value(); }));
  EXPECT_EQ(*counting().banner(), "Count submitted — variances posted on the server.");
  EXPECT_EQ(labelText("count-banner"), *counting().banner());
  expectLaidOut("a submitted count");
  EXPECT_EQ(stockCalls(), (std::vector<std::string>{"stock_ops", "complete"}));
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
  EXPECT_EQ(w.demo.stock->document("st-1")["items"][1]["counted_quantity"], 4.0);

  // The pull brings the held take with its flagged lines; they go back for a second count.
  runUntilDone(sync().pullMasterData());
  ASSERT_TRUE(pumpUntil([&] { return shown("count-recount"); }));
  EXPECT_TRUE(shown("count-held-for-review"));
  EXPECT_TRUE(shown("count-approve"));
  EXPECT_EQ(labelText("count-line-detail-stl-1"), "counted: 11 · flagged · system: 12");
  expectLaidOut("a take held for review");
  tap("count-recount");
  ASSERT_TRUE(pumpUntil([&] {
    return counting().banner() ==
           "Flagged lines sent back for a second count (the first count is kept).";
  }));
  const auto recounts = w.server.received("POST", "/api/v1/stock_takes/st-1/recount");
  ASSERT_EQ(recounts.size(), 1u);
  EXPECT_EQ(recounts[0].json(),
            Json::parse(R"({"stock_take_item_ids": ["stl-1", "stl-2", "stl-3"]})"));
  // At once, before any sync.
  ASSERT_TRUE(pumpUntil([&] {
    return labelText("count-line-detail-stl-1") == "counted: — · awaiting_recount · system: 12";
  }));
  EXPECT_EQ(labelText("count-line-detail-stl-3"), "counted: — · awaiting_recount · system: 4");

  tap("count-back");
  ASSERT_TRUE(pumpUntil([&] { return shown("take-card-st-1"); }));
  EXPECT_FALSE(counting().openTake().has_value());
}

// Staff count line after line: the count dialog comes in one place whichever line opened it, so
// "Record" is where it was for the line before.
TEST_F(CountingScreenTest, TheCountDialogComesInOnePlaceWhicheverLineOpenedIt) {
  openTake();
  auto placeOf = [&](const char* name) {
    Gtk::Widget* widget = nullptr;
    EXPECT_TRUE(pumpUntil([&] {
      widget = find(name);
      return widget != nullptr && widget->get_mapped() && widget->get_allocated_height() > 1;
    })) << name;
    int x = -1, y = -1;
    if (widget != nullptr) widget->translate_coordinates(*widget->get_toplevel(), 0, 0, x, y);
    return std::pair(x, y);
  };
  // Pressed through the window, as a finger opens it: the press being handled is the line's.
  setPressClock(w.clock.get());
  std::vector<std::pair<int, int>> records;
  for (const char* line : {"count-line-stl-1", "count-line-stl-2", "count-line-stl-3"}) {
    SCOPED_TRACE(line);
    pointerTap(*find(line));
    ASSERT_TRUE(pumpUntil([&] { return find("count-quantity") != nullptr; }));
    waitNextFrame(*find("count-quantity"));
    records.push_back(placeOf("dialog-action-count-confirm"));
    if (records.size() == 3) expectLaidOut("the count dialog of the last line");
    pointerTap(*find("dialog-action-cancel"));
    ASSERT_TRUE(pumpUntil([&] { return find("count-quantity") == nullptr; }));
  }
  setPressClock(nullptr);
  EXPECT_EQ(records[1], records[0]);
  EXPECT_EQ(records[2], records[0]);
}

TEST_F(CountingScreenTest, SubmitSendsNothingWhileCountsCannotReachTheServer) {
  openTake();
  tap("count-line-stl-1");
  record("12");
  tap("count-line-stl-3");
  record("4");
  ASSERT_TRUE(pumpUntil([&] { return w.count("pending_stock_ops") == 2; }));
  waitForIdleSync();
  w.server.clearReceived();
  w.server.answerAlways("POST", "/api/v1/sync/stock_ops", dev::DevReply::error(503, "Busy"));
  tap("count-complete");
  ASSERT_TRUE(pumpUntil([&] { return counting().banner().has_value(); }));
  EXPECT_EQ(*counting().banner(),
            "2 count(s) still waiting to reach the server — the count was not submitted. "
            "Submit again once they have synced.");
  EXPECT_EQ(w.server.count("POST", "/api/v1/stock_takes/st-1/complete"), 0u);
  EXPECT_EQ(w.count("pending_stock_ops"), 2);

  // Once they are through, a refusal of the take itself is the server's to word, and no answer
  // at all says so rather than showing a status that never came.
  w.server.clearScripts();
  w.server.script("POST", "/api/v1/stock_takes/st-1/complete",
                  {dev::DevReply::error(409, "The take is frozen"), dev::DevReply::drop()});
  EXPECT_EQ(w.count("pending_stock_ops", "status = 'pending' AND attempts = 1"), 2);
  w.clock->advance(std::chrono::seconds(60));  // the refused counts wait out their back-off
  waitForIdleSync();
  tap("count-complete");
  ASSERT_TRUE(pumpUntil([&] { return counting().banner() == "The take is frozen"; }));
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
  tap("count-complete");
  ASSERT_TRUE(pumpUntil([&] {
    return counting().banner() == "The server could not be reached — the count was not submitted.";
  }));
}

TEST_F(CountingScreenTest, ApprovalRefusalsAndABlindTakeInProgress) {
  openTake();
  // Blind while in progress: the note and no system figure.
  w.sql("UPDATE stock_takes SET blind_count = 1 WHERE id = 'st-1'");
  ASSERT_TRUE(pumpUntil([&] { return shown("count-blind-note"); }));
  EXPECT_EQ(labelText("count-blind-note"), "Blind count — system figures are withheld.");
  EXPECT_EQ(labelText("count-line-detail-stl-1"), "counted: —");
  // A product of the catalog that the take does not list: the dialog opens, Record changes
  // nothing.
  scan(kEspresso);
  record("3");
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
  // Unreadable figures record nothing.
  for (const char* typed : {"1.2.3", "."}) {
    tap("count-line-stl-1");
    record(typed);
  }
  EXPECT_EQ(w.count("pending_stock_ops"), 0);
  // Nor does a wedge scan typed into the field: it reads as an absurd count, and says so.
  tap("count-line-stl-1");
  record("8850000000065");
  EXPECT_EQ(counting().lastMessage(), StockTakeView::kCountPastCeiling);
  EXPECT_EQ(w.count("pending_stock_ops"), 0);

  // Held for review, the same blind take shows its figures and offers the review buttons.
  w.sql(
      "UPDATE stock_takes SET status = 'pending_review', items_json = "
      "json_set(items_json, '$[0].review_status', 'flagged') WHERE id = 'st-1'");
  ASSERT_TRUE(pumpUntil([&] { return shown("count-approve"); }));
  EXPECT_FALSE(shown("count-blind-note"));
  EXPECT_FALSE(shown("count-complete"));
  EXPECT_EQ(labelText("count-line-detail-stl-1"), "counted: — · flagged · system: 12");
  w.server.script("POST", "/api/v1/stock_takes/st-1/approve",
                  {dev::DevReply::error(403, "Counter cannot approve", "approver_conflict"),
                   dev::DevReply::error(422, "", std::nullopt), dev::DevReply::drop()});
  const std::vector<std::string> banners = {
      "You counted on this count — a second user must approve.",
      "Approval refused (error 422).",
      "The server could not be reached — the count was not approved.",
  };
  for (const auto& banner : banners) {
    tap("count-approve");
    ASSERT_TRUE(pumpUntil([&] { return counting().banner() == banner; })) << banner;
  }
  // Nothing changed the take locally.
  EXPECT_EQ(w.scalar("SELECT status FROM stock_takes WHERE id = 'st-1'"), "pending_review");
}

// A double tap on a step of the take sends it once, the second press 120, 450 or 800 ms after the
// first: while the step is out its button says so and takes no press, and a press that reaches
// it all the same sends nothing; once the server took the step, pressing it again on the same
// take gives the same answer and sends nothing.
TEST_F(CountingScreenTest, ADoubleTapOnAStepOfTheTakeSendsItOnce) {
  openTake();
  waitForIdleSync();
  struct Case {
    const char* button;
    const char* status;
    const char* underWay;
    const char* banner;
    int gapMs;
    bool answeredBetween;  // the first answer came before the second press
  };
  const char* kSubmitted = "Count submitted — variances posted on the server.";
  const char* kApproved = "Approved — variances posted.";
  const std::vector<Case> cases = {
      {"count-complete", "in_progress", "Submitting count…", kSubmitted, 120, false},
      {"count-complete", "in_progress", "Submitting count…", kSubmitted, 450, false},
      {"count-complete", "in_progress", "Submitting count…", kSubmitted, 800, true},
      {"count-approve", "pending_review", "Approving…", kApproved, 120, false},
      {"count-approve", "pending_review", "Approving…", kApproved, 450, false},
      {"count-approve", "pending_review", "Approving…", kApproved, 800, true},
  };
  int version = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.gapMs));
    // Each round on the take as a new pull left it, once the screen shows it.
    w.sql("UPDATE stock_takes SET status = 'completed' WHERE id = 'st-1'");
    ASSERT_TRUE(pumpUntil([&] { return find(c.button) == nullptr; }));
    w.sql("UPDATE stock_takes SET status = '" + std::string(c.status) +
          "', data_version = " + std::to_string(++version) +
          ", items_json = json_set(items_json, '$[0].review_status', 'flagged') WHERE id = "
          "'st-1'");
    ASSERT_TRUE(pumpUntil([&] { return sensitive(c.button); }));
    const std::string path = std::string("/api/v1/stock_takes/st-1/") +
                             (std::string(c.button) == "count-complete" ? "complete" : "approve");
    w.server.clearReceived();
    w.server.script("POST", path, {dev::DevReply::json({{"id", "st-1"}}).held()});
    tap(c.button);
    ASSERT_TRUE(pumpUntil([&] { return w.server.count("POST", path) == 1u; }));
    EXPECT_FALSE(sensitive(c.button));
    EXPECT_EQ(std::string(dynamic_cast<Gtk::Button*>(find(c.button))->get_label()), c.underWay);
    expectLaidOut(std::string("a step under way: ") + c.underWay);
    if (c.answeredBetween) {
      ASSERT_TRUE(w.server.answerDelayedNow());
      ASSERT_TRUE(
          pumpUntil([&] { return counting().banner() == c.banner && sensitive(c.button); }));
    }
    w.clock->advance(std::chrono::milliseconds(c.gapMs));
    // The second press, as if it reached the button whatever it shows.
    dynamic_cast<Gtk::Button*>(find(c.button))->clicked();
    pump();
    if (!c.answeredBetween) {
      ASSERT_TRUE(w.server.answerDelayedNow());
      ASSERT_TRUE(
          pumpUntil([&] { return counting().banner() == c.banner && sensitive(c.button); }));
    }
    pump();
    EXPECT_EQ(w.server.count("POST", path), 1u);
  }
}

TEST_F(CountingScreenTest, AUserWhoMayOnlyViewStockCountsAllTheSame) {
  // The counting screen makes no role check of its own: the server judges the counts.
  openTake("1111", "user-cashier", R"({"inventory":{"view":true}})");
  EXPECT_EQ(find("count-no-rights"), nullptr);
  EXPECT_TRUE(sensitive("count-line-stl-1"));
  EXPECT_TRUE(sensitive("count-scan"));
  expectLaidOut("a take opened by a cashier");
  scan(kSandwich);
  ASSERT_TRUE(pumpUntil([&] { return find("count-quantity") != nullptr; }));
  expectLaidOut("the count prompt");
}

class StockLookupScreenTest : public StockAppTest {
 protected:
  StockLookupScreen& lookup() { return dynamic_cast<StockLookupScreen&>(screen()); }
};

TEST_F(StockLookupScreenTest, LevelsAreFoundByNameAndByScanAndOtherLocationsAskedOnline) {
  signInWith("1234", "user-owner", "{}");
  openHub();
  tap(StockScreen::sectionKey("/stock/lookup"));
  ASSERT_TRUE(waitForScreen("stock-lookup-screen"));
  ASSERT_TRUE(pumpUntil([&] { return w.count("inventory_levels") == 3; }));
  EXPECT_EQ(labelText("lookup-empty"), "Search or scan to see on-hand stock.");
  EXPECT_EQ(find("lookup-card-lvl-croissant"), nullptr);
  expectLaidOut("the lookup prompt");

  setText("lookup-search", "  CROISS ");
  ASSERT_TRUE(pumpUntil([&] { return shown("lookup-card-lvl-croissant"); }));
  EXPECT_FALSE(shown("lookup-card-lvl-green-tea"));
  EXPECT_EQ(labelText("lookup-card-title-lvl-croissant"), "Croissant (product · pcs)");
  EXPECT_EQ(labelText("lookup-on-hand-lvl-croissant"), "18");
  EXPECT_EQ(labelText("lookup-available-lvl-croissant"), "15.5");
  EXPECT_EQ(labelText("lookup-reorder-point-lvl-croissant"), "6");
  ASSERT_TRUE(pumpUntil([&] {
    return std::string(labelText("lookup-last-synced")).rfind("last synced 20", 0) == 0;
  }));
    expectLaidOut("a product's stock figures");
  setText("lookup-search", "flour");
  ASSERT_TRUE(pumpUntil([&] { return shown("lookup-card-lvl-flour"); }));
  EXPECT_EQ(labelText("lookup-card-title-lvl-flour"), "Flour (ingredient · ?)");
  EXPECT_EQ(labelText("lookup-reserved-lvl-flour"), "—");

  // Where else, from the server.
  tap("lookup-where-else-lvl-flour");
  ASSERT_TRUE(pumpUntil([&] { return find("lookup-location-1") != nullptr; }));
  EXPECT_EQ(labelText("lookup-location-1"), "Kitchen");
  EXPECT_EQ(labelText("lookup-location-1-figures"), "on hand 4 · available 4");
  EXPECT_EQ(labelText("dialog-title"), "Flour — where it is");
  expectLaidOut("where else the flour is");
  const auto asked = w.server.received("GET", "/api/v1/inventory/availability");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].query.at("item_type"), "ingredient");
  EXPECT_EQ(asked[0].query.at("item_id"), "ing-flour");
  closeModal(*find("lookup-location-1"), std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return find("lookup-location-1") == nullptr; }));

  // A scan clears the search and narrows to the scanned product's rows.
  ASSERT_TRUE(typeKeys(window_->window(), kCroissant, true));
  ASSERT_TRUE(pumpUntil([&] { return lookup().resolvedProduct() == "prod-croissant"; }));
  EXPECT_EQ(lookup().query(), "");
  EXPECT_EQ(findAs<Gtk::Entry>(screen(), "lookup-search")->get_text(), "");
  ASSERT_TRUE(pumpUntil([&] { return shown("lookup-card-lvl-croissant"); }));
  EXPECT_FALSE(shown("lookup-card-lvl-flour"));
  EXPECT_FALSE(shown("lookup-card-lvl-green-tea"));
  // Typing afterwards narrows within the scanned product's rows.
  setText("lookup-search", "tea");
  ASSERT_TRUE(pumpUntil([&] { return shown("lookup-empty"); }));
  EXPECT_EQ(labelText("lookup-empty"), "That product has no stock record at this location.");

  // A product without a level here.
  setText("lookup-search", "");
  ASSERT_TRUE(typeKeys(window_->window(), kEspresso, true));
  ASSERT_TRUE(pumpUntil([&] { return lookup().resolvedProduct() == "prod-espresso"; }));
  ASSERT_TRUE(pumpUntil([&] { return shown("lookup-empty"); }));
  EXPECT_EQ(labelText("lookup-empty"), "That product has no stock record at this location.");
}

// Whether the window's keyboard focus is on a widget inside `area`.
bool focusInside(Gtk::Widget& area) {
  auto* window = dynamic_cast<Gtk::Window*>(area.get_toplevel());
  Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
  return focus != nullptr && focus->is_ancestor(area);
}

// A wedge scan finds the item whatever has the focus: as the screen opens (it keeps none of the
// focus the switch of screens handed over, nor does the hub before it) and while staff were typing
// a name into the search field, which the scan then empties.
TEST_F(StockLookupScreenTest, AWedgeScanFindsTheItemWhateverHasTheFocus) {
  signInWith("1234", "user-owner", "{}");
  openHub();
  pump();
  EXPECT_FALSE(focusInside(screen())) << "a card of the hub waits for the keyboard";
  expectLaidOut("the hub as it opens");
  tap(StockScreen::sectionKey("/stock/lookup"));
  ASSERT_TRUE(waitForScreen("stock-lookup-screen"));
  ASSERT_TRUE(pumpUntil([&] { return w.count("inventory_levels") == 3; }));
  pump();
  EXPECT_FALSE(focusInside(screen())) << "the search field took the keyboard on opening";
  expectLaidOut("the lookup as it opens");

  // Staff start typing a name, then scan instead.
  auto& search = *findAs<Gtk::Entry>(screen(), "lookup-search");
  pointerTap(search);
  ASSERT_TRUE(search.is_focus());
  typeKeys(window_->window(), "tea");
  ASSERT_TRUE(pumpUntil([&] { return shown("lookup-card-lvl-green-tea"); }));
  w.clock->advance(std::chrono::milliseconds(400));  // a person's pause before the scanner
  EXPECT_TRUE(typeKeys(window_->window(), kCroissant, true)) << "the scan's Enter was not its own";
  ASSERT_TRUE(pumpUntil([&] { return lookup().resolvedProduct() == "prod-croissant"; }));
  EXPECT_EQ(search.get_text(), "");
  EXPECT_EQ(lookup().query(), "");
  ASSERT_TRUE(pumpUntil([&] { return shown("lookup-card-lvl-croissant"); }));
  EXPECT_FALSE(shown("lookup-card-lvl-green-tea"));
  EXPECT_FALSE(shown("lookup-card-lvl-flour"));
  expectLaidOut("a scan typed into the search field");
}

TEST_F(StockLookupScreenTest, WithoutAnySyncTheChipSaysSoAndNoOtherLocationIsAnEmptyList) {
  signInWith("1234", "user-owner", "{}");
  w.sql("DELETE FROM sync_meta");
  w.server.answerAlways("GET", "/api/v1/inventory/availability",
                        dev::DevReply::error(404, "Unknown item"));
  openHub();
  tap(StockScreen::sectionKey("/stock/lookup"));
  ASSERT_TRUE(waitForScreen("stock-lookup-screen"));
  ASSERT_TRUE(typeKeys(window_->window(), "0000000000000", true));
  // An unknown code resolves to nothing, so every row shows.
  ASSERT_TRUE(pumpUntil([&] { return shown("lookup-card-lvl-green-tea"); }));
  EXPECT_TRUE(shown("lookup-card-lvl-flour"));
  ASSERT_TRUE(pumpUntil([&] { return labelText("lookup-last-synced") == "never synced"; }));
  EXPECT_EQ(labelText("lookup-available-lvl-green-tea"), "35");
  tap("lookup-where-else-lvl-green-tea");
  ASSERT_TRUE(pumpUntil([&] { return find("lookup-nowhere-else") != nullptr; }));
  EXPECT_EQ(labelText("lookup-nowhere-else"),
            "No other location holds a stock record for this item (absence means not tracked "
            "there, not zero).");
}

// Typed key by key and "Record" pressed through the window: a slip of the keyboard records nothing
// and says why; what the screens write as a figure is recorded as typed.
TEST_F(CountingScreenTest, ACountIsRecordedAsTypedOrRefusedWhole) {
  openTake();
  setPressClock(w.clock.get());
  for (const TypedNumber& c : typedNumbers()) {
    SCOPED_TRACE(c.typed);
    const Json before = storedLine("stl-1");
    const std::int64_t queued = w.count("pending_stock_ops");
    tap("count-line-stl-1");
    ASSERT_TRUE(pumpUntil([&] { return find("count-quantity") != nullptr; }));
    typeOver(*app_, "count-quantity", c.typed);
    const bool spellsNoNumber = readTypedField(c.typed).refused();
    EXPECT_EQ(labelText("count-quantity-error"), spellsNoNumber ? kNumberKeysOnly : "");
    EXPECT_EQ(sensitive("dialog-action-count-confirm"), !spellsNoNumber);
    pointerTap(*find("dialog-action-count-confirm"));
    pump();
    if (c.taken) {
      ASSERT_TRUE(pumpUntil([&] {
        return storedLine("stl-1")["counted_quantity"] == realText(*c.taken);
      }));
      // One queued count per line, carrying the last figure.
      EXPECT_EQ(queuedPayload("stl-1")["counted_quantity"], *c.taken);
      continue;
    }
    EXPECT_EQ(storedLine("stl-1"), before);
    EXPECT_EQ(w.count("pending_stock_ops"), queued);
    if (spellsNoNumber) {
      ASSERT_NE(find("count-quantity"), nullptr) << "the dialog stays with its word";
      tap("dialog-action-cancel");
      ASSERT_TRUE(pumpUntil([&] { return find("count-quantity") == nullptr; }));
    } else {
      EXPECT_EQ(counting().lastMessage(), StockTakeView::kCountBelowZero);
    }
  }
  setPressClock(nullptr);
}

}  // namespace
}  // namespace morvane::testing
