/*
 * Records voice notes by passing each call to the recorder plugin over a platform channel and
 * checking the type of what comes back. A second recorder stands in where there is no plugin and
 * fails at start.
 */
#include "app/services/platform/audio_recorder.h"

#include <glib.h>
#include <morvane_plugins/channels.h>

#include <stdexcept>

namespace morvane {
namespace {
// Built outside the coroutines: GCC 12 cannot hold a braced JSON literal in a coroutine body.
nlohmann::json startArguments(const std::string& path, const AudioRecordConfig& config) {
  return nlohmann::json{{"path", path},
                        {"bitRate", config.bitRate},
                        {"samplingRate", config.samplingRate},
                        {"numChannels", config.numChannels}};
}
}  // namespace

std::string AudioRecorder::temporaryDirectory() const { return g_get_tmp_dir(); }

ChannelAudioRecorder::ChannelAudioRecorder(MeMessenger* messenger)
    : channel_(messenger, channels::kAudioRecorder) {}

Task<bool> ChannelAudioRecorder::hasPermission() {
  const nlohmann::json answer = co_await channel_.invoke("hasPermission");
  // A reply that is not a boolean, null included, counts as no permission.
  co_return answer.is_boolean() && answer.get<bool>();
}

Task<void> ChannelAudioRecorder::start(std::string path, AudioRecordConfig config) {
  // Awaited although the reply is unused, so that a plugin error reaches the caller.
  const nlohmann::json answer = co_await channel_.invoke("start", startArguments(path, config));
  (void)answer;
}

Task<std::optional<std::string>> ChannelAudioRecorder::stop() {
  const nlohmann::json answer = co_await channel_.invoke("stop");
  // A reply without a path means there is no finished file.
  if (!answer.is_string()) co_return std::nullopt;
  co_return answer.get<std::string>();
}

Task<void> ChannelAudioRecorder::cancel() {
  const nlohmann::json answer = co_await channel_.invoke("cancel");
  (void)answer;
}

Task<void> NoAudioRecorder::start(std::string, AudioRecordConfig) {
  throw std::runtime_error(kNoMicrophone);
  // Not reached, but it makes this function a coroutine, so the error travels in the task to
  // whoever awaits it instead of being thrown by the call itself.
  co_return;
}

}  // namespace morvane
