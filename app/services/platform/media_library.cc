#include "app/services/platform/media_library.h"

#include <gmodule.h>

#include "app/core/runtime_symbol.h"

namespace morvane {
namespace {

MediaLibraryLoad loadMediaLibrary(const std::string& path) {
  MediaLibraryLoad load;
  GModule* module = openLibrary(path, kMediaLibraryName, load.error);
  if (module == nullptr) return load;
  MediaLibrary library;
  if (!bindSymbol(module, "morvane_decode_codes", &library.decodeCodes) ||
      !bindSymbol(module, "morvane_media_init", &library.init) ||
      !bindSymbol(module, "morvane_camera_open", &library.cameraOpen) ||
      !bindSymbol(module, "morvane_camera_pull", &library.cameraPull) ||
      !bindSymbol(module, "morvane_camera_close", &library.cameraClose) ||
      !bindSymbol(module, "morvane_audio_output_present", &library.audioOutputPresent) ||
      !bindSymbol(module, "morvane_player_open", &library.playerOpen) ||
      !bindSymbol(module, "morvane_player_set_state", &library.playerSetState) ||
      !bindSymbol(module, "morvane_player_rewind", &library.playerRewind) ||
      !bindSymbol(module, "morvane_player_query", &library.playerQuery) ||
      !bindSymbol(module, "morvane_player_free", &library.playerFree)) {
    load.error = kMediaLibraryName + std::string(" lacks a function: ") + g_module_error();
    g_module_close(module);
    return load;
  }
  // GStreamer is not made to be unloaded: the library stays for the life of the program.
  g_module_make_resident(module);
  load.library = library;
  return load;
}

}  // namespace

const MediaLibraryLoad& mediaLibrary() {
  static const MediaLibraryLoad load = loadMediaLibrary(libraryBesideApp(kMediaLibraryName));
  return load;
}

}  // namespace morvane
