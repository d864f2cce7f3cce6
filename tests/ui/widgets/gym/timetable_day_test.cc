// A day of the timetable as one painted widget: what a press lands on, the keyboard's way to a
// class, and the colours the cards are painted in.
#include "app/ui/widgets/gym/timetable_day.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ui/widgets/gym/gym_style.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using nlohmann::json;
using testing::near;
using testing::pressAt;
using testing::pump;
using testing::unreachableAt;

GymRecords classes(int count) {
  GymRecords day;
  for (int i = 0; i < count; ++i) {
    day.push_back({{"id", fmt::format("c{}", i)},
                   {"class_name", fmt::format("Class {}", i)},
                   {"start_time", fmt::format("{:02}:00", 6 + i)},
                   {"instructor_name", i % 2 == 0 ? "Hnin Si" : ""},
                   {"enrolled_count", i == 1 ? 12 : 3},
                   {"capacity", 12}});
  }
  return day;
}

// A day in a scrolled area of a small window, as the timetable holds it.
class TimetableDayTest : public ::testing::Test {
 protected:
  void show(int count) {
    day_ = Gtk::make_managed<TimetableDay>(classes(count),
                                           [this](const json& s) { chosen_.push_back(s["id"]); });
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll->add(*day_);
    window_.show(*scroll);
    testing::waitLaidOut(*day_);
  }
  Gdk::Rectangle area(const std::string& id) { return day_->cardArea(id).value(); }

  testing::TestWindow window_{220, 300};
  TimetableDay* day_ = nullptr;
  std::vector<std::string> chosen_;
};

TEST_F(TimetableDayTest, APressChoosesTheCardItLandsOnAndAGapNothing) {
  show(3);
  pressAt(*day_, area("c1"), "the second card");
  EXPECT_EQ(chosen_, std::vector<std::string>{"c1"});
  // The gap between the first two cards.
  const Gdk::Rectangle first = area("c0");
  pressAt(*day_, {0, first.get_y() + first.get_height(), first.get_width(), TimetableDay::kCardGap},
          "the gap");
  EXPECT_EQ(chosen_, std::vector<std::string>{"c1"});
  // Cards with and without an instructor line differ in height; each is hit where it is drawn.
  pressAt(*day_, area("c2"), "the third card");
  EXPECT_EQ(chosen_, (std::vector<std::string>{"c1", "c2"}));
  EXPECT_GT(area("c0").get_height(), area("c1").get_height());
}

TEST_F(TimetableDayTest, TheKeyboardMovesDownTheDayIntoViewAndChooses) {
  show(12);
  day_->grab_focus();
  pump();
  EXPECT_TRUE(testing::pressKey(window_.window(), GDK_KEY_Down));
  EXPECT_TRUE(testing::pressKey(window_.window(), GDK_KEY_Return));
  EXPECT_EQ(chosen_, std::vector<std::string>{"c1"});

  EXPECT_NE(unreachableAt(*day_, area("c11")), "");  // below the fold
  EXPECT_TRUE(testing::pressKey(window_.window(), GDK_KEY_End));
  EXPECT_EQ(unreachableAt(*day_, area("c11")), "");  // scrolled to the card ringed
  EXPECT_TRUE(testing::pressKey(window_.window(), GDK_KEY_space));
  EXPECT_EQ(chosen_, (std::vector<std::string>{"c1", "c11"}));
}

// Whether any pixel of `area` of the painted day is within `tolerance` of `colour`.
bool paints(TimetableDay& day, const Gdk::Rectangle& area, Color colour) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, day.get_allocated_width(),
                                             day.get_allocated_height());
  {
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(day.gobj()), cr->cobj());
  }
  surface->flush();
  for (int y = area.get_y(); y < area.get_y() + area.get_height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(surface->get_data() +
                                                            y * surface->get_stride());
    for (int x = area.get_x(); x < area.get_x() + area.get_width(); ++x) {
      if (near(Color{row[x]}, colour, 40)) return true;
    }
  }
  return false;
}

TEST_F(TimetableDayTest, AFullClassCountsInAmberAndEveryNameInTheAccent) {
  show(2);
  EXPECT_EQ(day_->cards()[1].count, "12/12");
  EXPECT_TRUE(paints(*day_, area("c1"), AppColors::warning));
  EXPECT_FALSE(paints(*day_, area("c0"), AppColors::warning));
  EXPECT_TRUE(paints(*day_, area("c0"), gymAccent()));
  EXPECT_TRUE(paints(*day_, area("c1"), gymAccent()));
}

}  // namespace
}  // namespace morvane
