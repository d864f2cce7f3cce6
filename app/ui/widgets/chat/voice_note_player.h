// A voice note in a message: a play/pause button (named "Play voice note" or "Pause voice note"
// as its icon shows), a progress bar and the position and length under it. A note whose address
// VoiceNoteSource allows (the business's own servers) loads when it is shown, "Loading..." while
// it does, so its length reads before Play; an address it refuses is never contacted, and Play
// says why under the button. A failed load is said there too, and Play loads again and plays.
//
// Names: "voice-player", "voice-loading", "voice-play", "voice-progress", "voice-position",
// "voice-duration", "voice-notice".
#ifndef MORVANE_APP_UI_WIDGETS_CHAT_VOICE_NOTE_PLAYER_H_
#define MORVANE_APP_UI_WIDGETS_CHAT_VOICE_NOTE_PLAYER_H_

#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/services/platform/audio_player.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

class VoiceNotePlayer : public Gtk::Box {
 public:
  VoiceNotePlayer(AudioPlayerFactory& players, std::string audioUrl);
  ~VoiceNotePlayer() override;

  bool ready() const { return ready_; }
  bool loading() const { return fetching_; }
  AudioPlayer& player() { return *player_; }

  // Whole minutes, ":", whole seconds in two digits ("0:07", "2:30"); unknown counts as zero.
  static std::string format(std::optional<std::chrono::milliseconds> duration);
  // p / d clamped to 0..1; 0 when d is unknown or under 1 ms.
  static double progress(std::optional<std::chrono::milliseconds> position,
                         std::optional<std::chrono::milliseconds> duration);

 private:
  // `play`: plays once loaded (a load Play started again after a failure).
  static Task<void> load(VoiceNotePlayer* self, AliveGuard guard, std::string url, bool play);
  void startLoad(bool play);
  void onPlay();
  void say(const std::string& notice);
  void showPlayback(const AudioPlayerState& state);

  std::string audioUrl_;
  std::unique_ptr<AudioPlayer> player_;
  bool ready_ = false;
  bool fetching_ = false;
  Subscription changes_;
  AliveGuard guard_{*this};

  Gtk::Stack views_;
  Gtk::Box loading_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Spinner spinner_;
  Gtk::Label loadingText_{"Loading..."};
  Gtk::Box ready_box_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button play_;
  Gtk::Box track_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::ProgressBar bar_;
  Gtk::Box times_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label position_;
  Gtk::Label duration_;
  Gtk::Revealer noticeShown_;
  Gtk::Label notice_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CHAT_VOICE_NOTE_PLAYER_H_
