#include "app/ui/widgets/common/press_settle.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/core/event_loop.h"
#include "app/core/task.h"
#include "app/ui/widgets/common/date_picker.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/support/fake_clock.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"
#include "tests/ui/widgets/common/press_settle_fixture.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

using PressSettleTest = testing::PressSettleFixture;

TEST_F(PressSettleTest, ASecondTapOnTheNextStepIsTakenOnlyOnceItHasSettled) {
  struct Case {
    milliseconds gap;
    int second;
  };
  for (const Case c : {Case{milliseconds(120), 0}, Case{milliseconds(450), 0},
                       Case{milliseconds(800), 0}, Case{milliseconds(1200), 1}}) {
    SCOPED_TRACE(c.gap.count());
    stack_.set_visible_child(first_);
    firstRuns_ = secondRuns_ = 0;
    wait(milliseconds(5000));  // earlier presses are long over
    const Gdk::Rectangle spot = spotOf(first_);
    tapAt(spot);
    wait(c.gap);
    tapAt(spot);
    EXPECT_EQ(firstRuns_, 1);
    EXPECT_EQ(secondRuns_, c.second);
  }
}

// A double tap is a place and a time: what a slow answer brings under the finger is held from the
// second tap of the first press only while that tap may still be one.
TEST_F(PressSettleTest, WhatASlowAnswerBringsIsHeldOnlyWithinTheDoubleTapOfThePress) {
  later_ = milliseconds(600);
  const Gdk::Rectangle spot = spotOf(first_);
  tapAt(spot);
  wait(milliseconds(600));
  ASSERT_EQ(stack_.get_visible_child(), &second_);
  testing::waitNextFrame(*host_);  // the next step is drawn now
  wait(milliseconds(200));         // 0.8 s after the first tap
  tapAt(spot);
  EXPECT_EQ(secondRuns_, 0);
  wait(milliseconds(300));  // 1.1 s after the first tap, 0.5 s after the next step came
  tapAt(spot);
  EXPECT_EQ(secondRuns_, 1);
}

TEST_F(PressSettleTest, AKeyTakesEveryTapWhileItStaysTheKeyAndOtherSpotsAreNotHeld) {
  const Gdk::Rectangle key = spotOf(key_);
  tapAt(key);
  wait(milliseconds(120));
  tapAt(key);
  EXPECT_EQ(keyRuns_, 2);
  // A tap elsewhere right after the first step's press is its own press.
  tapAt(spotOf(first_));
  wait(milliseconds(100));
  tapAt(key);
  EXPECT_EQ(firstRuns_, 1);
  EXPECT_EQ(keyRuns_, 3);
}

// The next step's button came where the last one was: a press there is a second tap, unless the
// person pressed elsewhere in between (a key of the page that came, then its "Complete").
TEST_F(PressSettleTest, APressElsewhereEndsTheDoubleTap) {
  struct Case {
    std::optional<milliseconds> keyAfter;  // a key pressed this long after the step came
    int second;
  };
  for (const Case c :
       {Case{std::nullopt, 0}, Case{milliseconds(100), 1}, Case{milliseconds(300), 1}}) {
    SCOPED_TRACE(c.keyAfter ? c.keyAfter->count() : -1);
    stack_.set_visible_child(first_);
    firstRuns_ = secondRuns_ = 0;
    wait(milliseconds(5000));
    const Gdk::Rectangle spot = spotOf(first_);
    tapAt(spot);  // the next step comes
    milliseconds passed{0};
    if (c.keyAfter) {
      wait(*c.keyAfter);
      tapAt(spotOf(key_));
      passed = *c.keyAfter;
    }
    wait(milliseconds(450) - passed);
    tapAt(spot);
    EXPECT_EQ(firstRuns_, 1);
    EXPECT_EQ(secondRuns_, c.second);
  }
}

// A sheet opened by a tap: the second tap of the double tap reaches neither the sheet's button
// under the finger nor the barrier that would close the sheet.
TEST_F(PressSettleTest, ATapThatOpensASheetKeepsTheSecondTapOffIt) {
  auto* sheet = Gtk::make_managed<Gtk::Button>("End Session");
  sheet->set_name("sheet-action");
  sheet->set_size_request(1280, 720);
  int sheetRuns = 0;
  sheet->signal_clicked().connect([&] { ++sheetRuns; });
  std::optional<Task<std::optional<std::string>>> shown;
  key_.signal_clicked().connect(
      [&] { shown.emplace(host_->present(*sheet, ModalPlacement::fill, true)); });
  const Gdk::Rectangle spot = spotOf(key_);
  tapAt(spot);
  ASSERT_EQ(host_->modalCount(), 1u);
  wait(milliseconds(450));
  tapAt(spot);
  EXPECT_EQ(sheetRuns, 0);
  EXPECT_EQ(host_->modalCount(), 1u);
  wait(milliseconds(1000));
  tapAt(spot);
  EXPECT_EQ(sheetRuns, 1);
  host_->closeTop(std::nullopt);
}

// A sheet's outside is a way out: a tap there right after the sheet opened closes it, unless it is
// the second tap of the double tap that opened it.
TEST_F(PressSettleTest, ASheetsOutsideClosesItAtOnceButNotForTheSecondTapThatOpenedIt) {
  auto* sheet = Gtk::make_managed<Gtk::Button>("Pick a table");
  sheet->set_size_request(200, 100);
  std::optional<Task<std::optional<std::string>>> shown;
  key_.signal_clicked().connect(
      [&] { shown.emplace(host_->present(*sheet, ModalPlacement::center, true)); });
  const Gdk::Rectangle spot = spotOf(key_);
  tapAt(spot);
  ASSERT_EQ(host_->modalCount(), 1u);
  wait(milliseconds(300));
  tapAt(spot);
  EXPECT_EQ(host_->modalCount(), 1u);
  wait(milliseconds(300));
  tapAt(spotOf(first_));  // beside the sheet, where the page's step lies beneath
  EXPECT_EQ(host_->modalCount(), 0u);
  EXPECT_EQ(firstRuns_, 0);
}

// A list that moves by itself (a banner above it leaves when the sync settles) is what the person
// sees when they press: the row drawn there takes the tap at once. Keeping rows still is the
// screen's part; the guard holds back only a second tap.
TEST_F(PressSettleTest, RowsThatMovedWithoutAPressTakeATapAtOnce) {
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  Gtk::Label banner("1 change waiting to sync");
  banner.set_size_request(200, 47);
  column.pack_start(banner, Gtk::PACK_SHRINK);
  std::vector<std::string> pressed;
  std::vector<std::unique_ptr<Gtk::Button>> rows;
  for (const char* name : {"House Blend", "Cafe Latte", "Croissant"}) {
    rows.push_back(std::make_unique<Gtk::Button>(name));
    rows.back()->set_size_request(200, 60);
    rows.back()->signal_clicked().connect([&pressed, name] { pressed.emplace_back(name); });
    column.pack_start(*rows.back(), Gtk::PACK_SHRINK);
  }
  page_.put(column, 40, 120);
  column.show_all();
  testing::waitNextFrame(*host_);
  wait(milliseconds(5000));
  const Gdk::Rectangle aimed = spotOf(*rows[0]);  // House Blend, read a while ago
  banner.hide();                                  // the sync settles: every row moves up 47 px
  testing::waitNextFrame(*host_);
  wait(milliseconds(300));
  tapAt(aimed);
  EXPECT_EQ(pressed, (std::vector<std::string>{"Cafe Latte"}));  // it lies there now
  page_.remove(column);
}

// A board read again every half second, as a screen refreshed on a timer builds its cards anew: a
// card built again as it was takes a tap at once, and a double tap on it still acts once. A card
// that changed by itself is what the person sees and takes a tap at once; but one that slid up
// because the person's last press completed the card above it is held for a second, wherever on
// it the press lands, as that press may have been aimed at what was there.
TEST_F(PressSettleTest, ACardIsHeldOnlyWhenTheLastPressRemovedTheOneItReplaced) {
  struct Card {
    std::string name;
    bool enabled = true;
  };
  Gtk::Box board(Gtk::ORIENTATION_VERTICAL, 4);
  page_.put(board, 40, 120);
  std::vector<std::string> completed;
  std::vector<Card> shown;
  bool removes = false;  // whether "Complete" takes its card off the board
  std::function<void(std::vector<Card>)> build;
  // Every card anew, each with a "Complete" that says the same on every card.
  build = [&](std::vector<Card> cards) {
    for (Gtk::Widget* child : board.get_children()) delete child;
    shown = std::move(cards);
    for (const Card& card : shown) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      row->pack_start(*Gtk::make_managed<Gtk::Label>(card.name), Gtk::PACK_EXPAND_WIDGET);
      auto* complete = Gtk::make_managed<Gtk::Button>("Complete");
      complete->set_size_request(120, 48);
      complete->set_sensitive(card.enabled);
      const std::string name = card.name;
      complete->signal_clicked().connect([&, name] {
        completed.push_back(name);
        if (!removes) return;
        // As a store's answer does, a moment later: the card goes, the ones below slide up.
        Glib::signal_idle().connect_once([&, name] {
          std::vector<Card> left;
          for (const Card& c : shown) {
            if (c.name != name) left.push_back(c);
          }
          build(left);
        });
      });
      row->pack_end(*complete, Gtk::PACK_SHRINK);
      board.pack_start(*row, Gtk::PACK_SHRINK);
    }
    board.show_all();
  };
  // Time passing on the board, read again every 500 ms as it is.
  auto runFor = [&](milliseconds span) {
    for (milliseconds passed{0}; passed < span; passed += milliseconds(500)) {
      build(shown);
      wait(milliseconds(500));
    }
  };
  const std::vector<Card> read = {{"Table 4 · Pho"}, {"Table 7 · Laksa"}, {"Table 2 · Satay"}};
  auto completeOf = [&](std::size_t card) {
    Gtk::Widget* row = board.get_children()[card];
    return spotOf(*static_cast<Gtk::Box*>(row)->get_children().back());
  };
  auto second = [&] { return completeOf(1); };

  build(read);
  runFor(milliseconds(3000));
  // Read again just now, as it was: a deliberate tap is taken at once.
  build(read);
  wait(milliseconds(100));
  tapAt(second());
  EXPECT_EQ(completed, (std::vector<std::string>{"Table 7 · Laksa"}));
  // A double tap across a rebuild acts once.
  completed.clear();
  runFor(milliseconds(3000));
  const Gdk::Rectangle spot = second();
  tapAt(spot);
  wait(milliseconds(250));
  build(read);
  wait(milliseconds(200));
  tapAt(spot);
  EXPECT_EQ(completed, (std::vector<std::string>{"Table 7 · Laksa"}));

  struct Change {
    const char* what;
    std::vector<Card> before, after;
    const char* taken;  // by the tap once it settled
  };
  const Change changes[] = {
      {"other words in the card",
       read,
       {{"Table 4 · Pho"}, {"Table 9 · Curry"}, {"Table 2 · Satay"}},
       "Table 9 · Curry"},
      {"the next card slid up",
       read,
       {{"Table 7 · Laksa"}, {"Table 2 · Satay"}},
       "Table 2 · Satay"},
      {"enabled now",
       {{"Table 4 · Pho"}, {"Table 7 · Laksa", false}, {"Table 2 · Satay"}},
       read,
       "Table 7 · Laksa"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    completed.clear();
    build(change.before);
    runFor(milliseconds(3000));
    const Gdk::Rectangle aimed = second();
    build(change.after);
    wait(milliseconds(300));
    tapAt(aimed);
    EXPECT_EQ(completed, (std::vector<std::string>{change.taken}));
  }

  removes = true;
  const std::vector<Card> four = {
      {"Table 4 · Pho"}, {"Table 7 · Laksa"}, {"Table 2 · Satay"}, {"Table 9 · Curry"}};
  struct Removal {
    const char* what;
    std::size_t completedCard;      // its "Complete" pressed first
    std::size_t next;               // the card whose "Complete" is pressed 0.5 s later
    std::vector<std::string> done;  // what the two presses completed
  };
  const Removal removals[] = {
      {"the card that slid into the completed one's place", 0, 0, {"Table 4 · Pho"}},
      {"a card that slid up elsewhere", 0, 1, {"Table 4 · Pho"}},
      {"a card above, which did not move", 3, 0, {"Table 9 · Curry", "Table 4 · Pho"}},
  };
  for (const Removal& removal : removals) {
    SCOPED_TRACE(removal.what);
    completed.clear();
    build(four);
    runFor(milliseconds(3000));
    tapAt(completeOf(removal.completedCard));
    testing::pump();
    testing::waitNextFrame(*host_);
    wait(milliseconds(500));
    const Gdk::Rectangle next = completeOf(removal.next);
    tapAt(next);
    EXPECT_EQ(completed, removal.done);
    wait(milliseconds(1100));  // past any double tap: what is there takes the press
    const std::size_t before = completed.size();
    tapAt(next);
    EXPECT_EQ(completed.size(), before + 1);
  }
  page_.remove(board);
}

// A person scrolling a list sees it move: the row the wheel brought under the pointer takes the
// click that follows.
TEST_F(PressSettleTest, ARowScrolledUnderThePointerByThePersonTakesTheirTap) {
  Gtk::ScrolledWindow scroll;
  scroll.set_size_request(200, 120);
  scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  int runs = 0;
  std::vector<std::unique_ptr<Gtk::Button>> rows;
  for (int i = 0; i < 8; ++i) {
    rows.push_back(std::make_unique<Gtk::Button>("Row " + std::to_string(i)));
    rows.back()->set_size_request(180, 60);
    rows.back()->signal_clicked().connect([&runs] { ++runs; });
    column.pack_start(*rows.back(), Gtk::PACK_SHRINK);
  }
  scroll.add(column);
  page_.put(scroll, 40, 120);
  scroll.show_all();
  testing::waitNextFrame(*host_);
  wait(milliseconds(5000));
  const Gdk::Rectangle spot = spotOf(*rows[0]);
  // A turn of the wheel, as the display delivers it.
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(scroll.gobj()))));
  event->scroll.send_event = TRUE;
  event->scroll.direction = GDK_SCROLL_DOWN;
  event->scroll.x = 10;
  event->scroll.y = 10;
  gdk_event_set_device(
      event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gdk_event_put(event);
  gdk_event_free(event);
  testing::pump();
  scroll.get_vadjustment()->set_value(60);  // where the wheel took it
  testing::waitNextFrame(*host_);
  wait(milliseconds(400));
  tapAt(spot);
  EXPECT_EQ(runs, 1);
  page_.remove(scroll);
}

// What a press would do decides whether a change under it holds it back. Each kind of control is
// pressed at its spot after one change there, once as a first press and once as the second press
// of a double tap whose first press came just before the change; whether the press reaches what
// is drawn there is noted.
TEST_F(PressSettleTest, APressIsGuardedByWhatItWouldDo) {
  enum class Change { appeared, moved2px, movedThird, restyled, relabelled, replaced, slidIn };
  struct Kind {
    const char* name;
    std::optional<PressKind> mark;  // none: a text field, or a plain button
    bool field;
  };
  const Kind kinds[] = {
      {"focus", std::nullopt, true},         {"type", PressKind::Types, false},
      {"step", PressKind::Steps, false},     {"select", PressKind::Selects, false},
      {"escape", PressKind::Escapes, false}, {"commit", std::nullopt, false}};
  const std::map<Change, const char*> changes = {{Change::appeared, "appeared where nothing was"},
                                                 {Change::moved2px, "moved 2 px"},
                                                 {Change::movedThird, "moved by more than a third"},
                                                 {Change::restyled, "restyled"},
                                                 {Change::relabelled, "relabelled"},
                                                 {Change::replaced, "replaced by another"},
                                                 {Change::slidIn, "another slid into its place"}};
  // Every first press is taken. The second press of a double tap is taken only where what it
  // reaches is still what the first press reached, and pressing that again acts again.
  auto taken = [](const std::string& kind, Change change, bool second) {
    if (!second) return true;
    if (kind == "escape" || kind == "commit") return false;
    return change == Change::moved2px || change == Change::restyled || change == Change::relabelled;
  };
  for (const Kind& kind : kinds) {
    for (const auto& [change, what] : changes) {
      for (const bool second : {false, true}) {
        SCOPED_TRACE(::testing::Message() << kind.name << ", " << what
                                          << (second ? ", second press of a double tap" : ""));
        Gtk::Fixed stage;
        stage.set_size_request(400, 200);
        // The control, and another of its kind that may take its place.
        auto make = [&](const char* name, const char* words) -> std::unique_ptr<Gtk::Widget> {
          std::unique_ptr<Gtk::Widget> made;
          if (kind.field) {
            auto entry = std::make_unique<Gtk::Entry>();
            entry->set_text(words);
            made = std::move(entry);
          } else {
            made = std::make_unique<Gtk::Button>(words);
          }
          made->set_name(name);
          made->set_size_request(160, 60);
          if (kind.mark) PressSettle::kind(*made, *kind.mark);
          return made;
        };
        std::unique_ptr<Gtk::Widget> control = make("control", "Save");
        std::unique_ptr<Gtk::Widget> other = make("other", "Delete");
        int reached = 0, reachedOther = 0;
        // Presses that reach it; the double press the display adds after a second one is not one.
        auto count = [](int& presses) {
          return [&presses](GdkEventButton* event) {
            if (event->type == GDK_BUTTON_PRESS) ++presses;
            return false;
          };
        };
        control->signal_button_press_event().connect(count(reached), false);
        other->signal_button_press_event().connect(count(reachedOther), false);
        stage.put(*control, 20, 20);
        stage.put(*other, 20, change == Change::slidIn ? 100 : 20);
        page_.put(stage, 40, 150);
        stage.show_all();
        other->set_visible(change == Change::slidIn);
        control->set_visible(change != Change::appeared);
        wait(milliseconds(5000));
        Gdk::Rectangle spot = spotOf(stage);
        spot = Gdk::Rectangle(spot.get_x() + 20, spot.get_y() + 20, 160, 60);
        if (second) {
          // The first press of the double tap, on what was there then.
          tapAt(spot);
          wait(milliseconds(50));
        }
        reached = reachedOther = 0;
        switch (change) {
          case Change::appeared:
            control->show();
            break;
          case Change::moved2px:
            stage.move(*control, 22, 22);
            break;
          case Change::movedThird:
            stage.move(*control, 20, 44);
            spot = Gdk::Rectangle(spot.get_x(), spot.get_y() + 24, 160, 36);  // where both lie
            break;
          case Change::restyled:
            control->get_style_context()->add_class("selected");
            control->set_state_flags(Gtk::STATE_FLAG_CHECKED, false);
            break;
          case Change::relabelled:
            if (kind.field) {
              static_cast<Gtk::Entry&>(*control).set_text("Cancel");
            } else {
              static_cast<Gtk::Button&>(*control).set_label("Cancel");
            }
            break;
          case Change::replaced:
            control->hide();
            other->show();
            break;
          case Change::slidIn:
            control->hide();
            stage.move(*other, 20, 20);
            break;
        }
        testing::waitNextFrame(*host_);
        wait(milliseconds(second ? 250 : 300));
        tapAt(spot);
        EXPECT_EQ(reached + reachedOther, taken(kind.name, change, second) ? 1 : 0);
        page_.remove(stage);
        wait(milliseconds(5000));
      }
    }
  }
}

// A button enabled or moved, by the person's typing, their press elsewhere or from outside, is
// what they see and takes a press at once; only the second tap of a press at that very spot, on
// the button while it was off, is held.
TEST_F(PressSettleTest, AButtonEnabledOrMovedTakesAPressUnlessItIsTheSecondTapThere) {
  struct Case {
    const char* what;
    bool typed;             // the person typed in the field just before the change
    bool pressedElsewhere;  // the person pressed another button just before it
    bool pressedHere;       // the person pressed the button, still off, just before it
    bool move;              // the change moved the button down a line instead of enabling it
    bool taken;
  };
  const Case cases[] = {
      {"enabled by typing", true, false, false, false, true},
      {"moved by typing", true, false, false, true, true},
      {"enabled by a press elsewhere", false, true, false, false, true},
      {"enabled from outside", false, false, false, false, true},
      {"moved from outside", false, false, false, true, true},
      {"enabled by a press at its spot", false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gtk::Fixed form;
    Gtk::Entry field;
    Gtk::Button pick("Tile"), go("Continue");
    field.set_size_request(200, 40);
    pick.set_size_request(120, 60);
    go.set_size_request(160, 48);
    form.put(field, 0, 0);
    form.put(pick, 240, 0);
    form.put(go, 0, 80);
    int went = 0;
    go.signal_clicked().connect([&went] { ++went; });
    page_.put(form, 40, 150);
    form.show_all();
    go.set_sensitive(c.move);  // off until the form is filled, when it is enabled
    wait(milliseconds(5000));
    auto change = [&] {
      if (c.move) {
        form.move(go, 0, 104);
      } else {
        go.set_sensitive(true);
      }
    };
    if (c.typed) {
      tapAt(spotOf(field));
      wait(milliseconds(2000));
      testing::typeKeys(window_.window(), "7");
      change();
    } else if (c.pressedHere) {
      tapAt(spotOf(go));  // on the button while it was off
      change();
    } else if (c.pressedElsewhere) {
      tapAt(spotOf(pick));
      change();
    } else {
      change();
    }
    testing::waitNextFrame(*host_);
    wait(milliseconds(400));
    const Gdk::Rectangle now = spotOf(go);
    // A moved button is pressed where it is drawn now, inside where it was.
    tapAt(c.move ? Gdk::Rectangle(now.get_x(), now.get_y(), now.get_width(), 20) : now);
    EXPECT_EQ(went, c.taken ? 1 : 0);
    page_.remove(form);
    wait(milliseconds(5000));
  }
}

// Pickers are paged and stepped by tapping the same arrow or "+" again and again, about 0.3 s
// apart: every tap counts, and the arrows stay where the finger is whatever the month's weeks.
TEST_F(PressSettleTest, PickerArrowsAndStepsTakeEveryTapOfARun) {
  auto month = [&] { return testing::findAs<Gtk::Label>(*host_, "date-month")->get_text(); };
  {
    auto picking = pickDate(page_, "Follow-up date", CalendarDay{2026, 1, 1},
                            CalendarDay{2027, 12, 31}, CalendarDay{2026, 12, 16});
    wait(milliseconds(2000));  // read before it is paged
    testing::expectLaidOut(window_.window(), "the date picker");
    ASSERT_EQ(month(), "December 2026");
    Gtk::Widget& next = *testing::findByName(*host_, "date-next");
    const Gdk::Rectangle spot = spotOf(next);
    for (int tap = 0; tap < 3; ++tap) {
      tapAt(spot);
      EXPECT_EQ(spotOf(next), spot);  // February has five rows, March six: the arrow stays
      wait(milliseconds(300));
    }
    EXPECT_EQ(month(), "March 2027");
    Gtk::Widget& prev = *testing::findByName(*host_, "date-prev");
    const Gdk::Rectangle back = spotOf(prev);
    wait(milliseconds(2000));
    for (int tap = 0; tap < 4; ++tap) {
      tapAt(back);
      wait(milliseconds(300));
    }
    EXPECT_EQ(month(), "November 2026");
    host_->closeTop(std::nullopt);
  }
  {
    // From a month whose chosen day is bold, into months without it.
    wait(milliseconds(2000));
    auto picking = pickDate(page_, "Follow-up date", CalendarDay{2026, 1, 1},
                            CalendarDay{2027, 12, 31}, CalendarDay{2026, 9, 10});
    wait(milliseconds(2000));
    ASSERT_EQ(month(), "September 2026");
    const Gdk::Rectangle spot = spotOf(*testing::findByName(*host_, "date-next"));
    for (int tap = 0; tap < 3; ++tap) {
      tapAt(spot);
      wait(milliseconds(300));
    }
    EXPECT_EQ(month(), "December 2026");
    host_->closeTop(std::nullopt);
  }
  struct Step {
    const char* box;
    int taps;
    ClockTime after;
  };
  for (const Step step : {Step{"time-hour", 4, {15, 30}}, Step{"time-minute", 3, {11, 33}}}) {
    SCOPED_TRACE(step.box);
    wait(milliseconds(2000));
    auto picking = pickTime(page_, "Start time", ClockTime{11, 30});
    testing::waitNextFrame(*host_);
    Gtk::Widget& spin = *testing::findByName(*host_, step.box);
    const Gdk::Rectangle box = spotOf(spin);
    testing::expectLaidOut(window_.window(), std::string("the time picker, stepping ") + step.box);
    // "+" is the last of the box's two buttons, at its right end.
    const Gdk::Rectangle plus(box.get_x() + box.get_width() - 12,
                              box.get_y() + box.get_height() / 2, 2, 2);
    wait(milliseconds(2000));
    for (int tap = 0; tap < step.taps; ++tap) {
      tapAt(plus);
      wait(milliseconds(300));
    }
    testing::click(*host_, "dialog-action-ok");
    std::optional<ClockTime> chosen = runUntilDone(std::move(picking));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, step.after);
  }
}

// Where the part of a time box that takes typing ends and its "−" and "+" begin, in the box's
// own coordinates: the left edge of the first of its buttons.
int typedPartEnd(Gtk::SpinButton& spin) {
  GdkRectangle text{};
  gtk_entry_get_text_area(GTK_ENTRY(spin.gobj()), &text);
  const Gtk::Allocation at = spin.get_allocation();
  int end = at.get_width();
  GdkWindow* parent = gtk_widget_get_window(GTK_WIDGET(spin.gobj()));
  for (GList* child = gdk_window_peek_children(parent); child != nullptr; child = child->next) {
    auto* window = static_cast<GdkWindow*>(child->data);
    gpointer owner = nullptr;
    gdk_window_get_user_data(window, &owner);
    if (owner != spin.gobj() || !gdk_window_is_visible(window)) continue;
    int x = 0, y = 0;
    gdk_window_get_position(window, &x, &y);
    x -= at.get_x();
    if (x > text.x + 1) end = std::min(end, x);
  }
  return end;
}

// A tap anywhere on the hour box, also just left of its "−", takes the focus there: the digits
// typed next change the hour, and OK stores the time the boxes show. Also when the box's figures
// lost their selection before the digits came (the window lost the display's focus, which writes
// the figures again): a digit typed into a full box starts it over wherever the cursor stands.
TEST_F(PressSettleTest, AnyTapOnTheHourBoxLetsTheDigitsTypedNextSetTheHour) {
  struct Case {
    double across;
    std::optional<int> cursorLeftAt;  // the selection dropped, the cursor left here
  };
  for (const Case c :
       {Case{0.0, {}}, Case{0.5, {}}, Case{1.0, {}}, Case{0.5, 0}, Case{0.5, 1}, Case{0.5, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.across << " " << c.cursorLeftAt.value_or(-1));
    wait(milliseconds(2000));
    auto picking = pickTime(page_, "Start time", ClockTime{11, 30});
    wait(milliseconds(2000));
    auto& hour = *testing::findAs<Gtk::SpinButton>(*host_, "time-hour");
    auto& minute = *testing::findAs<Gtk::SpinButton>(*host_, "time-minute");
    // The minute box has the focus, as after typing the minutes first.
    tapAt(Gdk::Rectangle(spotOf(minute).get_x() + 4, spotOf(minute).get_y(), 2,
                         minute.get_allocated_height()));
    // The window's focus, not the display's: another test's window may hold that.
    ASSERT_TRUE(minute.is_focus());
    const int end = typedPartEnd(hour);
    const int x = 4 + static_cast<int>((end - 12) * c.across);  // 4 px inside either edge
    wait(milliseconds(1500));
    tapAt(Gdk::Rectangle(spotOf(hour).get_x() + x - 1, spotOf(hour).get_y(), 2,
                         hour.get_allocated_height()));
    EXPECT_TRUE(hour.is_focus()) << "a tap " << x << " px into a box whose typed part ends at "
                                 << end;
    if (c.cursorLeftAt) hour.select_region(*c.cursorLeftAt, *c.cursorLeftAt);
    // As on the till, the window keeps the keyboard while the digits come: another test program's
    // window taking it would make the box leave, and take, the first digit alone.
    testing::giveWindowFocus(GTK_WIDGET(window_.window().gobj()));
    testing::typeKeys(window_.window(), "15");
    EXPECT_EQ(hour.get_text(), "15");
    EXPECT_EQ(minute.get_text(), "30");
    testing::click(*host_, "dialog-action-ok");
    std::optional<ClockTime> chosen = runUntilDone(std::move(picking));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (ClockTime{15, 30}));
  }
}

}  // namespace
}  // namespace morvane
