// The chat's REST calls and the upload of a voice note. Lists come back empty when a request
// fails (the client has already logged it): chat follows what the terminal stored last.
#ifndef MORVANE_APP_SERVICES_CHAT_CHAT_API_SERVICE_H_
#define MORVANE_APP_SERVICES_CHAT_CHAT_API_SERVICE_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/task.h"
#include "app/services/api/api_client.h"
#include "app/services/api/api_response.h"

namespace morvane {

class ChatApiService {
 public:
  static constexpr int kMessageLimit = 50;

  ChatApiService(ApiClient client, Clock& clock) : client_(std::move(client)), clock_(&clock) {}

  ApiClient& client() { return client_; }

  // GET "/chat/channels": the reply's "channels"; empty when the request failed or the key is
  // missing or null. Throws when "channels" is not a list.
  Task<std::vector<nlohmann::json>> getChannels();
  // GET "/chat/channels/<id>/messages?limit=50": the reply's "messages", on the same terms.
  Task<std::vector<nlohmann::json>> getMessages(std::string channelId);
  // POST "/chat/channels/<id>/read"; the answer is not read.
  Task<void> markRead(std::string channelId);
  // POST "/chat/messages": the reply object of a 2xx answer, else nothing.
  Task<std::optional<nlohmann::json>> sendTextMessage(std::string text, std::string channelId);
  Task<std::optional<nlohmann::json>> sendAudioMessage(std::string audioBlobId,
                                                       std::string channelId);
  // The same post of a text, with the whole answer: a request that went out and got none may
  // have been stored by the server.
  Task<ApiResponse> postTextMessage(std::string text, std::string channelId);
  // Uploads the recording as "voice_note_<ms>.m4a" ("audio/m4a") to the configured server and
  // gives the blob's signed id. Throws std::runtime_error when the file cannot be read or either
  // request fails.
  Task<std::string> uploadAudioFile(std::string path);

 private:
  Task<std::optional<nlohmann::json>> sendMessage(JsonBody body);

  ApiClient client_;
  Clock* clock_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CHAT_CHAT_API_SERVICE_H_
