#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/date_time.h"
#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/registration_status.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/platform/secure_store_provider.h"
#include "app/providers/router/router_provider.h"
#include "app/providers/shifts/shift_status.h"
#include "app/providers/sync/failed_sales_providers.h"
#include "app/providers/sync/pending_sync_count_provider.h"
#include "app/providers/sync/sync_providers.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/sync/failed_count_badge.h"
#include "app/ui/widgets/sync/offline_banner.h"
#include "app/ui/widgets/sync/sync_indicator.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_connectivity.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/fake_sync_bookkeeping.h"
#include "tests/support/route_monitor.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unserved_api.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using testing::click;
using testing::findAs;
using testing::findByName;

constexpr Color kGrey{0xFF64748B};
constexpr Color kTeal{0xFF14B8A6};
constexpr Color kAmber{0xFFF59E0B};
constexpr Color kGreen{0xFF22C55E};

// The three indicators in one column, over a container whose connectivity, sync status and
// failed-sale count the test drives. The router stands on the dashboard, signed in with a shift
// open, so that a push of the failed-sales review lands there.
class SyncWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    container_.overrideWithValue<Clock>(clockProvider, clock_);
    container_.overrideWithValue<Connectivity>(connectivityMonitorProvider, monitor_);
    container_.overrideWithValue<SecureStore>(secureStoreProvider,
                                              std::make_shared<testing::FakeSecureStore>());
    container_.overrideWithValue<SyncBookkeeping>(syncBookkeepingProvider, records_);
    container_.overrideWithValue(failedSyncCountProvider, failedCount_);
    container_.overrideWithValue(failedSalesListProvider, failedList_);
    container_.overrideWithValue(pendingSyncCountProvider, pendingCount_);
    container_.overrideWithValue(waitingUploadsProvider, waiting_);
    container_.overrideWith(databaseProvider, [this](Ref&) {
      return std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir_.path()));
    });
    container_.overrideWith(shiftStatusProvider, [](Ref&) {
      return std::make_shared<ShiftStatus>([] { return ShiftStatus::Snapshot{true, "s-1"}; });
    });
    router_ = container_.read(routerProvider);
    container_.read(registrationStatusProvider)->update(AsyncValue<bool>::data(true));
    container_.read(authProvider)->setAuthenticated("b", "Cafe", "cafe", "u", "Aye", "owner");
    router_->go("/dashboard");

    indicator_ = std::make_unique<SyncIndicator>(ScreenContext{container_, *router_});
    banner_ = std::make_unique<OfflineBanner>(container_);
    badge_ = std::make_unique<FailedCountBadge>(container_, [this] { ++badgeTaps_; });
    column_.pack_start(*banner_, Gtk::PACK_SHRINK);
    column_.pack_start(*indicator_, Gtk::PACK_SHRINK);
    column_.pack_start(*badge_, Gtk::PACK_SHRINK);
    window_.show(column_);
    testing::pump();
  }
  void TearDown() override {
    window_.window().remove();
    badge_.reset();
    banner_.reset();
    indicator_.reset();
    testing::pump();
    container_.dispose();
  }

  SyncNotifier& sync() { return *container_.read(syncProvider); }
  void online(bool yes) {
    connectivity_->report({yes ? ConnectivityKind::wifi : ConnectivityKind::none});
    testing::pump();
  }
  std::string pillText() {
    auto* label = findAs<Gtk::Label>(*indicator_, "sync-indicator-text");
    return label ? label->get_text().raw() : "(none)";
  }
  std::string location() const { return router_->current().location; }
  void nextFrame() { testing::waitNextFrame(window_.window()); }
  void tapPill() { click(column_, "sync-indicator"); }

  // The manual runs below reach a server that has nothing to say.
  testing::UnservedApi api_;
  testing::TempDir dir_;
  std::shared_ptr<testing::FakeClock> clock_ = std::make_shared<testing::FakeClock>();
  std::shared_ptr<testing::FakeConnectivity> connectivity_ =
      std::make_shared<testing::FakeConnectivity>();
  std::shared_ptr<Connectivity> monitor_ = connectivity_;  // what the container listens to
  std::shared_ptr<testing::FakeSyncBookkeeping> records_ =
      std::make_shared<testing::FakeSyncBookkeeping>();
  std::shared_ptr<AsyncNotifier<std::int64_t>> failedCount_ =
      std::make_shared<AsyncNotifier<std::int64_t>>();
  // The failed-sales review's list, which the pill counts.
  std::shared_ptr<AsyncNotifier<std::vector<Transaction>>> failedList_ =
      std::make_shared<AsyncNotifier<std::vector<Transaction>>>();
  // `count` sales before staff, in the review's list and on the badge.
  void failSales(int count) {
    std::vector<Transaction> sales(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) sales[static_cast<std::size_t>(i)].id = "s" + std::to_string(i);
    failedList_->emit(std::move(sales));
    failedCount_->emit(count);
    testing::pump();
  }
  // Loading unless a test emits: the pill then counts what the sync status record says.
  std::shared_ptr<AsyncNotifier<std::int64_t>> pendingCount_ =
      std::make_shared<AsyncNotifier<std::int64_t>>();
  // Every queue's waiting records, loading unless a test emits.
  std::shared_ptr<AsyncNotifier<UnsentWork::Waiting>> waiting_ =
      std::make_shared<AsyncNotifier<UnsentWork::Waiting>>();
  ProviderContainer container_;
  std::shared_ptr<AppRouter> router_;
  int badgeTaps_ = 0;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 8};
  std::unique_ptr<SyncIndicator> indicator_;
  std::unique_ptr<OfflineBanner> banner_;
  std::unique_ptr<FailedCountBadge> badge_;
  testing::TestWindow window_{600, 300};
};

TEST(SyncIndicatorLookTest, ShowsTheFirstStateThatApplies) {
  struct Case {
    const char* name;
    bool online;
    bool syncing;
    int failed;
    int pending;
    SyncIndicator::Mark mark;
    std::string text;
    Color color;
    std::optional<std::string> since = std::nullopt;  // when the oldest waiting record was made
  };
  using M = SyncIndicator::Mark;
  const std::vector<Case> cases{
      {"offline over everything", false, true, 3, 5, M::dot, "Offline", kGrey},
      {"syncing over the counts", true, true, 3, 5, M::spinner, "Syncing\u2026", kTeal},
      {"failed over pending", true, false, 2, 5, M::warning, "2 failed", kAmber},
      {"pending", true, false, 0, 1, M::dot, "1 pending", kAmber},
      {"pending since", true, false, 0, 2, M::dot, "2 pending since 18:35", kAmber, "18:35"},
      {"nothing waits, whatever the time", true, false, 0, 0, M::dot, "Synced", kGreen, "18:35"},
      {"nothing waits", true, false, 0, 0, M::dot, "Synced", kGreen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncState s;
    s.isSyncing = c.syncing;
    s.failedCount = c.failed;
    s.pendingCount = c.pending;
    const auto look = SyncIndicator::lookFor(c.online, s, c.since);
    EXPECT_EQ(look.mark, c.mark);
    EXPECT_EQ(look.text, c.text);
    EXPECT_EQ(look.color, c.color);
  }
  // A run stopped at a step comes before the counts (its queues wait on the next run), after
  // offline and syncing.
  SyncState stopped;
  stopped.failedCount = 2;
  stopped.pendingCount = 5;
  stopped.stoppedAt = "the stock read";
  stopped.stoppedTime = DateTime::local(2026, 12, 18, 0, 2);
  const auto look = SyncIndicator::lookFor(true, stopped);
  EXPECT_EQ(look.mark, SyncIndicator::Mark::warning);
  EXPECT_EQ(look.text, "Sync stopped at the stock read (00:02)");
  EXPECT_EQ(look.color, kAmber);
  EXPECT_EQ(SyncIndicator::lookFor(false, stopped).text, "Offline");
  stopped.isSyncing = true;
  EXPECT_EQ(SyncIndicator::lookFor(true, stopped).text, "Syncing\u2026");
}

TEST_F(SyncWidgetsTest, WhileConnectivityIsLoadingThePillIsOfflineAndTheBannerShows) {
  EXPECT_EQ(pillText(), "Offline");
  EXPECT_TRUE(banner_->get_visible());
  auto* text = findAs<Gtk::Label>(*banner_, "offline-banner-text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->get_text(), "Offline \u2014 Cash Only");
  // A red strip across the whole width.
  EXPECT_EQ(banner_->get_allocated_width(), column_.get_allocated_width());
  const Color strip = testing::pixelAt(window_.window(), *banner_, 3, 3);
  EXPECT_TRUE(testing::near(strip, Color{0xFFEF4444})) << testing::hex(strip);

  // The first report: the banner told of nothing yet and goes at once.
  online(true);
  EXPECT_EQ(pillText(), "Synced");
  EXPECT_FALSE(banner_->get_visible());  // takes no space
  nextFrame();
  EXPECT_EQ(indicator_->get_allocation().get_y(), 0);
  connectivity_->fail("NetworkManager is not running");
  testing::pump();
  EXPECT_EQ(pillText(), "Offline");
  EXPECT_TRUE(banner_->get_visible());
  // A loss it told of: when the network is back the banner is undrawn at once, its room kept for
  // the still time (nobody pressed meanwhile) and then given up.
  online(true);
  EXPECT_FALSE(banner_->get_mapped());
  nextFrame();
  EXPECT_GT(indicator_->get_allocation().get_y(), 0);
  clock_->advance(PressSettle::kStill);
  testing::pump();
  EXPECT_FALSE(banner_->get_visible());
  nextFrame();
  EXPECT_EQ(indicator_->get_allocation().get_y(), 0);
}

// Over a real GIO monitor that tells a change as the netlink one does (by `network-available`
// alone): the cable pulled and plugged again while the terminal runs shows on the pill and the
// banner at once.
class SyncWidgetsOverARealMonitorTest : public SyncWidgetsTest {
 protected:
  SyncWidgetsOverARealMonitorTest() {
    monitor_ = std::make_shared<GioConnectivity>(routes_.monitor());
  }
  testing::RouteMonitor routes_;
};

TEST_F(SyncWidgetsOverARealMonitorTest, TheNetworkGoingAndComingShowsLive) {
  auto showing = [this](const char* text) {
    return pumpUntil([&] {
      testing::pump();
      return pillText() == text;
    });
  };
  // A banner that goes is undrawn at once (its room is kept for the settle time).
  ASSERT_TRUE(showing("Synced"));
  EXPECT_FALSE(banner_->get_mapped());
  routes_.route(false);
  ASSERT_TRUE(showing("Offline"));
  EXPECT_TRUE(banner_->get_mapped());
  testing::expectLaidOut(column_, "the route gone");
  routes_.route(true);
  ASSERT_TRUE(showing("Synced"));
  EXPECT_FALSE(banner_->get_mapped());
}

TEST_F(SyncWidgetsTest, ThePillShowsEachStateInItsColourWithItsMark) {
  online(true);
  struct Step {
    std::function<void()> change;
    std::string text;
    const char* mark;
    Color color;
  };
  auto& s = sync();
  const std::vector<Step> steps{
      {[] {}, "Synced", "sync-indicator-dot", kGreen},
      {[&s] { s.setPendingCount(4); }, "4 pending", "sync-indicator-dot", kAmber},
      {[this] { failSales(2); }, "2 failed", "sync-indicator-warning", kAmber},
      {[&s] { s.setSyncing(); }, "Syncing\u2026", "sync-indicator-spinner", kTeal},
      {[this] { online(false); }, "Offline", "sync-indicator-dot", kGrey},
  };
  auto& window = window_.window();
  for (const auto& step : steps) {
    step.change();
    nextFrame();
    SCOPED_TRACE(step.text);
    EXPECT_EQ(pillText(), step.text);
    EXPECT_EQ(indicator_->look().color, step.color);
    for (const char* mark :
         {"sync-indicator-dot", "sync-indicator-warning", "sync-indicator-spinner"}) {
      auto* widget = findByName(*indicator_, mark);
      ASSERT_NE(widget, nullptr) << mark;
      EXPECT_EQ(widget->get_visible(), std::string(mark) == step.mark) << mark;
    }
    // The pill's background is its colour at 12 % over what lies beneath.
    const Color beneath = testing::pixelAt(window, column_, 0, column_.get_allocated_height() - 1);
    const Color pill =
        testing::pixelAt(window, *indicator_, 6, indicator_->get_allocated_height() / 2);
    EXPECT_TRUE(testing::near(pill, testing::blend(step.color.withOpacity(0.12), beneath), 3))
        << testing::hex(pill) << " over " << testing::hex(beneath);
  }
}

// Room charges, walk-ins and bookings wait as much as sales do: the pill counts every queue and
// says since when the oldest waits, so a stalled sync never reads "Synced".
TEST_F(SyncWidgetsTest, ThePillSaysHowManyRecordsWaitAndSinceWhen) {
  online(true);
  clock_->set(DateTime::local(2026, 12, 16, 18, 50).toTimePoint());
  struct Step {
    UnsentWork::Waiting waiting;
    std::string text;
    Color color;
  };
  const std::vector<Step> steps{
      {{0, std::nullopt}, "Synced", kGreen},
      {{2, DateTime::local(2026, 12, 16, 18, 35).unixSeconds()}, "2 pending since 18:35", kAmber},
      {{3, DateTime::local(2026, 12, 15, 9, 5).unixSeconds()},
       "3 pending since 15 Dec 09:05",
       kAmber},
      {{1, std::nullopt}, "1 pending", kAmber},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    waiting_->emit(step.waiting);
    nextFrame();
    EXPECT_EQ(pillText(), step.text);
    EXPECT_EQ(indicator_->look().color, step.color);
    testing::expectLaidOut(*indicator_, "sync pill: " + step.text);
  }
  // A sync record that counts no sale (an automatic run) does not hide the waiting records.
  sync().onSyncComplete(SyncResult::success(0, 0));
  testing::pump();
  EXPECT_EQ(pillText(), "1 pending");
}

TEST_F(SyncWidgetsTest, APillTapOpensTheReviewOnlyWhileSomethingHasFailed) {
  // Offline with 3 failed sales: the pill says "Offline" and still opens the review.
  failSales(3);
  testing::pump();
  EXPECT_EQ(pillText(), "Offline");
  tapPill();
  EXPECT_EQ(location(), "/pos/failed-sales");
  EXPECT_EQ(router_->pages().size(), 2u);  // pushed over the dashboard
  router_->pop();

  // Syncing with nothing failed: taps do nothing.
  online(true);
  failSales(0);
  sync().setSyncing();
  testing::pump();
  EXPECT_EQ(pillText(), "Syncing\u2026");
  tapPill();
  EXPECT_EQ(location(), "/dashboard");

  // One pending, nothing failed: amber, and taps do nothing.
  sync().onSyncComplete(SyncResult::success(0, 0));
  sync().setPendingCount(1);
  testing::pump();
  EXPECT_EQ(pillText(), "1 pending");
  EXPECT_EQ(indicator_->look().color, kAmber);
  tapPill();
  EXPECT_EQ(location(), "/dashboard");
}

TEST_F(SyncWidgetsTest, TheBadgeFollowsTheCountAndPulsesWhileSalesAreRefused) {
  online(true);
  EXPECT_FALSE(badge_->get_child_visible());  // loading: nothing
  EXPECT_FALSE(badge_->pulseRunning());

  failSales(1);
  ASSERT_TRUE(badge_->get_child_visible());
  auto* text = findAs<Gtk::Label>(*badge_, "failed-count-badge-text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->get_text(), "1 failed sale");
  EXPECT_TRUE(badge_->pulseRunning());
  EXPECT_TRUE(pumpUntil([this] { return badge_->pulseScale() > 1.0; }, 3000))
      << "the pulse never moved";

  // A newly failed sale shows on the badge and on the pill at once.
  EXPECT_EQ(pillText(), "1 failed");
  failSales(2);
  EXPECT_EQ(text->get_text(), "2 failed sales");
  click(column_, "failed-count-badge-button");
  EXPECT_EQ(badgeTaps_, 1);
  records_->failedSales = 2;
  runUntilDone(container_.read(syncServiceProvider)->runSync());
  testing::pump();
  EXPECT_EQ(pillText(), "2 failed");

  // The last failed sale retried: the badge goes and its pulse stops where it began.
  failSales(0);
  EXPECT_FALSE(badge_->get_child_visible());
  EXPECT_FALSE(badge_->pulseRunning());
  EXPECT_EQ(badge_->pulseScale(), 1.0);

  failedCount_->emit(3);
  testing::pump();
  EXPECT_TRUE(badge_->get_child_visible());
  failedCount_->emitError(std::make_exception_ptr(std::runtime_error("disk I/O error")));
  testing::pump();
  EXPECT_FALSE(badge_->get_child_visible());  // a failed count shows nothing
}

// The pill counts what its tap opens: a refused waste record is no failed sale, so it neither
// reads "1 failed" nor opens a review that lists nothing (the settings' sync card tells it).
TEST_F(SyncWidgetsTest, AFailedWasteRecordAloneIsNoFailedSale) {
  online(true);
  failSales(0);
  records_->wasteErrors = {"Unknown ingredient"};
  runUntilDone(container_.read(syncServiceProvider)->runSync());
  testing::pump();
  EXPECT_EQ(sync().state().failedCount, 1) << "the sync still counts it";
  EXPECT_EQ(pillText(), "Synced");
  EXPECT_FALSE(badge_->get_child_visible());
  tapPill();
  EXPECT_EQ(location(), "/dashboard");
  failSales(1);
  EXPECT_EQ(pillText(), "1 failed");
  tapPill();
  EXPECT_EQ(location(), "/pos/failed-sales");
}

TEST(FailedCountBadgeTest, TextAndPulseCurve) {
  EXPECT_EQ(FailedCountBadge::textFor(1), "1 failed sale");
  EXPECT_EQ(FailedCountBadge::textFor(2), "2 failed sales");
  EXPECT_EQ(FailedCountBadge::textFor(11), "11 failed sales");
  struct Point {
    std::int64_t micros;
    double scale;
  };
  for (const auto& p : std::vector<Point>{{0, 1.0},
                                          {500'000, 1.0 + 0.15 * 0.129},
                                          {1'000'000, 1.075},
                                          {2'000'000, 1.15},
                                          {3'000'000, 1.075},
                                          {4'000'000, 1.0},
                                          {5'000'000, 1.075}}) {
    EXPECT_NEAR(FailedCountBadge::pulseScaleAt(p.micros), p.scale, 0.001) << p.micros;
  }
}

}  // namespace
}  // namespace morvane
