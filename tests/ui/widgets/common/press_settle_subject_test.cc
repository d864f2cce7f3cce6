// A press acts on the record the person aimed at, judged at the finger's time: presses a busy
// program handles late, a slow double tap onto what its first tap brought, rows that name their
// records changing or standing by themselves, and a veil that ends on its own, pressed through the
// window on the fake clock.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/task.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "tests/ui/support/ui_test_support.h"
#include "tests/ui/widgets/common/press_settle_fixture.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;
using testing::CapturedLog;

// A row of the list: the words it shows and the record it acts on.
struct Row {
  std::string words;
  std::string subject;
};

// A page with a list of rows beside the fixture's step and key: each row opens its own words.
class PressSubjectTest : public testing::PressSettleFixture {
 protected:
  void SetUp() override {
    PressSettleFixture::SetUp();
    list_.set_size_request(300, 300);
    page_.put(list_, 40, 120);
    list_.show();
  }
  void fill(const std::vector<Row>& rows) {
    for (Gtk::Widget* row : list_.get_children()) list_.remove(*row);
    rows_.clear();
    for (const Row& r : rows) {
      auto button = std::make_unique<Gtk::Button>(r.words);
      button->set_size_request(300, 50);
      if (!r.subject.empty()) PressSettle::subject(*button, r.subject);
      button->signal_clicked().connect(
          [this, name = r.subject.empty() ? r.words : r.subject] { opened_.push_back(name); });
      list_.pack_start(*button, Gtk::PACK_SHRINK);
      button->show();
      rows_.push_back(std::move(button));
    }
  }
  Gtk::Button& row(std::size_t i) { return *rows_.at(i); }
  // The centre of `area` moved by `dx`, in the window's coordinates.
  std::pair<int, int> centre(const Gdk::Rectangle& area, int dx = 0) {
    int x = 0, y = 0;
    host_->translate_coordinates(*host_->get_toplevel(), area.get_x() + area.get_width() / 2 + dx,
                                 area.get_y() + area.get_height() / 2, x, y);
    return {x, y};
  }
  guint32 stamp(milliseconds after = milliseconds(0)) {
    return testing::eventTime(clock_.now() + after);
  }

  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  std::vector<std::unique_ptr<Gtk::Button>> rows_;
  std::vector<std::string> opened_;
};

// A double tap 150 ms apart, 45 px along, while the program is busy: the first tap is handled and
// drawn at once, then the main loop is held for a second and the second tap is handled with it,
// carrying the time the finger gave it. It reaches nothing the first brought: the free table's
// products, the next step of the desk.
TEST_F(PressSubjectTest, ADoubleTapHandledLateByABusyProgramIsTakenOnce) {
  for (const bool steps : {false, true}) {
    SCOPED_TRACE(steps ? "a step and its next step" : "a table and its products");
    fill({{"Table 4 · free", "table-4"}});
    row(0).signal_clicked().connect([this] {
      fill({{"Iced Latte", "product-latte"}, {"Croissant", "product-croissant"}});
    });
    stack_.set_visible_child(first_);
    firstRuns_ = secondRuns_ = 0;
    opened_.clear();
    tapAt(spotOf(key_));  // the display's time is known from the presses before
    wait(milliseconds(3000));
    const Gdk::Rectangle spot = spotOf(steps ? static_cast<Gtk::Widget&>(first_) : row(0));
    CapturedLog log;
    const auto [x, y] = centre(spot);
    // The first tap came down 60 ms ago and has just come up.
    testing::queueTapAt(*host_, x, y, stamp(milliseconds(-60)));
    testing::pump();
    testing::waitNextFrame(*host_);
    testing::queueTapAt(*host_, x + 45, y, stamp(milliseconds(90)));
    clock_.advance(milliseconds(1000));  // busy: the second tap waits in the queue
    testing::pump();
    testing::waitNextFrame(*host_);
    if (steps) {
      EXPECT_EQ(firstRuns_, 1);
      EXPECT_EQ(secondRuns_, 0);
    } else {
      EXPECT_EQ(opened_, std::vector<std::string>{"table-4"});
    }
    EXPECT_TRUE(log.contains("a double tap's tail, the press it follows came 150 ms before"))
        << log.text();
  }
}

// A slower double tap (450 ms, 45 px along) onto what its first tap brought or uncovered is held;
// a deliberate tap as soon, further than a finger drifts, on what it brought is taken.
TEST_F(PressSubjectTest, ASlowDoubleTapReachesNothingItsFirstTapBroughtOrUncovered) {
  // The first tap brings the rows (a table's products).
  fill({{"Table 4 · free", "table-4"}});
  row(0).signal_clicked().connect([this] {
    fill({{"Iced Latte", "product-latte"},
          {"Croissant", "product-croissant"},
          {"Blueberry Muffin", "product-muffin"},
          {"Tea", "product-tea"}});
  });
  wait(milliseconds(3000));
  const Gdk::Rectangle table = spotOf(row(0));
  CapturedLog log;
  tapAt(table);
  wait(milliseconds(450));
  tapAt(Gdk::Rectangle(table.get_x() + 45, table.get_y(), table.get_width(), table.get_height()));
  EXPECT_EQ(opened_, std::vector<std::string>{"table-4"});
  EXPECT_TRUE(log.contains("a double tap's tail")) << log.text();
  // Elsewhere: the fourth product, 150 px below where the first tap came down.
  tapAt(spotOf(row(3)));
  EXPECT_EQ(opened_.back(), "product-tea");

  // The first tap closes a sheet (Confirm Move) and uncovers the floor's tile beneath.
  wait(milliseconds(3000));
  auto* sheet = Gtk::make_managed<Gtk::Button>("Confirm Move");
  sheet->set_size_request(300, 200);
  sheet->signal_clicked().connect([this] { host_->closeTop(std::string("moved")); });
  auto shown = host_->present(*sheet, ModalPlacement::center, true);
  wait(milliseconds(3000));
  const Gdk::Rectangle confirm = spotOf(*sheet);
  Gtk::Button tile("Table 9");
  tile.set_size_request(300, 200);
  PressSettle::subject(tile, "table-9");
  int tiles = 0;
  tile.signal_clicked().connect([&] { ++tiles; });
  int sx = 0, sy = 0;
  sheet->translate_coordinates(page_, 0, 0, sx, sy);
  page_.put(tile, sx, sy);
  tile.show();
  wait(milliseconds(3000));
  tapAt(confirm);
  ASSERT_EQ(host_->modalCount(), 0u);
  wait(milliseconds(450));
  tapAt(Gdk::Rectangle(confirm.get_x() + 45, confirm.get_y(), confirm.get_width(),
                       confirm.get_height()));
  EXPECT_EQ(tiles, 0);
  wait(milliseconds(300));
  tapAt(spotOf(tile));
  EXPECT_EQ(tiles, 1);
  page_.remove(tile);
}

// Another record drawn by itself at a spot, even with the same words, takes no press there for a
// second, and says so; a regroup the person's Refresh asked for is such a change too. The same
// records drawn again in the same places, with new words, are no change.
TEST_F(PressSubjectTest, AnotherRecordAtTheSpotHoldsAPressForASecond) {
  fill({{"Latte · Table 2", "order-17"}, {"Latte · Table 2", "order-18"}});
  wait(milliseconds(3000));
  const Gdk::Rectangle top = spotOf(row(0));
  fill({{"Latte · Table 2", "order-18"}});  // order 17 was paid elsewhere: 18 rose
  testing::waitNextFrame(*host_);
  wait(milliseconds(400));
  CapturedLog log;
  tapAt(top);
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(log.contains("its subject changed 400 ms before")) << log.text();
  wait(milliseconds(700));
  tapAt(top);
  EXPECT_EQ(opened_, std::vector<std::string>{"order-18"});

  // Refresh regroups the list, as asked: the rows swap.
  fill({{"Kyaw Zin", "member-3"}, {"Aung Aung", "member-1"}});
  key_.signal_clicked().connect([this] {
    PressSettle::asked(list_);
    fill({{"Aung Aung", "member-1"}, {"Kyaw Zin", "member-3"}});
  });
  wait(milliseconds(3000));
  tapAt(spotOf(key_));
  wait(milliseconds(300));
  tapAt(top);
  EXPECT_EQ(opened_.back(), "order-18");
  wait(milliseconds(800));
  tapAt(top);
  EXPECT_EQ(opened_.back(), "member-1");

  // The same records rebuilt in the same places with their state's words changed.
  wait(milliseconds(3000));
  fill({{"Aung Aung · checked in", "member-1"}, {"Kyaw Zin · checked in", "member-3"}});
  testing::waitNextFrame(*host_);
  wait(milliseconds(300));
  tapAt(top);
  EXPECT_EQ(opened_.back(), "member-1");
  EXPECT_EQ(opened_.size(), 3u);
}

// Rows naming their rooms, rebuilt every second with their minutes and state, and a room's
// committing button counting down, never go dead.
TEST_F(PressSubjectTest, RecordsRedrawnEverySecondNeverGoDead) {
  Gtk::Button end("End in 0:59");
  end.set_size_request(200, 60);
  PressSettle::kind(end, PressKind::Commits);
  PressSettle::subject(end, "room-1");
  int ended = 0;
  end.signal_clicked().connect([&] { ++ended; });
  page_.put(end, 380, 200);
  end.show();
  fill({{"Room 1 · 10 min · singing", "room-1"}, {"Room 2 · 25 min", "room-2"}});
  wait(milliseconds(3000));
  Timer tick = Timer::periodic(clock_, milliseconds(1000), [&, left = 59]() mutable {
    --left;
    end.set_label("End in 0:" + std::to_string(left));
    fill({{"Room 1 · " + std::to_string(70 - left) + " min · " +
               (left % 2 == 0 ? "singing" : "ending soon"),
           "room-1"},
          {"Room 2 · 25 min", "room-2"}});
  });
  for (int second = 0; second < 4; ++second) {
    SCOPED_TRACE(second);
    wait(milliseconds(1000));  // the tick comes
    testing::waitNextFrame(*host_);
    tapAt(spotOf(row(0)));
    EXPECT_EQ(opened_.size(), static_cast<std::size_t>(second + 1));
    wait(milliseconds(100));
    tapAt(spotOf(end));
    EXPECT_EQ(ended, second + 1);
    wait(milliseconds(800));
  }
}

// A card arriving in a scrolled list brings a committing step button, veiled until it has stood
// its second. Nothing else moves: the button is drawn again, plain, in the frame its second ends.
TEST_F(PressSubjectTest, AVeilIsGoneInTheFrameItsSecondEnds) {
  Gtk::ScrolledWindow scroll;
  Gtk::Box cards(Gtk::ORIENTATION_VERTICAL);
  scroll.set_size_request(300, 200);
  scroll.add(cards);
  page_.put(scroll, 380, 120);
  scroll.show_all();
  wait(milliseconds(3000));
  Gtk::Button step("Confirm Order");
  step.set_size_request(260, 50);
  PressSettle::kind(step, PressKind::Commits);
  cards.pack_start(step, Gtk::PACK_SHRINK);
  std::optional<Clock::TimePoint> drawnAt;
  step.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        drawnAt = clock_.now();
        return false;
      },
      false);
  step.show();
  testing::waitNextFrame(*host_);
  const Clock::TimePoint arrived = clock_.now();
  ASSERT_TRUE(drawnAt);
  for (int step50 = 0; step50 < 20; ++step50) {
    clock_.advance(milliseconds(50));
    testing::pump();
  }
  EXPECT_TRUE(testing::waitUntil([&] {
    testing::pump();
    return drawnAt && *drawnAt >= arrived + PressSettle::kSettle;
  })) << "the button was last drawn "
      << std::chrono::duration_cast<milliseconds>(*drawnAt - arrived).count()
      << " ms after it came, veiled";
  EXPECT_TRUE(PressSettle::of(step)->live(step));
}

}  // namespace
}  // namespace morvane
