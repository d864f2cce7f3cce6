/*
 * Builds an in-memory staff chat with a seeded conversation and registers four routes on the dev
 * server that read and change it. The route handlers share one DemoChat, so what a test changes in
 * it shows in the next answer. A posted message is checked first, then added to its channel's
 * list, broadcast to subscribers and returned to the sender. Seed times hang on one anchor moment,
 * while posted messages take theirs from the chat's own clock.
 */
#include "tools/dev_server/demo_chat.h"

#include <ctime>
#include <optional>

namespace morvane::dev {
namespace {

using json = nlohmann::json;

// Fractions of a second are dropped by to_time_t. The text is 20 characters plus the terminator,
// so it fits the buffer, and the closing Z marks it as UTC.
std::string isoUtc(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The moment the seeded conversation is dated from: the last 10:00 local time at or before `now`.
// A restart of the server on the same day dates the seed the same, so a terminal that already
// holds the messages finds them unchanged.
std::chrono::system_clock::time_point seedAnchor(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // Read before tm_hour is overwritten below; afterwards the test would always see 10.
  const bool beforeTen = local.tm_hour < 10;
  local.tm_hour = 10;
  local.tm_min = 0;
  local.tm_sec = 0;
  // On the first of a month this gives day 0, which mktime turns into the last day of the month
  // before. At 09:15 on the 1st the anchor is therefore 10:00 on that last day.
  if (beforeTen) local.tm_mday -= 1;
  // A negative value makes mktime work out whether daylight saving applies at the anchor, which
  // may differ from `now`.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// The slug repeats the id. The description is passed as json rather than a string so that a direct
// conversation can carry null.
json channelRow(const std::string& id, const std::string& name, const std::string& type,
                const json& description, int unread, std::chrono::system_clock::time_point at) {
  return {{"id", id},          {"name", name},       {"slug", id},
          {"channel_type", type}, {"description", description}, {"unread_count", unread},
          {"created_at", isoUtc(at)}};
}

// Walks all the blobs because the search is by signed id and not by the map's key. Gives null when
// none matches, which the caller must check.
const DevServer::Blob* blobBySignedId(const DevServer& server, const std::string& signedId) {
  for (const auto& [key, blob] : server.blobs()) {
    if (blob.signedId == signedId) return &blob;
  }
  return nullptr;
}

}  // namespace

// Starts every message as an undeleted text; the post handler overwrites the type and body for a
// voice note.
json DemoChat::message(const std::string& id, const std::string& channelId,
                       const std::string& senderId, const std::string& senderName,
                       const std::string& body, std::chrono::system_clock::time_point at,
                       bool bot) {
  return {{"id", id},
          {"channel_id", channelId},
          {"sender_id", senderId},
          {"sender_name", senderName},
          {"sender_is_bot", bot},
          {"body", body},
          {"message_type", "text"},
          {"is_deleted", false},
          {"created_at", isoUtc(at)}};
}

// The pointer leads into the `channels` vector, so adding or removing channels can invalidate it.
// Null means the id is unknown, which the routes answer with 404.
json* DemoChat::channel(const std::string& id) {
  for (json& row : channels) {
    if (row.value("id", "") == id) return &row;
  }
  return nullptr;
}

std::shared_ptr<DemoChat> installDemoChat(
    DevServer& server, std::function<std::string(const std::string& userId)> senderName,
    std::chrono::system_clock::time_point now) {
  using std::chrono::minutes;
  auto state = std::make_shared<DemoChat>();
  state->senderName = std::move(senderName);
  now = seedAnchor(now);
  const auto day = now - std::chrono::hours(24 * 30);
  // The unread counts are set by hand and not derived from the messages below: "general" has four
  // messages and starts at 2 unread.
  state->channels = {
      channelRow("ch-general", "general", "public", "Everyone at the café", 2, day),
      channelRow("ch-kitchen", "kitchen", "public", "Orders, stock and the day's specials", 0,
                 day),
      channelRow("ch-dm-ko", "Ko Cashier", "direct", nullptr, 1, day),
  };
  // Listed oldest first, as the messages route relies on list order and never sorts. With the
  // anchor at 10:00 these fall at 08:25, 08:27, 08:40 and 09:30.
  state->messages["ch-general"] = {
      DemoChat::message("m-1", "ch-general", "user-owner", "Aye Owner",
                        "Morning all! Delivery of milk comes at ten.", now - minutes(95)),
      DemoChat::message("m-2", "ch-general", "user-owner", "Aye Owner",
                        "Please check the fridge when it arrives.", now - minutes(93)),
      DemoChat::message("m-3", "ch-general", "user-cashier", "Ko Cashier",
                        "Will do. Float counted: 50,000 MMK.", now - minutes(80)),
      DemoChat::message("m-4", "ch-general", "bot-assistant", "Morvee Assistant",
                        "Reminder: the card reader's daily settlement runs at 11 PM.",
                        now - minutes(30), true),
  };
  state->messages["ch-kitchen"] = {
      DemoChat::message("m-5", "ch-kitchen", "user-cashier", "Ko Cashier",
                        "Two mohinga left for today.", now - minutes(45)),
  };
  state->messages["ch-dm-ko"] = {
      DemoChat::message("m-6", "ch-dm-ko", "user-cashier", "Ko Cashier",
                        "Can I leave at five today?", now - minutes(20)),
  };
  state->nextId = 100;
  // The handlers hold only a weak pointer, so the routes do not keep the chat alive. The caller
  // must hold on to the returned pointer; once it is released, the routes answer 503.
  std::weak_ptr<DemoChat> weak = state;

  server.api("GET", "/chat/channels", [weak](DevRequest&) {
    auto chat = weak.lock();
    if (!chat) return DevReply::error(503, "Chat is not available");
    return DevReply::json({{"channels", chat->channels}});
  });

  server.api("GET", "/chat/channels/{id}/messages", [weak](DevRequest& r) {
    auto chat = weak.lock();
    if (!chat) return DevReply::error(503, "Chat is not available");
    const std::string id = r.params["id"];
    if (chat->channel(id) == nullptr) return DevReply::error(404, "No such channel", "not_found");
    std::size_t limit = 50;
    if (auto it = r.query.find("limit"); it != r.query.end()) {
      try {
        // Zero and negative limits become 1, since a negative number cast to size_t would turn
        // huge. Text that is no number, or one too large for int, makes stoi throw and leaves the
        // limit at 50.
        limit = static_cast<std::size_t>(std::max(1, std::stoi(it->second)));
      } catch (...) {
      }
    }
    // A known channel without messages gets an empty list here and is answered with an empty
    // array.
    const auto& all = chat->messages[id];
    // Compared before subtracting because the sizes are unsigned. With 70 messages and a limit of
    // 50 the answer starts at index 20; with 30 it starts at 0.
    const std::size_t from = all.size() > limit ? all.size() - limit : 0;
    return DevReply::json({{"messages", json(std::vector<json>(all.begin() + from, all.end()))}});
  });

  server.api("POST", "/chat/channels/{id}/read", [weak](DevRequest& r) {
    auto chat = weak.lock();
    if (!chat) return DevReply::error(503, "Chat is not available");
    json* channel = chat->channel(r.params["id"]);
    if (channel == nullptr) return DevReply::error(404, "No such channel", "not_found");
    (*channel)["unread_count"] = 0;
    return DevReply::json({{"ok", true}});
  });

  server.api("POST", "/chat/messages", [weak, &server](DevRequest& r) {
    auto chat = weak.lock();
    if (!chat) return DevReply::error(503, "Chat is not available");
    const json body = r.json();
    // Checked before any field is read, as value() throws on json that is not an object.
    if (!body.is_object()) return DevReply::error(422, "A message is required", "invalid");
    const std::string channelId = body.value("channel_id", "");
    if (chat->channel(channelId) == nullptr) {
      return DevReply::error(404, "No such channel", "not_found");
    }
    const std::string userId = server.userOf(r).value_or("user");
    // Calling an empty std::function would throw, so the user id stands in when no naming function
    // was given.
    const std::string name = chat->senderName ? chat->senderName(userId) : userId;
    // The number is taken before the content is checked, so a message refused below still uses one
    // up and ids can have gaps.
    json message = DemoChat::message(server.uniqueId("msg", chat->nextId++), channelId, userId,
                                     name, "", chat->clock());
    const std::string type = body.value("message_type", "text");
    if (type == "audio") {
      const DevServer::Blob* blob = blobBySignedId(server, body.value("audio_blob_id", ""));
      // A blob can be registered without its data having arrived, and both cases are refused
      // alike.
      if (blob == nullptr || !blob->data) {
        return DevReply::error(422, "The voice note was not uploaded", "invalid_blob");
      }
      message["message_type"] = "audio";
      message["body"] = nullptr;
      message["audio_url"] = server.blobUrl(*blob);
    } else {
      // A missing body reads as empty text, so it is refused in the same way.
      const std::string text = body.value("body", "");
      if (text.empty()) return DevReply::error(422, "The message is empty", "invalid");
      message["body"] = text;
    }
    // Reached only after all the refusals above, so a refused message is neither stored nor
    // broadcast. Storing comes first, so a terminal that fetches the list on hearing the broadcast
    // finds the message there.
    chat->messages[channelId].push_back(message);
    server.broadcast(DemoChat::kChannel, {{"type", "new_message"}, {"message", message}});
    return DevReply::json(201, {{"message", message}});
  });
  return state;
}

}  // namespace morvane::dev
