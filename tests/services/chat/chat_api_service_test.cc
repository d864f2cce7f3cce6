// The chat's REST calls against the fake server: lists that come back empty when the server fails
// or says nothing, the bodies of the two kinds of message, and the upload of a voice note with its
// size and checksum announced and the same bytes sent.
#include "app/services/chat/chat_api_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/services/catalog/catalog_api_service.h"
#include "tests/support/fake_clock.h"
#include "tests/support/realtime_test_support.h"
#include "tests/support/temp_dir.h"
#include "tools/dev_server/demo_chat.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;

class ChatApiServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Silences the log during the failures these tests provoke. The sink outlives the test, so the
    // old one is kept and put back in TearDown.
    previousSink = setLogSink([](const std::string&) {});
    demo = dev::installDemoChat(realtime.server);
  }
  void TearDown() override { setLogSink(previousSink); }

  LogSink previousSink;
  testing::RealtimeServer realtime;
  testing::FakeClock clock;
  testing::TempDir dir;
  std::shared_ptr<dev::DemoChat> demo;
  // Declared last because it is built from realtime and clock, which must be initialised before it
  // and destroyed after it.
  ChatApiService api{realtime.client(), clock};
};

TEST_F(ChatApiServiceTest, ListsComeBackEmptyWhenTheServerFailsOrSaysNothing) {
  EXPECT_EQ(runUntilDone(api.getChannels()).size(), 3u);
  EXPECT_EQ(runUntilDone(api.getMessages("ch-general")).size(), 4u);
  // The test passes no limit, so the 50 in the query is the service's own default.
  EXPECT_EQ(realtime.server.received("GET", "/api/v1/chat/channels/ch-general/messages")
                .back()
                .query.at("limit"),
            "50");

  // Four ways to get no list: a server error, a dropped connection, a null where the list belongs,
  // and an object without the key.
  const std::vector<DevReply> silences = {DevReply::error(500, "Down"), DevReply::drop(),
                                          DevReply::json({{"channels", nullptr}}),
                                          DevReply::json(json::object())};
  for (const DevReply& reply : silences) {
    // Folds the kind and status of the reply into one number, so a failure shows which reply was
    // in force.
    SCOPED_TRACE(static_cast<int>(reply.kind) * 1000 + reply.status);
    realtime.server.answerAlways("GET", "/api/v1/chat/channels", reply);
    EXPECT_TRUE(runUntilDone(api.getChannels()).empty());
  }
  realtime.server.clearScripts();
  realtime.server.script("GET", "/api/v1/chat/channels/ch-kitchen/messages",
                         {DevReply::error(404, "Gone")});
  EXPECT_TRUE(runUntilDone(api.getMessages("ch-kitchen")).empty());
}

TEST_F(ChatApiServiceTest, MessagesGoOutAsTextOrVoiceAndARefusalGivesNothing) {
  // The markup must arrive unchanged: the service neither escapes nor strips the text.
  const auto sent = runUntilDone(api.sendTextMessage("<b>Fresh</b> & hot", "ch-kitchen"));
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ((*sent)["message"]["body"], "<b>Fresh</b> & hot");
  realtime.server.script("POST", "/api/v1/chat/messages", {DevReply::error(422, "No")});
  EXPECT_EQ(runUntilDone(api.sendAudioMessage("blob-9", "ch-kitchen")), std::nullopt);
  const auto posted = realtime.server.received("POST", "/api/v1/chat/messages");
  // The refused voice message counts too, since the server records a request whatever it answers.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].json(), (json{{"channel_id", "ch-kitchen"},
                                    {"body", "<b>Fresh</b> & hot"},
                                    {"message_type", "text"}}));
  EXPECT_EQ(posted[1].json(), (json{{"channel_id", "ch-kitchen"},
                                    {"audio_blob_id", "blob-9"},
                                    {"message_type", "audio"}}));
  // Returns nothing to compare, so the test checks that the request arrived.
  runUntilDone(api.markRead("ch-general"));
  EXPECT_EQ(realtime.server.count("POST", "/api/v1/chat/channels/ch-general/read"), 1u);
}

TEST_F(ChatApiServiceTest, AVoiceNoteIsAnnouncedWithItsSizeAndChecksumAndItsBytesArePut) {
  std::string bytes;
  // 7919 is odd, so the values run through all 256 bytes, zero and line ends included, before
  // repeating. An upload that handled them as text or stopped at a zero would change the size or
  // the checksum.
  for (int i = 0; i < 12345; ++i) bytes.push_back(static_cast<char>((i * 7919) % 256));
  const std::string path = dir.path() + "/voice_1.m4a";
  std::ofstream(path, std::ios::binary) << bytes;

  const std::string signedId = runUntilDone(api.uploadAudioFile(path));
  ASSERT_EQ(realtime.server.blobs().size(), 1u);
  const auto& blob = realtime.server.blobs().begin()->second;
  EXPECT_EQ(blob.signedId, signedId);
  EXPECT_EQ(blob.byteSize, 12345);
  // The checksum is the MD5 of the bytes in Base64, worked out here from the original bytes rather
  // than from what the server received.
  EXPECT_EQ(blob.checksum, CatalogApiService::md5Base64(bytes));
  // The file name carries the time of the upload in milliseconds, so this relies on the fake clock
  // still showing the same time afterwards.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      clock.now().time_since_epoch())
                      .count();
  EXPECT_EQ(blob.filename, "voice_note_" + std::to_string(ms) + ".m4a");
  EXPECT_EQ(blob.contentType, "audio/m4a");
  // The data is optional because announcing an upload and sending its bytes are separate requests;
  // it must be present before it is read.
  ASSERT_TRUE(blob.data.has_value());
  EXPECT_EQ(*blob.data, bytes);

  // A refused announcement is an error for the caller to show.
  realtime.server.script("POST", "/rails/active_storage/direct_uploads",
                         {DevReply::error(500, "Storage is down")});
  // Lists come back empty and a refused message gives nullopt, but an upload throws, since there
  // is no signed id to return.
  EXPECT_THROW(runUntilDone(api.uploadAudioFile(path)), std::runtime_error);
}

}  // namespace
}  // namespace morvane
