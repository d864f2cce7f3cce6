/*
 * Plays the parts of recorder and player without a sound device. The recorder logs its calls and
 * writes fixed bytes at stop(); the player suspends setUrl() until the test calls load() or
 * fail(), and finish() then resumes it from the event loop. The factory and its players share one
 * list, which the test uses to reach them.
 */
#include "tests/support/fake_audio.h"

#include <fstream>
#include <stdexcept>

#include "app/core/event_loop.h"

namespace morvane::testing {

Task<void> FakeAudioRecorder::start(std::string path, AudioRecordConfig config) {
  // Thrown before anything is recorded, so a failed start leaves started and recording as they
  // were.
  if (startFailure) throw std::runtime_error(*startFailure);
  started.push_back(path);
  configs.push_back(config);
  recording = true;
  co_return;
}

Task<std::optional<std::string>> FakeAudioRecorder::stop() {
  ++stops;
  if (!recording) co_return std::nullopt;
  recording = false;
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(started.back(), std::ios::binary) << fileBytes;
  co_return started.back();
}

Task<void> FakeAudioRecorder::cancel() {
  ++cancels;
  recording = false;
  co_return;
}

FakeAudioPlayer::~FakeAudioPlayer() {
  // The slot is nulled, not erased, so the indexes of the other players stay valid.
  shared_->players[index_] = nullptr;
  if (loading_) {
    *failed_ = true;
    finish();
  }
}

namespace {
struct Waiting {
  std::coroutine_handle<>* waiter;
  bool* loading;
  bool await_ready() const noexcept { return !*loading; }
  void await_suspend(std::coroutine_handle<> h) { *waiter = h; }
  void await_resume() const noexcept {}
};
}  // namespace

Task<void> FakeAudioPlayer::setUrl(std::string source) {
  url = source;
  if (shared_->loadAtOnce) {
    AudioPlayerState next = state();
    next.duration = *shared_->loadAtOnce;
    next.position = std::chrono::milliseconds(0);
    setState(next);
    co_return;
  }
  loading_ = true;
  *failed_ = false;
  // The player may be released while this waits: only the flag, kept apart, is read afterwards.
  const std::shared_ptr<bool> failed = failed_;
  Waiting waiting{&waiter_, &loading_};
  co_await waiting;
  if (*failed) throw std::runtime_error("the voice note could not be loaded");
}

void FakeAudioPlayer::finish() {
  loading_ = false;
  if (waiter_) {
    // Clearing waiter_ first means the handle is posted once only.
    auto h = std::exchange(waiter_, {});
    postToMain([h] { h.resume(); });
  }
}

void FakeAudioPlayer::load(std::chrono::milliseconds duration) {
  AudioPlayerState next = state();
  next.duration = duration;
  next.position = std::chrono::milliseconds(0);
  // Set before finish(), so the duration is in place when setUrl() resumes.
  setState(next);
  finish();
}

void FakeAudioPlayer::fail() {
  *failed_ = true;
  finish();
}

void FakeAudioPlayer::play() {
  ++plays;
  AudioPlayerState next = state();
  next.playing = true;
  setState(next);
}

void FakeAudioPlayer::pause() {
  AudioPlayerState next = state();
  next.playing = false;
  setState(next);
}

void FakeAudioPlayer::moveTo(std::chrono::milliseconds position) {
  AudioPlayerState next = state();
  next.position = position;
  setState(next);
}

std::unique_ptr<AudioPlayer> FakeAudioPlayerFactory::create() {
  auto player = std::make_unique<FakeAudioPlayer>(shared_, shared_->players.size());
  shared_->players.push_back(player.get());
  return player;
}

}  // namespace morvane::testing
