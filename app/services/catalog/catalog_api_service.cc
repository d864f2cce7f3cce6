/*
 * Sends the catalog calls that go straight to the server and carries out direct uploads. The
 * lookup and the reorder go through the API client, which hands back the response for the caller
 * to judge. An upload instead builds its own requests for HttpTransport, because its first address
 * lies outside the API base URL and its second comes from the server. It reads the file, announces
 * its size and checksum, PUTs the same bytes and returns the signed id, throwing at the first step
 * that fails.
 */
#include "app/services/catalog/catalog_api_service.h"

#include <glib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/event_loop.h"
#include "app/services/api/http_transport.h"
#include "app/services/chat/voice_note_source.h"
#include "app/utils/bounded_json.h"

namespace morvane {

namespace {

constexpr std::string_view kApiSuffix = "/api/v1";

// Holds the whole file in memory, since both the checksum and the PUT body need all its bytes.
std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read the file to upload: " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Cannot read the file to upload: " + path);
  return bytes;
}

// For error messages: "HTTP 422" when a status came, otherwise the transport's own message.
std::string statusText(const HttpReply& reply) {
  return reply.status ? "HTTP " + std::to_string(*reply.status) : reply.message;
}

// Header values that are not texts are sent as their JSON form, so the number 42 becomes "42"; a
// text must not go through dump(), which would add quotes.
std::string headerValue(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

JsonBody reorderBody(std::int64_t position, std::optional<std::int64_t> baseDataVersion) {
  JsonBody body = JsonBody::object();
  body["position"] = position;
  // Left out rather than sent as null when the caller has no base version.
  if (baseDataVersion) body["base_data_version"] = *baseDataVersion;
  return body;
}

std::string announceBody(const DirectUploadFile& file, const std::string& bytes,
                         const std::string& checksum) {
  JsonBody blob = JsonBody::object();
  blob["filename"] = file.filename;
  // Size and checksum must describe the very bytes that are PUT later, so both come from the
  // buffer and not from the file on disk.
  blob["byte_size"] = static_cast<std::int64_t>(bytes.size());
  blob["checksum"] = checksum;
  blob["content_type"] = file.contentType;
  JsonBody body = JsonBody::object();
  body["blob"] = std::move(blob);
  return body.dump();
}

}  // namespace

Task<ApiResponse> CatalogApiService::lookupProduct(std::string barcode) {
  QueryParams query;
  if (!barcode.empty()) query["barcode"] = barcode;
  co_return co_await api_.getResult("/products/lookup", std::move(query));
}

Task<ApiResponse> CatalogApiService::reorderCategory(std::string categoryId, std::int64_t position,
                                                     std::optional<std::int64_t> baseDataVersion) {
  // The id is encoded so that a slash in it cannot split the path into further segments.
  co_return co_await api_.putResult("/categories/" + encodePathSegment(categoryId) + "/reorder",
                                    reorderBody(position, baseDataVersion));
}

std::string CatalogApiService::serverRoot() const {
  std::string root = api_.baseUrl();
  // Only a suffix at the very end is cut: "host/api/v1" becomes "host", while "host/api/v1/x" or a
  // base without the suffix stays whole.
  if (const auto at = root.rfind(kApiSuffix);
      at != std::string::npos && at + kApiSuffix.size() == root.size()) {
    root.erase(at);
  }
  return root;
}

std::string CatalogApiService::md5Base64(const std::string& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_MD5);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  guint8 digest[16];
  gsize length = sizeof digest;
  // length goes in as the buffer's size and comes back as the digest's, 16 bytes for MD5. These
  // raw bytes are encoded, not their hexadecimal text, which gives 24 characters.
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* encoded = g_base64_encode(digest, length);
  std::string text(encoded);
  g_free(encoded);
  return text;
}

Task<std::string> CatalogApiService::uploadImageBlob(std::string path) {
  // The wall-clock milliseconds only make up the announced file name; the local file's own name is
  // not sent.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  DirectUploadFile file;
  file.filename = "product_" + std::to_string(millis) + ".jpg";
  file.contentType = "image/jpeg";
  co_return co_await uploadBlob(std::move(path), std::move(file));
}

Task<std::string> CatalogApiService::uploadBlob(std::string path, DirectUploadFile file) {
  std::optional<std::string> token = co_await api_.bearerToken();
  // One read: the same bytes give the checksum and go out in the PUT.
  auto reading = background([path] { return readWholeFile(path); });
  std::string bytes = co_await reading;

  HttpRequest announce;
  announce.method = "POST";
  announce.url = serverRoot() + "/rails/active_storage/direct_uploads";
  announce.headers = {{"Content-Type", "application/json"}};
  // Without a token the announcement still goes out, just without this header, and the server's
  // answer decides.
  if (token) announce.headers.emplace_back("Authorization", "Bearer " + *token);
  announce.body = announceBody(file, bytes, md5Base64(bytes));
  const HttpReply announced = co_await HttpTransport::send(std::move(announce));
  // The missing status is handled before it is dereferenced below. DirectUploadUnanswered is
  // itself a std::runtime_error, so a caller that tells the two apart has to catch it first.
  if (!announced.status) {
    throw DirectUploadUnanswered("Direct upload refused: " + statusText(announced));
  }
  // Anything outside 200 to 299 is a refusal, so a redirect such as 302 fails too.
  if (*announced.status < 200 || *announced.status > 299) {
    throw std::runtime_error("Direct upload refused: " + statusText(announced));
  }
  const nlohmann::json reply = parseBoundedJson(announced.body);
  // Gives null for a missing key or a value that is no object, so a reply of any shape ends in the
  // one check below instead of a JSON exception.
  const auto textAt = [](const nlohmann::json& object, const char* key) -> const nlohmann::json* {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  };
  const nlohmann::json* signedId = textAt(reply, "signed_id");
  const nlohmann::json* upload = textAt(reply, "direct_upload");
  const nlohmann::json* url = upload ? textAt(*upload, "url") : nullptr;
  const nlohmann::json* headers = upload ? textAt(*upload, "headers") : nullptr;
  if (!signedId || !signedId->is_string() || !url || !url->is_string() || !headers ||
      !headers->is_object()) {
    throw std::runtime_error("Direct upload: the server's reply lacks the upload address");
  }

  HttpRequest put;
  put.method = "PUT";
  put.url = url->get<std::string>();
  // Only the server's headers are copied; neither the bearer token nor a content type is added
  // here.
  for (const auto& [name, value] : headers->items())
    put.headers.emplace_back(name, headerValue(value));
  // The last use of the bytes: they are moved, so the checksum must have been taken before.
  put.body = std::move(bytes);
  const HttpReply stored = co_await HttpTransport::send(std::move(put));
  if (!stored.status) {
    throw DirectUploadUnanswered("Direct upload of the file failed: " + statusText(stored));
  }
  if (*stored.status < 200 || *stored.status > 299) {
    throw std::runtime_error("Direct upload of the file failed: " + statusText(stored));
  }
  // The business's blob storage: its voice notes may be played from there.
  VoiceNoteSource::rememberBlobHost(url->get<std::string>());
  co_return signedId->get<std::string>();
}

}  // namespace morvane
