// The bell on the dashboard and its drawer, over fixture items under the fake clock: the badge's
// count and colour, dismissing and reading, a tap that opens the item's screen, and the bell with
// nothing raised; then over the terminal's own rows, which raise what the bell shows.
#include "app/ui/widgets/notifications/notification_bell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/providers/notifications/notification_provider.h"
#include "app/core/event_loop.h"
#include "app/database/relational/connection.h"
#include "app/models/event_booking.h"
#include "app/providers/hospitality/event_providers.h"
#include "app/providers/platform/clock_provider.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "app/utils/formatters.h"
#include "tests/ui/screens/floor/floor_fixture.h"

namespace morvane {
namespace {

using std::chrono::minutes;
using testing::findByName;

// The items are taken by value, so they live in the coroutine's own frame and the caller's vector
// may change or go away before the task is run.
Task<std::vector<NotificationItem>> ready(std::vector<NotificationItem> items) { co_return items; }

// Fixture over hand-made items. raise() only adds to `raised_`; the bell learns of it at the
// notifier's next fetch, which a test forces with refresh() or brings about by advancing the fake
// clock by the refresh interval.
class NotificationBellTest : public testing::FloorFixture {
 protected:
  void SetUp() override {
    // The override goes in before the base set-up runs, so whatever reads the provider there
    // already gets this notifier and not the usual one.
    container_.overrideWith(notificationProvider, [this](Ref&) {
      // `raised_` is read through `this` at each fetch, not when the notifier is made, so items
      // raised or cleared later show up in the next fetch. Each fetch gets a fresh copy, without
      // the read or dismissed marks the notifier has set on earlier ones.
      return std::make_shared<NotificationNotifier>(*clock_, [this] { return ready(raised_); });
    });
    FloorFixture::SetUp();
  }
  // Adds one unread item, `ago` old by the fake clock. The call order is the order in which the
  // fetch hands the items over.
  void raise(const std::string& id, NotificationPriority priority, minutes ago,
             const std::string& route = "/stock") {
    NotificationItem made;
    made.id = id;
    made.type = NotificationType::lowStock;
    // The angle brackets here and the ampersand in the body are special characters in Pango
    // markup. A tile that passed them on unescaped as markup would not show the text as written,
    // which the label checks on "stock" would catch.
    made.title = "Item <" + id + ">";
    made.body = "Details of " + id + " & more";
    made.priority = priority;
    made.route = route;
    made.createdAt = clock_->now() - ago;
    raised_.push_back(made);
  }
  // Fetches to the end, then lets the main loop run so the widgets have taken up the new state
  // before the test looks at them.
  void refresh() {
    runUntilDone(container_.read(notificationProvider)->fetchNotifications());
    testing::pump();
  }
  // Asks whether the badge is mapped, not whether it exists: with nothing to count the widget
  // stays in the tree, hidden. The pointer is used unchecked, so this is for screens that have the
  // bell.
  bool badgeShown() { return findByName(*app_, "notification-badge")->get_mapped(); }
  bool badgeIs(const char* cssClass) {
    return findByName(*app_, "notification-badge")->get_style_context()->has_class(cssClass);
  }
  // Ids of the active items that have a tile in the drawer. The order is that of the notifier's
  // state, not of the widgets on the screen, and a tile whose item is no longer active is not
  // reported.
  std::vector<std::string> tiles() {
    std::vector<std::string> titles;
    for (const auto& i : container_.read(notificationProvider)->state().activeNotifications()) {
      if (findByName(*app_, "notification-" + i.id) != nullptr) titles.push_back(i.id);
    }
    return titles;
  }

  // What the next fetch returns. Changing it alters nothing on the screen until then.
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
  // The button is still in the tree with nothing to mark, only unmapped.
  EXPECT_FALSE(findByName(*app_, "notification-mark-all")->get_mapped());
  // The drawer takes its 65 % of the screen, however little it holds.
  Gtk::Widget* drawer = findByName(*app_, "notification-drawer");
  // The share of the screen belongs to the SheetShell around the drawer, so the loop climbs the
  // parents until the cast succeeds. Without a shell it ends at null, which the assertion after it
  // reports.
  Gtk::Widget* sheet = drawer->get_parent();
  while (sheet != nullptr && dynamic_cast<SheetShell*>(sheet) == nullptr) sheet = sheet->get_parent();
  ASSERT_NE(sheet, nullptr);
  // GTK gives a widget a 1 by 1 allocation until its first layout, so a greater height means the
  // real size is known.
  ASSERT_TRUE(waitFor([&] { return sheet->get_allocated_height() > 1; }));  // laid out
  // Two pixels of tolerance for rounding: a window 801 high would ask for 520.65, which no
  // whole-pixel height can match.
  EXPECT_NEAR(sheet->get_allocated_height(), app_->get_allocated_height() * 0.65, 2);
  expectLaidOut("empty drawer");
  // Escape closes it.
  EXPECT_TRUE(testing::pressKey(window_.window(), GDK_KEY_Escape));
  ASSERT_TRUE(waitFor([&] { return modals() == 0u; }));
}

// The urgent item is the oldest and the last one raised, so the badge can only be urgent if the
// colour follows priority and not age or position.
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
  // Newest first: 2, 15 and 30 minutes old.
  EXPECT_EQ(tiles(), (std::vector<std::string>{"ktv", "spa", "stock"}));
  EXPECT_EQ(labelText("notification-title-stock"), "Item <stock>");
  EXPECT_EQ(labelText("notification-body-stock"), "Details of stock & more");
  EXPECT_EQ(labelText("notification-age-ktv"), "2m ago");
  expectLaidOut("drawer");

  // This removes the only urgent item. A warning and an information item remain, so the count
  // drops from 3 to 2 and the colour steps down to warning.
  clickOn("notification-dismiss-stock");
  ASSERT_TRUE(gone("notification-stock"));
  EXPECT_EQ(labelText("notification-badge"), "2");
  EXPECT_TRUE(badgeIs("warning"));
  // `raised_` still holds all three items, so the fetch hands the dismissed one back as new. The
  // count stays at 2 only because the notifier remembers the dismissal itself.
  clock_->advance(NotificationNotifier::kRefreshInterval);  // the refresh keeps the dismissal
  EXPECT_EQ(labelText("notification-badge"), "2");

  // Reading an item takes it out of the drawer and the count just as dismissing does, so marking
  // all of them leaves the empty state.
  clickOn("notification-mark-all");
  ASSERT_TRUE(shows("notification-empty"));
  EXPECT_FALSE(badgeShown());
  // The same three items come back unread from the source; the badge stays hidden only if the read
  // marks outlast the fetch.
  clock_->advance(NotificationNotifier::kRefreshInterval);
  EXPECT_FALSE(badgeShown());

  // A hundred and more: "99+", blue with only information.
  tapOutside();
  raised_.clear();
  // The ids n0 to n119 are new, so no read or dismissed mark from the steps above applies to them,
  // and all 120 count, well over the 99 the badge can spell out.
  for (int i = 0; i < 120; ++i) raise("n" + std::to_string(i), NotificationPriority::info, minutes(i));
  refresh();
  EXPECT_EQ(labelText("notification-badge"), "99+");
  // Information is recognised here by the absence of both graver classes.
  EXPECT_FALSE(badgeIs("urgent"));
  EXPECT_FALSE(badgeIs("warning"));
}

TEST_F(NotificationBellTest, ATapReadsTheItemClosesTheDrawerAndOpensItsScreen) {
  raise("kitchen", NotificationPriority::warning, minutes(61), "/kitchen");
  // The second item is never tapped: it shows that reading one leaves the other unread.
  raise("older", NotificationPriority::info, minutes(8 * 24 * 60));
  refresh();
  clickOn("notification-bell");
  ASSERT_TRUE(shows("notification-kitchen"));
  // Ages are cut down to whole units: 61 minutes is one hour and a minute, shown as 1h.
  EXPECT_EQ(labelText("notification-age-kitchen"), "1h ago");
  clickOn("notification-kitchen");
  ASSERT_TRUE(waitFor([&] { return screenName() == "kitchen-display-screen"; }));
  // Checked without waiting: by the time the kitchen screen is up, the drawer must already be
  // closed.
  EXPECT_EQ(modals(), 0u);
  EXPECT_EQ(location(), "/kitchen");
  // The full list keeps items that have been read, unlike the active ones, so the mark can be seen
  // here. Index 0 is "kitchen", the newer item and the first raised.
  const auto& items = container_.read(notificationProvider)->state().notifications;
  EXPECT_TRUE(items[0].isRead);
  EXPECT_FALSE(items[1].isRead);
}

// The drawer is read again every 30 seconds and builds its tiles anew. A tile built again as it
// was is what staff read: a finger on it right after the refresh opens its screen.
TEST_F(NotificationBellTest, ATapRightAfterTheRefreshBuiltTheTilesAgainOpensTheItem) {
  raise("kitchen", NotificationPriority::warning, minutes(61), "/kitchen");
  raise("stock", NotificationPriority::info, minutes(5));
  refresh();
  clickOn("notification-bell");
  ASSERT_TRUE(shows("notification-kitchen"));
  moveOn();  // the drawer has been read
  // Hangs a key on the GObject of the current tile. A tile built anew is another object without
  // the key, which tells it apart even if it lands at the same address. The value only has to be
  // non-null; nothing reads through it.
  auto mark = [&] {
    g_object_set_data(G_OBJECT(findByName(*app_, "notification-kitchen")->gobj()), "read", this);
  };
  // While the old tile is gone and the new one not yet there, the lookup gives null, which counts
  // as not built yet.
  auto builtAgain = [&] {
    Gtk::Widget* tile = findByName(*app_, "notification-kitchen");
    return tile != nullptr && g_object_get_data(G_OBJECT(tile->gobj()), "read") == nullptr;
  };
  mark();
  // Time passes second by second with the drawer open, until the refresh builds the tiles again.
  auto refreshed = container_.read(notificationProvider);
  // Steps of one second stop the loop close behind the rebuild, so the press below really comes
  // right after it. One jump over the whole interval would not tell when the tiles changed. The 31
  // steps allow one more than the 30-second interval.
  for (int second = 0; second <= 30 && !builtAgain(); ++second) {
    clock_->advance(std::chrono::seconds(1));
    // Advancing the clock only makes the fetch due; its result arrives through the event loop. The
    // frame awaited next lets the drawer show it before builtAgain() looks.
    ASSERT_TRUE(waitFor([&] { return !refreshed->state().isLoading; }));
    testing::waitNextFrame(*app_);
  }
  ASSERT_TRUE(builtAgain());
  expectLaidOut("the drawer built again by its refresh");
  // Only 150 ms pass on the fake clock between the rebuild and the press. A drawer that ignored
  // taps for longer than that after rebuilding an unchanged tile would fail here.
  clock_->advance(std::chrono::milliseconds(150));
  // Looked up again after the rebuild, since the widget marked earlier has been replaced.
  Gtk::Widget& tile = *findByName(*app_, "notification-kitchen");
  testing::pressAt(tile, Gdk::Rectangle(0, 0, tile.get_allocated_width(),
                                        tile.get_allocated_height()),
                   "the kitchen's tile");
  ASSERT_TRUE(waitFor([&] { return screenName() == "kitchen-display-screen"; })) << screenName();
  EXPECT_EQ(modals(), 0u);
  EXPECT_TRUE(container_.read(notificationProvider)->state().notifications[0].isRead);
}

// The bell over the rows of the terminal itself: what it raises, the badge, the drawer, a tap.
class StoredNotificationBellTest : public testing::FloorFixture {
 protected:
  // Runs one statement on the database and waits for it, so a refresh started afterwards finds the
  // row. The statement and its arguments are captured by value, so the job does not depend on this
  // call's parameters.
  void write(std::string sql, SqlArgs args) {
    runUntilDone(db_->run([sql, args](Connection& c) { c.execute(sql, args); }));
  }
  // A time relative to the fake clock; a negative span lies in the past.
  DateTime in(minutes span) { return DateTime::fromTimePoint(clock_->now() + span); }
  // Items made from stored rows get their ids from the app, so tests find them by type. The first
  // match wins, and the search covers read items too. It needs a refresh to have run, otherwise
  // the id comes back empty.
  std::string idOf(NotificationType type) {
    for (const auto& i : container_.read(notificationProvider)->state().notifications) {
      if (i.type == type) return i.id;
    }
    return "";
  }
  // Scrolls the list holding the widget `name` to its end.
  void scrollToEnd(const std::string& name) {
    Gtk::Widget* inside = findByName(*app_, name);
    while (inside != nullptr && dynamic_cast<Gtk::ScrolledWindow*>(inside) == nullptr) {
      inside = inside->get_parent();
    }
    ASSERT_NE(inside, nullptr) << name;
    // The adjustment's bounds come from layout, so a frame has to pass before they can be relied
    // on.
    testing::waitNextFrame(*app_);
    auto adjustment = dynamic_cast<Gtk::ScrolledWindow*>(inside)->get_vadjustment();
    // The furthest position is the content's height less the visible part: 900 of content in a 400
    // view scrolls to 500.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    testing::pump();
  }
  // The badge's text, or empty when the badge is hidden or absent, as on another screen. Text left
  // in a hidden label therefore never counts.
  Glib::ustring badge() {
    Gtk::Widget* shown = findByName(*app_, "notification-badge");
    return shown != nullptr && shown->get_mapped() ? labelText("notification-badge") : "";
  }
};

TEST_F(StoredNotificationBellTest, AnEndingKtvSessionAndLowStockRingTheBell) {
  ASSERT_TRUE(shows("notification-bell"));
  EXPECT_EQ(badge(), "");  // nothing stored calls for staff yet
  // A two-hour session, begun 112 minutes ago with 8 minutes left.
  write("INSERT INTO ktv_sessions (id, room_id, room_name, started_at, ends_at, status) "
        "VALUES ('s1', 'ktv-2', 'Ballad', ?, ?, 'active')",
        {in(minutes(-112)), in(minutes(8))});
  // Stock of 800 against a reorder point of 1000, so it is low but not used up.
  write("INSERT INTO ingredients (id, business_id, name, unit, base_unit, dimension, "
        "current_stock, reorder_point) VALUES ('i1', 'b1', 'Oat milk', 'l', 'ml', 'volume', 800, "
        "1000)",
        {});
  clock_->advance(NotificationNotifier::kRefreshInterval);
  ASSERT_TRUE(waitFor([&] { return badge() == "2"; })) << badge();
  // The session's own tile is amber in the last test, so it is low stock that makes the badge
  // urgent here.
  EXPECT_TRUE(findByName(*app_, "notification-badge")->get_style_context()->has_class("urgent"));
  expectLaidOut("the bell with a session ending and low stock");

  clickOn("notification-bell");
  const std::string ktv = idOf(NotificationType::ktvSessionEnding);
  const std::string stock = idOf(NotificationType::lowStock);
  ASSERT_TRUE(shows("notification-" + ktv));
  ASSERT_TRUE(shows("notification-" + stock));
  EXPECT_EQ(labelText("notification-title-" + ktv), "KTV Ballad session ending soon");
  EXPECT_EQ(labelText("notification-body-" + ktv),
            "Session ending in 8 minutes — check with the guest about extending.");
  EXPECT_EQ(labelText("notification-title-" + stock), "1 ingredient below minimum stock");
  EXPECT_EQ(labelText("notification-body-" + stock), "Oat milk is below reorder point.");
  expectLaidOut("the drawer with both");

  clickOn("notification-" + ktv);
  ASSERT_TRUE(waitFor([&] { return screenName() == "hotel-screen"; })) << screenName();
  EXPECT_EQ(location(), "/hotel");
  EXPECT_EQ(modals(), 0u);
  // The tap led to the hotel screen, so the test goes back to where the bell is before reading the
  // badge.
  app_->router().go("/dashboard");
  ASSERT_TRUE(waitFor([&] { return screenName() == "dashboard-screen"; }));
  ASSERT_TRUE(waitFor([&] { return badge() == "1"; })) << badge();  // the session is read
  // The next refresh keeps the mark.
  clock_->advance(NotificationNotifier::kRefreshInterval);
  // The badge already says 1 before this fetch, so waiting for that text would prove nothing. The
  // test waits for loading to end and only then checks.
  ASSERT_TRUE(waitFor([&] { return !container_.read(notificationProvider)->state().isLoading; }));
  EXPECT_EQ(badge(), "1");
  clickOn("notification-bell");
  ASSERT_TRUE(shows("notification-" + stock));
  EXPECT_TRUE(gone("notification-" + ktv));
  expectLaidOut("the drawer with low stock left");
}

// Low stock is announced to everyone at the till, but a role that may not open stock control is not
// sent to a screen that only refuses it: the tap reads the item and says who can act on it. A role
// with the right opens stock control.
TEST_F(StoredNotificationBellTest, LowStockOpensStockControlOnlyForARoleThatMaySeeIt) {
  struct Case {
    const char* ingredient;  // another one low each time: a new item to tap
    const char* role;
    const char* permissions;
    bool opens;
  };
  // A cashier with no grant is refused, a cashier granted the inventory view is let in, and a
  // manager is let in by the role alone, with empty permissions.
  const std::vector<Case> cases = {
      {"Oat milk", "cashier", "{}", false},
      {"Soy milk", "cashier", R"({"inventory": {"view": true}})", true},
      {"Rice milk", "manager", "{}", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " " + c.permissions);
    // The rows add up over the cases, from one low ingredient to three, yet low stock is a single
    // item for all of them, so the badge says 1 each time.
    write("INSERT INTO ingredients (id, business_id, name, unit, base_unit, dimension, "
          "current_stock, reorder_point) VALUES (?, 'b1', ?, 'l', 'ml', 'volume', 800, 1000)",
          {"i" + std::to_string(++n), std::string(c.ingredient)});
    storeSignedInUser(c.role, c.permissions);
    signIn("fnb", c.role);
    // A case that opens stock control ends on that screen, so each round returns to the dashboard
    // first.
    app_->router().go("/dashboard");
    ASSERT_TRUE(waitFor([&] { return screenName() == "dashboard-screen"; })) << screenName();
    clock_->advance(NotificationNotifier::kRefreshInterval);
    ASSERT_TRUE(waitFor([&] { return badge() == "1"; })) << badge();
    const std::string stock = idOf(NotificationType::lowStock);
    clickOn("notification-bell");
    ASSERT_TRUE(shows("notification-" + stock));
    clickOn("notification-" + stock);
    // The drawer closes whether the tap opens a screen or not.
    EXPECT_EQ(modals(), 0u);
    if (c.opens) {
      ASSERT_TRUE(waitFor([&] { return location() == "/stock"; })) << location();
      continue;
    }
    ASSERT_TRUE(waitFor([&] { return !toast().empty(); }));
    // The toast ends with the item's own body. Only the first case gets here, when oat milk is the
    // one ingredient that is low.
    EXPECT_EQ(toast(), "Stock control isn't available for this role. Tell a manager: Oat milk is "
                       "below reorder point.");
    EXPECT_EQ(location(), "/dashboard");
    EXPECT_EQ(badge(), "");  // read
    expectLaidOut("a cashier told who can act on low stock");
  }
}

// A session run on another terminal is in no copy of the rooms until someone refreshes the hotel
// screen: the bell's own refresh asks the server's list, and announces it; the copy is left as it
// was. With the server out of reach the bell raises what it holds.
TEST_F(StoredNotificationBellTest, ASessionOnlyTheServerListsRingsTheBellWithoutARefreshOfTheHotel) {
  signIn("hotel");
  online(true);
  ASSERT_TRUE(shows("notification-bell"));
  // An occupied room as the server lists it, with times in UTC. The session began 52 minutes ago
  // and has 8 left, and the body text below must come to the same 8 minutes.
  const nlohmann::json chorus = {{"id", "ktv-9"},
                                 {"name", "Chorus"},
                                 {"status", "occupied"},
                                 {"rate_per_hour", 20000},
                                 {"current_session_id", "srv-s9"},
                                 {"session_started_at", in(minutes(-52)).toUtc().toIso8601String()},
                                 {"session_ends_at", in(minutes(8)).toUtc().toIso8601String()}};
  // A standing answer, since the list is asked for again at later refreshes.
  server_.answerAlways("GET", "/api/v1/ktv_rooms", dev::DevReply::json(nlohmann::json::array({chorus})));
  clock_->advance(NotificationNotifier::kRefreshInterval);
  ASSERT_TRUE(waitFor([&] { return badge() == "1"; })) << badge();
  const std::string ktv = idOf(NotificationType::ktvSessionEnding);
  clickOn("notification-bell");
  ASSERT_TRUE(shows("notification-" + ktv));
  EXPECT_EQ(labelText("notification-title-" + ktv), "KTV Chorus session ending soon");
  EXPECT_EQ(labelText("notification-body-" + ktv),
            "Session ending in 8 minutes — check with the guest about extending.");
  expectLaidOut("a session only the server lists");
  // The bell must not store what it fetched: the local table of rooms is still empty. COUNT(*)
  // gives a row even for an empty table, so the result can be used unchecked.
  EXPECT_EQ(runUntilDone(db_->run([](Connection& c) {
              return c.selectFirst("SELECT COUNT(*) FROM ktv_rooms")->at(0).integer();
            })),
            0);
}

// A hotel whose rows raise every kind at once: the drawer lists all six, newest first in the order
// they were raised, each in its colour, and "Mark all read" empties it.
TEST_F(StoredNotificationBellTest, AHotelWithEveryKindFillsTheDrawer) {
  // The event comes through an overridden provider instead of a stored row. Its list is emitted
  // before the override is set, so the first reader already finds the booking.
  auto today = std::make_shared<EventList>();
  EventBooking rehearsal;
  rehearsal.name = "Wedding Rehearsal Dinner";
  rehearsal.status = "confirmed";
  rehearsal.venueName = "Garden Terrace";
  rehearsal.guestCount = 40;
  rehearsal.startDate = in(minutes(90));
  today->emit({rehearsal});
  container_.overrideWithValue(eventsTodayProvider, today);
  signIn("hotel");
  // Start of the local day, the base for the hotel's dates below, so that they fall on the same
  // calendar days whatever the hour of the fake clock.
  const DateTime midnight = in(minutes(0)).toLocal().startOfDay();
  write("INSERT INTO ktv_sessions (id, room_id, room_name, started_at, ends_at, status) "
        "VALUES ('s1', 'ktv-2', 'Ballad', ?, ?, 'active')",
        {in(minutes(-112)), in(minutes(8))});
  write("INSERT INTO appointments (id, business_id, customer_name, staff_name, service_name, "
        "start_time, end_time, status) VALUES ('appt-5', 'b1', 'Kyaw Kyaw', 'Nandar', "
        "'Swedish Massage', ?, ?, 'upcoming')",
        {in(minutes(100)), in(minutes(160))});
  write("INSERT INTO maintenance_work_orders (id, business_id, room_id, room_name, title, "
        "description, status, created_at) VALUES ('wo-105', 'b1', 'room-105', '105', "
        "'Air conditioner leaking', 'Water pools under the indoor unit after an hour of cooling; "
        "towels are down, the guest was moved to 102', 'open', ?)",
        {midnight});
  // Two low ingredients, one of them at zero, make one item whose title counts them.
  write("INSERT INTO ingredients (id, business_id, name, unit, base_unit, dimension, "
        "current_stock, reorder_point) VALUES ('i1', 'b1', 'Oat milk', 'l', 'ml', 'volume', 800, "
        "1000), ('i2', 'b1', 'Coconut cream', 'l', 'ml', 'volume', 0, 500)",
        {});
  // Check-in is 34 hours before midnight, 14:00 two days ago, and check-out is noon today. That is
  // 46 hours, short of two full days, but the body must say 2 nights, so nights go by date and not
  // by 24-hour spans. The LL keeps the product in 64 bits: 34 hours is 122,400,000,000
  // microseconds.
  write("INSERT INTO hotel_reservations (id, business_id, room_name, guest_name, check_in_date, "
        "check_out_date, status) VALUES ('res-205', 'b1', '205', 'Nilar Win', ?, ?, 'checked_in')",
        {midnight.plusMicroseconds(-34LL * 3600 * 1'000'000),
         midnight.plusMicroseconds(12LL * 3600 * 1'000'000)});
  clock_->advance(NotificationNotifier::kRefreshInterval);
  // Five stored kinds and the event: the two ingredients share one item, so the count is 6 and not
  // 7.
  ASSERT_TRUE(waitFor([&] { return badge() == "6"; })) << badge();
  EXPECT_TRUE(findByName(*app_, "notification-badge")->get_style_context()->has_class("urgent"));

  clickOn("notification-bell");
  const NotificationType kinds[] = {
      NotificationType::ktvSessionEnding, NotificationType::bookingReminder,
      NotificationType::maintenanceDue,   NotificationType::lowStock,
      NotificationType::folioReady,       NotificationType::eventReminder};
  for (NotificationType kind : kinds) {
    ASSERT_NE(findByName(*app_, "notification-" + idOf(kind)), nullptr) << static_cast<int>(kind);
  }
  EXPECT_EQ(labelText("notification-title-" + idOf(NotificationType::lowStock)),
            "2 ingredients below minimum stock");
  EXPECT_EQ(labelText("notification-body-" + idOf(NotificationType::folioReady)),
            "Room 205 — Nilar Win, 2-night stay.");
  // The expected time goes through the app's formatter, so the check holds in whatever time zone
  // the test runs.
  EXPECT_EQ(labelText("notification-title-" + idOf(NotificationType::eventReminder)),
            "Wedding Rehearsal Dinner at " +
                Formatters::time(rehearsal.startDate->toTimePoint()));
  expectLaidOut("the drawer with every kind");
  // Each tile's stripe in its priority's colour: information in slate, where the badge is blue.
  const auto stripe = [&](NotificationType kind) {
    // The stripe is drawn on the row around the named tile. The sample is taken one pixel in from
    // the left edge at half height, away from the corners.
    Gtk::Widget* row = findByName(*app_, "notification-" + idOf(kind))->get_parent();
    return testing::hex(testing::pixelAt(*app_, *row, 1, row->get_allocated_height() / 2));
  };
  EXPECT_EQ(stripe(NotificationType::bookingReminder), "FF475569");
  EXPECT_EQ(stripe(NotificationType::lowStock), "FFEF4444");
  EXPECT_EQ(stripe(NotificationType::ktvSessionEnding), "FFF59E0B");
  // Any tile would lead to the list; this one serves to find the scrolled window around it.
  scrollToEnd("notification-" + idOf(NotificationType::eventReminder));
  expectLaidOut("the drawer scrolled to its end");

  clickOn("notification-mark-all");
  ASSERT_TRUE(shows("notification-empty"));
  EXPECT_EQ(badge(), "");
}

}  // namespace
}  // namespace morvane
