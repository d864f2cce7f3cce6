// The camera, barcode and sound library (media/morvane_media.h), found beside the app's own
// libraries and loaded on first use: GStreamer and the code reader are not mapped before a camera
// is opened, a code decoded or a voice note played.
#ifndef MORVANE_APP_SERVICES_PLATFORM_MEDIA_LIBRARY_H_
#define MORVANE_APP_SERVICES_PLATFORM_MEDIA_LIBRARY_H_

#include <optional>
#include <string>

#include "media/morvane_media.h"

namespace morvane {

struct MediaLibrary {
  decltype(&morvane_decode_codes) decodeCodes = nullptr;
  decltype(&morvane_media_init) init = nullptr;
  decltype(&morvane_camera_open) cameraOpen = nullptr;
  decltype(&morvane_camera_pull) cameraPull = nullptr;
  decltype(&morvane_camera_close) cameraClose = nullptr;
  decltype(&morvane_audio_output_present) audioOutputPresent = nullptr;
  decltype(&morvane_player_open) playerOpen = nullptr;
  decltype(&morvane_player_set_state) playerSetState = nullptr;
  decltype(&morvane_player_rewind) playerRewind = nullptr;
  decltype(&morvane_player_query) playerQuery = nullptr;
  decltype(&morvane_player_free) playerFree = nullptr;
};

struct MediaLibraryLoad {
  // Absent when the library could not be loaded; then `error` says why.
  std::optional<MediaLibrary> library;
  std::string error;
};

inline constexpr const char* kMediaLibraryName = "libmorvane_media.so";

// The library beside the app's code, loaded by the first call of the program and kept for its
// life; thread-safe. Blocking (tens of milliseconds) the first time: call it off the main loop
// where it can be the first.
const MediaLibraryLoad& mediaLibrary();

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_PLATFORM_MEDIA_LIBRARY_H_
