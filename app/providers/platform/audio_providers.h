// The microphone and the voice-note players of the chat screen.
#ifndef MORVANE_APP_PROVIDERS_PLATFORM_AUDIO_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_PLATFORM_AUDIO_PROVIDERS_H_

#include "app/core/provider.h"
#include "app/services/platform/audio_player.h"
#include "app/services/platform/audio_recorder.h"

namespace morvane {

// The recorder plugin when it is loaded; otherwise a recorder that finds no microphone.
extern const Provider<AudioRecorder> audioRecorderProvider;
// GStreamer players on the app's clock.
extern const Provider<AudioPlayerFactory> audioPlayerFactoryProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_PLATFORM_AUDIO_PROVIDERS_H_
