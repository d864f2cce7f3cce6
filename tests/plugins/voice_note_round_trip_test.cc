// A voice note end to end on this machine: recorded through the recorder plugin from a generated
// source, uploaded to the fake server and sent, then played from the address the server gave back
// through GStreamer into the silent output, to its end.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/clock.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/services/chat/chat_api_service.h"
#include "app/services/platform/audio_player.h"
#include "app/services/platform/audio_recorder.h"
#include "audio_recorder/audio_recorder_plugin.h"
#include "morvane_plugins/channels.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/realtime_test_support.h"
#include "tests/support/temp_dir.h"
#include "tools/dev_server/demo_chat.h"

namespace morvane::testing {
namespace {

using std::chrono::milliseconds;

GstElement* generatedTone(GError**) {
  GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
  g_object_set(source, "is-live", TRUE, nullptr);
  return source;
}

class VoiceNoteRoundTrip : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    registerPlugin(channels::kAudioRecorderPlugin, audio_recorder_plugin_register_with_registrar);
    audio_recorder_plugin_set_source_factory(generatedTone);
    previousSink = setLogSink([](const std::string&) {});
  }
  void TearDown() override {
    setLogSink(previousSink);
    audio_recorder_plugin_set_source_factory(nullptr);
    PluginFixture::TearDown();
  }

  LogSink previousSink;
  TempDir dir;
  RealtimeServer realtime;
};

TEST_F(VoiceNoteRoundTrip, ARecordedNoteIsUploadedSentAndPlayedBackToItsEnd) {
  ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
  auto demo = dev::installDemoChat(realtime.server);
  ChannelAudioRecorder recorder(messenger);
  EXPECT_TRUE(runUntilDone(recorder.hasPermission()));
  const std::string path = dir.file("voice_1.m4a");
  runUntilDone(recorder.start(path, AudioRecordConfig{}));
  ASSERT_TRUE(pumpUntil([&] { return fileSize(path) > 0; }, 15000));
  const std::optional<std::string> recorded = runUntilDone(recorder.stop());
  ASSERT_EQ(recorded, path);

  ChatApiService api(realtime.client(), systemClock());
  const std::string blobId = runUntilDone(api.uploadAudioFile(path));
  const std::optional<nlohmann::json> reply =
      runUntilDone(api.sendAudioMessage(blobId, "ch-general"));
  ASSERT_TRUE(reply.has_value());
  const std::string url = (*reply)["message"]["audio_url"];
  EXPECT_EQ(url.rfind(realtime.server.rootUrl(), 0), 0u) << url;

  auto factory = makeGstAudioPlayerFactory(std::shared_ptr<Clock>(&systemClock(), [](Clock*) {}));
  std::unique_ptr<AudioPlayer> player = factory->create();
  runUntilDone(player->setUrl(url));
  ASSERT_TRUE(player->state().duration.has_value());
  EXPECT_GT(player->state().duration->count(), 100);
  EXPECT_FALSE(player->state().playing);
  player->play();
  EXPECT_TRUE(player->state().playing);
  ASSERT_TRUE(pumpUntil([&] { return !player->state().playing; }, 15000));
  EXPECT_EQ(player->state().position, player->state().duration);

  // A second player of the same note is apart from the first.
  std::unique_ptr<AudioPlayer> other = factory->create();
  runUntilDone(other->setUrl(url));
  other->play();
  EXPECT_TRUE(other->state().playing);
  EXPECT_FALSE(player->state().playing);
  other.reset();  // released while playing: it stops with it

  // An address that is not a web address, or is on a host that is not the business's, is never
  // opened.
  std::unique_ptr<AudioPlayer> local = factory->create();
  EXPECT_THROW(runUntilDone(local->setUrl("file://" + path)), std::runtime_error);
  EXPECT_THROW(runUntilDone(local->setUrl("https://files.example/voice.m4a")), std::runtime_error);

  // The fetched note lives in a private file only as long as its player.
  const std::filesystem::path kept =
      std::filesystem::path(g_get_user_cache_dir()) / "morvane" / "voice-notes";
  EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::mask,
            std::filesystem::perms::owner_all);
  player.reset();
  EXPECT_TRUE(pumpUntil([&] { return std::filesystem::is_empty(kept); }, 5000));
}

}  // namespace
}  // namespace morvane::testing
