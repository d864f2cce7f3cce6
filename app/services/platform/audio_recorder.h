// The microphone, for voice notes: records AAC-LC into an .m4a file through the audio recorder
// plugin. A machine without a microphone says so when a recording starts ("No microphone was
// found"); nothing records a silent file or a test tone instead.
#ifndef MORVANE_APP_SERVICES_PLATFORM_AUDIO_RECORDER_H_
#define MORVANE_APP_SERVICES_PLATFORM_AUDIO_RECORDER_H_

#include <optional>
#include <string>

#include "app/core/platform_channel.h"
#include "app/core/task.h"

namespace morvane {

struct AudioRecordConfig {
  int bitRate = 128000;
  int samplingRate = 44100;
  int numChannels = 2;
};

class AudioRecorder {
 public:
  static constexpr const char* kNoMicrophone = "No microphone was found";

  virtual ~AudioRecorder() = default;
  virtual Task<bool> hasPermission() = 0;
  // Throws std::runtime_error (PlatformException from the plugin) with the operator's text when
  // the recording cannot start: kNoMicrophone on a machine without one.
  virtual Task<void> start(std::string path, AudioRecordConfig config) = 0;
  // The finished file; none when nothing was recording.
  virtual Task<std::optional<std::string>> stop() = 0;
  // Stops and deletes the file.
  virtual Task<void> cancel() = 0;
  // The user's temporary folder, where recordings go.
  virtual std::string temporaryDirectory() const;
};

// Over the plugin's channel.
class ChannelAudioRecorder : public AudioRecorder {
 public:
  explicit ChannelAudioRecorder(MeMessenger* messenger);
  Task<bool> hasPermission() override;
  Task<void> start(std::string path, AudioRecordConfig config) override;
  Task<std::optional<std::string>> stop() override;
  Task<void> cancel() override;

 private:
  PlatformChannel channel_;
};

// Where no plugin is loaded: permission is given, and every start finds no microphone.
class NoAudioRecorder : public AudioRecorder {
 public:
  Task<bool> hasPermission() override { co_return true; }
  Task<void> start(std::string path, AudioRecordConfig config) override;
  Task<std::optional<std::string>> stop() override { co_return std::nullopt; }
  Task<void> cancel() override { co_return; }
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_PLATFORM_AUDIO_RECORDER_H_
