// The staff chat of the fake server: GET "/chat/channels", GET "/chat/channels/{id}/messages" (the
// latest "limit" messages, oldest first), POST "/chat/channels/{id}/read" and POST "/chat/messages"
// (a text, or a voice note whose "audio_blob_id" is an uploaded blob: the message carries the
// blob's "audio_url"). A posted message is answered {"message": …} and broadcast as
// {"type": "new_message", "message": …} on "ChatRoomChannel".
//
// The café's demo chat: the channels "general" and "kitchen", a direct conversation, and messages
// from two people and the assistant bot. Tests change the data freely and announce frames with
// DevServer::broadcast.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_CHAT_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_CHAT_H_

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

struct DemoChat {
  static constexpr const char* kChannel = "ChatRoomChannel";

  std::vector<nlohmann::json> channels;
  std::map<std::string, std::vector<nlohmann::json>> messages;  // by channel id, oldest first
  // The display name of a signed-in user who posts; the user id when it gives none.
  std::function<std::string(const std::string& userId)> senderName;
  // When a posted message was sent (tests give their clock).
  std::function<std::chrono::system_clock::time_point()> clock = [] {
    return std::chrono::system_clock::now();
  };
  int nextId = 1;

  // A message as the server renders it, created at `at` (UTC, with a zone designator).
  static nlohmann::json message(const std::string& id, const std::string& channelId,
                                const std::string& senderId, const std::string& senderName,
                                const std::string& body, std::chrono::system_clock::time_point at,
                                bool bot = false);
  nlohmann::json* channel(const std::string& id);
};

// `senderName` names the signed-in users who post (DemoChat::senderName). The seeded messages
// are dated from the last 10:00 local time at or before `now`: the same on every start that day.
std::shared_ptr<DemoChat> installDemoChat(
    DevServer& server, std::function<std::string(const std::string& userId)> senderName = {},
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_CHAT_H_
