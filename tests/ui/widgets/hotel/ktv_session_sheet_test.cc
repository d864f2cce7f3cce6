// The KTV room tiles and the session sheet against the fake server, hosted the way the hotel
// screen will host them: a grid of tiles over the stored rooms, each opening the room's sheet.
#include "app/ui/widgets/hotel/ktv_session_sheet.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/daos/ktv_dao.h"
#include "app/database/relational/connection.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/hospitality/ktv_providers.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/hospitality/ktv_session_service.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/hotel/ktv_end_breakdown.h"
#include "app/ui/widgets/hotel/ktv_room_card.h"
#include "app/ui/widgets/hotel/ktv_session_dialogs.h"
#include "app/utils/number_text.h"
#include "tests/support/first_value_text.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/terminal_fixture.h"
#include "tests/ui/support/typed_numbers.h"
#include "tools/dev_server/demo_ktv.h"
#include "tools/dev_server/demo_payments.h"

namespace morvane {
namespace {

using nlohmann::json;
using testing::findAs;
using testing::findByName;
using testing::pump;

// The KTV block as a screen would hold it: three square tiles a row over the stored rooms, each
// with its running session's food-and-drink total, a tap opening the room's sheet.
class KtvTestHost : public OverlayHost {
 public:
  KtvTestHost(ProviderContainer& container, Clock& clock)
      : OverlayHost(clock), container_(container), clock_(clock) {
    set_name("ktv-test-host");
    grid_.set_column_homogeneous(true);
    grid_.set_row_spacing(12);
    grid_.set_column_spacing(12);
    grid_.set_margin_start(16);
    grid_.set_margin_end(16);
    grid_.set_margin_top(16);
    grid_.set_valign(Gtk::ALIGN_START);
    add(grid_);
    rooms_ = container.read(ktvRoomsLocalProvider);
    sessions_ = container.read(ktvActiveSessionsProvider);
    subscriptions_.push_back(rooms_->listen([this](const auto&) { refresh(); }));
    subscriptions_.push_back(sessions_->listen([this](const auto&) { refresh(); }));
    grid_.show();
    refresh();
  }
  KtvRoomCard* card(const std::string& id) { return cards_.count(id) ? cards_[id] : nullptr; }
  // The text of a tile's part by its name ("ktv-clock-ktv-2"), while a tile on screen shows it.
  std::optional<std::string> tilePart(const std::string& name) {
    for (const auto& [id, card] : cards_) {
      if (!card->get_mapped()) continue;
      if (auto text = card->partText(name)) return text;
    }
    return std::nullopt;
  }

 private:
  void refresh() {
    if (!rooms_->state().value) return;
    std::map<std::string, double> fb;
    for (const KtvSession& session : sessions_->state().value.value_or(std::vector<KtvSession>{})) {
      fb[session.roomId] = session.fbTotal;
    }
    int index = 0;
    for (const KtvRoomView& room : *rooms_->state().value) {
      const double total = fb.count(room.id) ? fb[room.id] : 0.0;
      if (auto found = cards_.find(room.id); found != cards_.end()) {
        found->second->update(room, total);
      } else {
        auto* card = Gtk::make_managed<KtvRoomCard>(clock_, room, total, [this, id = room.id] {
          KtvSessionSheet::open(*this, container_, cards_.at(id)->room());
        });
        card->set_size_request(-1, 190);
        grid_.attach(*card, index % 3, index / 3);
        card->show();
        cards_[room.id] = card;
      }
      ++index;
    }
  }

  ProviderContainer& container_;
  Clock& clock_;
  Gtk::Grid grid_;
  std::shared_ptr<AsyncNotifier<std::vector<KtvRoomView>>> rooms_;
  std::shared_ptr<AsyncNotifier<std::vector<KtvSession>>> sessions_;
  std::vector<Subscription> subscriptions_;
  std::map<std::string, KtvRoomCard*> cards_;
};

class KtvSessionSheetTest : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    ktv_ = dev::installDemoKtv(server_);
    payments_ = dev::installDemoPayments(server_);
    registerDevice(std::nullopt);
    signIn("hotel");
    storeIssuedTokens("u1");
    online(true);
    // The server's running session began 65 minutes ago.
    ktv_->rooms[1]["session_started_at"] = ago(std::chrono::minutes(65)).toIso8601String();
    runUntilDone(syncKtvRoomsToLocal(db_, ApiClient()));
    host_ = std::make_unique<KtvTestHost>(container_, *clock_);
    window_.window().remove();
    window_.show(*host_);
    ASSERT_TRUE(waitFor([&] { return host_->card("ktv-4") != nullptr; }));
  }
  // The host goes before the database it watches; the app takes the window back for the
  // fixture's own ending.
  void TearDown() override {
    if (!HasFatalFailure()) testing::expectLaidOut(*host_, "last state");
    window_.window().remove();
    host_.reset();
    pump();
    window_.present(*app_);
    TerminalFixture::TearDown();
  }

  DateTime ago(std::chrono::seconds by) { return DateTime::fromTimePoint(clock_->now() - by); }
  void click(const std::string& name) {
    ASSERT_TRUE(shows(name)) << name;
    testing::click(*host_, name);
    pump();
  }
  // A widget, or a tile's painted part, by its name.
  bool shows(const std::string& name) {
    return waitFor([&] {
      auto* widget = findByName(*host_, name);
      return widget != nullptr ? widget->get_mapped() : host_->tilePart(name).has_value();
    });
  }
  bool absent(const std::string& name) {
    auto* widget = findByName(*host_, name);
    return widget != nullptr ? !widget->get_mapped() : !host_->tilePart(name).has_value();
  }
  std::string label(const std::string& name) {
    if (auto part = host_->tilePart(name)) return *part;
    auto* widget = findAs<Gtk::Label>(*host_, name);
    return widget != nullptr ? widget->get_text().raw() : "(no label " + name + ")";
  }
  // A press through the window, as a finger gives it.
  void tap(const std::string& name) {
    ASSERT_TRUE(shows(name)) << name;
    testing::pointerTap(*findByName(*host_, name));
    pump();
  }
  void type(const std::string& field, const std::string& text) {
    ASSERT_TRUE(shows(field)) << field;
    testing::enterText(*host_, field, text);
  }
  // Each of `values` typed into `field` of the open dialog is refused with `error` on confirming.
  // The first is pressed as a person does: the refusal appearing moves nothing pressable of the
  // dialog (a wider dialog would put "Cancel" where the confirming button was).
  void expectRefused(const std::string& field, std::initializer_list<const char*> values,
                     const std::string& error) {
    bool pressed = false;
    for (const char* refused : values) {
      type(field, refused);
      if (!std::exchange(pressed, true)) {
        Gtk::Widget& confirm = *findByName(*host_, "ktv-dialog-confirm");
        testing::expectStillAround(*findByName(*host_, "ktv-dialog-title"),
                                   field + " refused: " + refused,
                                   [&confirm] { testing::pointerTap(confirm); });
      } else {
        click("ktv-dialog-confirm");
      }
      EXPECT_EQ(label("ktv-dialog-error"), error) << field << " " << refused;
    }
  }

  void laidOut(const std::string& state) { testing::expectLaidOut(*host_, state); }
  std::string toast() { return host_->toastText().raw(); }
  // The sheet's own message above its buttons, and whether it reads as `kind` ("warning",
  // "error").
  std::string note() { return shows("ktv-sheet-note") ? label("ktv-sheet-note") : "(no note)"; }
  bool noteIs(const std::string& kind) {
    auto* widget = findByName(*host_, "ktv-sheet-note");
    return widget != nullptr && widget->get_style_context()->has_class(kind);
  }
  bool sheetClosed() {
    return waitFor([&] { return host_->modalCount() == 0; });
  }
  std::string text(const std::string& sql) {
    return runUntilDone(db_->run([sql](Connection& c) { return testing::firstValueText(c, sql); }));
  }
  void exec(const std::string& sql) {
    runUntilDone(db_->run([sql](Connection& c) { c.execute(sql, {}); }));
  }
  std::string everything() {
    return text(
        "SELECT (SELECT IFNULL(group_concat(id || status || planned_minutes || fb_total || "
        "pending_ops), '') FROM ktv_sessions) || (SELECT group_concat(id || status || "
        "IFNULL(current_session_id, '')) FROM ktv_rooms)");
  }
  std::vector<std::string> sessionCalls() {
    std::vector<std::string> calls;
    for (const json& call : ktv_->sessionCalls) {
      calls.push_back(call["call"].get<std::string>() + " " + call["room_id"].get<std::string>());
    }
    return calls;
  }
  void openRoom(const std::string& id) {
    click("ktv-card-" + id);
    ASSERT_TRUE(shows("ktv-sheet"));
  }
  // A session started in the room with the start dialog's own figures.
  bool startSession(const std::string& room) {
    openRoom(room);
    click("ktv-start");
    click("ktv-dialog-confirm");
    return sheetClosed();
  }
  // "End Session" on a session this terminal runs, and its question answered.
  void endHere() {
    click("ktv-end");
    ASSERT_TRUE(shows("dialog-action-confirm"));
    click("dialog-action-confirm");
  }
  // The room's session ended from its sheet, and the bill shown.
  bool endToBill(const std::string& room) {
    openRoom(room);
    endHere();
    return shows("ktv-bill");
  }
  // A guest checked in to a hotel room, whom a bill can be charged to.
  void checkIn(const std::string& id, const std::string& room, const std::string& guest) {
    exec(
        "INSERT INTO hotel_reservations (id, business_id, room_name, guest_name, check_in_date, "
        "check_out_date, status) VALUES ('" +
        id + "', 'b1', '" + room + "', '" + guest + "', 0, 1, 'checked_in')");
  }
  // The shown bill charged to the guest of `reservation`: the server books the charge and every
  // answer to it is lost. The resends wait on the app's clock; the post left unconfirmed closes
  // the charge sheet, and the bill comes back naming the charge.
  bool chargeWithEveryAnswerLost(const std::string& reservation) {
    server_.honourIdempotencyKeys(false);
    server_.loseAnswers("POST", "/api/v1/accounts/charge_to_room", 3);
    pressOver();
    click("ktv-bill-charge");
    click("room-guest-" + reservation);
    click("room-charge");
    click("dialog-action-post");
    return waitFor([&] {
      clock_->advance(std::chrono::milliseconds(500));
      auto* pending = findByName(*host_, "ktv-bill-pending");
      return pending != nullptr && pending->get_mapped();
    });
  }
  // A press on the dimmed screen at its top left corner, beside the bottom sheet.
  void tapBesideSheet() {
    Gtk::Widget* barrier = host_->topModal();
    ASSERT_NE(barrier, nullptr);
    testing::letItBeRead(*barrier);  // the open sheet is seen first
    testing::pressAt(*barrier, Gdk::Rectangle(0, 0, 10, 10), "the dimmed screen");
  }
  void advance(std::chrono::seconds by) {
    clock_->advance(by);
    pump();
  }

  std::shared_ptr<dev::DemoKtv> ktv_;
  std::shared_ptr<dev::DemoPayments> payments_;
  std::unique_ptr<KtvTestHost> host_;
};

TEST_F(KtvSessionSheetTest, TilesShowEachRoomAsItsStatusAndSessionAllow) {
  EXPECT_EQ(label("ktv-name-ktv-1"), "Aria");
  EXPECT_EQ(label("ktv-rate-ktv-1"), "120 K/hr");
  EXPECT_EQ(label("ktv-tier-ktv-1"), "Standard");
  EXPECT_TRUE(absent("ktv-clock-ktv-1"));
  EXPECT_FALSE(host_->card("ktv-1")->ticking());

  // Occupied on the server: clock, projection, guests and package; no rate.
  EXPECT_EQ(label("ktv-clock-ktv-2"), "1:05:00");
  EXPECT_EQ(label("ktv-projected-ktv-2"), "180 K projected");
  EXPECT_EQ(label("ktv-guests-ktv-2"), "6  ·  Party pack");
  EXPECT_TRUE(absent("ktv-fb-ktv-2"));
  EXPECT_TRUE(absent("ktv-rate-ktv-2"));
  EXPECT_TRUE(host_->card("ktv-2")->ticking());
  EXPECT_TRUE(shows("ktv-status-ktv-3"));
  EXPECT_FALSE(host_->card("ktv-3")->ticking());
  EXPECT_TRUE(absent("ktv-rate-ktv-3"));
  EXPECT_EQ(label("ktv-name-ktv-4"), "Duet");
  EXPECT_EQ(label("ktv-tier-ktv-4"), "Premium");
  laidOut("ktv rooms");

  // A second later only the running tile's clock and projection change.
  KtvRoomCard* running = host_->card("ktv-2");
  const int fills = running->fills();
  advance(std::chrono::seconds(59));
  EXPECT_EQ(label("ktv-clock-ktv-2"), "1:05:59");
  advance(std::chrono::seconds(1));
  EXPECT_EQ(label("ktv-clock-ktv-2"), "1:06:00");
  EXPECT_EQ(label("ktv-projected-ktv-2"), "183 K projected");
  EXPECT_EQ(host_->card("ktv-2"), running);
  EXPECT_EQ(running->fills(), fills);
  // Drawn whole: the tile has the room its texts ask for, the clock measured at its widest digits.
  auto* face = findByName(*running, "ktv-face");
  int minimum = 0, natural = 0;
  face->get_preferred_width(minimum, natural);
  EXPECT_GE(face->get_allocated_width(), minimum);
  face->get_preferred_height(minimum, natural);
  EXPECT_GE(face->get_allocated_height(), natural);

  // A server room without a rate projects nothing.
  KtvRoomView noRate = host_->card("ktv-2")->room();
  noRate.ratePerHour.reset();
  host_->card("ktv-2")->update(noRate, 0);
  pump();
  EXPECT_TRUE(absent("ktv-projected-ktv-2"));
  EXPECT_TRUE(host_->card("ktv-2")->ticking());

  // The sheet offers what the status allows.
  struct Case {
    const char* room;
    std::vector<std::string> shown;
    const char* status;
  };
  exec("UPDATE ktv_rooms SET status = 'maintenance' WHERE id = 'ktv-4'");
  ASSERT_TRUE(waitFor([&] { return host_->card("ktv-4")->room().status == "maintenance"; }));
  EXPECT_EQ(label("ktv-rate-ktv-4"), "150 K/hr");  // any other status looks available
  for (const Case& c :
       std::vector<Case>{{"ktv-1", {"ktv-start"}, "Available"},
                         {"ktv-2", {"ktv-end", "ktv-add-fb", "ktv-extend"}, "In Session"},
                         {"ktv-3", {"ktv-mark-available"}, "Cleaning"},
                         {"ktv-4", {"ktv-no-actions"}, "Available"}}) {
    openRoom(c.room);
    for (const std::string& name : c.shown) EXPECT_TRUE(shows(name)) << c.room << " " << name;
    for (const char* other : {"ktv-start", "ktv-end", "ktv-mark-available", "ktv-no-actions"}) {
      if (std::find(c.shown.begin(), c.shown.end(), other) == c.shown.end()) {
        EXPECT_TRUE(absent(other)) << c.room << " " << other;
      }
    }
    EXPECT_EQ(label("ktv-sheet-status"), c.status);
    laidOut(std::string("sheet of ") + c.room);
    click("ktv-sheet-close");
    ASSERT_TRUE(sheetClosed());
  }
}

// Ballad runs a session the server started: nothing of it can be changed here, but End ends it on
// the server and then here, never on this terminal alone.
TEST_F(KtvSessionSheetTest, ARoomRunningOnlyOnTheServerIsEndedThere) {
  const std::string before = everything();
  openRoom("ktv-2");
  click("ktv-extend");
  ASSERT_TRUE(shows("ktv-dialog-confirm"));
  // The refusal shows on the sheet and moves none of its buttons from under the next tap.
  Gtk::Widget& confirm = *findByName(*host_, "ktv-dialog-confirm");
  testing::expectStillAround(*findByName(*host_, "ktv-sheet-name"), "the extension refused", [&] {
    testing::pointerTap(confirm);
    ASSERT_TRUE(waitFor([&] { return note() == "No active session found"; }));
  });
  EXPECT_EQ(note(), "No active session found");
  EXPECT_TRUE(noteIs("warning"));
  laidOut("no session here");
  EXPECT_TRUE(shows("ktv-extend"));  // open, and ready again
  EXPECT_FALSE(findAs<KtvSessionSheet>(*host_, "ktv-sheet")->busy());
  click("ktv-add-fb");
  type("ktv-item-name", "Beer");
  click("ktv-dialog-confirm");
  ASSERT_TRUE(waitFor([&] { return absent("ktv-dialog"); }));
  EXPECT_EQ(everything(), before);
  EXPECT_TRUE(ktv_->sessionCalls.empty());

  click("ktv-end");
  ASSERT_TRUE(shows("dialog-action-confirm"));
  EXPECT_EQ(label("dialog-title"), "End the server's session?");
  laidOut("end a server's session?");
  click("dialog-action-cancel");
  ASSERT_TRUE(shows("ktv-end"));
  EXPECT_TRUE(ktv_->sessionCalls.empty());

  // Not confirmed by the server: nothing changes here, and the sheet stays to try again.
  server_.script("POST", "/api/v1/ktv_rooms/ktv-2/end_session",
                 {dev::DevReply::text(200, "<html>Sign in</html>", "text/html")});
  click("ktv-end");
  click("dialog-action-confirm");
  ASSERT_TRUE(waitFor([&] { return note() == KtvSessionSheet::kNotEndedOnServer; }));
  EXPECT_TRUE(noteIs("error"));
  ASSERT_TRUE(shows("ktv-end"));
  EXPECT_EQ(everything(), before);
  laidOut("server did not end it");

  click("ktv-end");
  click("dialog-action-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(toast(), KtvSessionSheet::kEndedOnServer);
  EXPECT_EQ(text("SELECT status || IFNULL(current_session_id, '-') FROM ktv_rooms WHERE id = "
                 "'ktv-2'"),
            "cleaning-");
  EXPECT_EQ(text("SELECT count(*) FROM ktv_sessions"), "0");
  EXPECT_EQ(server_.received("POST", "/api/v1/ktv_rooms/ktv-2/end_session").size(), 2u);
}

// A room whose stored status lags behind the session this terminal runs in it (a copy of the
// server's rooms taken meanwhile) still opens with End, never with only Start.
TEST_F(KtvSessionSheetTest, ARoomWithASessionHereOpensInSessionWhateverItsTileSays) {
  ASSERT_TRUE(startSession("ktv-1"));
  exec("UPDATE ktv_rooms SET status = 'available', current_session_id = NULL WHERE id = 'ktv-1'");
  ASSERT_TRUE(waitFor([&] { return host_->card("ktv-1")->room().status == "available"; }));
  // A second tap while the first one looks the room up opens no second sheet.
  KtvSessionSheet::open(*host_, container_, host_->card("ktv-1")->room());
  KtvSessionSheet::open(*host_, container_, host_->card("ktv-1")->room());
  ASSERT_TRUE(shows("ktv-sheet"));
  pump();
  EXPECT_EQ(host_->modalCount(), 1u);
  EXPECT_EQ(label("ktv-sheet-status"), "In Session");
  EXPECT_TRUE(absent("ktv-start"));
  advance(std::chrono::minutes(65));
  endHere();
  ASSERT_TRUE(shows("ktv-bill"));
  EXPECT_EQ(label("ktv-bill-billable"), "60 min");
  EXPECT_EQ(text("SELECT status FROM ktv_sessions"), "ended");
}

TEST_F(KtvSessionSheetTest, StartExtendFeedEndAndChargeTheBillToAGuestsRoom) {
  checkIn("r1", "120", "Ana");
  // Before the packages arrive the dialog has no package list; once they have, it has.
  openRoom("ktv-1");
  click("ktv-start");
  ASSERT_TRUE(shows("ktv-planned"));
  EXPECT_TRUE(absent("ktv-package"));
  // The dialog names the room its session and bill start in.
  EXPECT_EQ(label("ktv-dialog-room"), "Room: Aria");
  click("ktv-dialog-cancel");
  auto packages = container_.read(ktvPackagesProvider);
  ASSERT_TRUE(waitFor([&] { return !packages->state().isLoading; }));
  EXPECT_EQ(everything().find("ktv-1occupied"), std::string::npos);
  click("ktv-start");
  ASSERT_TRUE(shows("ktv-package"));
  findAs<Gtk::ComboBoxText>(*host_, "ktv-package")->set_active_id("pkg-party");
  // Tapped and typed in one after the other at a clerk's speed: no field moves under the next tap.
  for (const char* field : {"ktv-planned", "ktv-guests"}) {
    Gtk::Widget& entry = *findByName(*host_, field);
    testing::expectStillAround(entry, std::string("tapped ") + field,
                               [&entry] { testing::pointerTap(entry); });
    testing::expectStillAround(entry, std::string("typed in ") + field,
                               [this] { testing::typeKeys(window_.window(), "2"); });
  }
  type("ktv-guests", "");
  laidOut("start dialog");
  // Planned minutes are whole minutes of at most a day (0 books no length); a guest count left
  // empty is 1.
  expectRefused("ktv-planned", {"-30", "1441", "90.5", "1000000000000000", "1 5"},
                kKtvRefusePlanned);
  laidOut("planned minutes refused");
  EXPECT_EQ(text("SELECT count(*) FROM ktv_sessions"), "0");
  type("ktv-planned", "60");
  click("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(toast(), "Session started");
  ASSERT_TRUE(waitFor([&] { return label("ktv-clock-ktv-1") == "00:00"; }));
  EXPECT_EQ(label("ktv-projected-ktv-1"), "0 K projected");
  EXPECT_EQ(label("ktv-guests-ktv-1"), "1  ·  Party pack");
  EXPECT_EQ(text("SELECT planned_minutes || ' ' || guest_count || ' ' || package_id || ' ' || "
                 "package_name FROM ktv_sessions"),
            "60 1 pkg-party Party pack");
  ASSERT_EQ(server_.received("POST", "/api/v1/ktv_rooms/ktv-1/start_session").size(), 1u);
  EXPECT_EQ(server_.received("POST", "/api/v1/ktv_rooms/ktv-1/start_session")[0].body,
            R"({"planned_minutes":60,"guest_count":1,"package_id":"pkg-party"})");
  laidOut("session running");

  advance(std::chrono::minutes(30));
  EXPECT_EQ(label("ktv-clock-ktv-1"), "30:00");
  EXPECT_EQ(label("ktv-projected-ktv-1"), "50 K projected");

  openRoom("ktv-1");
  click("ktv-extend");
  // A negative extension would take booked time away: refused with the reason. 0 is taken, books
  // nothing more, and is told to the server like any other.
  expectRefused("ktv-minutes", {"-15", "1441", "1000000000000000"}, kKtvRefuseMinutes);
  laidOut("extension refused");
  type("ktv-minutes", "0");
  click("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(toast(), "Session extended");
  EXPECT_EQ(text("SELECT planned_minutes FROM ktv_sessions"), "60");
  ASSERT_EQ(server_.received("POST", "/api/v1/ktv_rooms/ktv-1/extend").size(), 1u);
  EXPECT_EQ(server_.received("POST", "/api/v1/ktv_rooms/ktv-1/extend")[0].body,
            R"({"additional_minutes":0})");

  openRoom("ktv-1");
  click("ktv-extend");
  type("ktv-minutes", "30");
  click("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(toast(), "Session extended");
  EXPECT_EQ(text("SELECT planned_minutes FROM ktv_sessions"), "90");

  openRoom("ktv-1");
  click("ktv-add-fb");
  click("ktv-dialog-confirm");  // no name: nothing happens
  EXPECT_TRUE(shows("ktv-item-name"));
  // A clerk taps from one field to the next and types at once (Qty and Price side by side): no
  // tap or key moves the field the next tap is aimed at, nor does a refusal appearing below them.
  for (const char* field : {"ktv-item-name", "ktv-item-qty", "ktv-item-price"}) {
    Gtk::Widget& entry = *findByName(*host_, field);
    testing::expectStillAround(entry, std::string("tapped ") + field,
                               [&entry] { testing::pointerTap(entry); });
    testing::expectStillAround(entry, std::string("typed in ") + field,
                               [this] { testing::typeKeys(window_.window(), "3"); });
  }
  type("ktv-item-name", "  Beer ");
  type("ktv-item-qty", "0");
  type("ktv-item-price", "12.5");
  Gtk::Widget& confirm = *findByName(*host_, "ktv-dialog-confirm");
  testing::expectStillAround(*findByName(*host_, "ktv-dialog-title"),
                             "a refused quantity confirmed",
                             [&confirm] { testing::pointerTap(confirm); });
  EXPECT_EQ(label("ktv-dialog-error"), kKtvRefuseQuantity);
  type("ktv-item-qty", "2");
  type("ktv-item-price", "-1");
  click("ktv-dialog-confirm");
  EXPECT_EQ(label("ktv-dialog-error"), kKtvRefusePrice);
  type("ktv-item-price", "12.5");
  laidOut("food dialog");
  click("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(toast(), "Added: Beer");
  ASSERT_TRUE(waitFor([&] { return label("ktv-fb-ktv-1") == "25 K F&B"; }));

  // 125 minutes 40 seconds in, 90 booked: 120 billable, 30 of them overtime.
  advance(std::chrono::minutes(95) + std::chrono::seconds(40));
  ASSERT_TRUE(endToBill("ktv-1"));
  EXPECT_EQ(label("ktv-bill-title"), "Session Ended — Aria");
  EXPECT_EQ(label("ktv-bill-elapsed"), "125 min");
  EXPECT_EQ(label("ktv-bill-grace"), "-5 min");
  EXPECT_EQ(label("ktv-bill-billable"), "120 min");
  EXPECT_EQ(label("ktv-bill-overtime"), "+30 min");
  EXPECT_EQ(label("ktv-bill-rate-title"), "RATE");
  EXPECT_EQ(label("ktv-bill-rate"), "120 K");
  EXPECT_EQ(label("ktv-bill-time"), "180 K");
  EXPECT_EQ(label("ktv-bill-overtime-charge"), "90 K");
  EXPECT_EQ(label("ktv-bill-fb-0"), "25 K");
  EXPECT_EQ(label("ktv-bill-fb-total"), "25 K");
  EXPECT_EQ(label("ktv-bill-grand"), "295 K");
  laidOut("bill");
  EXPECT_EQ(sessionCalls(), (std::vector<std::string>{"start_session ktv-1", "extend ktv-1",
                                                      "extend ktv-1", "end_session ktv-1"}));
  ASSERT_TRUE(waitFor([&] { return host_->card("ktv-1")->room().status == "cleaning"; }));

  // Tapping beside the bill keeps it; closing the charge sheet without charging brings it back.
  tapBesideSheet();
  ASSERT_TRUE(shows("ktv-bill-grand"));
  click("ktv-bill-charge");
  ASSERT_TRUE(shows("room-guest-r1"));
  click("room-close");
  ASSERT_TRUE(shows("ktv-bill-grand"));
  EXPECT_EQ(label("ktv-bill-grand"), "295 K");
  click("ktv-bill-charge");
  ASSERT_TRUE(shows("room-guest-r1"));
  click("room-guest-r1");
  laidOut("bill to a guest's room");
  click("room-charge");
  ASSERT_TRUE(shows("dialog-action-post"));
  // The beer was priced at 12.5: written as every amount of the bill is.
  EXPECT_EQ(label("confirm-item-2"), "13 K");
  EXPECT_EQ(label("confirm-total"), "295 K");
  laidOut("charge of the bill confirmed");
  click("dialog-action-post");
  ASSERT_TRUE(waitFor([&] { return payments_->roomCharges.size() == 1u; }));
  const json& charge = payments_->roomCharges[0];
  EXPECT_EQ(charge["outlet_type"], "ktv");
  EXPECT_EQ(charge["reservation_id"], "r1");
  double sum = 0;
  std::vector<std::string> lines;
  for (const json& line : charge["items"]) {
    sum += line["unit_price"].get<double>() * line["quantity"].get<double>();
    lines.push_back(line["description"].get<std::string>());
  }
  EXPECT_DOUBLE_EQ(sum, 295);
  EXPECT_EQ(lines, (std::vector<std::string>{"Aria room time", "Aria overtime", "Beer"}));
  ASSERT_TRUE(sheetClosed());  // charged: the bill does not come back
  EXPECT_EQ(toast(), "Charge posted to room — KTV: 295 K, Ana");
  // The session names the charge that pays its bill; settled by it, the bill is not kept open.
  EXPECT_EQ(text("SELECT s.room_charge_id = c.id FROM ktv_sessions s, pending_room_charges c"),
            "1");
  auto kept = container_.read(ktvSessionServiceProvider)->openBills();
  EXPECT_TRUE(runUntilDone(std::move(kept)).empty());

  // Cleaned, the room is let again.
  openRoom("ktv-1");
  laidOut("room being cleaned");
  click("ktv-mark-available");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(toast(), "Room marked as available");
  ASSERT_TRUE(waitFor([&] { return label("ktv-rate-ktv-1") == "120 K/hr"; }));
  EXPECT_FALSE(host_->card("ktv-1")->ticking());
}

// Only a field left blank reads as its default (60 planned minutes, 1 guest, 30 more minutes, a
// quantity of 1, a price of 0). Text that is no number ("1 2" for 12 beers, "2,5") is refused
// with the field's word and nothing is stored; letters typed over a figure stay, refused.
TEST_F(KtvSessionSheetTest, OnlyABlankFieldReadsAsItsDefault) {
  openRoom("ktv-1");
  click("ktv-start");
  type("ktv-planned", "");
  expectRefused("ktv-guests", {"1,2", "1 2"}, kKtvRefuseGuests);
  EXPECT_EQ(text("SELECT count(*) FROM ktv_sessions"), "0");
  EXPECT_TRUE(server_.received("POST", "/api/v1/ktv_rooms/ktv-1/start_session").empty());
  laidOut("start dialog, guests that are no number");
  type("ktv-guests", "");
  click("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(text("SELECT planned_minutes || ' ' || guest_count FROM ktv_sessions"), "60 1");

  openRoom("ktv-1");
  click("ktv-extend");
  expectRefused("ktv-minutes", {"1 5", "1,5"}, kKtvRefuseMinutes);
  EXPECT_EQ(text("SELECT planned_minutes FROM ktv_sessions"), "60");
  EXPECT_TRUE(server_.received("POST", "/api/v1/ktv_rooms/ktv-1/extend").empty());
  type("ktv-minutes", "");
  click("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(text("SELECT planned_minutes FROM ktv_sessions"), "90");

  openRoom("ktv-1");
  click("ktv-add-fb");
  type("ktv-item-name", "Cola");
  type("ktv-item-price", "100");
  expectRefused("ktv-item-qty", {"1 2", "2,5"}, kKtvRefuseQuantity);
  EXPECT_EQ(text("SELECT fb_charges FROM ktv_sessions"), "[]");
  laidOut("food dialog, a quantity that is no number refused");
  // Letters typed over the selected "1", as a hurried finger does, stay as typed, with the word;
  // the word goes once the figure is a number again.
  type("ktv-item-qty", "1");
  auto* qty = findAs<Gtk::Entry>(*host_, "ktv-item-qty");
  testing::pointerTap(*qty);
  qty->select_region(0, -1);
  testing::typeKeys(window_.window(), "abc");
  EXPECT_EQ(qty->get_text(), "abc");
  EXPECT_EQ(label("ktv-dialog-error"), kKtvRefuseQuantity);
  type("ktv-item-qty", "1");
  EXPECT_EQ(label("ktv-dialog-error"), "");
  // Letters in the empty price field stay there, refused.
  type("ktv-item-price", "");
  auto* price = findAs<Gtk::Entry>(*host_, "ktv-item-price");
  testing::pointerTap(*price);
  testing::typeKeys(window_.window(), "free");
  EXPECT_EQ(price->get_text(), "free");
  EXPECT_EQ(label("ktv-dialog-error"), kKtvPriceNotANumber);
  laidOut("food dialog, letters refused");
  tap("ktv-dialog-confirm");
  EXPECT_EQ(text("SELECT fb_charges FROM ktv_sessions"), "[]");
  type("ktv-item-price", "");
  type("ktv-item-name", "Water");
  type("ktv-item-qty", " ");
  click("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(toast(), "Added: Water");
  EXPECT_EQ(text("SELECT fb_charges FROM ktv_sessions"),
            R"([{"name":"Water","qty":1,"price":0.0}])");
}

// The screens write every amount grouped ("1,500 K"), so a price copied from them is read as that
// figure; a grouping the screens never write is no amount and is refused, never priced at 0.
TEST_F(KtvSessionSheetTest, PricesTypedAsTheScreensWriteThemAreTheirFigure) {
  ASSERT_TRUE(startSession("ktv-1"));
  openRoom("ktv-1");
  tap("ktv-add-fb");
  type("ktv-item-name", "Beer");
  type("ktv-item-qty", "2");
  expectRefused("ktv-item-price", {"2,5", "1,50", "1,500,", "1.500,25"}, kKtvPriceNotANumber);
  laidOut("grouped price refused");
  EXPECT_EQ(text("SELECT fb_charges || ' ' || fb_total FROM ktv_sessions"), "[] 0.0");
  type("ktv-item-price", "1,500");
  tap("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(toast(), "Added: Beer");

  openRoom("ktv-1");
  tap("ktv-add-fb");
  type("ktv-item-name", "Water");
  type("ktv-item-qty", "1");
  type("ktv-item-price", "1 500");
  laidOut("price grouped by a space");
  tap("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(text("SELECT fb_charges || ' ' || fb_total FROM ktv_sessions"),
            R"([{"name":"Beer","qty":2,"price":1500.0},{"name":"Water","qty":1,"price":1500.0}] )"
            "4500.0");
}

// Guests, quantities and prices are whole counts and amounts within the bounds every number from
// outside passes; anything else typed is refused in the dialog with its message and nothing is
// stored. What is taken reaches the guest's folio as it was sold.
TEST_F(KtvSessionSheetTest, NumbersTypedOutsideTheBoundsAreRefusedAndTheFolioReadsWhatWasSold) {
  checkIn("r1", "120", "Ana");
  openRoom("ktv-1");
  click("ktv-start");
  expectRefused("ktv-guests", {"-2", "1000000000000000", "0", "2.5", "1,2"}, kKtvRefuseGuests);
  laidOut("guest count refused");
  EXPECT_EQ(text("SELECT count(*) FROM ktv_sessions"), "0");
  type("ktv-guests", "4");
  click("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(text("SELECT guest_count FROM ktv_sessions"), "4");

  openRoom("ktv-1");
  click("ktv-add-fb");
  type("ktv-item-name", "Beer");
  struct Case {
    const char* qty;
    const char* price;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{{"1", "-5", kKtvRefusePrice},
                                         {"1", "1000000000", kKtvRefusePrice},
                                         {"0", "1500", kKtvRefuseQuantity},
                                         {"4294967297", "1500", kKtvRefuseQuantity},
                                         {"1.5", "1500", kKtvRefuseQuantity}}) {
    type("ktv-item-qty", c.qty);
    type("ktv-item-price", c.price);
    click("ktv-dialog-confirm");
    EXPECT_EQ(label("ktv-dialog-error"), c.message) << c.qty << " at " << c.price;
  }
  laidOut("food line refused");
  EXPECT_EQ(text("SELECT fb_charges || fb_total FROM ktv_sessions"), "[]0.0");
  type("ktv-item-qty", "9999");
  type("ktv-item-price", "1.5");
  click("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());

  ASSERT_TRUE(endToBill("ktv-1"));
  // 14,998.5 owed: the total and the button that charges it name one amount, rounded alike.
  EXPECT_EQ(label("ktv-bill-grand"), "14999 K");
  click("ktv-bill-charge");
  ASSERT_TRUE(shows("room-guest-r1"));
  click("room-guest-r1");
  EXPECT_EQ(findAs<Gtk::Button>(*host_, "room-charge")->get_label(), "Charge 14,999 K to Room");
  EXPECT_EQ(label("room-selected-amount"), "14,999 K");
  laidOut("a bill of 14,998.5 to a guest's room");
  click("room-charge");
  ASSERT_TRUE(shows("dialog-action-post"));
  EXPECT_EQ(label("confirm-total"), "14,999 K");
  click("dialog-action-post");
  ASSERT_TRUE(waitFor([&] { return payments_->roomCharges.size() == 1u; }));
  std::vector<std::string> lines;
  for (const json& line : payments_->roomCharges[0]["items"]) {
    lines.push_back(line["description"].get<std::string>() + " x" + line["quantity"].dump() + " @" +
                    line["unit_price"].dump());
  }
  EXPECT_EQ(lines, std::vector<std::string>{"Beer x9999 @1.5"});
  ASSERT_TRUE(sheetClosed());

  // Another room's bill offers the guest charged last, with its own amount on the button.
  ASSERT_TRUE(startSession("ktv-4"));
  advance(std::chrono::minutes(40));
  ASSERT_TRUE(endToBill("ktv-4"));
  click("ktv-bill-charge");
  ASSERT_TRUE(shows("room-guest-check-r1"));
  EXPECT_EQ(findAs<Gtk::Button>(*host_, "room-charge")->get_label(),
            "Charge " + label("room-selected-amount") + " to Room");
  laidOut("the next bill's sheet");
}

TEST_F(KtvSessionSheetTest, BillsAtThePeakRateInItsWindowAndAtTheBaseRateWithoutARoom) {
  // Duet's window is 22:00-02:00 at 220 an hour with 10 free minutes: start at 22:30, end at 23:40.
  const DateTime::Fields today = DateTime::fromTimePoint(clock_->now()).fields();
  DateTime start = DateTime::local(today.year, today.month, today.day, 22, 30);
  if (start.isBefore(DateTime::fromTimePoint(clock_->now()))) {
    start = DateTime::local(today.year, today.month, today.day + 1, 22, 30);
  }
  clock_->set(start.toTimePoint());
  ASSERT_TRUE(startSession("ktv-4"));
  advance(std::chrono::minutes(70));
  ASSERT_TRUE(endToBill("ktv-4"));
  EXPECT_EQ(label("ktv-bill-rate-title"), "RATE (PEAK)");
  EXPECT_EQ(label("ktv-bill-rate"), "220 K");
  EXPECT_EQ(label("ktv-bill-grace"), "-10 min");
  EXPECT_EQ(label("ktv-bill-billable"), "60 min");
  EXPECT_TRUE(absent("ktv-bill-overtime"));
  EXPECT_TRUE(absent("ktv-bill-overtime-charge"));
  EXPECT_EQ(label("ktv-bill-grand"), "220 K");
  laidOut("peak bill");
  // No guest is staying: the bill cannot go to a room, and closing the charge sheet brings it back.
  click("ktv-bill-charge");
  ASSERT_TRUE(waitFor([&] { return label("room-list-status") == "No checked-in guests"; }));
  EXPECT_FALSE(findAs<Gtk::Button>(*host_, "room-charge")->get_sensitive());
  laidOut("no guest to charge");
  click("room-close");
  ASSERT_TRUE(shows("ktv-bill-grand"));
  // Pay Now takes no payment: it says so and asks before it closes the bill.
  click("ktv-bill-pay");
  ASSERT_TRUE(shows("dialog-message"));
  EXPECT_EQ(label("dialog-message"), KtvEndBreakdown::payNowQuestion(220));
  laidOut("pay now asks");
  click("dialog-action-cancel");
  ASSERT_TRUE(shows("ktv-bill-grand"));
  click("ktv-bill-pay");
  click("dialog-action-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(text("SELECT time_charges || ' ' || grand_total FROM ktv_sessions"), "220.0 220.0");
  EXPECT_TRUE(payments_->roomCharges.empty());

  // A room the server lists but this terminal does not store: grace 5, no peak, the base rate,
  // and no end call.
  exec(
      "INSERT INTO ktv_sessions (id, room_id, rate_per_hour, planned_minutes, started_at) "
      "VALUES ('ktv-s', 'srv-only', 100, 0, " +
      std::to_string(ago(std::chrono::minutes(65)).unixSeconds()) + ")");
  ktv_->sessionCalls.clear();
  KtvSessionSheet::open(*host_, container_,
                        KtvRoomView{.id = "srv-only", .name = "Encore", .status = "occupied"});
  endHere();
  ASSERT_TRUE(shows("ktv-bill"));
  EXPECT_EQ(label("ktv-bill-grace"), "-5 min");
  EXPECT_EQ(label("ktv-bill-rate-title"), "RATE");
  EXPECT_EQ(label("ktv-bill-rate"), "100 K");
  EXPECT_EQ(label("ktv-bill-grand"), "100 K");
  EXPECT_EQ(sessionCalls(), std::vector<std::string>{"end_session srv-only"});
}

// A window whose hour is no number could make either rate the wrong one: End refuses, the session
// runs on and nothing is written or sent.
TEST_F(KtvSessionSheetTest, AMalformedPeakWindowRefusesTheEnd) {
  exec("UPDATE ktv_rooms SET peak_hours = '[\"22:xx-02:00\"]' WHERE id = 'ktv-4'");
  ASSERT_TRUE(startSession("ktv-4"));
  advance(std::chrono::minutes(40));
  ktv_->sessionCalls.clear();
  const std::string before = everything();
  openRoom("ktv-4");
  endHere();
  ASSERT_TRUE(waitFor([&] { return note().rfind("Failed: ", 0) == 0; }));
  EXPECT_NE(note().find("\"22:xx-02:00\""), std::string::npos) << note();
  EXPECT_TRUE(noteIs("error"));
  ASSERT_TRUE(shows("ktv-end"));
  EXPECT_TRUE(absent("ktv-bill"));
  EXPECT_EQ(everything(), before);
  EXPECT_EQ(text("SELECT status FROM ktv_sessions"), "active");
  EXPECT_TRUE(ktv_->sessionCalls.empty());
  laidOut("end refused");
}

// The sheet closed while End waits for the server: the end is stored already, and its bill opens
// when the end returns, so staff are told what to collect.
TEST_F(KtvSessionSheetTest, TheBillOpensWhenTheEndReturnsAfterTheSheetWasClosed) {
  ASSERT_TRUE(startSession("ktv-1"));
  advance(std::chrono::minutes(65));
  server_.script("POST", "/api/v1/ktv_rooms/ktv-1/end_session",
                 {dev::DevReply::json({{"id", "ktv-1"}, {"status", "cleaning"}}).held()});
  openRoom("ktv-1");
  endHere();
  ASSERT_TRUE(shows("ktv-sheet-spinner"));
  tapBesideSheet();
  ASSERT_TRUE(waitFor([&] { return host_->modalCount() == 0; }));  // closed while the end waits
  ASSERT_TRUE(server_.answerDelayedNow());
  ASSERT_TRUE(shows("ktv-bill"));
  EXPECT_EQ(label("ktv-bill-title"), "Session Ended — Aria");
  EXPECT_EQ(label("ktv-bill-billable"), "60 min");
  EXPECT_EQ(label("ktv-bill-grand"), "120 K");
  laidOut("bill opened after its sheet was closed");
  EXPECT_EQ(host_->modalCount(), 1u);
  EXPECT_EQ(text("SELECT status || '|' || grand_total FROM ktv_sessions"), "ended|120.0");
}

// A session started with 0 planned minutes has no booked length: it runs with no booked end and
// its bill counts the minutes used, with no overtime.
TEST_F(KtvSessionSheetTest, ASessionOfZeroPlannedMinutesRunsWithoutAnEnd) {
  openRoom("ktv-1");
  click("ktv-start");
  type("ktv-planned", "0");
  click("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(text("SELECT planned_minutes || '|' || IFNULL(ends_at, 'none') FROM ktv_sessions"),
            "0|none");
  advance(std::chrono::minutes(185));
  ASSERT_TRUE(endToBill("ktv-1"));
  EXPECT_EQ(label("ktv-bill-billable"), "180 min");
  EXPECT_TRUE(absent("ktv-bill-overtime"));
  EXPECT_EQ(label("ktv-bill-grand"), "360 K");
  laidOut("bill of a session without a booked length");
}

// While a charge of the bill waits for the server's word, nothing else settles the bill: "Pay Now"
// and a charge (to this or any other guest) are refused, the bill naming the charge. "Cancel
// charge" of a charge that went out, with the folio unread, gives way to a manager's word on
// what the folio shows.
TEST_F(KtvSessionSheetTest, ABillWhoseChargeIsUnconfirmedIsNeitherPaidNorChargedAgain) {
  checkIn("r1", "120", "Ana");
  ASSERT_TRUE(startSession("ktv-1"));
  openRoom("ktv-1");
  click("ktv-add-fb");
  type("ktv-item-name", "Peanuts");
  type("ktv-item-price", "2000");
  click("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  ASSERT_TRUE(endToBill("ktv-1"));
  EXPECT_EQ(label("ktv-bill-grand"), "2000 K");

  ASSERT_TRUE(chargeWithEveryAnswerLost("r1"));
  EXPECT_EQ(findByName(*host_, "charge-to-room-sheet"), nullptr);
  EXPECT_EQ(label("ktv-bill-pending").rfind("This bill's charge of 2,000 K to Ana (Room 120) ", 0),
            0u)
      << label("ktv-bill-pending");
  laidOut("bill with its charge unconfirmed");
  EXPECT_EQ(payments_->roomCharges.size(), 1u);

  pressOver();
  click("ktv-bill-pay");
  EXPECT_TRUE(findByName(*host_, "dialog-action-confirm") == nullptr ||
              absent("dialog-action-confirm"));
  pressOver();
  click("ktv-bill-charge");
  EXPECT_EQ(findByName(*host_, "charge-to-room-sheet"), nullptr);
  EXPECT_TRUE(shows("ktv-bill-pending"));
  EXPECT_EQ(payments_->roomCharges.size(), 1u);

  // Cancel asks first, as the payment screen does; keeping it changes nothing.
  pressOver();
  click("ktv-bill-cancel-charge");
  ASSERT_TRUE(shows("dialog-action-keep"));
  laidOut("cancelling an unconfirmed charge asks first");
  click("dialog-action-keep");
  ASSERT_TRUE(waitFor([&] { return absent("dialog-action-keep"); }));
  EXPECT_TRUE(shows("ktv-bill-pending"));
  EXPECT_EQ(text("SELECT count(*) FROM pending_room_charges WHERE sync_status = 'pending'"), "1");
  pressOver();
  click("ktv-bill-cancel-charge");
  ASSERT_TRUE(shows("dialog-action-cancel-charge"));
  click("dialog-action-cancel-charge");
  // The server may hold it and the folio cannot be read: it is not cancelled, and a manager is
  // asked what the guest's folio shows. Put off, the bill still takes no other payment.
  ASSERT_TRUE(waitFor([&] { return shows("dialog-action-on-folio"); }));
  laidOut("a manager is asked what the folio shows");
  click("dialog-action-not-now");
  ASSERT_TRUE(
      waitFor([&] { return label("ktv-bill-note") == ChargeToRoomNotifier::kAnswerUnknown; }));
  EXPECT_TRUE(shows("ktv-bill-pending"));
  EXPECT_EQ(text("SELECT count(*) FROM pending_room_charges WHERE sync_status = 'pending'"), "1");
  laidOut("charge not cancelled while its answer is unknown");
  pressOver();
  click("ktv-bill-pay");
  EXPECT_TRUE(findByName(*host_, "dialog-action-confirm") == nullptr ||
              absent("dialog-action-confirm"));
  // The desk finds it on the folio: the manager's word settles the bill by the charge.
  pressOver();
  click("ktv-bill-cancel-charge");
  ASSERT_TRUE(shows("dialog-action-cancel-charge"));
  click("dialog-action-cancel-charge");
  ASSERT_TRUE(waitFor([&] { return shows("dialog-action-on-folio"); }));
  click("dialog-action-on-folio");
  ASSERT_TRUE(
      waitFor([&] { return text("SELECT sync_status FROM pending_room_charges") == "synced"; }));
  EXPECT_EQ(text("SELECT verdict FROM room_charge_settlements"), "on_folio");
  EXPECT_EQ(payments_->roomCharges.size(), 1u);
}

// The bill reads its charge from the charge's row: when the sync gets the server's word while the
// bill is on screen, the bill says the charge is on the folio, and neither "Pay Now" nor another
// guest settles it a second time.
TEST_F(KtvSessionSheetTest, ABillWhoseChargeTheSyncConfirmsSaysItIsOnTheFolio) {
  checkIn("r1", "120", "Ana");
  checkIn("r2", "121", "Ben");
  ASSERT_TRUE(startSession("ktv-1"));
  advance(std::chrono::minutes(65));
  ASSERT_TRUE(endToBill("ktv-1"));
  EXPECT_EQ(label("ktv-bill-grand"), "120 K");

  ASSERT_TRUE(chargeWithEveryAnswerLost("r1"));
  EXPECT_TRUE(shows("ktv-bill-retry"));
  EXPECT_TRUE(absent("ktv-bill-done"));

  // The sync sends the stored charge again; the server knows it and answers for it.
  EXPECT_EQ(runUntilDone(container_.read(syncServiceProvider)->service().pushRoomCharges()), 1);
  ASSERT_TRUE(waitFor([&] {
    return label("ktv-bill-pending").find("is on the guest's folio") != std::string::npos;
  }));
  EXPECT_EQ(label("ktv-bill-pending").rfind("This bill's charge of 120 K to Ana (Room 120) ", 0),
            0u)
      << label("ktv-bill-pending");
  EXPECT_TRUE(absent("ktv-bill-retry"));
  EXPECT_TRUE(shows("ktv-bill-done"));
  laidOut("bill whose charge the sync confirmed");

  // Settled, the bill offers no other way of settling it.
  EXPECT_TRUE(absent("ktv-bill-pay"));
  EXPECT_TRUE(absent("ktv-bill-charge"));
  EXPECT_EQ(payments_->roomCharges.size(), 1u);

  pressOver();
  click("ktv-bill-done");
  ASSERT_TRUE(sheetClosed());
  // Settled by its charge, the bill is not offered again.
  auto reading = container_.read(ktvSessionServiceProvider)->openBills();
  EXPECT_TRUE(runUntilDone(std::move(reading)).empty());
}

// A bill whose charge waits for an absent server does not hold the terminal: it is set aside with
// its session, another room is served meanwhile, and the bill comes back with "Hotel" still
// waiting for its charge and refusing every other way of settling it.
TEST_F(KtvSessionSheetTest, ABillWaitingForItsChargeIsSetAsideAndComesBackStillWaiting) {
  checkIn("r1", "120", "Ana");
  ASSERT_TRUE(startSession("ktv-1"));
  advance(std::chrono::minutes(65));
  ASSERT_TRUE(endToBill("ktv-1"));
  ASSERT_TRUE(chargeWithEveryAnswerLost("r1"));
  ASSERT_TRUE(shows("ktv-bill-set-aside"));
  laidOut("bill waiting for its charge");

  pressOver();
  click("ktv-bill-set-aside");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(toast(),
            "Bill of Aria set aside: its room charge still waits for the server. \"Hotel\" shows "
            "the bill again.");
  laidOut("bill set aside");
  EXPECT_EQ(text("SELECT sync_status FROM pending_room_charges"), "pending");
  EXPECT_EQ(text("SELECT bill_closed_at IS NULL FROM ktv_sessions WHERE room_id = 'ktv-1'"), "1");

  // The terminal serves another room meanwhile.
  pressOver();
  openRoom("ktv-4");
  laidOut("another room's sheet while the bill waits");
  tapBesideSheet();
  ASSERT_TRUE(sheetClosed());

  // "Hotel" again: the bill is back, its charge still waiting, no other tender taken.
  runUntilDone(KtvEndBreakdown::openKept(host_.get(), &container_));
  ASSERT_TRUE(shows("ktv-bill-pending"));
  EXPECT_TRUE(shows("ktv-bill-retry"));
  laidOut("set-aside bill back");
  pressOver();
  click("ktv-bill-pay");
  EXPECT_TRUE(findByName(*host_, "dialog-action-confirm") == nullptr ||
              absent("dialog-action-confirm"));
  pressOver();
  click("ktv-bill-charge");
  EXPECT_EQ(findByName(*host_, "charge-to-room-sheet"), nullptr);
  EXPECT_EQ(payments_->roomCharges.size(), 1u);

  // The server back, the sync settles the charge and the bill says it is on the folio.
  EXPECT_EQ(runUntilDone(container_.read(syncServiceProvider)->service().pushRoomCharges()), 1);
  ASSERT_TRUE(waitFor([&] {
    return label("ktv-bill-pending").find("is on the guest's folio") != std::string::npos;
  }));
  laidOut("set-aside bill settled by its charge");
  pressOver();
  click("ktv-bill-done");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(payments_->roomCharges.size(), 1u);
}

// A bill nobody dealt with is kept with its session: staff find it again, shown once, and "Pay
// Now" closes it for good.
TEST_F(KtvSessionSheetTest, AKeptBillIsShownAgainUntilItIsClosed) {
  ASSERT_TRUE(startSession("ktv-1"));
  advance(std::chrono::minutes(65));
  // Ended while the terminal was offline and stopped before its bill was dealt with: as the next
  // start finds it.
  online(false);
  auto service = container_.read(ktvSessionServiceProvider);
  auto session = runUntilDone(db_->ktvDao().getActiveSessionForRoom("ktv-1"));
  ASSERT_TRUE(session);
  runUntilDone(service->endSessionOf(*session));
  online(true);
  EXPECT_EQ(host_->modalCount(), 0u);

  runUntilDone(KtvEndBreakdown::openKept(host_.get(), &container_));
  ASSERT_TRUE(shows("ktv-bill"));
  EXPECT_EQ(label("ktv-bill-title"), "Session Ended — Aria");
  EXPECT_EQ(label("ktv-bill-billable"), "60 min");
  EXPECT_EQ(label("ktv-bill-grand"), "120 K");
  laidOut("kept bill shown again");
  runUntilDone(KtvEndBreakdown::openKept(host_.get(), &container_));
  EXPECT_EQ(host_->modalCount(), 1u);  // shown once

  click("ktv-bill-pay");
  ASSERT_TRUE(shows("dialog-action-confirm"));
  click("dialog-action-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(text("SELECT bill_closed_at IS NOT NULL FROM ktv_sessions"), "1");
  runUntilDone(KtvEndBreakdown::openKept(host_.get(), &container_));
  pump();
  EXPECT_EQ(host_->modalCount(), 0u);
}

// A session ended within its grace with no food bills nothing: there is nothing to put on a room.
TEST_F(KtvSessionSheetTest, ABillOfNothingIsNotChargedToARoom) {
  ASSERT_TRUE(startSession("ktv-1"));
  advance(std::chrono::minutes(3));
  ASSERT_TRUE(endToBill("ktv-1"));
  EXPECT_EQ(label("ktv-bill-grand"), "0 K");
  click("ktv-bill-charge");
  ASSERT_TRUE(shows("ktv-bill-note"));
  EXPECT_EQ(label("ktv-bill-note"), KtvEndBreakdown::kNothingToCharge);
  EXPECT_EQ(findByName(*host_, "charge-to-room-sheet"), nullptr);
  laidOut("nothing to charge");
  EXPECT_TRUE(payments_->roomCharges.empty());
}

// Typed key by key and confirmed through the window: a slip of the keyboard in the guests, the
// planned minutes, the quantity or the price is refused whole with the field's word, nothing
// stored or sent; what the screens write as a figure is taken as typed.
TEST_F(KtvSessionSheetTest, EveryNumberIsTakenAsTypedOrRefusedWhole) {
  auto wordOf = [](const char* typed, const char* notANumber, const char* outOfBounds) {
    return readTypedField(typed).refused() ? notANumber : outOfBounds;
  };
  openRoom("ktv-1");
  tap("ktv-start");
  for (const testing::TypedNumber& c : testing::typedNumbers()) {
    if (c.taken) continue;
    SCOPED_TRACE(c.typed);
    for (const char* field : {"ktv-planned", "ktv-guests"}) {
      testing::typeOver(*host_, "ktv-planned", field == std::string("ktv-planned") ? c.typed : "90");
      testing::typeOver(*host_, "ktv-guests", field == std::string("ktv-guests") ? c.typed : "2");
      tap("ktv-dialog-confirm");
      EXPECT_TRUE(shows("ktv-dialog-title")) << field;
      EXPECT_EQ(label("ktv-dialog-error"),
                field == std::string("ktv-planned") ? kKtvRefusePlanned : kKtvRefuseGuests);
    }
  }
  laidOut("start dialog, a letter inside the guests");
  EXPECT_EQ(text("SELECT count(*) FROM ktv_sessions"), "0");
  EXPECT_TRUE(server_.received("POST", "/api/v1/ktv_rooms/ktv-1/start_session").empty());
  testing::typeOver(*host_, "ktv-planned", "500");
  testing::typeOver(*host_, "ktv-guests", "1 500");
  tap("ktv-dialog-confirm");
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(text("SELECT planned_minutes || ' ' || guest_count FROM ktv_sessions"), "500 1500");

  std::string sold = "[";
  for (const testing::TypedNumber& c : testing::typedNumbers()) {
    SCOPED_TRACE(c.typed);
    if (absent("ktv-item-price")) {
      openRoom("ktv-1");
      tap("ktv-add-fb");
    }
    type("ktv-item-name", "Beer");
    testing::typeOver(*host_, "ktv-item-qty", c.taken ? "2" : c.typed);
    testing::typeOver(*host_, "ktv-item-price", "1,000");
    if (!c.taken) {
      tap("ktv-dialog-confirm");
      EXPECT_EQ(label("ktv-dialog-error"),
                wordOf(c.typed, kKtvRefuseQuantity, kKtvRefuseQuantity)) << "qty";
      testing::typeOver(*host_, "ktv-item-qty", "2");
    }
    testing::typeOver(*host_, "ktv-item-price", c.typed);
    tap("ktv-dialog-confirm");
    if (!c.taken) {
      EXPECT_TRUE(shows("ktv-item-price"));
      EXPECT_EQ(label("ktv-dialog-error"),
                wordOf(c.typed, kKtvPriceNotANumber, kKtvRefusePrice)) << "price";
      EXPECT_EQ(text("SELECT fb_charges FROM ktv_sessions"), sold == "[" ? "[]" : sold + "]");
      continue;
    }
    ASSERT_TRUE(sheetClosed());
    sold += std::string(sold == "[" ? "" : ",") + R"({"name":"Beer","qty":2,"price":)" +
            realText(*c.taken) + "}";
    EXPECT_EQ(text("SELECT fb_charges FROM ktv_sessions"), sold + "]");
  }
}

}  // namespace
}  // namespace morvane
