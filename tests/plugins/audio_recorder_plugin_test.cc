// The voice recorder: no microphone on this machine, and a real recording from a generated source.
#include "audio_recorder/audio_recorder_plugin.h"

#include <glib/gstdio.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/core/event_loop.h"
#include "morvane_plugins/channels.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/temp_dir.h"

namespace morvane::testing {
namespace {

// Exercises the voice recorder through its method channel: without a microphone, with a generated
// tone in its place, and with a recording thrown away. The recorder gets its audio source from a
// factory that the tests can replace with toneSource, and TearDown clears that choice. The
// recording test waits for bytes on disk, stops, then checks the file twice: by looking for
// container markers in its raw bytes, and by decoding it with a separate GStreamer pipeline.
GstElement* toneSource(GError** error) {
  GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
  // A live source paces its buffers by the clock, as a microphone does; otherwise audiotestsrc
  // produces data as fast as the pipeline takes it.
  g_object_set(source, "is-live", TRUE, nullptr);
  return source;
}

class AudioRecorderPlugin : public PluginFixture {
 protected:
  // The base SetUp comes first because registerPlugin takes its registrar from the view made
  // there.
  void SetUp() override {
    PluginFixture::SetUp();
    registerPlugin(channels::kAudioRecorderPlugin, audio_recorder_plugin_register_with_registrar);
  }
  void TearDown() override {
    // Without this the tone would carry over to later tests in the process, and the test that
    // expects no microphone would find a source.
    audio_recorder_plugin_set_source_factory(nullptr);
    PluginFixture::TearDown();
  }
  TempDir dir;
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(AudioRecorderPlugin, WithoutAMicrophoneStartFailsClearlyAndRecordsNothing) {
  EXPECT_EQ(call(channels::kAudioRecorder, "hasPermission").result, true);
  const std::string path = dir.file("voice_1.m4a");
  auto started = call(channels::kAudioRecorder, "start", {{"path", path}});
  ASSERT_TRUE(started.answered);
  EXPECT_EQ(started.kind, ME_METHOD_RESULT_ERROR);
  EXPECT_EQ(started.code, "no-microphone");
  EXPECT_EQ(started.message, "No microphone was found");
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(call(channels::kAudioRecorder, "isRecording").result, false);
  // Stopping when nothing is being recorded is a success with a null result, not an error.
  auto stopped = call(channels::kAudioRecorder, "stop");
  ASSERT_TRUE(stopped.ok());
  EXPECT_TRUE(stopped.result.is_null());
}

// Decodes the file to the end; the error text, or empty when it played through.
std::string decode(const std::string& path) {
  g_autofree gchar* description = g_strdup_printf(
      "filesrc location=\"%s\" ! qtdemux ! aacparse ! avdec_aac ! audioconvert ! fakesink",
      path.c_str());
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description, &error);
  if (pipeline == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    return text;
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Blocks for up to 10 seconds for the end of the stream or an error, whichever comes first;
  // other messages are dropped, and a null message means the time ran out.
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 10 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  std::string result = message == nullptr ? "timed out" : "";
  if (message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    gst_message_parse_error(message, &error, nullptr);
    result = error->message;
    g_error_free(error);
  }
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  // GStreamer elements must be in the NULL state before their last reference goes, so this
  // precedes the unref of the pipeline.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return result;
}

TEST_F(AudioRecorderPlugin, RecordsAPlayableM4aFromAnExplicitSource) {
  ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
  audio_recorder_plugin_set_source_factory(toneSource);
  const std::string path = dir.file("voice_2.m4a");
  auto started =
      call(channels::kAudioRecorder, "start",
           {{"path", path}, {"bitRate", 128000}, {"samplingRate", 44100}, {"numChannels", 2}});
  ASSERT_TRUE(started.ok()) << started.code << ": " << started.message;
  EXPECT_EQ(call(channels::kAudioRecorder, "isRecording").result, true);
  // A second start is refused while the first runs on: the stop below still answers the first
  // path.
  EXPECT_EQ(call(channels::kAudioRecorder, "start", {{"path", dir.file("other.m4a")}}).code,
            "already-recording");

  // Some audio reaches the file before we stop.
  ASSERT_TRUE(pumpUntil([&] { return fileSize(path) > 8192; }, 15000));
  auto stopped = call(channels::kAudioRecorder, "stop");
  ASSERT_TRUE(stopped.ok()) << stopped.code << ": " << stopped.message;
  EXPECT_EQ(stopped.result, path);
  EXPECT_EQ(call(channels::kAudioRecorder, "isRecording").result, false);

  // The muxer saw the end of the stream and wrote its index: the file plays.
  const std::string bytes = contents(path);
  // These are MP4 box names: the file type, the index and the audio sample entry.
  EXPECT_NE(bytes.find("ftyp"), std::string::npos);
  EXPECT_NE(bytes.find("moov"), std::string::npos);
  EXPECT_NE(bytes.find("mp4a"), std::string::npos);
  EXPECT_EQ(decode(path), "");
}

TEST_F(AudioRecorderPlugin, CancelStopsAndDiscardsTheFile) {
  audio_recorder_plugin_set_source_factory(toneSource);
  const std::string path = dir.file("voice_3.m4a");
  ASSERT_TRUE(call(channels::kAudioRecorder, "start", {{"path", path}}).ok());
  ASSERT_TRUE(call(channels::kAudioRecorder, "cancel").ok());
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(call(channels::kAudioRecorder, "isRecording").result, false);
  EXPECT_TRUE(call(channels::kAudioRecorder, "stop").result.is_null());
}

}  // namespace
}  // namespace morvane::testing
