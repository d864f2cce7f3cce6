// The notifications behind the bell, with fixture items under the fake clock: what counts as
// active, the marks a refresh keeps (also those made while the source is read), and how an item's
// age reads.
#include "app/providers/notifications/notification_provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/models/event_booking.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/hospitality/event_providers.h"
#include "app/providers/platform/clock_provider.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Feeds the notification notifier from a list the tests edit, and moves a fake clock to set off
// its 30-second refreshes. The source can answer at once, answer after a pause or throw, which
// shows how marks, failures and overlapping refreshes affect the kept list. Further tests follow
// the bell's derived count and urgency, build the notifier from providers over a real database,
// and check how ages are worded.
Task<std::vector<NotificationItem>> ready(std::vector<NotificationItem> items) { co_return items; }

// The items as they are when the pause ends.
Task<std::vector<NotificationItem>> afterPause(Clock* clock, const std::vector<NotificationItem>* items) {
  // The pause runs on the fake clock, so it ends only when a test advances time by a second. Until
  // then the test can change marks and items, and the pointer makes those item changes visible.
  co_await clock->sleep(std::chrono::seconds(1));
  co_return *items;
}

NotificationItem item(std::string id, NotificationPriority priority, Clock::TimePoint at) {
  NotificationItem made;
  made.id = std::move(id);
  // The title reads made.id because the id parameter has already been moved from.
  made.title = "Title of " + made.id;
  made.priority = priority;
  made.route = "/stock";
  made.createdAt = at;
  return made;
}

class NotificationProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The items are filled in before the notifier is built, because building it already makes the
    // first read.
    const auto now = clock.now();
    raised = {item("a", NotificationPriority::warning, now - minutes(2)),
              item("b", NotificationPriority::info, now - minutes(15)),
              item("c", NotificationPriority::urgent, now - minutes(30))};
    notifier = std::make_unique<NotificationNotifier>(clock, [this] {
      // Throws before a task exists and before the read is counted. The notifier must therefore
      // also catch errors raised by the call itself.
      if (failing) throw std::runtime_error("source down");
      ++reads;
      return slow ? afterPause(&clock, &raised) : ready(raised);
    });
  }
  std::vector<std::string> activeIds() const {
    std::vector<std::string> ids;
    // Active means neither read nor dismissed, and the newest item comes first.
    for (const auto& i : notifier->state().activeNotifications()) ids.push_back(i.id);
    return ids;
  }

  // Declared before the notifier, which holds on to it, so that the clock is destroyed later.
  testing::FakeClock clock;
  std::vector<NotificationItem> raised;
  bool failing = false;
  bool slow = false;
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
  // Marking an id that is not in the list has no effect.
  notifier->markRead("nobody");
  EXPECT_EQ(activeIds(), std::vector<std::string>{"b"});

  raised.push_back(item("d", NotificationPriority::info, clock.now()));
  // At 29 seconds nothing is read yet, and one second more completes the 30-second period.
  clock.advance(seconds(29));
  EXPECT_EQ(reads, 1);
  clock.advance(seconds(1));
  EXPECT_EQ(reads, 2);
  // The source lists "d" last, yet it leads here as the newest. "a" was read and "c" dismissed
  // before this refresh, and both marks survive it.
  EXPECT_EQ(activeIds(), (std::vector<std::string>{"d", "b"}));

  notifier->markAllRead();
  EXPECT_TRUE(activeIds().empty());
  clock.advance(seconds(30));
  EXPECT_TRUE(activeIds().empty());
  for (const auto& i : notifier->state().notifications) EXPECT_TRUE(i.isRead) << i.id;
  // The full list keeps the source's order a, b, c, d, unlike the active list, so index 2 is "c".
  EXPECT_TRUE(notifier->state().notifications[2].isDismissed);  // "c" stays dismissed

  // An item no longer raised leaves the list; one raised again keeps when it was first raised.
  const auto firstRaised = notifier->state().notifications[0].createdAt;
  // Takes out "b", so the next refresh leaves three of the four items. "a" is then raised with a
  // new time, which must not replace its first one.
  raised.erase(raised.begin() + 1);
  raised[0].createdAt = clock.now();
  clock.advance(seconds(30));
  ASSERT_EQ(notifier->state().notifications.size(), 3u);
  EXPECT_EQ(notifier->state().notifications[0].createdAt, firstRaised);
  // The source would now give four items. The count of three after the failed refresh thus shows
  // that the old list was kept.
  raised.insert(raised.begin() + 1, item("b", NotificationPriority::info, clock.now()));

  // A failed refresh keeps the list and says why.
  failing = true;
  clock.advance(seconds(30));
  EXPECT_EQ(notifier->state().notifications.size(), 3u);
  EXPECT_EQ(notifier->state().error, "source down");
  // A failure must end the loading state as well, not only set the error.
  EXPECT_FALSE(notifier->state().isLoading);
}

TEST_F(NotificationProviderTest, AMarkMadeWhileTheSourceIsReadStays) {
  slow = true;
  // The source was called at 30 seconds and answers at 31. The marks and the new item below fall
  // within that second.
  clock.advance(seconds(30));  // a refresh starts and waits on its source
  EXPECT_TRUE(notifier->state().isLoading);
  notifier->dismiss("c");
  notifier->markRead("a");
  raised.push_back(item("d", NotificationPriority::info, clock.now()));
  clock.advance(seconds(1));
  EXPECT_FALSE(notifier->state().isLoading);
  // The answer carries unmarked copies of "a" and "c", so the marks must be taken from the state
  // as it is when the read ends, not as it was when it began.
  EXPECT_EQ(activeIds(), (std::vector<std::string>{"d", "b"}));

  // A refresh overtaken by a newer one changes nothing when it ends late.
  clock.advance(seconds(29));  // the slow one begins
  // The refresh begun at 60 seconds is already pausing, so only the next call answers at once.
  slow = false;
  raised.pop_back();
  runUntilDone(notifier->fetchNotifications());  // the newer one, at once
  EXPECT_EQ(activeIds(), std::vector<std::string>{"b"});
  // Added after the newer refresh has finished. The overtaken one does read it at 61 seconds, so
  // its absence below shows that the whole late result was dropped.
  raised.push_back(item("late", NotificationPriority::info, clock.now()));
  clock.advance(seconds(1));  // the slow one ends, reading "late"
  EXPECT_EQ(activeIds(), std::vector<std::string>{"b"});
}

TEST_F(NotificationProviderTest, TheBellsCountAndUrgencyFollowTheList) {
  // The count and the urgency take a shared pointer, so ownership moves out of the fixture, whose
  // own pointer is null from here on.
  auto shared = std::shared_ptr<NotificationNotifier>(notifier.release());
  NotificationCount count(shared);
  NotificationUrgency urgent(shared);
  EXPECT_EQ(count.state(), 3);
  EXPECT_TRUE(urgent.state());
  shared->dismiss("c");
  // Both values change with the dismissal itself, with no refresh in between.
  EXPECT_EQ(count.state(), 2);
  EXPECT_FALSE(urgent.state());
}

// The terminal's notifier reads its own database, and at a hotel also today's events as the hotel
// screen fetched them; elsewhere it asks nobody for events.
TEST(TerminalNotificationsTest, TheDatabaseRaisesAndAHotelAddsTodaysEvents) {
  auto clock = std::make_shared<testing::FakeClock>();
  testing::TempDir dir;
  auto db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()), *clock);
  // A stock of 1 against a reorder point of 2 is what raises the low-stock item.
  runUntilDone(db->run([](Connection& c) {
    c.execute("INSERT INTO ingredients (id, business_id, name, unit, base_unit, dimension, "
              "current_stock, reorder_point) VALUES ('i1', 'b1', 'Milk', 'l', 'ml', 'volume', 1, 2)");
  }));
  auto today = std::make_shared<EventList>();
  EventBooking dinner;
  dinner.name = "Rotary Club Dinner";
  dinner.startDate = DateTime::fromTimePoint(clock->now() + minutes(90));
  today->emit({dinner});
  // Each call builds its own container, so neither the sign-in nor the notifier carries over to
  // the next vertical. The overrides and the sign-in come before the notifier is first read.
  const auto typesFor = [&](const char* vertical) {
    ProviderContainer container;
    container.overrideWithValue<Clock>(clockProvider, clock);
    container.overrideWithValue(databaseProvider, db);
    container.overrideWithValue(eventsTodayProvider, today);
    container.read(authProvider)->setAuthenticated("b1", "Inn", "inn", "u1", "Mina", "owner",
                                                   vertical);
    auto notifications = container.read(notificationProvider);
    // Waits for one complete refresh, so the result does not depend on whether the first read has
    // finished.
    runUntilDone(notifications->fetchNotifications());
    std::vector<NotificationType> types;
    for (const auto& i : notifications->state().notifications) types.push_back(i.type);
    return types;
  };
  EXPECT_EQ(typesFor("hotel"),
            (std::vector<NotificationType>{NotificationType::lowStock,
                                           NotificationType::eventReminder}));
  // The same list holding the dinner was supplied here too, so its absence comes from the vertical
  // and not from a lack of events.
  EXPECT_EQ(typesFor("fnb"), std::vector<NotificationType>{NotificationType::lowStock});
}

TEST(NotificationAgeTest, AgesReadInTheLargestWholeUnit) {
  const auto now = DateTime::local(2025, 3, 15, 12).toTimePoint();
  // Units are cut, not rounded: 61 minutes read as 1h, and one minute short of seven days as 6d.
  // Eight days before 15 March 2025 the age gives way to the date, day before month: 7/3/2025.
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
