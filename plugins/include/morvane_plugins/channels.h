// Names of the plugin method channels and their methods: the contract between the app and the
// native plugins. Arguments and results are JSON; arguments are an object (or nothing). Every
// channel answers malformed arguments with the error code "bad-arguments" and an unknown method
// with "not implemented".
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
// "getSavePath" {title?, initialDirectory?, suggestedName?} -> path | null (cancelled); asks
//    before overwriting an existing file
inline constexpr const char* kFileSelector = "morvane/file_selector";

// "read" {key} -> string | null;  "write" {key, value: string | null} -> null (null deletes);
// "delete" {key} -> null (also when absent);  "readAll" {} -> {key: value}. Keyring failures are
// the error code "keyring" with the keyring's own message.
inline constexpr const char* kSecureStore = "morvane/secure_store";

// AAC-LC in an .m4a file. "hasPermission" {} -> bool (true: the desktop has no per-program
// permission);  "start" {path, bitRate? = 128000, samplingRate? = 44100, numChannels? = 2} -> null;
// "stop" {} -> path | null (null when nothing was recording);  "cancel" {} -> null (stops and
// deletes the file);  "isRecording" {} -> bool. Error codes: "no-microphone" when no capture
// device exists, "already-recording", "record-failed" (with GStreamer's message),
// "recorder-unavailable" (a GStreamer element is missing).
inline constexpr const char* kAudioRecorder = "morvane/audio_recorder";

// "version" {} -> {version, versionNumber, sourceId, libraryPath}
inline constexpr const char* kSqliteLoader = "morvane/sqlite_loader";

// "canLaunch" {url} -> bool;  "launch" {url} -> bool. Only http and https links with a host,
// mailto and tel leave the terminal; any other link answers false without being opened. A
// failed launch is the error code "launch-failed" with the desktop's message.
inline constexpr const char* kUrlLauncher = "morvane/url_launcher";

}  // namespace morvane::channels

#endif  // MORVANE_PLUGINS_CHANNELS_H_
