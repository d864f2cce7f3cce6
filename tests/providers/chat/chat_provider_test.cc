// The chat's state against the fake server: channels and their unread counts written over by each
// load, a channel selected in order, the realtime frames (each applied once, an increment one
// statement, a malformed frame dropped without stopping the next), sends that the server refused,
// one socket however often the screen opens, and a socket that closes.
#include "app/providers/chat/chat_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/chat_dao.h"
#include "app/database/relational/connection.h"
#include "tests/support/fake_clock.h"
#include "tests/support/realtime_test_support.h"
#include "tests/support/started_task.h"
#include "tests/support/temp_dir.h"
#include "tools/dev_server/demo_chat.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using Channels = std::vector<ChatChannelsTableData>;
using Messages = std::vector<ChatMessagesTableData>;

// Connects a ChatNotifier to a fake server and a temporary database. Tests change what the server
// answers through demo, push realtime frames with say(), and read the outcome back from the
// database, which is where received messages and unread counts end up.
class ChatProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Log lines are swallowed during a test; the sink in place before is kept so that TearDown can
    // put it back.
    previousSink = setLogSink([](const std::string&) {});
    demo = dev::installDemoChat(realtime.server);
    db = std::make_shared<AppDatabase>(std::make_shared<FixedDocumentsDir>(dir.path()));
    chat = std::make_unique<ChatNotifier>(ChatNotifier::Dependencies{
        .api = std::make_shared<ChatApiService>(realtime.client(), clock),
        .db = db,
        .businessId = "b1",
        .wsUrl = [this] { return realtime.server.cableUrl(); }});
    // One watch stays open for the whole test, so unread() can read its latest rows without a
    // query of its own.
    channels = db->chatDao().watchChannels("b1");
  }
  void TearDown() override {
    // The notifier and the channel watch both depend on the database, so they go before it is
    // closed. The log sink is restored last, which keeps lines written during shutdown quiet as
    // well.
    chat->dispose();
    chat.reset();
    channels.reset();
    db->close();
    setLogSink(previousSink);
  }

  // Returns once the channel is connected and the server has settled on one socket, so a frame
  // broadcast afterwards has a receiver. A failed ASSERT leaves just this helper; the calling test
  // carries on.
  void init() {
    runUntilDone(chat->init());
    ASSERT_TRUE(pumpUntil([&] { return chat->connected(); }));
    ASSERT_TRUE(realtime.settled(1));
  }
  // The unread count of a channel as stored; -1 when there is no such row.
  std::int64_t unread(const std::string& id) {
    // Looks at what the watch has delivered so far and doesn't wait, so -1 can also mean that no
    // rows have arrived yet.
    const auto& rows = channels->state().value;
    if (!rows) return -1;
    for (const auto& row : *rows) {
      if (row.id == id) return row.unreadCount;
    }
    return -1;
  }
  // The watch reports a write some time after it was made, so a count that should change is waited
  // for instead of being read once.
  bool unreadBecomes(const std::string& id, std::int64_t count) {
    return pumpUntil([&] { return unread(id) == count; });
  }
  // Opens a new watch on each call and takes its first result, so the rows are those stored at
  // that moment.
  Messages messagesOf(const std::string& channelId) {
    auto watch = db->chatDao().watchMessages(channelId);
    return runUntilDone(watch->future());
  }
  // Sends the frame and returns at once; the caller has to wait for its effect.
  void say(const json& frame) { realtime.server.broadcast("ChatRoomChannel", frame); }
  json message(const std::string& id, const std::string& channelId, const std::string& body) {
    return dev::DemoChat::message(id, channelId, "user-cashier", "Ko Cashier", body,
                                  clock.now());
  }

  LogSink previousSink;
  testing::RealtimeServer realtime;
  testing::FakeClock clock;
  testing::TempDir dir;
  std::shared_ptr<dev::DemoChat> demo;
  std::shared_ptr<AppDatabase> db;
  std::unique_ptr<ChatNotifier> chat;
  std::shared_ptr<AsyncNotifier<Channels>> channels;
};

TEST_F(ChatProviderTest, AChannelLoadStoresTheServersChannelsAndOverwritesLocalCounts) {
  // This channel has no type and no unread count. The load fills in "public" and 0, and takes the
  // business id from the notifier's dependencies.
  demo->channels.push_back({{"id", "ch-bare"},
                            {"name", "bare"},
                            {"slug", "bare"},
                            {"created_at", "2026-01-01T08:00:00Z"}});
  runUntilDone(chat->loadChannels());
  ASSERT_TRUE(unreadBecomes("ch-general", 2));
  const auto& rows = *channels->state().value;
  const auto bare = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r.id == "ch-bare"; });
  ASSERT_NE(bare, rows.end());
  EXPECT_EQ(bare->channelType, "public");
  EXPECT_EQ(bare->unreadCount, 0);
  EXPECT_EQ(bare->businessId, "b1");
  EXPECT_FALSE(chat->state().loading);
  EXPECT_EQ(chat->state().error, std::nullopt);

  // The local 9 differs from both the old count of 2 and the server's new 4, so reaching 4 shows
  // that the load replaced the count rather than adding to it or keeping it.
  runUntilDone(db->chatDao().setUnreadCount("ch-general", 9));
  (*demo->channel("ch-general"))["unread_count"] = 4;
  runUntilDone(chat->loadChannels());
  EXPECT_TRUE(unreadBecomes("ch-general", 4));

}

// One channel or message the terminal cannot read, among good ones: the good ones are stored, the
// bad one is left out with one log line, and no error is shown.
TEST_F(ChatProviderTest, ARecordThatCannotBeReadCostsOnlyItself) {
  struct Case {
    const char* what;
    json bad;
  };
  const json base = *demo->channel("ch-general");
  const std::vector<Case> channels = {
      {"a text unread count", [&] { json c = base; c["unread_count"] = "3"; return c; }()},
      {"an unread count past 64 bits",
       [&] { json c = base; c["unread_count"] = 18446744073709551615u; return c; }()},
      {"a numeric id", [&] { json c = base; c["id"] = 7; return c; }()},
      {"not an object", json(5)},
  };
  for (const Case& c : channels) {
    SCOPED_TRACE(c.what);
    // Empties the table so that the rows found afterwards were written by this load and not by the
    // previous case.
    runUntilDone(db->run([](Connection& t) { t.execute("DELETE FROM chat_channels", {}); }));
    json bad = c.bad;
    // Gives the bad copy its own id; otherwise it would share one with the good ch-general, and a
    // skipped record could not be told from an overwritten one. The case with the numeric id keeps
    // its 7.
    if (bad.is_object() && bad["id"] == "ch-general") bad["id"] = "ch-bad";
    demo->channels.push_back(bad);
    std::vector<std::string> logged;
    setLogSink([&logged](const std::string& line) { logged.push_back(line); });
    runUntilDone(chat->loadChannels());
    // The capturing sink refers to logged, which ends with this pass of the loop, so it is
    // replaced before then.
    setLogSink([](const std::string&) {});
    // Takes the bad channel out again, so the next case meets one bad record, not two.
    demo->channels.pop_back();
    EXPECT_EQ(chat->state().error, std::nullopt);
    std::vector<std::string> stored;
    for (const auto& row : runUntilDone(db->chatDao().watchChannels("b1")->future())) {
      stored.push_back(row.id + ":" + std::to_string(row.unreadCount));
    }
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::string>{"ch-dm-ko:1", "ch-general:2", "ch-kitchen:0"}));
    // Counts just the lines that mention "skipped", so other log output during the load doesn't
    // disturb the expected 1.
    const auto skipped = std::count_if(logged.begin(), logged.end(), [](const std::string& line) {
      return line.find("skipped") != std::string::npos;
    });
    EXPECT_EQ(skipped, 1) << ::testing::PrintToString(logged);
  }

  // A reference into the server's own list: what is pushed here is what the next loadMessages
  // receives.
  auto& listed = demo->messages["ch-general"];
  const json good = message("m-good", "ch-general", "kept");
  const std::vector<Case> messages = {
      {"a date that is no date", [&] { json m = good; m["created_at"] = "yesterday"; return m; }()},
      {"a numeric sender", [&] { json m = good; m["sender_id"] = 12; return m; }()},
      {"not an object", json::array({1})},
  };
  for (const Case& c : messages) {
    SCOPED_TRACE(c.what);
    json bad = c.bad;
    if (bad.is_object()) bad["id"] = "m-bad";
    // The bad message goes in before the good one, so a load that stopped at the first failure
    // would also lose m-good.
    listed.push_back(bad);
    listed.push_back(good);
    runUntilDone(chat->loadMessages("ch-general"));
    // Removes the bad and good pair, leaving the demo's own messages for the next case.
    listed.resize(listed.size() - 2);
    std::vector<std::string> stored;
    for (const auto& row : messagesOf("ch-general")) stored.push_back(row.id);
    EXPECT_NE(std::find(stored.begin(), stored.end(), "m-good"), stored.end());
    EXPECT_EQ(std::find(stored.begin(), stored.end(), "m-bad"), stored.end());
    EXPECT_GT(stored.size(), 1u);  // the demo's own messages beside it
  }
}

TEST_F(ChatProviderTest, SelectingAChannelLoadsItsLatestFiftyMarksItReadAndClearsItsCount) {
  // Sixty messages follow the demo's own, ten more than one load asks for, so the limit has
  // something to cut off.
  for (int i = 0; i < 60; ++i) {
    demo->messages["ch-general"].push_back(
        message("bulk-" + std::to_string(i), "ch-general", "note " + std::to_string(i)));
  }
  runUntilDone(chat->loadChannels());
  ASSERT_TRUE(unreadBecomes("ch-general", 2));
  // Drops the requests made by loadChannels, so the two expected below are those of selectChannel
  // alone.
  realtime.server.clearReceived();
  runUntilDone(chat->selectChannel("ch-general"));
  EXPECT_EQ(chat->state().activeChannelId, "ch-general");
  const auto& received = realtime.server.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].path, "/api/v1/chat/channels/ch-general/messages");
  EXPECT_EQ(received[0].query.at("limit"), "50");
  EXPECT_EQ(received[1].method, "POST");
  EXPECT_EQ(received[1].path, "/api/v1/chat/channels/ch-general/read");
  EXPECT_TRUE(unreadBecomes("ch-general", 0));
  const Messages stored = messagesOf("ch-general");
  ASSERT_EQ(stored.size(), 50u);
  // The newest fifty of bulk-0 to bulk-59 begin at 60 - 50 = 10, and they are read back oldest
  // first.
  EXPECT_EQ(stored.front().id, "bulk-10");
  EXPECT_EQ(stored.back().id, "bulk-59");
}

TEST_F(ChatProviderTest, RealtimeFramesAreStoredAndCountedOnceEach) {
  runUntilDone(chat->loadChannels());
  ASSERT_TRUE(unreadBecomes("ch-kitchen", 0));
  // The channel is selected before the socket opens, and init() leaves it active, so the frames
  // below meet ch-general as the channel on screen.
  runUntilDone(chat->selectChannel("ch-general"));
  init();

  // For the active channel: stored, not counted.
  say({{"type", "new_message"}, {"message", message("rt-1", "ch-general", "on the active one")}});
  ASSERT_TRUE(pumpUntil([&] { return messagesOf("ch-general").back().id == "rt-1"; }));
  EXPECT_EQ(unread("ch-general"), 0);

  // For another: stored and one added.
  say({{"type", "new_message"}, {"message", message("rt-2", "ch-kitchen", "for the kitchen")}});
  // The count is waited for first; the message is then read once and has to be stored by that
  // time.
  ASSERT_TRUE(unreadBecomes("ch-kitchen", 1));
  EXPECT_EQ(messagesOf("ch-kitchen").back().body, "for the kitchen");

  // Two increments arriving together add two; one for the active channel adds nothing.
  say({{"type", "unread_increment"}, {"channel_id", "ch-kitchen"}});
  say({{"type", "unread_increment"}, {"channel_id", "ch-kitchen"}});
  say({{"type", "unread_increment"}, {"channel_id", "ch-general"}});
  // The kitchen stood at 1, so two increments give 3. If both had read the old count before either
  // wrote, one would be lost and the wait would stop at 2.
  ASSERT_TRUE(unreadBecomes("ch-kitchen", 3));
  EXPECT_EQ(unread("ch-general"), 0);

  // An unknown channel changes nothing; a malformed frame is dropped and the next one applies.
  say({{"type", "unread_increment"}, {"channel_id", "ch-nowhere"}});
  say({{"type", "new_message"}, {"message", {{"id", "rt-bad"}, {"channel_id", "ch-kitchen"}}}});
  say({{"type", "unread_increment"}, {"channel_id", 42}});
  say({{"type", "message_deleted"}});
  say({{"type", "something_else"}, {"channel_id", "ch-kitchen"}});
  // A good frame sent after the bad ones: the count going from 3 to 4 shows that they neither
  // stopped the processing nor added to it.
  say({{"type", "unread_increment"}, {"channel_id", "ch-kitchen"}});
  ASSERT_TRUE(unreadBecomes("ch-kitchen", 4));
  // The increment for an unknown channel didn't create a row for it.
  EXPECT_EQ(unread("ch-nowhere"), -1);
  EXPECT_EQ(channels->state().value->size(), 3u);
  for (const auto& row : messagesOf("ch-kitchen")) EXPECT_NE(row.id, "rt-bad");

  // A deleted message keeps its body; the flag says it is gone.
  say({{"type", "message_deleted"}, {"message_id", "rt-2"}});
  // The message is marked rather than removed, so it is still the last one in its channel.
  ASSERT_TRUE(pumpUntil([&] { return messagesOf("ch-kitchen").back().isDeleted; }));
  EXPECT_EQ(messagesOf("ch-kitchen").back().body, "for the kitchen");
}

TEST_F(ChatProviderTest, FiveOpeningsLeaveOneSocketAndAFrameCountsOnce) {
  for (int visit = 0; visit < 5; ++visit) init();
  EXPECT_EQ(realtime.server.cableClientCount(), 1u);
  // Reopening doesn't reuse the earlier list: each of the five visits fetches the channels again,
  // although they share one socket.
  EXPECT_EQ(realtime.server.count("GET", "/api/v1/chat/channels"), 5u);
  ASSERT_TRUE(unreadBecomes("ch-dm-ko", 1));
  say({{"type", "unread_increment"}, {"channel_id", "ch-dm-ko"}});
  ASSERT_TRUE(unreadBecomes("ch-dm-ko", 2));
  // A later frame for another channel serves as a marker. Once it has been counted, ch-dm-ko still
  // standing at 2 shows that its own frame wasn't applied a second time.
  say({{"type", "unread_increment"}, {"channel_id", "ch-general"}});
  ASSERT_TRUE(unreadBecomes("ch-general", 3));
  EXPECT_EQ(unread("ch-dm-ko"), 2);
}

TEST_F(ChatProviderTest, ASendStoresTheRepliedMessageAndARefusalStoresNothing) {
  runUntilDone(chat->loadChannels());
  EXPECT_EQ(runUntilDone(chat->sendTextMessage("Table 4 wants the bill", "ch-kitchen")),
            ChatSendOutcome::sent);
  const auto posted = realtime.server.received("POST", "/api/v1/chat/messages");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].json(), (json{{"channel_id", "ch-kitchen"},
                                    {"body", "Table 4 wants the bill"},
                                    {"message_type", "text"}}));
  EXPECT_EQ(messagesOf("ch-kitchen").back().body, "Table 4 wants the bill");

  // The scripted 500 is a definite answer, so the outcome is refused. In the dropped request below
  // no answer comes, and the outcome is unanswered instead.
  realtime.server.script("POST", "/api/v1/chat/messages", {DevReply::error(500, "Down")});
  EXPECT_EQ(runUntilDone(chat->sendTextMessage("lost?", "ch-kitchen")), ChatSendOutcome::refused);
  // Sent and unanswered: the server may hold it, which a refusal would deny.
  realtime.server.script("POST", "/api/v1/chat/messages", {DevReply::drop()});
  EXPECT_EQ(runUntilDone(chat->sendTextMessage("lost?", "ch-kitchen")),
            ChatSendOutcome::unanswered);
  // Neither failed send left a row: the last message is still the one that the server accepted.
  EXPECT_EQ(messagesOf("ch-kitchen").back().body, "Table 4 wants the bill");
}

// The same message sent again while it is out posts nothing more: the first send tells the
// outcome.
TEST_F(ChatProviderTest, AMessageSentAgainWhileItIsOutIsPostedOnce) {
  runUntilDone(chat->loadChannels());
  const std::string path = "/api/v1/chat/messages";
  // The delay is far longer than the test, which holds the first send open until
  // answerDelayedNow() lets it go.
  realtime.server.delayAnswers("POST", path, std::chrono::minutes(10), 1);
  testing::StartedTask<ChatSendOutcome> first(chat->sendTextMessage("Table 4", "ch-kitchen"));
  testing::StartedTask<ChatSendOutcome> second(chat->sendTextMessage("Table 4", "ch-kitchen"));
  // The second send finishes while the first is still waiting for its answer, so it can't have
  // waited for the same reply.
  ASSERT_TRUE(pumpUntil([&] { return second.done(); }));
  EXPECT_EQ(second.get(), ChatSendOutcome::alreadyOut);
  ASSERT_TRUE(realtime.server.answerDelayedNow());
  ASSERT_TRUE(pumpUntil([&] { return first.done(); }));
  EXPECT_EQ(first.get(), ChatSendOutcome::sent);
  // Checked once both sends are done, when a second post would already have reached the server.
  EXPECT_EQ(realtime.server.received("POST", path).size(), 1u);
}

TEST_F(ChatProviderTest, ASocketThatClosesSaysLiveUpdatesStoppedUntilTheNextOpening) {
  init();
  EXPECT_FALSE(chat->state().liveUpdatesStopped);
  // The server ends the connection, not the notifier, which is the case the stopped flag reports.
  realtime.server.closeCableClients();
  ASSERT_TRUE(pumpUntil([&] { return chat->state().liveUpdatesStopped; }));
  // Opening again clears the flag and leaves one socket, so the closed one isn't counted beside
  // the new one.
  init();
  EXPECT_FALSE(chat->state().liveUpdatesStopped);
  EXPECT_EQ(realtime.server.cableClientCount(), 1u);
}

}  // namespace
}  // namespace morvane
