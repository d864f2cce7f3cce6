/*
 * Opens the camera, barcode and sound library and gathers its entry points in one table. Callers
 * reach it through a single accessor, whose static holds the table or the reason for its absence
 * until the program ends.
 */
#include "app/services/platform/media_library.h"

#include "app/core/runtime_symbol.h"

namespace morvane {
namespace {

MediaLibraryLoad loadMediaLibrary(const std::string& path) {
  MediaLibraryLoad load;
  MediaLibrary library;
  const bool bound = openResident(path, kMediaLibraryName, load.error, [&library](void* m) {
    // The chain stops at the first symbol that fails to bind and leaves the later pointers null;
    // such a half-filled table stays local.
    return bindSymbol(m, "morvane_decode_codes", &library.decodeCodes) &&
           bindSymbol(m, "morvane_media_init", &library.init) &&
           bindSymbol(m, "morvane_camera_open", &library.cameraOpen) &&
           bindSymbol(m, "morvane_camera_pull", &library.cameraPull) &&
           bindSymbol(m, "morvane_camera_close", &library.cameraClose) &&
           bindSymbol(m, "morvane_audio_output_present", &library.audioOutputPresent) &&
           bindSymbol(m, "morvane_player_open", &library.playerOpen) &&
           bindSymbol(m, "morvane_player_set_state", &library.playerSetState) &&
           bindSymbol(m, "morvane_player_rewind", &library.playerRewind) &&
           bindSymbol(m, "morvane_player_query", &library.playerQuery) &&
           bindSymbol(m, "morvane_player_free", &library.playerFree);
  });
  if (bound) load.library = library;
  return load;
}

}  // namespace

const MediaLibraryLoad& mediaLibrary() {
  // A failed load is remembered too and not tried again before a restart.
  static const MediaLibraryLoad load = loadMediaLibrary(libraryBesideApp(kMediaLibraryName));
  return load;
}

}  // namespace morvane
