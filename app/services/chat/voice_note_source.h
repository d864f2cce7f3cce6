// Where a voice note may be fetched from. A note's address comes from whoever sent the message,
// so the terminal contacts only the servers of its own business: the API server's origin (scheme,
// host and port), or the origin of a blob host that one of the server's direct uploads named.
// Plain http is taken only where the server address itself may use it (a loopback or
// local-network host); elsewhere https.
#ifndef MORVANE_APP_SERVICES_CHAT_VOICE_NOTE_SOURCE_H_
#define MORVANE_APP_SERVICES_CHAT_VOICE_NOTE_SOURCE_H_

#include <optional>
#include <string>

namespace morvane {

class VoiceNoteSource {
 public:
  static constexpr const char* kOtherHostMessage =
      "Not played: this voice note is not on your business's server.";
  static constexpr const char* kInsecureMessage =
      "Not played: this voice note's address is not secure (https).";

  // Nothing when `url` may be fetched; otherwise the words for the operator.
  static std::optional<std::string> refusal(const std::string& url);
  // The origin of the address a direct upload put its bytes to (kept while the app runs).
  static void rememberBlobHost(const std::string& uploadUrl);
  // No blob host known (tests).
  static void forgetBlobHosts();
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CHAT_VOICE_NOTE_SOURCE_H_
