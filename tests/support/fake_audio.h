// The microphone and the voice-note players as the screen tests script them: a recorder whose
// permission, start failure and finished file the test sets, and players whose loading, duration
// and playback the test moves on.
#ifndef MORVANE_TESTS_SUPPORT_FAKE_AUDIO_H_
#define MORVANE_TESTS_SUPPORT_FAKE_AUDIO_H_

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/platform/audio_player.h"
#include "app/services/platform/audio_recorder.h"

namespace morvane::testing {

class FakeAudioRecorder : public AudioRecorder {
 public:
  bool permission = true;
  std::optional<std::string> startFailure;  // e.g. AudioRecorder::kNoMicrophone
  std::string folder = "/tmp";
  std::string fileBytes = "voice note bytes";  // written to the path when stopped
  std::vector<std::string> started;             // paths
  std::vector<AudioRecordConfig> configs;
  int stops = 0;
  int cancels = 0;
  bool recording = false;

  Task<bool> hasPermission() override { co_return permission; }
  Task<void> start(std::string path, AudioRecordConfig config) override;
  Task<std::optional<std::string>> stop() override;
  Task<void> cancel() override;
  std::string temporaryDirectory() const override { return folder; }
};

struct FakeAudioPlayers;

class FakeAudioPlayer : public AudioPlayer {
 public:
  FakeAudioPlayer(std::shared_ptr<FakeAudioPlayers> shared, std::size_t index)
      : shared_(std::move(shared)), index_(index) {}
  ~FakeAudioPlayer() override;
  Task<void> setUrl(std::string url) override;
  void play() override;
  void pause() override;

  // Completes the load under way: loaded with `duration`, or failed.
  void load(std::chrono::milliseconds duration);
  void fail();
  void moveTo(std::chrono::milliseconds position);

  std::optional<std::string> url;
  int plays = 0;

 private:
  void finish();
  std::shared_ptr<FakeAudioPlayers> shared_;
  std::size_t index_;
  bool loading_ = false;
  std::shared_ptr<bool> failed_ = std::make_shared<bool>(false);
  std::coroutine_handle<> waiter_;
};

struct FakeAudioPlayers {
  // Every player made, in order; a released one is null.
  std::vector<FakeAudioPlayer*> players;
  // Loaded at once with this duration when set; otherwise each load waits for the test.
  std::optional<std::chrono::milliseconds> loadAtOnce;
};

class FakeAudioPlayerFactory : public AudioPlayerFactory {
 public:
  std::unique_ptr<AudioPlayer> create() override;
  std::vector<FakeAudioPlayer*>& players() { return shared_->players; }
  void loadAtOnce(std::chrono::milliseconds duration) { shared_->loadAtOnce = duration; }

 private:
  std::shared_ptr<FakeAudioPlayers> shared_ = std::make_shared<FakeAudioPlayers>();
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_FAKE_AUDIO_H_
