/*
 * Fetches a voice note over HTTP, saves it to a private file and plays it through the media
 * library, publishing position and duration as notifier state. setUrl runs the steps in order:
 * check the address, load the library, fetch, save, open, then wait on a LoadState that the
 * library's events finish. play and pause drive the opened pipeline, and a timer refreshes the
 * position while it plays. The player can be destroyed during any of setUrl's waits, so a shared
 * flag outlives it and is checked before members are used again.
 */
#include "app/services/platform/audio_player.h"

#include <fmt/format.h>
#include <glib.h>

#include <coroutine>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/services/api/http_transport.h"
#include "app/services/chat/voice_note_source.h"
#include "app/services/platform/media_library.h"
#include "app/utils/uuid.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPositionInterval{200};
// A minute of the recorder's AAC is about 1 MB; no voice note comes near this.
constexpr std::size_t kMaxVoiceNoteBytes = 16u * 1024u * 1024u;

// Writes a fetched note into this user's private cache folder; gives its path.
std::string saveNote(const std::string& bytes) {
  // The random name keeps two players of the same note from sharing a file, so removing one's copy
  // leaves the other's alone.
  const std::filesystem::path folder =
      privateFolder(std::filesystem::path(g_get_user_cache_dir()) / "morvane" / "voice-notes");
  const std::string path = (folder / (newUuidV4() + ".m4a")).string();
  GError* error = nullptr;
  // Mode 0600 lets only the owning user read the note.
  if (!g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    // The message is copied before g_clear_error frees it.
    const std::string why = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("the voice note could not be kept: " + why);
  }
  return path;
}

// Off the main loop: the note's file goes once its player is released.
void removeNote(std::string path) {
  backgroundExecutor().execute([path = std::move(path)] {
    // Taking an error code keeps remove from throwing on the worker; a file that is already gone
    // is of no concern.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  });
}

// The one-time outcome of opening a note, shared by the player and the waiting setUrl so that it
// survives whichever goes first. An empty failure means success.
struct LoadState {
  bool done = false;
  std::string failure;
  std::coroutine_handle<> waiter;

  void finish(std::string why) {
    // The first outcome wins: a release after a successful load changes nothing.
    if (done) return;
    done = true;
    failure = std::move(why);
    // Resumed from the loop, not in place, because finish can be called from the destructor or
    // from an event callback, and the awaiting code would otherwise run inside it.
    if (waiter) postToMain([h = waiter] { h.resume(); });
  }
};

struct LoadAwaiter {
  std::shared_ptr<LoadState> state;
  // open can finish the load before it is awaited, as when no player could be made. Suspending
  // then would wait for a resume that has already been passed over.
  bool await_ready() const noexcept { return state->done; }
  void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
  void await_resume() const noexcept {}
};

// The library of a player that was opened: loaded by then.
const MediaLibrary& media() { return *mediaLibrary().library; }

class GstAudioPlayer : public AudioPlayer {
 public:
  explicit GstAudioPlayer(Clock& clock) : clock_(clock) {}
  // The flag falls first, so a setUrl still fetching or saving stops at its next check. One
  // already waiting for the load is woken by finish with an error, and from there touches its
  // local load and no member.
  ~GstAudioPlayer() override {
    *alive_ = false;
    poll_.stop();
    release();
    if (load_) load_->finish("the player was released");
  }

  Task<void> setUrl(std::string url) override {
    if (!isWebAudioUrl(url)) throw std::runtime_error("not a web address: " + url);
    if (const auto refused = VoiceNoteSource::refusal(url)) throw std::runtime_error(*refused);
    // A copy held by the coroutine itself, since alive_ goes away with the player.
    const std::shared_ptr<bool> alive = alive_;
    // The sound library is loaded, and the machine's outputs looked for, off the main loop.
    auto probe = background([] {
      const MediaLibraryLoad& load = mediaLibrary();
      if (!load.library) throw std::runtime_error(load.error);
      char error[256] = "";
      if (load.library->init(error, sizeof error) != 0) throw std::runtime_error(error);
      return load.library->audioOutputPresent() != 0;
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
    // No status means that no HTTP answer came; an answer other than 200 is reported separately
    // below.
    if (!reply.status) throw std::runtime_error("the voice note was not fetched: " + reply.message);
    if (*reply.status != 200) {
      throw std::runtime_error(
          fmt::format("the voice note was not fetched: the server answered {}", *reply.status));
    }
    auto saving = background([body = reply.body] { return saveNote(body); });
    std::string path = co_await std::move(saving);
    if (!*alive) {
      // The file was written but no player has taken it over, so release would not remove it.
      removeNote(path);
      throw std::runtime_error("the player was released");
    }
    std::shared_ptr<LoadState> load = open(std::move(path), speakers);
    LoadAwaiter loaded{load};
    co_await loaded;
    // No check of the alive flag is needed here, because only the local load is read.
    if (!load->failure.empty()) throw std::runtime_error(load->failure);
  }

  void play() override {
    // Before a note has been opened there is nothing to play, and the call is ignored.
    if (player_ == nullptr) return;
    // An ended note stands at its end, so it is rewound to play again from the start.
    if (ended_) {
      media().playerRewind(player_);
      ended_ = false;
    }
    media().playerSetState(player_, MORVANE_PLAYER_PLAYING);
    update(true);
    // Each tick passes on the current playing flag, so polling refreshes the times without
    // changing whether the note counts as playing.
    poll_ = Timer::periodic(clock_, kPositionInterval, [this] { update(state().playing); });
  }

  void pause() override {
    if (player_ == nullptr) return;
    media().playerSetState(player_, MORVANE_PLAYER_PAUSED);
    poll_.stop();
    update(false);
  }

 private:
  // Replaces any earlier note and returns the state that setUrl waits on. Failures are put in that
  // state rather than thrown, so setUrl reports them in one place.
  std::shared_ptr<LoadState> open(std::string path, bool speakers) {
    release();
    file_ = std::move(path);
    ended_ = false;
    load_ = std::make_shared<LoadState>();
    char error[256] = "";
    // The library keeps this as the event data, so the pipeline must be freed before the object is
    // gone; the destructor does so through release.
    player_ = media().playerOpen(file_.c_str(), speakers ? 1 : 0, &GstAudioPlayer::onEvent, this,
                                 error, sizeof error);
    if (player_ == nullptr) {
      load_->finish(std::string("the voice note cannot be played here: ") + error);
      return load_;
    }
    // Asking for the paused state starts the loading; success is reported later by the LOADED
    // event, not by this return value.
    if (media().playerSetState(player_, MORVANE_PLAYER_PAUSED) != 0) {
      load_->finish("the voice note could not be opened");
    }
    return load_;
  }

  // The pipeline is freed before its file is removed. Both members are left empty, so a second
  // call does nothing.
  void release() {
    if (player_ != nullptr) {
      media().playerFree(player_);
      player_ = nullptr;
    }
    if (!file_.empty()) removeNote(std::exchange(file_, std::string()));
  }

  // Needs an open player. A nonzero result from the library means the time is not known.
  std::optional<milliseconds> query(bool duration) const {
    std::int64_t ms = 0;
    if (media().playerQuery(player_, duration ? 1 : 0, &ms) != 0) return std::nullopt;
    return milliseconds(ms);
  }

  // Starts from the current state, so a time that cannot be read keeps its last value. Listeners
  // are told only when something differs.
  void update(bool playing) {
    AudioPlayerState next = state();
    next.playing = playing;
    if (player_ != nullptr) {
      if (const auto d = query(true)) next.duration = d;
      // The last poll may fall short of the end: a note of 1,100 ms might last be read near 1,000.
      // Using the duration makes the position finish exactly there.
      if (ended_) {
        next.position = next.duration;
      } else if (const auto p = query(false)) {
        next.position = p;
      }
    }
    if (next != state()) setState(std::move(next));
  }

  static void onEvent(void* data, MorvanePlayerEvent event, const char* message) {
    auto* self = static_cast<GstAudioPlayer*>(data);
    switch (event) {
      case MORVANE_PLAYER_LOADED:
        if (self->load_ && !self->load_->done) {
          // The state is updated before the load finishes, so a duration that is known is already
          // published when setUrl returns.
          self->update(false);
          self->load_->finish("");
        }
        break;
      case MORVANE_PLAYER_DURATION:
        self->update(self->state().playing);
        break;
      case MORVANE_PLAYER_ENDED:
        self->poll_.stop();
        // Set before update, which reads it to place the position at the end, and kept so that the
        // next play rewinds.
        self->ended_ = true;
        media().playerSetState(self->player_, MORVANE_PLAYER_PAUSED);
        self->update(false);
        break;
      case MORVANE_PLAYER_FAILED: {
        const std::string why = message != nullptr ? message : "the voice note failed";
        logf("AUDIO", "playback failed: {}", why);
        self->poll_.stop();
        // A failure while loading becomes setUrl's error; one during playback is logged and shows
        // as playing turning false.
        if (self->load_ && !self->load_->done) self->load_->finish(why);
        media().playerSetState(self->player_, MORVANE_PLAYER_READY);
        self->update(false);
        break;
      }
    }
  }

  // Held by reference, so the clock must outlive the player; the factory shares its ownership but
  // the players do not.
  Clock& clock_;
  std::string file_;  // the fetched note, removed with the pipeline
  MorvanePlayer* player_ = nullptr;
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
  // Worked out before the unref, because host points into the parsed URI.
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
