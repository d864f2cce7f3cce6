#include "app/services/platform/audio_player.h"

#include <gst/gst.h>

#include <fmt/format.h>

#include <coroutine>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/services/api/http_transport.h"
#include "app/services/chat/voice_note_source.h"
#include "app/utils/uuid.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPositionInterval{200};
// A minute of the recorder's AAC is about 1 MB; no voice note comes near this.
constexpr std::size_t kMaxVoiceNoteBytes = 16u * 1024u * 1024u;

// Writes a fetched note into this user's private cache folder; gives its path.
std::string saveNote(const std::string& bytes) {
  const std::filesystem::path folder =
      privateFolder(std::filesystem::path(g_get_user_cache_dir()) / "morvane" / "voice-notes");
  const std::string path = (folder / (newUuidV4() + ".m4a")).string();
  GError* error = nullptr;
  if (!g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    const std::string why = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("the voice note could not be kept: " + why);
  }
  return path;
}

// Off the main loop: the note's file goes once its player is released.
void removeNote(std::string path) {
  backgroundExecutor().execute([path = std::move(path)] {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  });
}

// Whether the machine has a sound output: a sound server or card lists one. Without one the
// player renders into a silent sink that keeps real time, so a note still plays to its end.
bool hasAudioOutput() {
  static std::once_flag once;
  static bool found = false;
  std::call_once(once, [] {
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
    if (gst_device_monitor_start(monitor)) {
      GList* devices = gst_device_monitor_get_devices(monitor);
      found = devices != nullptr;
      g_list_free_full(devices, gst_object_unref);
      gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
  });
  return found;
}

struct LoadState {
  bool done = false;
  std::string failure;
  std::coroutine_handle<> waiter;

  void finish(std::string why) {
    if (done) return;
    done = true;
    failure = std::move(why);
    if (waiter) postToMain([h = waiter] { h.resume(); });
  }
};

struct LoadAwaiter {
  std::shared_ptr<LoadState> state;
  bool await_ready() const noexcept { return state->done; }
  void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
  void await_resume() const noexcept {}
};

std::optional<milliseconds> query(GstElement* pipeline, bool duration) {
  gint64 value = 0;
  const bool ok = duration ? gst_element_query_duration(pipeline, GST_FORMAT_TIME, &value)
                           : gst_element_query_position(pipeline, GST_FORMAT_TIME, &value);
  if (!ok || value < 0) return std::nullopt;
  return milliseconds(value / GST_MSECOND);
}

class GstAudioPlayer : public AudioPlayer {
 public:
  explicit GstAudioPlayer(Clock& clock) : clock_(clock) {}
  ~GstAudioPlayer() override {
    *alive_ = false;
    poll_.stop();
    release();
    if (load_) load_->finish("the player was released");
  }

  Task<void> setUrl(std::string url) override {
    if (!isWebAudioUrl(url)) throw std::runtime_error("not a web address: " + url);
    if (const auto refused = VoiceNoteSource::refusal(url)) throw std::runtime_error(*refused);
    const std::shared_ptr<bool> alive = alive_;
    auto probe = background([] {
      GError* error = nullptr;
      if (!gst_init_check(nullptr, nullptr, &error)) {
        const std::string why = error != nullptr ? error->message : "GStreamer did not start";
        g_clear_error(&error);
        throw std::runtime_error(why);
      }
      return hasAudioOutput();
    });
    const bool speakers = co_await std::move(probe);
    if (!*alive) throw std::runtime_error("the player was released");
    // Fetched here rather than by a GStreamer source: the address was checked above, a redirect
    // stays on its origin, no token goes with it and the length is bounded.
    HttpRequest request;
    request.url = url;
    request.limits.bodyBytes = kMaxVoiceNoteBytes;
    const HttpReply reply = co_await HttpTransport::send(std::move(request));
    if (!*alive) throw std::runtime_error("the player was released");
    if (!reply.status) throw std::runtime_error("the voice note was not fetched: " + reply.message);
    if (*reply.status != 200) {
      throw std::runtime_error(fmt::format("the voice note was not fetched: the server answered {}",
                                           *reply.status));
    }
    auto saving = background([body = reply.body] { return saveNote(body); });
    std::string path = co_await std::move(saving);
    if (!*alive) {
      removeNote(path);
      throw std::runtime_error("the player was released");
    }
    std::shared_ptr<LoadState> load = open(std::move(path), speakers);
    LoadAwaiter loaded{load};
    co_await loaded;
    if (!load->failure.empty()) throw std::runtime_error(load->failure);
  }

  void play() override {
    if (pipeline_ == nullptr) return;
    if (ended_) {
      gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                              static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH), 0);
      ended_ = false;
    }
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    update(true);
    poll_ = Timer::periodic(clock_, kPositionInterval, [this] { update(state().playing); });
  }

  void pause() override {
    if (pipeline_ == nullptr) return;
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    poll_.stop();
    update(false);
  }

 private:
  // Plays the file through the one chain the recorder's notes need (AAC in an MP4 container),
  // not through every demuxer and decoder installed.
  std::shared_ptr<LoadState> open(std::string path, bool speakers) {
    release();
    file_ = std::move(path);
    ended_ = false;
    load_ = std::make_shared<LoadState>();
    const std::string description =
        std::string("filesrc name=source ! qtdemux name=demux demux. ! queue ! aacparse ! "
                    "avdec_aac ! audioconvert ! audioresample ! ") +
        (speakers ? "autoaudiosink" : "fakesink sync=true");
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    if (error != nullptr) {
      const std::string why = error->message;
      g_clear_error(&error);
      if (pipeline_ != nullptr) gst_object_unref(pipeline_);
      pipeline_ = nullptr;
      load_->finish("the voice note cannot be played here: " + why);
      return load_;
    }
    gst_object_ref_sink(pipeline_);
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
    g_object_set(source, "location", file_.c_str(), nullptr);
    gst_object_unref(source);
    GstBus* bus = gst_element_get_bus(pipeline_);
    busWatch_ = gst_bus_add_watch(bus, &GstAudioPlayer::onBus, this);
    gst_object_unref(bus);
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
      load_->finish("the voice note could not be opened");
    }
    return load_;
  }

  void release() {
    if (busWatch_ != 0) {
      g_source_remove(busWatch_);
      busWatch_ = 0;
    }
    if (pipeline_ != nullptr) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
      pipeline_ = nullptr;
    }
    if (!file_.empty()) removeNote(std::exchange(file_, std::string()));
  }

  void update(bool playing) {
    AudioPlayerState next = state();
    next.playing = playing;
    if (pipeline_ != nullptr) {
      if (const auto d = query(pipeline_, true)) next.duration = d;
      if (ended_) {
        next.position = next.duration;
      } else if (const auto p = query(pipeline_, false)) {
        next.position = p;
      }
    }
    if (next != state()) setState(std::move(next));
  }

  static gboolean onBus(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<GstAudioPlayer*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_ASYNC_DONE:
        if (self->load_ && !self->load_->done) {
          self->update(false);
          self->load_->finish("");
        }
        break;
      case GST_MESSAGE_DURATION_CHANGED:
        self->update(self->state().playing);
        break;
      case GST_MESSAGE_EOS:
        self->poll_.stop();
        self->ended_ = true;
        gst_element_set_state(self->pipeline_, GST_STATE_PAUSED);
        self->update(false);
        break;
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const std::string why = error != nullptr ? error->message : "the voice note failed";
        g_clear_error(&error);
        logf("AUDIO", "playback failed: {}", why);
        self->poll_.stop();
        if (self->load_ && !self->load_->done) self->load_->finish(why);
        if (self->pipeline_ != nullptr) gst_element_set_state(self->pipeline_, GST_STATE_READY);
        self->update(false);
        break;
      }
      default:
        break;
    }
    return G_SOURCE_CONTINUE;
  }

  Clock& clock_;
  std::string file_;  // the fetched note, removed with the pipeline
  GstElement* pipeline_ = nullptr;
  guint busWatch_ = 0;
  bool ended_ = false;
  Timer poll_;
  std::shared_ptr<LoadState> load_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class GstAudioPlayerFactory : public AudioPlayerFactory {
 public:
  explicit GstAudioPlayerFactory(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}
  std::unique_ptr<AudioPlayer> create() override {
    return std::make_unique<GstAudioPlayer>(*clock_);
  }

 private:
  std::shared_ptr<Clock> clock_;
};

}  // namespace

bool isWebAudioUrl(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const std::string scheme = g_uri_get_scheme(uri) != nullptr ? g_uri_get_scheme(uri) : "";
  const char* host = g_uri_get_host(uri);
  const bool web = (g_ascii_strcasecmp(scheme.c_str(), "http") == 0 ||
                    g_ascii_strcasecmp(scheme.c_str(), "https") == 0) &&
                   host != nullptr && *host != '\0';
  g_uri_unref(uri);
  return web;
}

std::shared_ptr<AudioPlayerFactory> makeGstAudioPlayerFactory(std::shared_ptr<Clock> clock) {
  return std::make_shared<GstAudioPlayerFactory>(std::move(clock));
}

}  // namespace morvane
