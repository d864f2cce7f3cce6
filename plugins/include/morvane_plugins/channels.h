// Names of the plugin method channels and their methods: the contract between the app and the
// native plugins. Arguments and results are JSON; see each plugin for the fields.
#ifndef MORVANE_PLUGINS_CHANNELS_H_
#define MORVANE_PLUGINS_CHANNELS_H_

namespace morvane::channels {

// Plugin names as registered with the plugin registry, in registration order.
inline constexpr const char* kFileSelectorPlugin = "FileSelectorPlugin";
inline constexpr const char* kSecureStorePlugin = "SecureStorePlugin";
inline constexpr const char* kAudioRecorderPlugin = "AudioRecorderPlugin";
inline constexpr const char* kSqliteLoaderPlugin = "SqliteLoaderPlugin";
inline constexpr const char* kUrlLauncherPlugin = "UrlLauncherPlugin";

// "openFile" {title?, initialDirectory?, acceptedTypeGroups?: [{label, extensions: [..]}]}
//    -> path | null (cancelled)
// "getSavePath" {title?, initialDirectory?, suggestedName?} -> path | null (cancelled)
inline constexpr const char* kFileSelector = "morvane/file_selector";

// "read" {key} -> string | null;  "write" {key, value: string | null} -> null (null deletes);
// "delete" {key} -> null;  "readAll" {} -> {key: value}
inline constexpr const char* kSecureStore = "morvane/secure_store";

// "hasPermission" {} -> bool;  "start" {path, bitRate?, samplingRate?} -> null;
// "stop" {} -> path | null;  "isRecording" {} -> bool. Error code "no-microphone" when no capture
// device exists.
inline constexpr const char* kAudioRecorder = "morvane/audio_recorder";

// "version" {} -> {version, libraryPath}
inline constexpr const char* kSqliteLoader = "morvane/sqlite_loader";

// "canLaunch" {url} -> bool;  "launch" {url} -> bool
inline constexpr const char* kUrlLauncher = "morvane/url_launcher";

}  // namespace morvane::channels

#endif  // MORVANE_PLUGINS_CHANNELS_H_
