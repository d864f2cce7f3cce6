/*
 * Sends the chat's requests through one ApiClient and shapes the replies for the callers. Channel
 * and message lists share one reader that turns a missing reply into an empty list, and text and
 * audio posts share one body builder. A voice note takes two steps: its file goes up through the
 * catalog uploader, and the id that gives back is what an audio message then carries.
 */
#include "app/services/chat/chat_api_service.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "app/services/catalog/catalog_api_service.h"

namespace morvane {
namespace {

// Separates an absent list from a malformed one. No reply, a reply that is not an object and a
// missing or null key give an empty vector, while any other type throws: {"messages": null} gives
// none, {"messages": {}} throws.
std::vector<nlohmann::json> listOf(const std::optional<nlohmann::json>& reply, const char* key) {
  if (!reply || !reply->is_object()) return {};
  const auto found = reply->find(key);
  if (found == reply->end() || found->is_null()) return {};
  if (!found->is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not a list");
  return {found->begin(), found->end()};
}

std::string channelPath(const std::string& channelId, const char* tail) {
  return "/chat/channels/" + encodePathSegment(channelId) + tail;
}

// `key` is the member that holds the value, so text and audio differ only in `key` and `type`:
// "hi" for channel "7" gives channel_id "7", body "hi" and message_type "text".
JsonBody messageBody(const std::string& channelId, const char* key, const std::string& value,
                     const char* type) {
  JsonBody body = JsonBody::object();
  body["channel_id"] = channelId;
  body[key] = value;
  body["message_type"] = type;
  return body;
}

}  // namespace

Task<std::vector<nlohmann::json>> ChatApiService::getChannels() {
  const std::optional<nlohmann::json> reply = co_await client_.get("/chat/channels");
  co_return listOf(reply, "channels");
}

Task<std::vector<nlohmann::json>> ChatApiService::getMessages(std::string channelId) {
  QueryParams query{{"limit", std::to_string(kMessageLimit)}};
  const std::string path = channelPath(channelId, "/messages");
  const std::optional<nlohmann::json> reply = co_await client_.get(path, std::move(query));
  co_return listOf(reply, "messages");
}

Task<void> ChatApiService::markRead(std::string channelId) {
  const std::string path = channelPath(channelId, "/read");
  const ApiResponse ignored = co_await client_.postResult(path);
  (void)ignored;
}

Task<std::optional<nlohmann::json>> ChatApiService::sendTextMessage(std::string text,
                                                                    std::string channelId) {
  co_return co_await sendMessage(messageBody(channelId, "body", text, "text"));
}

Task<ApiResponse> ChatApiService::postTextMessage(std::string text, std::string channelId) {
  auto posting = client_.postResult("/chat/messages", messageBody(channelId, "body", text, "text"));
  ApiResponse response = co_await std::move(posting);
  co_return response;
}

Task<std::optional<nlohmann::json>> ChatApiService::sendAudioMessage(std::string audioBlobId,
                                                                     std::string channelId) {
  co_return co_await sendMessage(messageBody(channelId, "audio_blob_id", audioBlobId, "audio"));
}

Task<std::optional<nlohmann::json>> ChatApiService::sendMessage(JsonBody body) {
  const ApiResponse response = co_await client_.postResult("/chat/messages", std::move(body));
  // A refusal and a request without an answer look alike to the caller from here on;
  // postTextMessage keeps them apart.
  if (!response.isSuccess()) co_return std::nullopt;
  co_return response.data;
}

Task<std::string> ChatApiService::uploadAudioFile(std::string path) {
  // The clock's milliseconds keep the names of notes uploaded at different moments apart; two
  // within the same millisecond share a name.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      clock_->now().time_since_epoch())
                      .count();
  // The uploader lives in this coroutine's frame, and awaiting its task here, rather than
  // returning it, keeps it alive until the upload is done.
  CatalogApiService uploader(client_);
  DirectUploadFile file{"voice_note_" + std::to_string(ms) + ".m4a", "audio/m4a"};
  co_return co_await uploader.uploadBlob(std::move(path), std::move(file));
}

}  // namespace morvane
