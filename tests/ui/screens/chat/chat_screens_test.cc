// The chat screens in the running app against the fake server: the café's channels and unread
// counts, a channel read, a text and a voice note sent, another sender's message received over the
// channel; a text the server refused comes back, a channel opened by its address is the one sent
// to, the list's empty and single-section states, live updates that stopped, and a busy channel
// read a page at a time.
#include "app/ui/screens/chat/chat_screen.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/database/app_database.h"
#include "app/database/daos/chat_dao.h"
#include "app/providers/chat/chat_provider.h"
#include "app/services/chat/voice_note_source.h"
#include "app/ui/screens/chat/channel_messages_screen.h"
#include "app/ui/widgets/chat/message_bubble.h"
#include "app/ui/widgets/chat/voice_note_player.h"
#include "tests/support/fake_audio.h"
#include "tests/ui/screens/floor/floor_fixture.h"
#include "tools/dev_server/demo_chat.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;
using testing::findAs;
using testing::findByName;

class ChatScreensTest : public testing::FloorFixture {
 protected:
  void SetUp() override {
    FloorFixture::SetUp();
    storeIssuedTokens("u1");
    demo_ = dev::installDemoChat(
        server_, [](const std::string& userId) { return userId == "u1" ? "Mina" : userId; },
        clock_->now());
    demo_->clock = [this] { return clock_->now(); };
  }
  Glib::ustring title() {
    return dynamic_cast<Gtk::Label*>(findByName(screen(), "top-bar-title"))->get_text();
  }
  void openChat() {
    open("/chat", "chat-screen");
    ASSERT_TRUE(waitFor([&] { return container_.read(chatProvider)->connected(); }));
  }
  // Names, section titles and pills of the list, top to bottom.
  std::vector<std::string> listed() {
    std::vector<std::string> lines;
    auto* list = findAs<Gtk::Box>(*app_, "chat-list");
    for (Gtk::Widget* child : list->get_children()) {
      if (!child->get_mapped()) continue;
      if (auto* label = dynamic_cast<Gtk::Label*>(child)) {
        lines.push_back(label->get_text());
        continue;
      }
      const std::string id = std::string(child->get_name()).substr(std::string("chat-tile-").size());
      std::string line = "  " + std::string(labelText("chat-tile-name-" + id));
      if (auto* pill = findByName(*child, "chat-unread-" + id)) {
        line += " (" + std::string(dynamic_cast<Gtk::Label*>(pill)->get_text()) + ")";
      }
      lines.push_back(line);
    }
    return lines;
  }
  std::vector<std::string> bubbleIds() {
    std::vector<std::string> ids;
    for (MessageBubble* bubble : dynamic_cast<ChannelMessagesScreen&>(screen()).bubbles()) {
      ids.push_back(bubble->message().id + (bubble->showsSender() ? "*" : ""));
    }
    return ids;
  }
  void type(const std::string& text) {
    findAs<Gtk::TextView>(*app_, "chat-input")->get_buffer()->set_text(text);
  }
  std::string typed() {
    return findAs<Gtk::TextView>(*app_, "chat-input")->get_buffer()->get_text();
  }
  std::size_t posts() { return server_.count("POST", "/api/v1/chat/messages"); }
  // Message i of a busy channel: one sender, a minute apart.
  static ChatMessagesTableCompanion busyMessage(int i) {
    return ChatMessagesTableCompanion::insert(
        fmt::format("b{:03d}", i), "b1", "ch-busy", "u2", "Ko",
        DateTime::utc(2026, 3, 1).plusMicroseconds(i * 60'000'000LL),
        {.body = fmt::format("Message {}", i)});
  }
  // Stores the busy channel's first `count` messages and opens it.
  ChannelMessagesScreen& openBusyChannel(int count) {
    std::vector<ChatMessagesTableCompanion> rows;
    for (int i = 0; i < count; ++i) rows.push_back(busyMessage(i));
    runUntilDone(db_->chatDao().upsertMessages(std::move(rows)));
    app_->router().go("/chat/ch-busy", std::string("busy"));
    EXPECT_TRUE(waitFor([&] { return screenName() == "channel-messages-screen"; }));
    return dynamic_cast<ChannelMessagesScreen&>(screen());
  }

  std::shared_ptr<dev::DemoChat> demo_;
};

TEST_F(ChatScreensTest, ReadAChannelSendTextAndVoiceAndReceiveAnotherSendersMessage) {
  openChat();
  ASSERT_TRUE(shows("chat-tile-ch-general"));
  EXPECT_EQ(title(), "MorveeComms");
  EXPECT_EQ(listed(), (std::vector<std::string>{"CHANNELS", "  general (2)", "  kitchen",
                                                "DIRECT MESSAGES", "  Ko Cashier (1)"}));
  EXPECT_EQ(labelText("chat-tile-description-ch-general"), "Everyone at the café");
  expectLaidOut("channels");
  window_.resize(600, 720);
  expectLaidOut("channels, narrow");
  window_.resize(1280, 720);

  clickOn("chat-tile-ch-general");
  ASSERT_TRUE(waitFor([&] { return location() == "/chat/ch-general"; }));
  ASSERT_TRUE(shows("chat-message-m-4"));
  EXPECT_EQ(title(), "#general");
  // The owner twice within two minutes, then the cashier, then the assistant.
  EXPECT_EQ(bubbleIds(), (std::vector<std::string>{"m-1*", "m-2", "m-3*", "m-4*"}));
  EXPECT_EQ(labelText("chat-avatar-m-1"), "AO");
  EXPECT_EQ(labelText("chat-bot-m-4"), "AI");
  EXPECT_EQ(findByName(*app_, "chat-bot-m-3"), nullptr);
  EXPECT_TRUE(waitFor([&] {
    return server_.count("POST", "/api/v1/chat/channels/ch-general/read") == 1;
  }));
  expectLaidOut("messages");

  type("  Milk is in the fridge.  ");
  clickOn("chat-send");
  clickOn("chat-send");  // a second quick press sends nothing more
  ASSERT_TRUE(waitFor([&] { return bubbleIds().size() == 5; }));
  EXPECT_EQ(posts(), 1u);
  EXPECT_EQ(server_.received("POST", "/api/v1/chat/messages")[0].json()["body"],
            "Milk is in the fridge.");
  EXPECT_EQ(typed(), "");
  const std::string mine = dynamic_cast<ChannelMessagesScreen&>(screen()).bubbles().back()->message().id;
  EXPECT_EQ(labelText("chat-sender-" + mine), "Mina");

  // Another sender's message arrives over the channel.
  server_.broadcast("ChatRoomChannel",
                    {{"type", "new_message"},
                     {"message", dev::DemoChat::message("m-50", "ch-general", "user-waiter",
                                                        "Ma Waiter", "Table 6 <needs> a & b",
                                                        clock_->now())}});
  ASSERT_TRUE(shows("chat-message-m-50"));
  EXPECT_EQ(labelText("chat-body-m-50"), "Table 6 <needs> a & b");

  // A voice note: recorded, uploaded and sent; the recording is kept.
  clickOn("voice-record");
  ASSERT_TRUE(shows("voice-recording"));
  clock_->advance(std::chrono::seconds(4));
  EXPECT_EQ(labelText("voice-elapsed"), "0:04");
  expectLaidOut("recording");
  players_->loadAtOnce(std::chrono::milliseconds(4000));
  clickOn("voice-send");
  ASSERT_TRUE(waitFor([&] { return posts() == 2; }));
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "voice-player") != nullptr; }));
  const json sent = server_.received("POST", "/api/v1/chat/messages")[1].json();
  EXPECT_EQ(sent["message_type"], "audio");
  ASSERT_EQ(server_.blobs().size(), 1u);
  EXPECT_EQ(sent["audio_blob_id"], server_.blobs().begin()->second.signedId);
  EXPECT_EQ(*server_.blobs().begin()->second.data, microphone_->fileBytes);
  EXPECT_TRUE(std::filesystem::exists(microphone_->started[0]));
  ASSERT_TRUE(waitFor([&] {
    auto* play = findByName(*app_, "voice-play");
    return play != nullptr && play->get_mapped();
  }));
  // A note on the server loads when shown: its length reads before Play.
  EXPECT_EQ(players_->players().back()->url, server_.blobUrl(server_.blobs().begin()->second));
  ASSERT_TRUE(waitFor([&] { return labelText("voice-duration") == "0:04"; }));
  EXPECT_FALSE(players_->players().back()->state().playing);
  expectLaidOut("voice note sent");
  clickOn("voice-play");
  EXPECT_TRUE(players_->players().back()->state().playing);
  EXPECT_EQ(findByName(*app_, "voice-play")->get_accessible()->get_name(), "Pause voice note");
  expectLaidOut("voice note playing");

  // A note whose address points elsewhere is never fetched; Play says why.
  json elsewhere = dev::DemoChat::message("m-52", "ch-general", "user-waiter", "Ma Waiter", "",
                                          clock_->now());
  elsewhere["message_type"] = "audio";
  elsewhere["audio_url"] = "https://listener.example/note.m4a";
  server_.broadcast("ChatRoomChannel", {{"type", "new_message"}, {"message", elsewhere}});
  ASSERT_TRUE(shows("chat-message-m-52"));
  Gtk::Widget& foreign = *findByName(*app_, "chat-message-m-52");
  auto* foreignNote = findAs<VoiceNotePlayer>(foreign, "voice-player");
  ASSERT_NE(foreignNote, nullptr);
  auto& foreignPlayer = dynamic_cast<testing::FakeAudioPlayer&>(foreignNote->player());
  EXPECT_EQ(foreignPlayer.url, std::nullopt);
  testing::click(foreign, "voice-play");
  ASSERT_TRUE(waitFor([&] { return findByName(foreign, "voice-notice")->get_mapped(); }));
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(findByName(foreign, "voice-notice"))->get_text(),
            VoiceNoteSource::kOtherHostMessage);
  EXPECT_EQ(foreignPlayer.url, std::nullopt);
  expectLaidOut("voice note from another host refused");
  window_.resize(600, 720);
  expectLaidOut("messages, narrow");
  window_.resize(1280, 720);

  // Back on the list the read channel has no pill; a message elsewhere counts there.
  testing::click(screen(), "back-button");  // the list beneath has one too, hidden
  ASSERT_TRUE(waitFor([&] { return location() == "/chat"; }));
  server_.broadcast("ChatRoomChannel",
                    {{"type", "new_message"},
                     {"message", dev::DemoChat::message("m-51", "ch-kitchen", "user-waiter",
                                                        "Ma Waiter", "Out of limes", clock_->now())}});
  ASSERT_TRUE(waitFor([&] { return findByName(*app_, "chat-unread-ch-kitchen") != nullptr; }));
  EXPECT_EQ(listed(), (std::vector<std::string>{"CHANNELS", "  general", "  kitchen (1)",
                                                "DIRECT MESSAGES", "  Ko Cashier (1)"}));
}

TEST_F(ChatScreensTest, ATextTheServerRefusedComesBackAndBlanksSendNothing) {
  openChat();
  clickWhenShown("chat-tile-ch-kitchen");
  ASSERT_TRUE(shows("chat-message-m-5"));
  type("   \n  ");
  clickOn("chat-send");
  testing::pump();
  EXPECT_EQ(posts(), 0u);

  server_.script("POST", "/api/v1/chat/messages", {DevReply::error(500, "Chat is down")});
  type("Two mohinga left");
  clickOn("chat-send");
  ASSERT_TRUE(waitFor([&] { return typed() == "Two mohinga left"; }));
  EXPECT_EQ(posts(), 1u);
  EXPECT_EQ(toast(), ChannelMessagesScreen::kNotSent);
  EXPECT_FALSE(dynamic_cast<ChannelMessagesScreen&>(screen()).sending());
  expectLaidOut("text not sent");

  server_.script("POST", "/rails/active_storage/direct_uploads",
                 {DevReply::error(500, "Storage is down")});
  clickOn("voice-record");
  clickWhenShown("voice-send");
  ASSERT_TRUE(waitFor([&] { return toast().find("Failed to send voice note: ") == 0; }));
  EXPECT_NE(std::string(toast()).find("HTTP 500"), std::string::npos) << toast();
  EXPECT_EQ(posts(), 1u);
  expectLaidOut("voice note failed");
}

// The server stored the message and its answer was lost: the text is not put back, so no press
// that follows can post it a second time.
TEST_F(ChatScreensTest, AMessageWhoseAnswerWasLostIsNotOfferedAgain) {
  openChat();
  clickWhenShown("chat-tile-ch-kitchen");
  ASSERT_TRUE(shows("chat-message-m-5"));
  server_.loseAnswers("POST", "/api/v1/chat/messages", 1);
  type("Walk r2: lost answer test");
  clickOn("chat-send");
  ASSERT_TRUE(waitFor([&] { return toast() == ChannelMessagesScreen::kMaybeSent; }));
  EXPECT_EQ(typed(), "");
  EXPECT_FALSE(dynamic_cast<ChannelMessagesScreen&>(screen()).sending());
  expectLaidOut("message may have been sent");
  clickOn("chat-send");
  testing::pump();
  EXPECT_EQ(posts(), 1u);
}

TEST_F(ChatScreensTest, AChannelOpenedByItsAddressIsSelectedAndSentTo) {
  openChat();
  clickWhenShown("chat-tile-ch-general");
  ASSERT_TRUE(shows("chat-message-m-1"));
  app_->router().go("/chat/ch-kitchen", std::string("kitchen"));
  ASSERT_TRUE(waitFor([&] { return screenName() == "channel-messages-screen"; }));
  ASSERT_TRUE(shows("chat-message-m-5"));
  EXPECT_TRUE(waitFor([&] {
    return container_.read(chatProvider)->state().activeChannelId == "ch-kitchen" &&
           server_.count("POST", "/api/v1/chat/channels/ch-kitchen/read") == 1;
  }));
  type("For the kitchen");
  clickOn("chat-send");
  ASSERT_TRUE(waitFor([&] { return posts() == 1; }));
  EXPECT_EQ(server_.received("POST", "/api/v1/chat/messages")[0].json()["channel_id"],
            "ch-kitchen");
}

TEST_F(ChatScreensTest, TheListsOtherStates) {
  // Only direct conversations, a count of 150, names with markup characters.
  demo_->channels = {{{"id", "dm-1"},
                      {"name", "<b>Zaw</b> & co"},
                      {"slug", "dm-1"},
                      {"channel_type", "direct"},
                      {"unread_count", 150},
                      {"created_at", "2026-01-01T08:00:00Z"}}};
  openChat();
  ASSERT_TRUE(shows("chat-tile-dm-1"));
  EXPECT_EQ(listed(), (std::vector<std::string>{"DIRECT MESSAGES", "  <b>Zaw</b> & co (150)"}));
  expectLaidOut("direct messages only");

  // Deleted messages, an audio one among them, show the deleted text.
  demo_->messages["dm-1"] = {
      dev::DemoChat::message("d-1", "dm-1", "zaw", "Zaw", "secret", clock_->now()),
      dev::DemoChat::message("d-2", "dm-1", "zaw", "Zaw", "", clock_->now())};
  demo_->messages["dm-1"][0]["is_deleted"] = true;
  demo_->messages["dm-1"][1]["is_deleted"] = true;
  demo_->messages["dm-1"][1]["message_type"] = "audio";
  demo_->messages["dm-1"][1]["audio_url"] = server_.rootUrl() + "/a.m4a";
  clickOn("chat-tile-dm-1");
  ASSERT_TRUE(shows("chat-deleted-d-2"));
  EXPECT_EQ(labelText("chat-deleted-d-1"), "This message was deleted");
  EXPECT_EQ(findByName(*app_, "voice-player"), nullptr);
  EXPECT_EQ(title(), "#<b>Zaw</b> & co");
  expectLaidOut("deleted messages");
}

TEST_F(ChatScreensTest, NoChannelsAndLiveUpdatesThatStopped) {
  demo_->channels.clear();
  openChat();
  ASSERT_TRUE(shows("chat-empty"));
  EXPECT_EQ(labelText("chat-empty"), "No channels yet");
  EXPECT_FALSE(findByName(*app_, "chat-live-stopped")->get_mapped());
  server_.closeCableClients();
  ASSERT_TRUE(shows("chat-live-stopped"));
  expectLaidOut("live updates stopped");
  // Reopening the screen follows the channel again.
  app_->router().go("/dashboard");
  ASSERT_TRUE(waitFor([&] { return screenName() == "dashboard-screen"; }));
  openChat();
  EXPECT_TRUE(gone("chat-live-stopped"));
}

// A busy channel opens at once with its newest messages; older ones get their bubbles as the list
// is scrolled up to them, in order, with nothing built twice.
TEST_F(ChatScreensTest, ABusyChannelBuildsOlderMessagesAsItIsScrolledUp) {
  auto& channel = openBusyChannel(150);
  const std::size_t batch = ChannelMessagesScreen::kBubblesAtOnce;
  ASSERT_TRUE(waitFor([&] { return channel.bubbles().size() == batch; }));
  EXPECT_EQ(channel.bubbles().front()->message().id, fmt::format("b{:03d}", 150 - batch));
  EXPECT_EQ(channel.bubbles().back()->message().id, "b149");

  auto* list = findAs<Gtk::Box>(*app_, "chat-messages");
  auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(list->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
  ASSERT_NE(scroll, nullptr);
  auto adjustment = scroll->get_vadjustment();
  const auto atBottom = [&] {
    return adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 1;
  };
  ASSERT_TRUE(waitFor(atBottom));
  expectLaidOut("the newest messages of a busy channel");

  for (std::size_t shown : {2 * batch, std::size_t(150)}) {
    SCOPED_TRACE(shown);
    adjustment->set_value(0);
    ASSERT_TRUE(waitFor([&] { return channel.bubbles().size() == shown; }));
    // The list grew above the reader: the view kept its place instead of jumping to the top.
    EXPECT_TRUE(waitFor([&] { return adjustment->get_value() > 0; }));
  }
  EXPECT_EQ(channel.bubbles().front()->message().id, "b000");
  std::vector<Gtk::Widget*> inOrder(channel.bubbles().begin(), channel.bubbles().end());
  EXPECT_EQ(list->get_children(), inOrder);
  for (std::size_t i = 0; i < 150; ++i) {
    ASSERT_EQ(channel.bubbles()[i]->message().id, fmt::format("b{:03d}", i));
  }
  expectLaidOut("the whole busy channel");
}

// A change to an open channel touches only its own bubbles: a burst of new messages bigger than a
// page adds them all in order, a deletion replaces the one bubble, and older pages read on
// scroll-up stay.
TEST_F(ChatScreensTest, AChangeToAnOpenChannelTouchesOnlyItsOwnBubbles) {
  auto& channel = openBusyChannel(100);
  const std::size_t batch = ChannelMessagesScreen::kBubblesAtOnce;
  ASSERT_TRUE(waitFor([&] { return channel.bubbles().size() == batch; }));
  const std::vector<MessageBubble*> before = channel.bubbles();

  std::vector<ChatMessagesTableCompanion> burst;
  for (int i = 100; i < 100 + static_cast<int>(batch) + 10; ++i) burst.push_back(busyMessage(i));
  runUntilDone(db_->chatDao().upsertMessages(std::move(burst)));
  ASSERT_TRUE(waitFor([&] { return channel.bubbles().size() == 2 * batch + 10; }));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), channel.bubbles().begin()));
  for (std::size_t i = 0; i < channel.bubbles().size(); ++i) {
    ASSERT_EQ(channel.bubbles()[i]->message().id, fmt::format("b{:03d}", 100 - batch + i));
  }
  auto* list = findAs<Gtk::Box>(*app_, "chat-messages");
  std::vector<Gtk::Widget*> inOrder(channel.bubbles().begin(), channel.bubbles().end());
  EXPECT_EQ(list->get_children(), inOrder);

  const std::vector<MessageBubble*> grown = channel.bubbles();
  EXPECT_EQ(runUntilDone(db_->chatDao().markMessageDeleted("b050")), 1);
  ASSERT_TRUE(shows("chat-deleted-b050"));
  for (std::size_t i = 0; i < grown.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(channel.bubbles()[i] == grown[i], i != 10);
  }
  inOrder.assign(channel.bubbles().begin(), channel.bubbles().end());
  EXPECT_EQ(list->get_children(), inOrder);

  auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(list->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
  ASSERT_NE(scroll, nullptr);
  auto adjustment = scroll->get_vadjustment();
  adjustment->set_value(0);
  ASSERT_TRUE(waitFor([&] { return channel.bubbles().size() == 2 * batch + 50; }));
  runUntilDone(db_->chatDao().upsertMessages({busyMessage(500)}));
  ASSERT_TRUE(shows("chat-message-b500"));
  EXPECT_EQ(channel.bubbles().size(), 2 * batch + 51);
  EXPECT_EQ(channel.bubbles().front()->message().id, "b000");
}

// The server may date its messages anew (a demo server's seed on each start): a message whose
// time moved later is shown once, at its new place.
TEST_F(ChatScreensTest, AReTimedMessageOfTheOpenChannelIsShownOnce) {
  auto& channel = openBusyChannel(10);
  ASSERT_TRUE(waitFor([&] { return channel.bubbles().size() == 10; }));
  std::vector<ChatMessagesTableCompanion> moved;
  for (int i : {0, 1}) {
    ChatMessagesTableCompanion later = busyMessage(i);
    later.createdAt = DateTime::utc(2026, 3, 1).plusMicroseconds((30 + i) * 60'000'000LL);
    moved.push_back(later);
  }
  runUntilDone(db_->chatDao().upsertMessages(std::move(moved)));
  ASSERT_TRUE(waitFor([&] { return channel.bubbles().back()->message().id == "b001"; }));
  std::vector<std::string> ids;
  for (const MessageBubble* bubble : channel.bubbles()) ids.push_back(bubble->message().id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b002", "b003", "b004", "b005", "b006", "b007", "b008",
                                           "b009", "b000", "b001"}));
  auto* list = findAs<Gtk::Box>(*app_, "chat-messages");
  EXPECT_EQ(list->get_children().size(), 10u);
  expectLaidOut("re-timed messages");
}

}  // namespace
}  // namespace morvane
