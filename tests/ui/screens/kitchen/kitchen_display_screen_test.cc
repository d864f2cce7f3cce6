// The kitchen board in the running app, under the fake clock: empty and filtered boards, columns,
// the wait's colours, and a ticket moved through its states.
#include "app/ui/screens/kitchen/kitchen_display_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/providers/kitchen/kitchen_orders.h"
#include "app/ui/screens/kitchen/kitchen_order_card.h"
#include "app/ui/widgets/common/press_settle.h"
#include "tests/ui/screens/floor/floor_fixture.h"
#include "tests/ui/support/layout_check.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;

class KitchenDisplayScreenTest : public testing::FloorFixture {
 protected:
  void SetUp() override {
    FloorFixture::SetUp();
    addSale("9d1e7a00-0000-4000-8000-abc4f9c2e", "", 600);
  }
  static constexpr char kSale[] = "9d1e7a00-0000-4000-8000-abc4f9c2e";
  void openBoard() { open("/kitchen", "kitchen-display-screen"); }
  KitchenDisplayScreen& board() { return dynamic_cast<KitchenDisplayScreen&>(screen()); }
  bool selected(const std::string& chip) {
    return findByName(*app_, chip)->get_style_context()->has_class("selected");
  }
  bool hasClass(const std::string& name, const char* cssClass) {
    return findByName(*app_, name)->get_style_context()->has_class(cssClass);
  }
};

TEST_F(KitchenDisplayScreenTest, NothingOpenShowsTheEmptyBoard) {
  addRound("done", kSale, 1, "[]", "completed");
  openBoard();
  ASSERT_TRUE(shows("kitchen-empty"));
  const std::vector<std::string> texts = testing::shownLabels(*findByName(*app_, "kitchen-empty"));
  EXPECT_EQ(texts,
            (std::vector<std::string>{"No active orders", "Orders will appear here when placed"}));
  EXPECT_TRUE(selected("station-chip-all"));
  expectLaidOut("kitchen-empty");
}

TEST_F(KitchenDisplayScreenTest, AStationFilterShowsItsTicketsOnlyAndOutlivesTheScreen) {
  addRound("k1", kSale, 1, R"([{"name":"Soup","qty":3,"notes":"no onion"}])");
  openBoard();
  ASSERT_TRUE(shows("kitchen-card-k1"));
  clickOn("station-chip-Bar");
  ASSERT_TRUE(shows("kitchen-empty"));
  EXPECT_TRUE(selected("station-chip-Bar"));
  clickOn("station-chip-Grill");
  ASSERT_TRUE(shows("kitchen-empty"));
  clickOn("station-chip-Bar");

  open("/dashboard", "dashboard-screen");
  openBoard();
  EXPECT_TRUE(selected("station-chip-Bar"));
  EXPECT_FALSE(selected("station-chip-all"));
  ASSERT_TRUE(shows("kitchen-empty"));
  clickOn("station-chip-Kitchen");
  ASSERT_TRUE(shows("kitchen-card-k1"));
  clickOn("station-chip-all");
  ASSERT_TRUE(shows("kitchen-card-k1"));
}

TEST_F(KitchenDisplayScreenTest, ColumnsFollowTheWidthOfTheBoard) {
  const std::vector<std::pair<int, int>> cases = {{901, 3}, {900, 2}, {601, 2}, {600, 1}};
  for (const auto& [width, expected] : cases) {
    SCOPED_TRACE(width);
    const int columns = expected;
    testing::TestWindow window(width, 720);
    auto* board =
        Gtk::make_managed<KitchenDisplayScreen>(ScreenContext{container_, app_->router()});
    window.show(*board);
    EXPECT_TRUE(waitFor([&] { return board->columns() == columns; })) << board->columns();
    testing::expectLaidOut(window.window(), "the board " + std::to_string(width) + " wide");
  }
}

TEST_F(KitchenDisplayScreenTest, TheWaitMovesOnEveryFifteenSecondsAndChangesColourWithAge) {
  addRound("k1", kSale, 2, R"([{"name":"Soup","qty":3,"notes":"no onion"},{"qty":2.0},{}])");
  addRound("future", kSale, 1, R"([{"table_name":"T5","name":"Tea"}])", "pending", -5);
  openBoard();
  ASSERT_TRUE(shows("kitchen-card-k1"));
  EXPECT_EQ(labelText("kitchen-label-k1"), "#4F9C2E");
  EXPECT_EQ(labelText("kitchen-label-future"), "T5");
  EXPECT_EQ(labelText("kitchen-elapsed-future"), "-5s");
  EXPECT_TRUE(hasClass("kitchen-elapsed-future", "age-fresh"));
  EXPECT_EQ(labelText("kitchen-course-k1"), "Course 2");
  EXPECT_EQ(labelText("kitchen-status-k1"), "PENDING");
  EXPECT_EQ(labelText("kitchen-station-k1"), "Kitchen");
  EXPECT_EQ(testing::shownLabels(*findByName(*app_, "kitchen-items-k1")),
            (std::vector<std::string>{"3x", "Soup", "no onion", "1x", "Unknown", "1x", "Unknown"}));
  EXPECT_EQ(labelText("kitchen-elapsed-k1"), "0s");
  expectLaidOut("kitchen-board");

  struct Step {
    std::chrono::seconds at;  // since the ticket was created
    const char* text;
    const char* age;
  };
  const Step steps[] = {{std::chrono::seconds(45), "45s", "age-fresh"},
                        {std::chrono::seconds(7 * 60 + 59), "7m", "age-fresh"},
                        {std::chrono::seconds(8 * 60), "8m", "age-late"},
                        {std::chrono::seconds(14 * 60 + 59), "14m", "age-late"},
                        {std::chrono::seconds(15 * 60), "15m", "age-overdue"},
                        {std::chrono::seconds(3720), "1h 2m", "age-overdue"}};
  const Clock::TimePoint created = clock_->now();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    clock_->set(created + step.at);
    EXPECT_TRUE(waitFor([&] { return labelText("kitchen-elapsed-k1") == step.text; }))
        << labelText("kitchen-elapsed-k1").raw();
    EXPECT_TRUE(hasClass("kitchen-elapsed-k1", step.age));
    EXPECT_TRUE(hasClass("kitchen-card-k1", step.age));
  }
  // The red wait is drawn red.
  auto& elapsed = *findAs<Gtk::Label>(*app_, "kitchen-elapsed-k1");
  testing::waitNextFrame(elapsed);
  bool red = false;
  for (int x = 0; x < elapsed.get_allocated_width() && !red; ++x) {
    for (int y = 0; y < elapsed.get_allocated_height() && !red; ++y) {
      red = testing::near(testing::pixelAt(*app_, elapsed, x, y), AppColors::error, 40);
    }
  }
  EXPECT_TRUE(red);
}

TEST_F(KitchenDisplayScreenTest, ATicketIsAcceptedFiredAndCompletedOffTheBoard) {
  addRound("k1", kSale, 1, R"([{"name":"Soup","qty":1}])");
  openBoard();
  clickWhenShown("kitchen-accept-k1");
  ASSERT_TRUE(shows("kitchen-fire-k1"));
  EXPECT_TRUE(shows("kitchen-complete-k1"));
  EXPECT_EQ(findByName(*app_, "kitchen-accept-k1"), nullptr);
  EXPECT_EQ(labelText("kitchen-status-k1"), "ACCEPTED");
  expectLaidOut("kitchen-accepted");
  clickOn("kitchen-fire-k1");
  ASSERT_TRUE(waitFor([&] { return labelText("kitchen-status-k1") == "FIRED"; }));
  EXPECT_EQ(findByName(*app_, "kitchen-fire-k1"), nullptr);
  expectLaidOut("kitchen-fired");
  clickOn("kitchen-complete-k1");
  ASSERT_TRUE(shows("kitchen-empty"));
  EXPECT_EQ(findByName(*app_, "kitchen-card-k1"), nullptr);
  EXPECT_EQ(text("SELECT status FROM kitchen_orders WHERE id = 'k1'"), "completed");
}

// A hurried double tap moves a ticket one step, whatever the first tap drew under the finger: the
// next step's button, or the next ticket sliding into the freed place. Taps 1.2 s apart are two
// steps, as a cook who read the new button means them.
TEST_F(KitchenDisplayScreenTest, ADoubleTapMovesATicketOneStepAndASlowSecondTapTheNext) {
  struct Case {
    const char* what;
    const char* status;  // of the first ticket; the second waits "pending" beside it
    const char* button;
    double across;  // where along the button the finger is, 0 to 1
    const char* once;  // both tickets after one step
    const char* twice;  // after a second, deliberate tap
  };
  const Case cases[] = {
      {"Accept where Fire comes", "pending", "accept", 0.25, "accepted pending", "fired pending"},
      {"Accept where Complete comes", "pending", "accept", 0.75, "accepted pending",
       "completed pending"},
      {"Fire", "accepted", "fire", 0.5, "fired pending", "completed pending"},
      // The completed ticket stays where it stood, without buttons, until the board is still:
      // a second tap there, however late, reaches no other ticket.
      {"Complete, the ticket staying where it stood", "accepted", "complete", 0.5,
       "completed pending", "completed pending"},
  };
  using std::chrono::milliseconds;
  int run = 0;
  for (const Case& c : cases) {
    for (const milliseconds gap :
         {milliseconds(120), milliseconds(450), milliseconds(800), milliseconds(1200)}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(gap.count()) + " ms");
      const std::string first = "a" + std::to_string(run), second = "b" + std::to_string(run);
      ++run;
      exec("DELETE FROM kitchen_orders");
      addRound(first, kSale, 1, R"([{"name":"Soup","qty":1}])", c.status, 60);
      addRound(second, kSale, 2, R"([{"name":"Tea","qty":1}])", "pending", 30);
      if (run == 1) openBoard();
      moveOn();  // earlier taps are long over, and the board has taken the new tickets in
      const std::string button = std::string("kitchen-") + c.button + "-" + first;
      ASSERT_TRUE(shows(button));
      ASSERT_TRUE(shows("kitchen-accept-" + second));
      const Gdk::Rectangle drawn = spotOf(button, *app_->get_toplevel());
      const Gdk::Rectangle finger(
          drawn.get_x() + static_cast<int>(drawn.get_width() * c.across) - 1,
          drawn.get_y() + drawn.get_height() / 2 - 1, 2, 2);
      auto both = [&] {
        return text("SELECT group_concat(status, ' ') FROM (SELECT status FROM kitchen_orders "
                    "WHERE id IN ('" + first + "', '" + second + "') ORDER BY id)");
      };
      // Stored, and drawn as a cook reads it: a completed ticket reads so where it stood, or has
      // left the board; the others show their status. A cook taps again only after reading it.
      auto board = [&](const std::string& statuses) {
        if (both() != statuses) return false;
        const std::string mine = statuses.substr(0, statuses.find(' '));
        if (mine == "completed" && findByName(*app_, "kitchen-card-" + first) == nullptr) {
          return true;
        }
        auto* status = findAs<Gtk::Label>(*app_, "kitchen-status-" + first);
        return status != nullptr && status->get_mapped() &&
               status->get_text().raw() == Glib::ustring(mine).uppercase().raw();
      };
      tapTwiceAt(finger, gap, button, [&] { return board(c.once); });
      const std::string expected = gap < PressSettle::kSettle ? c.once : c.twice;
      EXPECT_TRUE(waitFor([&] { return board(expected); })) << both();
      testing::waitNextFrame(*app_);
      EXPECT_TRUE(board(expected)) << both();
      if (gap == milliseconds(800)) expectLaidOut(std::string(c.what) + ", tapped twice");
    }
  }
}

// A cook clearing tickets in a row: "Complete" on the first leaves it where it stood, marked
// completed, so a quick tap meant for the second ticket's button lands on that ticket's button.
// The later tickets close the gap only once the board has had no press for a moment.
TEST_F(KitchenDisplayScreenTest, ATapOnTheNextTicketRightAfterCompleteReachesTheTicketDrawnThere) {
  struct Case {
    const char* button;  // on the second ticket, aimed at before the first left
    std::chrono::milliseconds gap;
    const char* after;  // the three tickets' statuses
  };
  using std::chrono::milliseconds;
  const Case cases[] = {
      {"complete", milliseconds(300), "completed completed accepted"},
      {"complete", milliseconds(500), "completed completed accepted"},
      {"complete", milliseconds(800), "completed completed accepted"},
      {"fire", milliseconds(500), "completed fired accepted"},
      {"fire", milliseconds(1200), "completed fired accepted"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.gap.count()) + " ms");
    const std::string tag = std::to_string(run);
    const std::string one = "a" + tag, two = "b" + tag, three = "c" + tag;
    exec("DELETE FROM kitchen_orders");
    addRound(one, kSale, 1, R"([{"name":"Soup","qty":1}])", "accepted", 90);
    addRound(two, kSale, 2, R"([{"name":"Tea","qty":1}])", "accepted", 60);
    addRound(three, kSale, 3, R"([{"name":"Rice","qty":1}])", "accepted", 30);
    if (run++ == 0) openBoard();
    moveOn();  // earlier taps are long over, and the board has closed its gaps
    ASSERT_TRUE(shows("kitchen-complete-" + three));
    ASSERT_EQ(board().cards().size(), 3u);
    Gtk::Widget& window = *app_->get_toplevel();
    const Gdk::Rectangle first = spotOf("kitchen-complete-" + one, window);
    const Gdk::Rectangle next = spotOf(std::string("kitchen-") + c.button + "-" + two, window);
    const Gdk::Rectangle third = spotOf("kitchen-card-" + three, window);
    const Gdk::Rectangle firstCard = spotOf("kitchen-card-" + one, window);
    auto statuses = [&] {
      return text("SELECT group_concat(status, ' ') FROM (SELECT status FROM kitchen_orders "
                  "WHERE id IN ('" + one + "', '" + two + "', '" + three + "') ORDER BY id)");
    };
    testing::pressAt(window, first, "Complete on the first ticket");
    ASSERT_TRUE(waitFor([&] { return labelText("kitchen-status-" + one) == "COMPLETED"; }));
    testing::waitNextFrame(*app_);
    EXPECT_EQ(findByName(*app_, "kitchen-complete-" + one), nullptr);  // nothing left to press
    EXPECT_EQ(spotOf(std::string("kitchen-") + c.button + "-" + two, window), next);
    EXPECT_EQ(spotOf("kitchen-card-" + three, window), third);
    if (run == 1) expectLaidOut("a completed ticket where it stood");
    clock_->advance(c.gap);
    testing::pump();
    testing::pressAt(window, next, "the second ticket's button");
    testing::waitNextFrame(*app_);
    EXPECT_TRUE(waitFor([&] { return statuses() == c.after; })) << statuses();
    testing::waitNextFrame(*app_);
    EXPECT_EQ(statuses(), c.after);
    EXPECT_NE(findByName(*app_, "kitchen-card-" + one), nullptr);  // the cook is still pressing

    // Still for a moment: the completed ticket goes and the others close the gap.
    clock_->advance(PressSettle::kStill);
    testing::pump();
    EXPECT_TRUE(waitFor([&] { return findByName(*app_, "kitchen-card-" + one) == nullptr; }));
    const bool twoDone = std::string(c.after).find("completed completed") == 0;
    EXPECT_EQ(board().cards().size(), twoDone ? 1u : 2u);
    testing::waitNextFrame(*app_);
    EXPECT_EQ(spotOf("kitchen-card-" + (twoDone ? three : two), window), firstCard);
  }
}

}  // namespace
}  // namespace morvane
