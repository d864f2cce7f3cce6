// The notifications behind the bell, with fixture items under the fake clock: what counts as
// active, the marks a refresh keeps, and how an item's age reads.
#include "app/providers/notifications/notification_provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "tests/support/fake_clock.h"

namespace morvane {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

NotificationItem item(std::string id, NotificationPriority priority, Clock::TimePoint at) {
  NotificationItem made;
  made.id = std::move(id);
  made.title = "Title of " + made.id;
  made.priority = priority;
  made.route = "/stock";
  made.createdAt = at;
  return made;
}

class NotificationProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto now = clock.now();
    raised = {item("a", NotificationPriority::warning, now - minutes(2)),
              item("b", NotificationPriority::info, now - minutes(15)),
              item("c", NotificationPriority::urgent, now - minutes(30))};
    notifier = std::make_unique<NotificationNotifier>(clock, [this] {
      if (failing) throw std::runtime_error("source down");
      ++reads;
      return raised;
    });
  }
  std::vector<std::string> activeIds() const {
    std::vector<std::string> ids;
    for (const auto& i : notifier->state().activeNotifications()) ids.push_back(i.id);
    return ids;
  }

  testing::FakeClock clock;
  std::vector<NotificationItem> raised;
  bool failing = false;
  int reads = 0;
  std::unique_ptr<NotificationNotifier> notifier;
};

TEST_F(NotificationProviderTest, MarksLastThroughEveryRefresh) {
  EXPECT_EQ(reads, 1);  // at once
  EXPECT_EQ(activeIds(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(notifier->state().unreadCount(), 3);
  EXPECT_TRUE(notifier->state().hasUrgent());

  notifier->dismiss("c");
  EXPECT_FALSE(notifier->state().hasUrgent());
  EXPECT_TRUE(notifier->state().hasWarning());
  notifier->markRead("a");
  notifier->markRead("nobody");
  EXPECT_EQ(activeIds(), std::vector<std::string>{"b"});

  raised.push_back(item("d", NotificationPriority::info, clock.now()));
  clock.advance(seconds(29));
  EXPECT_EQ(reads, 1);
  clock.advance(seconds(1));
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(activeIds(), (std::vector<std::string>{"d", "b"}));

  notifier->markAllRead();
  EXPECT_TRUE(activeIds().empty());
  clock.advance(seconds(30));
  EXPECT_TRUE(activeIds().empty());
  for (const auto& i : notifier->state().notifications) EXPECT_TRUE(i.isRead) << i.id;
  EXPECT_TRUE(notifier->state().notifications[2].isDismissed);  // "c" stays dismissed

  // A failed refresh keeps the list and says why.
  failing = true;
  clock.advance(seconds(30));
  EXPECT_EQ(notifier->state().notifications.size(), 4u);
  EXPECT_EQ(notifier->state().error, "source down");
  EXPECT_FALSE(notifier->state().isLoading);
}

TEST_F(NotificationProviderTest, TheBellsCountAndUrgencyFollowTheList) {
  auto shared = std::shared_ptr<NotificationNotifier>(notifier.release());
  NotificationCount count(shared);
  NotificationUrgency urgent(shared);
  EXPECT_EQ(count.state(), 3);
  EXPECT_TRUE(urgent.state());
  shared->dismiss("c");
  EXPECT_EQ(count.state(), 2);
  EXPECT_FALSE(urgent.state());
}

TEST(NotificationAgeTest, AgesReadInTheLargestWholeUnit) {
  const auto now = DateTime::local(2025, 3, 15, 12).toTimePoint();
  const std::pair<Clock::Duration, const char*> cases[] = {
      {seconds(59), "just now"},
      {minutes(1), "1m ago"},
      {minutes(59), "59m ago"},
      {minutes(61), "1h ago"},
      {minutes(23 * 60 + 59), "23h ago"},
      {minutes(24 * 60), "1d ago"},
      {minutes(6 * 24 * 60 + 1439), "6d ago"},
      {minutes(8 * 24 * 60), "7/3/2025"},
  };
  for (const auto& [ago, text] : cases) {
    EXPECT_EQ(notificationAge(now - ago, now), text) << ago.count();
  }
}

}  // namespace
}  // namespace morvane
