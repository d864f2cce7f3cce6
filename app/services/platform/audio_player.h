// Plays a voice note from its web address. The note is fetched by the app's own HTTP client, only
// from an address VoiceNoteSource allows (a "file:" or device address, another host, or plain
// http to a host outside the local network is refused), kept in a private file while its player
// lives, and played through one fixed GStreamer chain for the recorder's AAC in MP4 to the sound
// device, or to a silent output where there is none, so playback runs (and ends) the same way on
// a terminal without speakers.
#ifndef MORVANE_APP_SERVICES_PLATFORM_AUDIO_PLAYER_H_
#define MORVANE_APP_SERVICES_PLATFORM_AUDIO_PLAYER_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"

namespace morvane {

struct AudioPlayerState {
  bool playing = false;
  std::optional<std::chrono::milliseconds> position;
  std::optional<std::chrono::milliseconds> duration;  // unknown until loaded

  bool operator==(const AudioPlayerState&) const = default;
};

class AudioPlayer : public StateNotifier<AudioPlayerState> {
 public:
  AudioPlayer() : StateNotifier(AudioPlayerState{}) {}
  // Fetches and loads the note; completes once it is loaded. Throws std::runtime_error when it
  // cannot be (an address that is refused included). Released players stop playing.
  virtual Task<void> setUrl(std::string url) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
};

class AudioPlayerFactory {
 public:
  virtual ~AudioPlayerFactory() = default;
  virtual std::unique_ptr<AudioPlayer> create() = 0;
};

// True for an absolute http or https address with a host.
bool isWebAudioUrl(const std::string& url);

// GStreamer players whose position is read on `clock`'s timers while they play.
std::shared_ptr<AudioPlayerFactory> makeGstAudioPlayerFactory(std::shared_ptr<Clock> clock);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_PLATFORM_AUDIO_PLAYER_H_
