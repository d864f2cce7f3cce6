// The bell on the dashboard and its drawer, over fixture items under the fake clock: the badge's
// count and colour, dismissing and reading, a tap that opens the item's screen, and the bell with
// nothing raised.
#include "app/ui/widgets/notifications/notification_bell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/providers/notifications/notification_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "tests/ui/screens/floor/floor_fixture.h"

namespace morvane {
namespace {

using std::chrono::minutes;
using testing::findByName;

class NotificationBellTest : public testing::FloorFixture {
 protected:
  void SetUp() override {
    container_.overrideWith(notificationProvider, [this](Ref&) {
      return std::make_shared<NotificationNotifier>(*clock_, [this] { return raised_; });
    });
    FloorFixture::SetUp();
  }
  void raise(const std::string& id, NotificationPriority priority, minutes ago,
             const std::string& route = "/stock") {
    NotificationItem made;
    made.id = id;
    made.type = NotificationType::lowStock;
    made.title = "Item <" + id + ">";
    made.body = "Details of " + id + " & more";
    made.priority = priority;
    made.route = route;
    made.createdAt = clock_->now() - ago;
    raised_.push_back(made);
  }
  void refresh() {
    container_.read(notificationProvider)->fetchNotifications();
    testing::pump();
  }
  bool badgeShown() { return findByName(*app_, "notification-badge")->get_mapped(); }
  bool badgeIs(const char* cssClass) {
    return findByName(*app_, "notification-badge")->get_style_context()->has_class(cssClass);
  }
  std::vector<std::string> tiles() {
    std::vector<std::string> titles;
    for (const auto& i : container_.read(notificationProvider)->state().activeNotifications()) {
      if (findByName(*app_, "notification-" + i.id) != nullptr) titles.push_back(i.id);
    }
    return titles;
  }

  std::vector<NotificationItem> raised_;
};

TEST_F(NotificationBellTest, NothingRaisedShowsNoBadgeAndAnEmptyDrawer) {
  ASSERT_TRUE(shows("notification-bell"));
  EXPECT_FALSE(badgeShown());
  auto* glyph = dynamic_cast<BellGlyph*>(findByName(*app_, "notification-bell-glyph"));
  ASSERT_NE(glyph, nullptr);
  EXPECT_FALSE(glyph->filled());  // an outline at 0
  clickOn("notification-bell");
  ASSERT_TRUE(shows("notification-empty"));
  EXPECT_EQ(testing::shownLabels(*findByName(*app_, "notification-empty")),
            (std::vector<std::string>{"No notifications", "You're all caught up."}));
  EXPECT_FALSE(findByName(*app_, "notification-mark-all")->get_mapped());
  // The drawer takes its 65 % of the screen, however little it holds.
  Gtk::Widget* drawer = findByName(*app_, "notification-drawer");
  Gtk::Widget* sheet = drawer->get_parent();
  while (sheet != nullptr && dynamic_cast<SheetShell*>(sheet) == nullptr) sheet = sheet->get_parent();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(waitFor([&] { return sheet->get_allocated_height() > 1; }));  // laid out
  EXPECT_NEAR(sheet->get_allocated_height(), app_->get_allocated_height() * 0.65, 2);
  expectLaidOut("empty drawer");
  // Escape closes it.
  EXPECT_TRUE(testing::pressKey(window_.window(), GDK_KEY_Escape));
  ASSERT_TRUE(waitFor([&] { return modals() == 0u; }));
}

TEST_F(NotificationBellTest, TheBadgeCountsActiveItemsInTheColourOfTheGravest) {
  raise("ktv", NotificationPriority::warning, minutes(2), "/kitchen");
  raise("spa", NotificationPriority::info, minutes(15));
  raise("stock", NotificationPriority::urgent, minutes(30));
  refresh();
  ASSERT_TRUE(badgeShown());
  EXPECT_TRUE(dynamic_cast<BellGlyph*>(findByName(*app_, "notification-bell-glyph"))->filled());
  EXPECT_EQ(labelText("notification-badge"), "3");
  EXPECT_TRUE(badgeIs("urgent"));
  expectLaidOut("dashboard with the bell");

  clickOn("notification-bell");
  ASSERT_TRUE(shows("notification-ktv"));
  EXPECT_EQ(tiles(), (std::vector<std::string>{"ktv", "spa", "stock"}));
  EXPECT_EQ(labelText("notification-title-stock"), "Item <stock>");
  EXPECT_EQ(labelText("notification-body-stock"), "Details of stock & more");
  EXPECT_EQ(labelText("notification-age-ktv"), "2m ago");
  expectLaidOut("drawer");

  clickOn("notification-dismiss-stock");
  ASSERT_TRUE(gone("notification-stock"));
  EXPECT_EQ(labelText("notification-badge"), "2");
  EXPECT_TRUE(badgeIs("warning"));
  clock_->advance(NotificationNotifier::kRefreshInterval);  // the refresh keeps the dismissal
  EXPECT_EQ(labelText("notification-badge"), "2");

  clickOn("notification-mark-all");
  ASSERT_TRUE(shows("notification-empty"));
  EXPECT_FALSE(badgeShown());
  clock_->advance(NotificationNotifier::kRefreshInterval);
  EXPECT_FALSE(badgeShown());

  // A hundred and more: "99+", blue with only information.
  tapOutside();
  raised_.clear();
  for (int i = 0; i < 120; ++i) raise("n" + std::to_string(i), NotificationPriority::info, minutes(i));
  refresh();
  EXPECT_EQ(labelText("notification-badge"), "99+");
  EXPECT_FALSE(badgeIs("urgent"));
  EXPECT_FALSE(badgeIs("warning"));
}

TEST_F(NotificationBellTest, ATapReadsTheItemClosesTheDrawerAndOpensItsScreen) {
  raise("kitchen", NotificationPriority::warning, minutes(61), "/kitchen");
  raise("older", NotificationPriority::info, minutes(8 * 24 * 60));
  refresh();
  clickOn("notification-bell");
  ASSERT_TRUE(shows("notification-kitchen"));
  EXPECT_EQ(labelText("notification-age-kitchen"), "1h ago");
  clickOn("notification-kitchen");
  ASSERT_TRUE(waitFor([&] { return screenName() == "kitchen-display-screen"; }));
  EXPECT_EQ(modals(), 0u);
  EXPECT_EQ(location(), "/kitchen");
  const auto& items = container_.read(notificationProvider)->state().notifications;
  EXPECT_TRUE(items[0].isRead);
  EXPECT_FALSE(items[1].isRead);
}

}  // namespace
}  // namespace morvane
