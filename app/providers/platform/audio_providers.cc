/*
 * Picks the audio implementations when the providers are built: the recorder depends on whether a
 * platform messenger exists, while the players take their clock from clockProvider, so a fake
 * clock set there reaches them too.
 */
#include "app/providers/platform/audio_providers.h"

#include <memory>

#include "app/core/platform_channel.h"
#include "app/providers/platform/clock_provider.h"

namespace morvane {

const Provider<AudioRecorder> audioRecorderProvider(
    "audioRecorderProvider", [](Ref&) -> std::shared_ptr<AudioRecorder> {
      if (MeMessenger* messenger = platformMessenger()) {
        return std::make_shared<ChannelAudioRecorder>(messenger);
      }
      return std::make_shared<NoAudioRecorder>();
    });

const Provider<AudioPlayerFactory> audioPlayerFactoryProvider(
    "audioPlayerFactoryProvider",
    [](Ref& ref) { return makeGstAudioPlayerFactory(ref.read(clockProvider)); });

}  // namespace morvane
