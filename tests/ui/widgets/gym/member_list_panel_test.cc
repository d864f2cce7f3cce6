// The member list and its search: filters over the last reply, one request per pause in typing,
// and the reply to the latest text winning over a slower earlier one.
#include "app/ui/widgets/gym/member_list_panel.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/ui/widgets/gym/member_search_area.h"
#include "tests/ui/screens/gym/gym_fixture.h"
#include "tests/ui/support/layout_check.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::findAs;
using testing::findByName;

class MemberListPanelTest : public testing::GymFixture {
 protected:
  void openMembers() {
    openReception();
    clickOn("tab-2");
    ASSERT_TRUE(shows("member-list-panel"));
  }
  // The members listed now, by widget name.
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    auto* rows = findAs<Gtk::Box>(*app_, "member-list-rows");
    if (rows == nullptr || !rows->get_mapped()) return names;
    for (Gtk::Widget* row : rows->get_children()) {
      if (row->get_visible()) names.push_back(row->get_name());
    }
    return names;
  }
  std::vector<std::string> searchesSent() {
    std::vector<std::string> qs;
    for (const auto& r : sent("GET", "entities")) {
      const auto q = r.query.find("q");
      qs.push_back(q == r.query.end() ? "(none)" : q->second);
    }
    return qs;
  }
  // The dot's status class of the member shown in the row `row`.
  bool dotHas(const std::string& row, const std::string& styleClass) {
    auto* widget = findByName(*app_, row);
    auto* dot = widget != nullptr ? findByName(*widget, "member-dot") : nullptr;
    return dot != nullptr && dot->get_style_context()->has_class(styleClass);
  }
  Glib::ustring rowText(const std::string& row, const std::string& name) {
    auto* widget = findByName(*app_, row);
    auto* label = widget != nullptr ? findAs<Gtk::Label>(*widget, name) : nullptr;
    return label != nullptr ? label->get_text() : "(none)";
  }
};

TEST_F(MemberListPanelTest, ChipsFilterByTheStatusAsSent) {
  openMembers();
  ASSERT_TRUE(waitFor([&] { return listed().size() == 6; }));
  expectLaidOut("all members");
  struct Case {
    const char* chip;
    std::vector<std::string> members;
  };
  const std::vector<Case> cases = {
      {"active", {"member-gym-m1"}},  // neither "Active" nor a member without status
      {"expiring", {"member-gym-m2"}},
      {"expired", {"member-gym-m3"}},
      {"frozen", {"member-gym-m4"}},
      {"all",
       {"member-gym-m1", "member-gym-m2", "member-gym-m3", "member-gym-m4", "member-gym-m5",
        "member-gym-m6"}},
  };
  // A chip chosen (drawn semi-bold) moves no other chip: a finger going along them finds each.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    Gtk::Widget& chip = *findByName(*app_, std::string("member-filter-") + c.chip);
    Gtk::Widget* rows = findByName(*app_, "member-list-rows");
    ASSERT_NE(rows, nullptr);
    testing::expectStillAround(chip, std::string("chose ") + c.chip,
                               [&chip] { testing::pointerTap(chip); }, {rows});
    EXPECT_EQ(listed(), c.members);
    EXPECT_TRUE(hasClass(std::string("member-filter-") + c.chip, "gym-selected"));
  }
  EXPECT_FALSE(hasClass("member-filter-active", "gym-selected"));
  EXPECT_TRUE(dotHas("member-gym-m6", "gym-status-active"));  // no status shows as active
  EXPECT_TRUE(dotHas("member-gym-m5", "gym-status-other"));   // "Active" is no known status
  EXPECT_EQ(requests("GET", "entities"), 1u);  // filtering asks nothing
  clickOn("member-filter-frozen");
  expectLaidOut("frozen members");
  clickOn("member-filter-expiring");
  clickOn("tab-0");
  clickOn("tab-2");
  ASSERT_TRUE(waitFor([&] { return listed().size() == 6; }));  // back on "All"
}

// A reply longer than a screen builds its cards as the list reaches them; whichever filter built a
// card first, the list shows the members of its filter in the order the server sent them.
TEST_F(MemberListPanelTest, ALongReplyListsItsMembersInOrderAsItIsScrolled) {
  json members = json::array();
  std::vector<std::string> all;
  std::vector<std::string> active;
  for (int i = 0; i < 60; ++i) {
    const std::string id = fmt::format("m{:02}", i);
    members.push_back({{"id", id},
                       {"name", fmt::format("Member {}", i)},
                       {"membership_status", i % 3 == 0 ? "active" : "expired"}});
    all.push_back("member-" + id);
    if (i % 3 == 0) active.push_back("member-" + id);
  }
  server_.answerAlways("GET", "/api/v1/entities", DevReply::json({{"data", members}}));
  openMembers();
  // What is listed is the start of `expected`, built or not beyond it.
  const auto startOf = [&](const std::vector<std::string>& expected) {
    const std::vector<std::string> shown = listed();
    return !shown.empty() && shown.size() <= expected.size() &&
           std::equal(shown.begin(), shown.end(), expected.begin());
  };
  const auto scrolledToTheEnd = [&](const std::vector<std::string>& expected) {
    return waitFor([&] {
      scrollToEnd("member-list-rows");
      return listed() == expected;
    });
  };
  ASSERT_TRUE(waitFor([&] { return startOf(all); })) << ::testing::PrintToString(listed());
  EXPECT_LT(listed().size(), all.size());  // not all built at once
  clickOn("member-filter-active");
  EXPECT_TRUE(startOf(active)) << ::testing::PrintToString(listed());
  EXPECT_TRUE(scrolledToTheEnd(active)) << ::testing::PrintToString(listed());
  clickOn("member-filter-all");
  EXPECT_TRUE(startOf(all)) << ::testing::PrintToString(listed());
  EXPECT_TRUE(scrolledToTheEnd(all)) << ::testing::PrintToString(listed());

  // The screen shows its tabs with show_all: cards a filter hides stay hidden.
  clickOn("member-filter-active");
  findByName(*app_, "member-list-panel")->show_all();
  EXPECT_TRUE(startOf(active)) << ::testing::PrintToString(listed());
}

TEST_F(MemberListPanelTest, CardsReadWhateverTheServerSends) {
  server_.answerAlways("GET", "/api/v1/entities",
                       DevReply::json({{"data", json::array({
                                                    {{"id", "a"},
                                                     {"visit_count", 3.9},
                                                     {"membership_expires_at", "2027-02-01"}},
                                                    {{"id", "b"}, {"name", 42}, {"tier_name", 5}},
                                                    "not a member",
                                                    {{"name", "No Id Person"},
                                                     {"membership_status", "active"}},
                                                })}}));
  openMembers();
  // What is not a record at all, or a member without the id every action sends back, costs only
  // itself.
  ASSERT_TRUE(waitFor([&] { return listed().size() == 2; })) << ::testing::PrintToString(listed());
  EXPECT_EQ(rowText("member-a", "member-visits"), "3 visits");
  EXPECT_EQ(rowText("member-a", "member-expiry"), "2027-02-01");
  EXPECT_EQ(rowText("member-a", "member-name"), "Member");
  EXPECT_EQ(rowText("member-b", "member-visits"), "0 visits");
  EXPECT_EQ(rowText("member-b", "member-expiry"), "(none)");
  EXPECT_EQ(rowText("member-b", "member-name"), "Member");
  EXPECT_EQ(findByName(*findByName(*app_, "member-b"), "member-tier"), nullptr);
  expectLaidOut("odd members");
}

TEST_F(MemberListPanelTest, TypingSendsOneSearchPerPause) {
  openMembers();
  ASSERT_TRUE(waitFor([&] { return listed().size() == 6; }));
  typeInto("member-list-search", "k");
  typeInto("member-list-search", "ky");
  typeInto("member-list-search", "kya");
  clock_->advance(std::chrono::milliseconds(200));
  typeInto("member-list-search", "kyaw");
  clock_->advance(std::chrono::milliseconds(299));
  testing::pump();
  EXPECT_EQ(searchesSent(), (std::vector<std::string>{"(none)"}));
  clock_->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return listed() == std::vector<std::string>{"member-gym-m2"}; }));
  EXPECT_EQ(searchesSent(), (std::vector<std::string>{"(none)", "kyaw"}));

  typeInto("member-list-search", "   ");
  clock_->advance(std::chrono::milliseconds(300));
  ASSERT_TRUE(waitFor([&] { return listed().size() == 6; }));
  EXPECT_EQ(searchesSent(), (std::vector<std::string>{"(none)", "kyaw", "(none)"}));
  for (const auto& r : sent("GET", "entities")) EXPECT_EQ(r.query.at("entity_type"), "member");
}

TEST_F(MemberListPanelTest, ASlowReplyToAnEarlierTextNeverReplacesALaterOne) {
  openMembers();
  ASSERT_TRUE(waitFor([&] { return listed().size() == 6; }));
  const json early = {{"data", json::array({{{"id", "early"}, {"name", "Early"}}})}};
  const json late = {{"data", json::array({{{"id", "late"}, {"name", "Late"}}})}};
  server_.script("GET", "/api/v1/entities",
                 {DevReply::json(early).held(),
                  DevReply::json(late)});
  typeInto("member-list-search", "ea");
  clock_->advance(std::chrono::milliseconds(300));
  ASSERT_TRUE(waitFor([&] { return requests("GET", "entities") == 2; }));
  typeInto("member-list-search", "la");
  clock_->advance(std::chrono::milliseconds(300));
  ASSERT_TRUE(waitFor([&] { return listed() == std::vector<std::string>{"member-late"}; }));
  ASSERT_TRUE(server_.answerDelayedNow());
  pumpUntil([] { return false; }, 500);
  EXPECT_EQ(listed(), std::vector<std::string>{"member-late"});
}

TEST_F(MemberListPanelTest, AFailedSearchListsNoOneAndAWrongShapeKeepsTheList) {
  openMembers();
  ASSERT_TRUE(waitFor([&] { return listed().size() == 6; }));
  server_.script("GET", "/api/v1/entities", {DevReply::json({{"data", "many"}})});
  typeInto("member-list-search", "x");
  clock_->advance(std::chrono::milliseconds(300));
  ASSERT_TRUE(waitFor([&] { return requests("GET", "entities") == 2; }));
  pumpUntil([] { return false; }, 100);
  EXPECT_EQ(listed().size(), 6u);
  EXPECT_TRUE(gone("member-list-spinner"));
  // Said, and the list on show stays usable: its cards are not left greyed until the text is
  // edited.
  EXPECT_TRUE(waitFor([&] { return toast() == MemberSearchArea::kUnreadableMembers; })) << toast();
  EXPECT_TRUE(findByName(*app_, "member-list-rows")->is_sensitive());
  EXPECT_TRUE(findByName(*app_, listed().front())->is_sensitive());
  expectLaidOut("a reply of the wrong shape");
  server_.script("GET", "/api/v1/entities", {DevReply::drop()});
  typeInto("member-list-search", "xy");
  clock_->advance(std::chrono::milliseconds(300));
  ASSERT_TRUE(shows("member-list-status"));
  EXPECT_EQ(labelText("member-list-status"), "No members found");
  expectLaidOut("no members found");
}

}  // namespace
}  // namespace morvane
