// The voice-note recorder and player under the fake clock, and the message bubble's texts: the
// elapsed time, Send and Cancel, a refused microphone and a missing one, a disabled recorder; a
// note fetched only on Play, its times and progress, two players apart, an address of another
// host refused; initials, times of day and the runs of one sender.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/services/api/api_client.h"
#include "app/services/chat/voice_note_source.h"
#include "app/ui/widgets/chat/message_bubble.h"
#include "app/ui/widgets/chat/voice_note_player.h"
#include "app/ui/widgets/chat/voice_note_recorder.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_secure_store.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::click;
using testing::findByName;

// Recorder and player widgets sit in one column of a real window, while time, microphone and
// playback are fakes the tests steer. Paths handed on by a recorder collect in recorded_; the
// players made for the widgets are reached through players_ in the order they were created.
class VoiceNotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    microphone_->folder = dir_.path();
    host_ = std::make_unique<OverlayHost>(clock_);
    column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    column_->set_margin_start(16);
    column_->set_margin_top(16);
    host_->add(*column_);
    window_.show(*host_);
  }
  void TearDown() override { testing::pump(); }

  // The widget is managed, so the column owns it and the returned reference stays valid while it
  // is packed there. It is shown and the loop pumped, so a click can follow straight away.
  VoiceNoteRecorder& addRecorder(bool disabled = false) {
    auto* recorder = Gtk::make_managed<VoiceNoteRecorder>(
        microphone_, clock_, [this](const std::string& path) { recorded_.push_back(path); },
        disabled);
    recorder->set_halign(Gtk::ALIGN_START);
    column_->pack_start(*recorder, Gtk::PACK_SHRINK);
    recorder->show();
    testing::pump();
    return *recorder;
  }
  VoiceNotePlayer& addPlayer(const std::string& url) {
    auto* player = Gtk::make_managed<VoiceNotePlayer>(players_, url);
    column_->pack_start(*player, Gtk::PACK_SHRINK);
    player->show();
    testing::pump();
    return *player;
  }
  Glib::ustring text(Gtk::Widget& root, const std::string& name) {
    auto* label = dynamic_cast<Gtk::Label*>(findByName(root, name));
    return label != nullptr ? label->get_text() : Glib::ustring("(none)");
  }

  testing::FakeClock clock_;
  testing::TestWindow window_;
  testing::TempDir dir_;
  std::unique_ptr<OverlayHost> host_;
  Gtk::Box* column_ = nullptr;
  std::shared_ptr<testing::FakeAudioRecorder> microphone_ =
      std::make_shared<testing::FakeAudioRecorder>();
  testing::FakeAudioPlayerFactory players_;
  std::vector<std::string> recorded_;
};

TEST_F(VoiceNotesTest, ARecordingCountsItsSecondsAndSendHandsOnTheFile) {
  VoiceNoteRecorder& recorder = addRecorder();
  click(recorder, "voice-record");
  ASSERT_TRUE(pumpUntil([&] { return recorder.recording(); }));
  ASSERT_EQ(microphone_->started.size(), 1u);
  // The file name carries the clock's milliseconds. The fake clock stands still between the click
  // and this line, so the exact name can be foretold.
  const auto ms =
      std::chrono::duration_cast<milliseconds>(clock_.now().time_since_epoch()).count();
  EXPECT_EQ(microphone_->started[0], dir_.path() + "/voice_" + std::to_string(ms) + ".m4a");
  EXPECT_EQ(microphone_->configs[0].bitRate, 128000);
  EXPECT_EQ(microphone_->configs[0].samplingRate, 44100);
  EXPECT_EQ(microphone_->configs[0].numChannels, 2);
  EXPECT_EQ(text(recorder, "voice-elapsed"), "0:00");
  testing::expectLaidOut(recorder, "recording");
  // 5 s, then 5 + 55 = 60 s as 1:00, then 60 + 23 = 83 s as 1:23: the seconds wrap at 60 and are
  // padded to two digits.
  clock_.advance(seconds(5));
  EXPECT_EQ(text(recorder, "voice-elapsed"), "0:05");
  clock_.advance(seconds(55));
  EXPECT_EQ(text(recorder, "voice-elapsed"), "1:00");
  // Disabling while recording changes nothing: the recording goes on.
  recorder.setDisabled(true);
  clock_.advance(seconds(23));
  EXPECT_EQ(text(recorder, "voice-elapsed"), "1:23");

  click(recorder, "voice-send");
  ASSERT_TRUE(pumpUntil([&] { return !recorded_.empty(); }));
  EXPECT_EQ(recorded_, std::vector<std::string>{microphone_->started[0]});
  EXPECT_FALSE(recorder.recording());
  clock_.advance(seconds(10));  // the timer stopped with the recording
  // 83 s, not the 93 the clock has reached since the start.
  EXPECT_EQ(recorder.elapsedSeconds(), 83);
  EXPECT_EQ(VoiceNoteRecorder::elapsedLabel(720), "12:00");
}

TEST_F(VoiceNotesTest, CancelHandsNothingOnAndDiscardsTheRecording) {
  VoiceNoteRecorder& recorder = addRecorder();
  click(recorder, "voice-record");
  ASSERT_TRUE(pumpUntil([&] { return recorder.recording(); }));
  clock_.advance(seconds(3));
  click(recorder, "voice-cancel");
  // Cancel goes through the microphone's cancel, not its stop, and the callback stays silent. The
  // wait is on the fake's counter, as the call may come after the click returns.
  ASSERT_TRUE(pumpUntil([&] { return microphone_->cancels == 1; }));
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(recorded_.empty());
  EXPECT_EQ(microphone_->stops, 0);
  EXPECT_TRUE(findByName(recorder, "voice-record")->get_mapped());
}

TEST_F(VoiceNotesTest, ARefusedOrMissingMicrophoneIsSaidAndTheRecorderStaysIdle) {
  VoiceNoteRecorder& recorder = addRecorder();
  microphone_->permission = false;
  click(recorder, "voice-record");
  ASSERT_TRUE(pumpUntil([&] { return host_->toastShown(); }));
  EXPECT_EQ(host_->toastText(), "Microphone permission denied");
  EXPECT_FALSE(recorder.recording());
  // Permission is settled first: after a refusal no start is attempted.
  EXPECT_TRUE(microphone_->started.empty());
  testing::expectLaidOut(recorder, "permission denied");
  // The toast lives exactly 4000 ms: still there at 3999, gone one later. It has to be gone before
  // the second half, where toastShown() would otherwise be true at once with the old text.
  clock_.advance(milliseconds(3999));
  EXPECT_TRUE(host_->toastShown());
  clock_.advance(milliseconds(1));
  EXPECT_FALSE(host_->toastShown());

  microphone_->permission = true;
  // Here permission is given and the start itself fails, which has its own message; the record
  // button has to be there again for another try.
  microphone_->startFailure = AudioRecorder::kNoMicrophone;
  click(recorder, "voice-record");
  ASSERT_TRUE(pumpUntil([&] { return host_->toastShown(); }));
  EXPECT_EQ(host_->toastText(), "No microphone was found");
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(findByName(recorder, "voice-record")->get_mapped());
}

TEST_F(VoiceNotesTest, ADisabledRecorderDoesNothing) {
  VoiceNoteRecorder& recorder = addRecorder(true);
  click(recorder, "voice-record");
  testing::pump();
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(microphone_->started.empty());
  recorder.setDisabled(false);
  click(recorder, "voice-record");
  EXPECT_TRUE(pumpUntil([&] { return recorder.recording(); }));
}

// An address on the API server's own host.
std::string onOurServer(const std::string& name) {
  return ApiClient::originOf(ApiClient::currentBaseUrl()) + "/rails/active_storage/blobs/b/" + name;
}

// A note on the server loads when shown, so it reads "0:00" and its length before Play; the
// button is named for what a press does; two players play apart.
TEST_F(VoiceNotesTest, ANoteLoadsWhenShownReadsItsLengthAndTwoPlayersPlayApart) {
  VoiceNotePlayer& first = addPlayer(onOurServer("a.m4a"));
  VoiceNotePlayer& second = addPlayer(onOurServer("b.m4a"));
  ASSERT_EQ(players_.players().size(), 2u);
  EXPECT_EQ(players_.players()[0]->url, onOurServer("a.m4a"));
  EXPECT_EQ(players_.players()[1]->url, onOurServer("b.m4a"));
  EXPECT_TRUE(first.loading());
  EXPECT_TRUE(findByName(first, "voice-loading")->get_mapped());
  testing::expectLaidOut(first, "loading");
  players_.players()[0]->load(milliseconds(150'000));
  ASSERT_TRUE(pumpUntil([&] { return first.ready(); }));
  EXPECT_FALSE(players_.players()[0]->state().playing);  // loaded, waiting for Play
  EXPECT_EQ(text(first, "voice-position"), "0:00");
  EXPECT_EQ(text(first, "voice-duration"), "2:30");
  // A screen reader gets the button's action from this name, so it has to change with the state:
  // Play while paused, Pause while playing.
  auto accessibleName = [](VoiceNotePlayer& player) {
    return findByName(player, "voice-play")->get_accessible()->get_name();
  };
  EXPECT_EQ(accessibleName(first), "Play voice note");
  testing::expectLaidOut(first, "loaded, before Play");

  click(first, "voice-play");
  EXPECT_TRUE(players_.players()[0]->state().playing);
  EXPECT_EQ(accessibleName(first), "Pause voice note");
  // 75,000 of 150,000 ms is 1:15 and a fraction of 0.5; the second player, not yet loaded, stays
  // at 0.
  players_.players()[0]->moveTo(milliseconds(75'000));
  EXPECT_EQ(text(first, "voice-position"), "1:15");
  EXPECT_DOUBLE_EQ(dynamic_cast<Gtk::ProgressBar*>(findByName(first, "voice-progress"))->get_fraction(),
                   0.5);
  EXPECT_DOUBLE_EQ(
      dynamic_cast<Gtk::ProgressBar*>(findByName(second, "voice-progress"))->get_fraction(), 0.0);
  testing::expectLaidOut(first, "playing halfway");

  players_.players()[1]->load(milliseconds(7'400));
  ASSERT_TRUE(pumpUntil([&] { return second.ready(); }));
  EXPECT_EQ(text(second, "voice-duration"), "0:07");
  click(second, "voice-play");
  // The first is playing since its earlier click, so this one pauses it; the second, started just
  // before, must go on.
  click(first, "voice-play");
  EXPECT_FALSE(players_.players()[0]->state().playing);
  EXPECT_EQ(accessibleName(first), "Play voice note");
  EXPECT_TRUE(players_.players()[1]->state().playing);
  EXPECT_EQ(accessibleName(second), "Pause voice note");

  // An unknown or zero length gives 0 instead of a division by zero, and 900 / 600 = 1.5 is capped
  // at 1.0, the most a progress bar takes.
  EXPECT_EQ(VoiceNotePlayer::progress(milliseconds(5), std::nullopt), 0.0);
  EXPECT_EQ(VoiceNotePlayer::progress(milliseconds(5), milliseconds(0)), 0.0);
  EXPECT_EQ(VoiceNotePlayer::progress(milliseconds(900), milliseconds(600)), 1.0);
  EXPECT_EQ(VoiceNotePlayer::format(std::nullopt), "0:00");
}

TEST_F(VoiceNotesTest, PlayOnANoteFromAnotherHostIsRefusedWithAMessage) {
  // The remembered blob hosts are shared state that outlives a test, so they are cleared here and
  // again at the end.
  VoiceNoteSource::forgetBlobHosts();
  // The upload address is remembered for its host; its path and query do not matter, as the note
  // fetched further down has another path.
  VoiceNoteSource::rememberBlobHost("https://blobs.example/upload?sig=1");
  const std::string other = VoiceNoteSource::kOtherHostMessage;
  // Host, port and scheme all count. The second address merely begins with the server's name and
  // is a different host; the ftp one names the blob host but has the wrong scheme.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"https://files.example/a.m4a", other},
      {"https://api.morvane.example.files.example/a.m4a", other},
      {"file:///etc/passwd", other},
      {"/dev/snd/pcmC0D0c", other},
      {"ftp://blobs.example/a.m4a", other},
      {"javascript:alert(1)", other},
      {"https://", other},
      // Its own blob host, but in the clear across the internet.
      {"http://blobs.example/a.m4a", VoiceNoteSource::kInsecureMessage},
      // The server's host and the blob host, each on another port: other servers.
      {"https://api.morvane.example:8443/a.m4a", other},
      {"https://blobs.example:22/a.m4a", other},
      {"", other},
  };
  for (const auto& [url, message] : refused) {
    SCOPED_TRACE(url);
    VoiceNotePlayer& player = addPlayer(url);
    click(player, "voice-play");
    // A player object is made even for a refused note, but no address reaches it, so it has
    // nothing to fetch.
    EXPECT_EQ(players_.players().back()->url, std::nullopt);
    EXPECT_FALSE(player.loading());
    EXPECT_TRUE(findByName(player, "voice-notice")->get_mapped());
    EXPECT_EQ(text(player, "voice-notice"), message);
    if (url.empty()) {
      testing::expectLaidOut(player, "refused note");
    } else {
      column_->remove(player);  // only one on screen at a time
    }
  }

  // The blob host an upload named is fetched from, when shown; a failed load says so and Play
  // loads it again and plays it.
  VoiceNotePlayer& blob = addPlayer("https://blobs.example/b/c.m4a");
  EXPECT_EQ(players_.players().back()->url, "https://blobs.example/b/c.m4a");
  players_.players().back()->fail();
  ASSERT_TRUE(pumpUntil([&] { return !blob.loading(); }));
  EXPECT_FALSE(blob.ready());
  EXPECT_EQ(text(blob, "voice-notice"), "The voice note could not be loaded. Tap play to try again.");
  // One press is enough: it starts the load again, and playback begins when the load is done,
  // without a second press.
  click(blob, "voice-play");
  EXPECT_TRUE(blob.loading());
  players_.players().back()->load(milliseconds(3'000));
  ASSERT_TRUE(pumpUntil([&] { return blob.ready(); }));
  EXPECT_TRUE(players_.players().back()->state().playing);
  EXPECT_FALSE(findByName(blob, "voice-notice")->get_mapped());
  VoiceNoteSource::forgetBlobHosts();
}

// A server on the local network: a note is fetched from its own port only.
TEST(VoiceNoteSourceTest, OnlyTheServersOwnOriginIsFetchedFrom) {
  // The base address comes from the store, so the store is set first and configure() run to its
  // end before an origin is compared.
  auto store = std::make_shared<testing::FakeSecureStore>(
      std::map<std::string, std::string>{{"server_url", "http://192.168.1.10:3200"}});
  ApiClient::setSecureStore(store);
  runUntilDone(ApiClient::configure());
  VoiceNoteSource::forgetBlobHosts();
  // The scheme is matched without regard to case. Leaving out the port means 80 for http, not
  // 3200, and https on 3200 is another origin. Plain http is accepted for the server itself,
  // unlike the blob host in the test above.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://192.168.1.10:3200/rails/active_storage/blobs/a.m4a", true},
      {"HTTP://192.168.1.10:3200/a.m4a", true},
      {"http://192.168.1.10:22/", false},
      {"http://192.168.1.10:9999/admin", false},
      {"http://192.168.1.10/a.m4a", false},
      {"https://192.168.1.10:3200/a.m4a", false},
      {"http://192.168.1.11:3200/a.m4a", false},
  };
  for (const auto& [url, fetched] : cases) {
    EXPECT_EQ(!VoiceNoteSource::refusal(url).has_value(), fetched) << url;
  }
  // Base address and store are shared state too; they are put back so later tests do not see this
  // server.
  ApiClient::resetBaseUrl();
  ApiClient::setSecureStore(nullptr);
}

// The sender serves as id and name alike. The rows fall on one fixed local day, so the gap between
// two of them comes from hour, minute and second alone.
ChatMessagesTableData said(const std::string& id, const std::string& sender, int hour, int minute,
                           int second = 0) {
  ChatMessagesTableData row;
  row.id = id;
  row.senderId = sender;
  row.senderName = sender;
  row.messageType = "text";
  row.createdAt = DateTime::local(2026, 3, 7, hour, minute, second);
  return row;
}

// A note that arrives by itself and is laid out above the one a person is reaching for slides
// under the finger, its play button where the other's was and as wordless: the press there plays
// neither note it did not aim at.
TEST_F(VoiceNotesTest, ANoteThatSlidUnderTheFingerIsNotPlayedByThePressMeantForAnother) {
  PressSettle settle(window_.window(), clock_);
  // Adds an audio bubble at the end of the column and brings its player to the loaded state. The
  // newest entry in players_ is the one the bubble just made.
  auto note = [&](const std::string& id, int minute) {
    ChatMessagesTableData row = said(id, "Zaw", 9, minute);
    row.messageType = "audio";
    row.audioUrl = onOurServer(id + ".m4a");
    auto* bubble = Gtk::make_managed<MessageBubble>(row, true, players_);
    column_->pack_start(*bubble, Gtk::PACK_SHRINK);
    bubble->show_all();
    testing::pump();
    players_.players().back()->load(milliseconds(4'000));
    EXPECT_TRUE(pumpUntil([&] {
      return testing::findAs<VoiceNotePlayer>(*bubble, "voice-player")->ready();
    }));
    return bubble;
  };
  note("m-1", 1);
  MessageBubble* aimed = note("m-3", 3);
  testing::waitNextFrame(*host_);
  clock_.advance(PressSettle::kWatch);
  testing::pump();
  testing::waitNextFrame(*host_);
  Gtk::Widget& play = *findByName(*aimed, "voice-play");
  int x = 0, y = 0;
  play.translate_coordinates(*host_, 0, 0, x, y);
  // Kept in host coordinates, as the press goes to the place on screen and not to the widget,
  // which is about to be deleted.
  const Gdk::Rectangle spot(x, y, play.get_allocated_width(), play.get_allocated_height());

  // Zaw's earlier note arrives and takes its place above the one aimed at, which is drawn anew
  // below it, as the channel does when the run of one sender changes.
  MessageBubble* arrived = note("m-2", 2);
  column_->reorder_child(*arrived, 1);
  // Copied by value, as the bubble holding it is deleted on the next line.
  const ChatMessagesTableData moved = aimed->message();
  delete aimed;
  auto* again = Gtk::make_managed<MessageBubble>(moved, true, players_);
  column_->pack_start(*again, Gtk::PACK_SHRINK);
  again->show_all();
  testing::waitNextFrame(*host_);
  int nowX = 0, nowY = 0;
  findByName(*arrived, "voice-play")->translate_coordinates(*host_, 0, 0, nowX, nowY);
  // Secures the premise: if the new note lay elsewhere, the press would miss its Play button and
  // the check at the end would pass for no reason.
  ASSERT_EQ(nowY, y) << "the note that came does not lie where the other's Play was";
  clock_.advance(milliseconds(300));
  testing::pump();
  testing::pressAt(*host_, spot, "the Play of the note aimed at, where it was");
  testing::waitNextFrame(*host_);
  testing::pump();
  // Reached through the widget, since the last entry in players_ now belongs to the redrawn
  // bubble.
  auto& arrivedPlayer =
      dynamic_cast<testing::FakeAudioPlayer&>(
          testing::findAs<VoiceNotePlayer>(*arrived, "voice-player")->player());
  EXPECT_FALSE(arrivedPlayer.state().playing) << "the note that slid in played";
}

TEST(MessageBubbleTexts, InitialsTimesAndRunsOfOneSender) {
  // The first letters of the first two words at most; a run of spaces counts as one gap and a
  // blank name gives a question mark. The é shows that upper-casing works on characters, since in
  // UTF-8 it takes more than one byte.
  const std::pair<const char*, const char*> names[] = {
      {"front desk team", "FD"}, {"front  desk", "FD"}, {"kitchen", "K"},  {"", "?"},
      {"   ", "?"},              {" ma  thida ", "MT"}, {"élodie", "É"}};
  for (const auto& [name, initials] : names) {
    EXPECT_EQ(MessageBubble::initials(name), initials) << "\"" << name << "\"";
  }
  // Hour 0 and hour 12 both read as 12 and differ by AM and PM; the hour is not padded, the minute
  // is.
  EXPECT_EQ(MessageBubble::formatTime(DateTime::local(2026, 3, 7, 9, 5)), "9:05 AM");
  EXPECT_EQ(MessageBubble::formatTime(DateTime::local(2026, 3, 7, 12, 30)), "12:30 PM");
  EXPECT_EQ(MessageBubble::formatTime(DateTime::local(2026, 3, 7, 0, 0)), "12:00 AM");
  EXPECT_EQ(MessageBubble::formatTime(DateTime::local(2026, 3, 7, 23, 59)), "11:59 PM");

  const std::vector<ChatMessagesTableData> run = {
      said("a", "ko", 10, 0), said("b", "ko", 10, 4), said("c", "ko", 10, 9),
      said("d", "ma", 10, 9), said("e", "ma", 10, 13, 59), said("f", "ma", 10, 18, 58)};
  std::vector<bool> shown;
  // The gap is counted from the message just before, not from the last one with a name: f comes 9
  // min 58 s after d, yet 4 min 59 s after e, so it stays without.
  for (std::size_t i = 0; i < run.size(); ++i) shown.push_back(MessageBubble::showSenderAt(run, i));
  // 10:00, 10:04, 10:09 from one sender: the first and the third; another sender always; 4 min
  // 59 s is under five whole minutes.
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, true, false, false}));
}

}  // namespace
}  // namespace morvane
