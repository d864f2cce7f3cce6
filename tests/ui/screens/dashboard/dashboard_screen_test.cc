/*
 * Drives the dashboard inside the running app: a test signs in, clicks cards and buttons by widget
 * name, then reads back labels, location, page count, dialogs and toasts. Server replies, the tag
 * reader, the page launcher, the package version and the clock are under the test's control. What
 * the dashboard asks for as it opens, such as a release or a reader, has to be arranged before the
 * sign-in. Effects that come through the server, the database or a callback are waited for, and a
 * move of the router is followed by a pump.
 */
#include "app/ui/screens/dashboard/dashboard_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/nfc_providers.h"
#include "app/providers/sync/pending_sync_count_provider.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/platform/update_service.h"
#include "app/ui/widgets/nfc/nfc_read_dialog.h"
#include "app/ui/widgets/sync/sync_indicator.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/terminal_fixture.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;
using testing::pump;

class DashboardScreenTest : public testing::TerminalFixture {
 protected:
  // The screen is looked up on each call and not kept, because signing out and in again or moving
  // the router puts another one in its place.
  DashboardScreen& dashboard() {
    auto* d = dynamic_cast<DashboardScreen*>(&screen());
    EXPECT_NE(d, nullptr) << "shown: " << screenName();
    return *d;
  }
  // Signs in and waits for the dashboard's update check to settle.
  DashboardScreen& open(std::optional<std::string> vertical = std::string("fnb")) {
    signIn(std::move(vertical));
    // The update check ends after the dashboard is drawn. Without this wait a test that expects no
    // prompt could pass simply because the answer had not come yet.
    EXPECT_TRUE(waitFor([this] { return dashboard().updateCheckDone(); }));
    return dashboard();
  }
  // Drawn now: mapped, which a part keeping its room while it has nothing to show is not.
  bool drawn(const char* name) {
    // A missing widget and one that is there but unmapped both count as not drawn, so callers that
    // care about the difference check `findByName` themselves.
    auto* widget = findByName(screen(), name);
    return widget != nullptr && widget->get_mapped();
  }
  // The names of the card widgets drawn, in grid order.
  std::vector<std::string> drawnCards() {
    std::vector<std::string> names;
    auto* grid = findAs<Gtk::Grid>(screen(), "dashboard-grid");
    if (grid == nullptr) return names;
    // The grid is walked by the layout's own rows and columns, left to right and then down. The
    // last row may be short: 11 cards on four columns leave one place without a widget, which is
    // skipped.
    const auto layout = dashboard().gridLayout();
    for (int row = 0; row < layout.rows; ++row) {
      for (int column = 0; column < layout.columns; ++column) {
        if (auto* cell = grid->get_child_at(column, row)) names.push_back(cell->get_name());
      }
    }
    return names;
  }
};

TEST_F(DashboardScreenTest, ShowsTheCardsOfEachVertical) {
  struct Case {
    std::optional<std::string> vertical;
    std::vector<std::string> middle;  // the cards between POS and QR Transfer
  };
  const std::vector<Case> cases{
      {"fnb", {"tables", "kitchen", "tabs", "delivery"}},
      {std::nullopt, {"tables", "kitchen", "tabs", "delivery"}},
      {"quick_sale", {"delivery"}},
      {"salon", {"service-desk"}},
      {"gym", {"gym-reception"}},
      {"hotel", {"hotel"}},
      {"ktv", {"tables", "delivery"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertical.value_or("(none)"));
    open(c.vertical);
    // The whole list is built and compared in order, so a card that is missing, extra or out of
    // place fails the case.
    std::vector<std::string> expected{"action-card-pos"};
    for (const auto& m : c.middle) expected.push_back("action-card-" + m);
    for (const char* t : {"qr-transfer", "customer-display", "chat", "shift-history"}) {
      expected.push_back(std::string("action-card-") + t);
    }
    expected.push_back("action-card-nfc-empty");  // no reader: an empty cell that still counts
    expected.push_back("action-card-settings");
    EXPECT_EQ(drawnCards(), expected);
    expectLaidOut("the dashboard of a vertical");
    // Signing out between cases makes the next sign-in start a dashboard for the new vertical; the
    // pump lets the router leave the old one first.
    container_.read(authProvider)->logout();
    pump();
  }
}

TEST_F(DashboardScreenTest, TopBarBannersAndTheShiftCards) {
  open();
  EXPECT_EQ(labelText("dashboard-brand"), "MORVANE");
  EXPECT_EQ(labelText("dashboard-business-name"), "Harbour Cafe");
  EXPECT_EQ(labelText("dashboard-user-name"), "Mina");
  EXPECT_EQ(labelText("dashboard-heading"), "Quick Actions");
  // The three sync indicators stand on the dashboard.
  ASSERT_NE(findByName(screen(), "sync-indicator"), nullptr);
  ASSERT_NE(findByName(screen(), "offline-banner"), nullptr);
  EXPECT_TRUE(findByName(screen(), "offline-banner")->get_visible());  // not yet online
  EXPECT_TRUE(shows("offline-banner-text"));  // with its words, not an empty red strip
  online(true);
  EXPECT_FALSE(findByName(screen(), "offline-banner")->get_visible());
  ASSERT_NE(findByName(screen(), "dashboard-shift-banner"), nullptr);
  EXPECT_FALSE(drawn("dashboard-shift-banner"));

  // A shift without an opening time: "Shift open" and a float of 0.
  expectLaidOut("online, no shift");
  // Neither the opening time nor the float can be read here, and the banner must still come up
  // with its plain wording and a zero amount.
  openShift("not a time", "");
  EXPECT_TRUE(drawn("dashboard-shift-banner"));
  EXPECT_EQ(labelText("dashboard-shift-text"), "Shift open");
  EXPECT_EQ(labelText("dashboard-shift-float"), "Float: 0 K");
  auto cards = drawnCards();
  const auto chat = std::find(cards.begin(), cards.end(), "action-card-chat");
  // The next lines step on from this position, so the card must have been found. Looking at its
  // neighbours checks that the shift cards follow Chat directly.
  ASSERT_NE(chat, cards.end());
  EXPECT_EQ(*(chat + 1), "action-card-close-shift");
  EXPECT_EQ(*(chat + 2), "action-card-x-report");
  EXPECT_EQ(*(chat + 3), "action-card-shift-history");
  expectLaidOut("a shift open: its cards");

  // The time is built as local time, so the expected 08:05 holds in whichever time zone the test
  // runs.
  openShift(DateTime::local(2026, 3, 1, 8, 5).toIso8601String(), "150000");
  EXPECT_EQ(labelText("dashboard-shift-text"), "Shift open since 08:05");
  EXPECT_EQ(labelText("dashboard-shift-float"), "Float: 150,000 K");
}

TEST_F(DashboardScreenTest, CardsGoOrPushAndTheTopBarActionsWork) {
  registerDevice("MV-FNB-DEMO01");
  open();
  struct Case {
    const char* card;
    const char* location;
    std::size_t pages;  // 2 when pushed over the dashboard
  };
  // A card that goes replaces the dashboard and leaves one page; one that pushes leaves the
  // dashboard beneath, so two. The settings button of the top bar pushes, although the settings
  // card goes to the same screen.
  const std::vector<Case> cases{
      {"action-card-pos", "/shift/open", 1},  // no shift: the redirect opens one first
      {"action-card-chat", "/chat", 1},
      {"action-card-tables", "/tables", 1},
      {"action-card-shift-history", "/shift/history", 2},
      {"dashboard-settings", "/settings", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    clickOn(c.card);
    EXPECT_EQ(location(), c.location);
    EXPECT_EQ(pageCount(), c.pages);
    // Going back by `go` also drops a pushed page, so each case starts from the dashboard alone
    // and its page count means something.
    app_->router().go("/dashboard");
    pump();
  }
  clickOn("action-card-settings");
  EXPECT_EQ(screenName(), "settings-screen");
  app_->router().go("/dashboard");
  pump();
  clickOn("dashboard-logout");
  EXPECT_EQ(location(), "/login");
}

TEST_F(DashboardScreenTest, QrTransferChooser) {
  open();
  clickOn("action-card-qr-transfer");
  EXPECT_EQ(app_->modalCount(), 1u);
  EXPECT_EQ(labelText("qr-transfer-title"), "QR Transfer");
  // Sending needs a held order, which the dashboard does not have, so this choice only closes the
  // chooser and says where to go. Receiving does open its page, pushed over the dashboard.
  clickOn("qr-transfer-send");
  EXPECT_EQ(app_->modalCount(), 0u);
  EXPECT_TRUE(app_->toastShown());
  EXPECT_EQ(app_->toastText(), "Hold an order first, then use QR Send from the cart");

  clickOn("action-card-qr-transfer");
  clickOn("qr-transfer-receive");
  EXPECT_EQ(location(), "/qr-transfer/receive");
  EXPECT_EQ(pageCount(), 2u);
}

TEST_F(DashboardScreenTest, NfcCardReadsATagWhenAReaderIsThere) {
  // Set before the sign-in, because the dashboard asks for a reader as it opens; without one the
  // grid has the empty cell instead of the card.
  nfc_->available = true;
  open();
  // The answer about the reader may come after the dashboard is drawn, so the card is waited for
  // before it is clicked.
  ASSERT_TRUE(waitFor([this] { return findByName(screen(), "action-card-nfc") != nullptr; }));
  clickOn("action-card-nfc");
  // The read has to be under way here, since the `finish` below answers that read.
  ASSERT_TRUE(nfc_->reading());
  EXPECT_EQ(labelText("nfc-dialog-status"), "Hold card near device");
  EXPECT_TRUE(findByName(*app_, "nfc-dialog-hint")->is_visible());
  EXPECT_EQ(labelText("nfc-dialog-hint"), "Place the NFC card on the back of the device");

  // A read that sees no card: one message (the reader's own words stay out), then Retry.
  nfc_->finish({NfcReadStatus::timedOut, std::nullopt, "No tag was presented in time"});
  // Waiting for any change of the first message, and then comparing the text, lets a wrong wording
  // show up in the failure instead of as a bare time-out.
  ASSERT_TRUE(
      waitFor([this] { return labelText("nfc-dialog-status") != "Hold card near device"; }));
  EXPECT_EQ(labelText("nfc-dialog-status"), "Timed out — no card detected");
  EXPECT_FALSE(findByName(*app_, "nfc-dialog-hint")->is_visible());
  EXPECT_TRUE(findByName(*app_, "nfc-dialog-close")->is_visible());
  // Retry starts a second read in the same dialog, which the count of 2 confirms.
  clickOn("nfc-dialog-retry");
  ASSERT_TRUE(nfc_->reading());
  EXPECT_EQ(nfc_->reads, 2);
  // The id is 42 characters long, just over the limit of 40, so the toast has to cut it.
  const NfcResult tag{"04A224B2C35E8004A224B2C35E8004A224B2C35E80", "ISO14443A"};
  nfc_->finish({NfcReadStatus::read, tag, ""});
  ASSERT_TRUE(waitFor([this] { return app_->modalCount() == 0; }));
  // The provider keeps the id whole; only the toast's text is shortened.
  EXPECT_EQ(container_.read(lastNfcReadProvider)->state()->uid, tag.uid);
  EXPECT_EQ(app_->toastText(),
            "NFC tag read: " + tag.uid.substr(0, 40) + "...");  // the hex id, cut to 40

  // Cancel closes with nothing and lets the reader go.
  clickOn("action-card-nfc");
  clickOn("nfc-dialog-cancel");
  EXPECT_TRUE(nfc_->cancelled);
  EXPECT_EQ(app_->modalCount(), 0u);
}

TEST_F(DashboardScreenTest, NfcDialogWithoutAReader) {
  nfc_->available = true;  // the reader went after the dashboard asked
  open();
  ASSERT_TRUE(waitFor([this] { return findByName(screen(), "action-card-nfc") != nullptr; }));
  // Both results end in the same message, so one body serves them. Closing the dialog at the end
  // of each pass lets the next click open a new one.
  for (const auto status : {NfcReadStatus::noReader, NfcReadStatus::failed}) {
    clickOn("action-card-nfc");
    nfc_->finish({status, std::nullopt, "No NFC reader found"});
    ASSERT_TRUE(waitFor([this] { return findByName(*app_, "nfc-dialog-close")->is_visible(); }));
    EXPECT_EQ(labelText("nfc-dialog-status"), "NFC not available on this device");
    EXPECT_TRUE(findByName(*app_, "nfc-dialog-retry")->is_visible());
    // Cancel belongs to a read under way; once the read has ended, Close and Retry take its place.
    EXPECT_FALSE(findByName(*app_, "nfc-dialog-cancel")->is_visible());
    clickOn("nfc-dialog-close");
    EXPECT_EQ(app_->modalCount(), 0u);
  }
  // A failed read leaves no trace: no tag is stored and no toast appears once the dialog is
  // closed.
  EXPECT_FALSE(container_.read(lastNfcReadProvider)->state().has_value());
  EXPECT_FALSE(app_->toastShown());
}

TEST_F(DashboardScreenTest, AnAvailableReleaseShowsTheSnackBar) {
  // The offer is in place before the sign-in because the dashboard checks for a release once it
  // opens.
  offerRelease({{"version_name", "2.1.0"}, {"force_update", false}});
  open();
  ASSERT_NE(findByName(screen(), "update-snackbar"), nullptr);
  EXPECT_TRUE(drawn("update-snackbar"));
  EXPECT_EQ(labelText("update-snackbar-text"), "New version 2.1.0 available");
  clock_->advance(std::chrono::seconds(30));  // it stays until acted on
  pump();
  EXPECT_TRUE(drawn("update-snackbar"));
  clickOn("update-snackbar-action");
  ASSERT_TRUE(waitFor([this] { return !launcher_->launched.empty(); }));
  EXPECT_EQ(launcher_->launched, std::vector<std::string>{UpdateService::kDownloadPageUrl});
  // Acting on the offer also takes the bar away, after exactly one launch of the download page.
  EXPECT_FALSE(drawn("update-snackbar"));
}

// What the dashboard learns after it is drawn (a release offered, a sale refused) comes in room
// kept for it: no tile moves or changes size under a finger on its way to POS.
TEST_F(DashboardScreenTest, NoTileMovesAsTheOfferAndTheFailedBadgeArrive) {
  // The offer is held back until the dashboard stands.
  server_.answerAlways(
      "GET", "/api/v1/app_releases/latest",
      dev::DevReply::json({{"version_name", "2.1.0"}, {"force_update", false}}).held());
  openShift("not a time", "0");
  // Signs in directly instead of through `open`, which waits for the update check to end; with the
  // reply held back, that wait could not succeed.
  signIn(std::string("fnb"));
  online(true);
  pump();
  // Both parts must be absent now, so that their arrival falls inside the watched stretch below.
  EXPECT_FALSE(drawn("update-snackbar"));
  EXPECT_FALSE(drawn("failed-count-badge"));
  expectLaidOut("the dashboard as it arrives");
  // The scroll area of the grid is watched while the callback runs. Both late arrivals are waited
  // for inside it, so that the layout is still under watch when they are shown.
  testing::expectStillWhile(
      *findByName(screen(), "dashboard-grid-scroll"),
      "the update offer and a refused sale's badge arrived",
      [&] {
        ASSERT_TRUE(server_.answerDelayedNow());
        ASSERT_TRUE(waitFor([&] { return dashboard().updateCheckDone(); }));
        addUnsentSale("t-1");
        // The sale is marked as failed straight in the database, standing in for a refusal by the
        // server; the badge has to pick up the change by itself.
        runUntilDone(db_->run([](Connection& c) {
          c.execute("UPDATE transactions SET sync_status = 'failed' WHERE id = 't-1'");
        }));
        ASSERT_TRUE(
            waitFor([this] { return labelText("failed-count-badge-text") == "1 failed sale"; }));
      },
      *clock_);
  EXPECT_TRUE(drawn("update-snackbar"));
  EXPECT_TRUE(drawn("failed-count-badge"));
  expectLaidOut("an update offered and a failed sale: the tiles where they were");
}

TEST_F(DashboardScreenTest, AForcedReleaseBlocksWithADialogThatStaysOpen) {
  // Version 2.0.0 is newer than the installed 1.9.9, and the release forces the update. Its notes
  // are empty, so the dialog has to fall back to its built-in message.
  offerRelease({{"version_name", "2.0.0"}, {"force_update", true}, {"release_notes", ""}});
  package_->version.version = "1.9.9";
  // The launcher refuses at first, so the same button is tried twice: once with no page to open,
  // then with one. The dialog has to outlast both.
  launcher_->canOpen = false;
  open();
  ASSERT_EQ(app_->modalCount(), 1u);
  EXPECT_EQ(labelText("dialog-title"), "Update Required");
  EXPECT_EQ(labelText("dialog-message"), DashboardScreen::kForcedUpdateFallback);
  clickOn("dialog-action-open-download-page");
  EXPECT_EQ(app_->modalCount(), 1u);         // still open
  EXPECT_TRUE(launcher_->launched.empty());  // the page cannot be opened: nothing happens
  launcher_->canOpen = true;
  clickOn("dialog-action-open-download-page");
  ASSERT_TRUE(waitFor([this] { return !launcher_->launched.empty(); }));
  EXPECT_EQ(app_->modalCount(), 1u);
  tapOutside();
  EXPECT_EQ(app_->modalCount(), 1u);  // a tap outside does not close it either
}

TEST_F(DashboardScreenTest, NoPromptWhenNotNewerOrWhenTheCheckFails) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // Each case spoils one condition for a prompt: a forced release that is not newer, a refused
  // request, a version code sent as text, and an installed version that cannot be read. The last
  // two offer 3.0.0, so the version on offer is not what keeps the prompt away.
  const std::vector<Case> cases{
      {"same version, forced",
       [this] {
         offerRelease({{"version_name", "1.9.9"}, {"force_update", true}});
       }},
      {"server refuses",
       [this] {
         server_.answerAlways("GET", "/api/v1/app_releases/latest",
                              dev::DevReply::error(404, "No release"));
       }},
      {"wrong shape",
       [this] {
         offerRelease({{"version_name", "3.0.0"}, {"version_code", "3"}});
       }},
      {"version unreadable",
       [this] {
         offerRelease({{"version_name", "3.0.0"}});
         package_->fail = true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Arranged before `open`, as the check made on opening reads both the server's reply and the
    // package version.
    c.arrange();
    open();
    EXPECT_EQ(app_->modalCount(), 0u);
    EXPECT_FALSE(drawn("update-snackbar"));
    EXPECT_FALSE(app_->toastShown());
    container_.read(authProvider)->logout();
    // The flag would otherwise stay set and spoil the version check of a later case.
    package_->fail = false;
    pump();
  }
}

TEST_F(DashboardScreenTest, ThePillNeverSaysSyncedWhileSalesWaitOrFailed) {
  open();
  online(true);
  openShift("not a time", "0");  // the review lives under /pos
  auto* pill = findAs<SyncIndicator>(screen(), "sync-indicator");
  ASSERT_NE(pill, nullptr);
  auto* pending = container_.read(pendingSyncCountProvider).get();
  // The first count comes from the database, so it is waited for; "Synced" should rest on a loaded
  // count, not on one still missing.
  ASSERT_TRUE(waitFor([&] { return pending->state().hasValue(); }));
  EXPECT_EQ(pill->look().text, "Synced");

  // A sale completed after the last manual sync: the pill follows the database at once.
  addUnsentSale("t-1");
  // `rfind` from position 0 tests for a prefix: the count and the words are fixed, while the time
  // after them is left open.
  ASSERT_TRUE(waitFor([&] { return pill->look().text.rfind("1 pending since ", 0) == 0; }))
      << pill->look().text;
  expectLaidOut("a sale waiting: the pill says since when");

  // Refused by the server: failed, on the pill and on the badge, and the pill opens the review.
  runUntilDone(db_->run([](Connection& c) {
    c.execute("UPDATE transactions SET sync_status = 'failed' WHERE id = 't-1'");
  }));
  // The whole text is compared, so the sale must have moved from pending to failed and not be
  // counted under both.
  ASSERT_TRUE(waitFor([&] { return pill->look().text == "1 failed"; })) << pill->look().text;
  ASSERT_TRUE(waitFor([this] { return labelText("failed-count-badge-text") == "1 failed sale"; }));
  clickOn("failed-count-badge-button");
  EXPECT_EQ(location(), "/pos/failed-sales");
  EXPECT_EQ(pageCount(), 1u);  // the badge goes, replacing the dashboard
}

}  // namespace
}  // namespace morvane
