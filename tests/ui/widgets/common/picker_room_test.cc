#include "app/ui/widgets/common/picker_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/task.h"
#include "app/ui/widgets/common/date_picker.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "tests/support/fake_clock.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

TEST(PickerBandTest, APickerGoesToTheNearestFreeBandThatHoldsIt) {
  struct Case {
    const char* what;
    int wanted;
    int preferredTop;
    std::vector<RowSpan> blocked;
    bool mayShrink;
    RowSpan band;
  };
  const Case cases[] = {
      {"nothing in the way", 360, 360, {{10, 60}}, false, {360, 720}},
      {"the opener under the foot sheet: above it", 360, 360, {{436, 534}}, false, {76, 436}},
      {"opener and commit below: above both", 360, 360, {{436, 534}, {588, 632}}, true, {76, 436}},
      {"a dialog moves the least way", 200, 260, {{300, 400}}, false, {400, 600}},
      {"no band holds it: the tallest, when it may shrink",
       600,
       120,
       {{300, 360}},
       true,
       {360, 720}},
      {"no band holds it: it stays, when it may not", 600, 120, {{300, 360}}, false, {120, 720}},
      {"blocked beyond the area are clipped", 300, 420, {{-40, 20}, {700, 900}}, false, {400, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pickerBand(720, c.wanted, c.preferredTop, c.blocked, c.mayShrink), c.band);
  }
}

// A form as the new-member one: an opener (the tier box) in its lower half and its commit button
// (REGISTER) below; the host's window keeps the press rule on a fake clock.
class PickerRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<OverlayHost>(clock_);
    page_.set_size_request(1280, 720);
    opener_.set_name("picker-opener");
    commit_.set_name("form-commit");
    opener_.set_size_request(348, 50);
    commit_.set_size_request(348, 44);
    page_.put(opener_, 916, 460);
    page_.put(commit_, 916, 588);
    opener_.signal_clicked().connect([this] {
      if (open_) open_();
    });
    commit_.signal_clicked().connect([this] { ++commits_; });
    host_->add(page_);
    window_.show(*host_);
  }
  void TearDown() override { window_.close(); }

  Gdk::Rectangle boxOf(Gtk::Widget& widget) {
    int x = 0, y = 0;
    widget.translate_coordinates(*host_, 0, 0, x, y);
    return {x, y, widget.get_allocated_width(), widget.get_allocated_height()};
  }
  void tapAt(const Gdk::Rectangle& spot) {
    testing::pressAt(*host_, spot, "the spot");
    testing::waitNextFrame(*host_);
  }
  void wait(milliseconds gap) {
    testing::waitNextFrame(*host_);
    clock_.advance(gap);
    testing::pump();
  }
  // The point of `box` nearest the centre of `from`: where a finger lands that meant the row that
  // came under it.
  static Gdk::Rectangle nearestPoint(const Gdk::Rectangle& box, const Gdk::Rectangle& from) {
    const int x = std::clamp(from.get_x() + from.get_width() / 2, box.get_x() + 2,
                             box.get_x() + box.get_width() - 3);
    const int y = std::clamp(from.get_y() + from.get_height() / 2, box.get_y() + 2,
                             box.get_y() + box.get_height() - 3);
    return {x - 1, y - 1, 2, 2};
  }
  // Whether `box` meets the opener's box grown by the press rule's same spot.
  bool inOpenersSpot(const Gdk::Rectangle& box) {
    const int spot = static_cast<int>(PressSettle::kSameSpot);
    Gdk::Rectangle grown = boxOf(opener_);
    grown = Gdk::Rectangle(grown.get_x() - spot, grown.get_y() - spot, grown.get_width() + 2 * spot,
                           grown.get_height() + 2 * spot);
    return box.intersects(grown);
  }

  testing::FakeClock clock_;
  testing::TestWindow window_;
  std::unique_ptr<OverlayHost> host_;
  Gtk::Fixed page_;
  Gtk::Button opener_{"Select a tier..."};
  Gtk::Button commit_{"REGISTER"};
  std::function<void()> open_;
  int commits_ = 0;
};

Task<std::optional<std::string>> dayText(Task<std::optional<CalendarDay>> picking) {
  const std::optional<CalendarDay> chosen = co_await std::move(picking);
  co_return chosen ? std::optional<std::string>(chosen->iso()) : std::nullopt;
}

Task<std::optional<std::string>> hourText(Task<std::optional<ClockTime>> picking) {
  const std::optional<ClockTime> chosen = co_await std::move(picking);
  co_return chosen ? std::optional<std::string>(std::to_string(chosen->hour)) : std::nullopt;
}

// A list of four rows as a picker sheet holds them; the row tapped closes it with its index.
Gtk::Box* pickerRows() {
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  for (int row = 0; row < 4; ++row) {
    auto* button = Gtk::make_managed<Gtk::Button>("Tier " + std::to_string(row));
    button->set_name("pick-row-" + std::to_string(row));
    button->set_size_request(-1, 60);
    button->signal_clicked().connect([button, row] { closeModal(*button, std::to_string(row)); });
    rows->pack_start(*button, Gtk::PACK_SHRINK);
  }
  rows->show_all();
  return rows;
}

// The first pick of every kind of picker, 0.3, 0.5 and 0.8 s after the press that opened it, at
// the point of its first row nearest that press, is the pick taken; the form's commit button
// pressed 0.4 s later commits.
TEST_F(PickerRoomTest, TheFirstPickRightAfterTheOpeningPressIsTaken) {
  struct Kind {
    const char* what;
    // Where the opener stands and how wide it is: low on the right as the tier box, or a day or
    // time field in the middle of the screen, where a dialog opens.
    int x, y, width;
    const char* firstRow;
    std::function<Task<std::optional<std::string>>()> open;
    std::string picked;
    // A day is chosen, then handed back by OK.
    bool confirmed = false;
  };
  auto sheet = [this](bool named) {
    return [this, named]() {
      auto* header = Gtk::make_managed<Gtk::Box>();
      return named ? showSheet(page_, *header, *pickerRows(), 0.5, true, SheetHeight::share,
                               PickerRoom(opener_, &commit_))
                   : showSheet(page_, *header, *pickerRows(), 0.5, true, SheetHeight::share);
    };
  };
  // Opened within the press, as a field's click handler opens them.
  auto day = [this] {
    return dayText(pickDate(page_, "Follow-up date", CalendarDay{2026, 12, 1},
                            CalendarDay{2026, 12, 31}, CalendarDay{2026, 12, 16}));
  };
  auto time = [this] { return hourText(pickTime(page_, "Start time", ClockTime{11, 30})); };
  const Kind kinds[] = {
      {"a list sheet", 916, 460, 348, "pick-row-0", sheet(false), "0"},
      {"a picker sheet named by its form", 916, 460, 348, "pick-row-0", sheet(true), "0"},
      {"the day picker", 540, 335, 200, "date-day-2026-12-17", day, "2026-12-17", true},
      {"the time picker", 540, 335, 200, "dialog-action-ok", time, "11"},
  };
  for (const Kind& kind : kinds) {
    for (const milliseconds gap : {milliseconds(300), milliseconds(500), milliseconds(800)}) {
      SCOPED_TRACE(::testing::Message() << kind.what << " at " << gap.count() << " ms");
      wait(PressSettle::kWatch);
      commits_ = 0;
      page_.move(opener_, kind.x, kind.y);
      opener_.set_size_request(kind.width, 50);
      wait(PressSettle::kSettle);
      std::optional<Task<std::optional<std::string>>> shown;
      open_ = [&] { shown.emplace(kind.open()); };
      const Gdk::Rectangle opener = boxOf(opener_);
      tapAt(opener);
      ASSERT_TRUE(shown);
      auto result = std::make_shared<std::optional<std::optional<std::string>>>();
      spawn(
          [](Task<std::optional<std::string>> task,
             std::shared_ptr<std::optional<std::optional<std::string>>> into) -> Task<void> {
            auto picked = co_await std::move(task);
            *into = std::move(picked);
          }(std::move(*shown), result),
          "picker");
      Gtk::Widget* row = testing::findByName(*host_, kind.firstRow);
      ASSERT_NE(row, nullptr);
      testing::waitNextFrame(*host_);
      if (gap == milliseconds(300)) {
        testing::expectLaidOut(*host_, std::string(kind.what) + " opened over the form");
      }
      const Gdk::Rectangle rowBox = boxOf(*row);
      EXPECT_FALSE(inOpenersSpot(rowBox)) << "its first row lies where the opener was pressed";
      EXPECT_FALSE(rowBox.intersects(boxOf(commit_))) << "its first row lies over the commit";
      wait(gap);
      tapAt(nearestPoint(rowBox, opener));
      if (kind.confirmed) {
        wait(milliseconds(400));
        tapAt(boxOf(*testing::findByName(*host_, "dialog-action-ok")));
      }
      ASSERT_TRUE(pumpUntil([&] { return result->has_value(); })) << "the first pick was not taken";
      EXPECT_EQ(**result, kind.picked);
      wait(milliseconds(400));
      tapAt(boxOf(commit_));
      EXPECT_EQ(commits_, 1);
    }
  }
}

}  // namespace
}  // namespace morvane
