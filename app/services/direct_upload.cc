/*
 * Stores a file on the server in two requests: an announce that describes the bytes, then a PUT of
 * those bytes to the address the announce returned. The signed id comes with the first answer but
 * is handed out only after the second request has succeeded. Each failed step becomes an error
 * that tells a refusal from a missing answer.
 */
#include "app/services/direct_upload.h"

#include <glib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/database/master_record.h"
#include "app/services/app_constants.h"
#include "app/services/http_transport.h"

namespace morvane {
namespace {

using Json = nlohmann::ordered_json;

// The size and checksum describe the very bytes the PUT sends later, so the content must not
// change between the two requests.
std::string announceBody(const std::string& bytes, const std::string& filename,
                         const std::string& contentType) {
  Json blob = Json::object();
  blob["filename"] = filename;
  blob["byte_size"] = static_cast<long long>(bytes.size());
  blob["checksum"] = directUploadChecksum(bytes);
  blob["content_type"] = contentType;
  Json body = Json::object();
  body["blob"] = std::move(blob);
  return body.dump();
}

// A reply without a status fails this test as well, and so does a redirect such as 302.
bool succeeded(const HttpReply& reply) {
  return reply.status && *reply.status >= 200 && *reply.status <= 299;
}

// Without a status the transport's message is the only detail there is; with one the text names
// the code, as in "Direct upload announce refused (422)".
DirectUploadError failureOf(const char* step, const HttpReply& reply) {
  if (!reply.status) {
    return DirectUploadError(std::string("Direct upload ") + step + " failed: " + reply.message,
                             false);
  }
  return DirectUploadError(
      std::string("Direct upload ") + step + " refused (" + std::to_string(*reply.status) + ")",
      true);
}

struct Target {
  std::string signedId;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
};

Target targetOf(const std::string& body) {
  // With exceptions off, bad JSON comes back as a discarded value and is reported like an answer
  // with missing fields. Each member is tested with contains first, since operator[] on a const
  // object is undefined for an absent key.
  const Json answer = Json::parse(body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || !answer.contains("signed_id") ||
      !answer["signed_id"].is_string() || !answer.contains("direct_upload") ||
      !answer["direct_upload"].is_object()) {
    throw DirectUploadError("Direct upload answer lacks \"signed_id\" or \"direct_upload\"", true);
  }
  const Json& upload = answer["direct_upload"];
  if (!upload.contains("url") || !upload["url"].is_string() || !upload.contains("headers") ||
      !upload["headers"].is_object()) {
    throw DirectUploadError("Direct upload answer lacks its \"url\" or \"headers\"", true);
  }
  Target target{answer["signed_id"].get<std::string>(), upload["url"].get<std::string>(), {}};
  for (const auto& [name, value] : upload["headers"].items()) {
    // Only "headers" itself was checked to be an object; its values may be of another type than
    // text, hence the conversion.
    target.headers.emplace_back(name, MasterRecord::textOf(value));
  }
  return target;
}

}  // namespace

std::string directUploadChecksum(const std::string& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_MD5);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  guint8 digest[16];
  // Goes in as the size of the buffer and comes back as the size of the digest, 16 for MD5. The
  // Base64 text is made from these raw bytes, not from their hex form, and is 24 characters long.
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* encoded = g_base64_encode(digest, length);
  std::string text(encoded);
  g_free(encoded);
  return text;
}

std::string directUploadAddress(const std::string& apiBaseUrl) {
  return AppConstants::serverRoot(apiBaseUrl) + "/rails/active_storage/direct_uploads";
}

Task<std::string> directUpload(ApiClient client, std::string bytes, std::string filename,
                               std::string contentType) {
  // A client without a store, or a store without a token, announces without an Authorization
  // header.
  std::optional<std::string> token;
  if (client.store()) token = co_await client.store()->read("jwt");

  HttpRequest announce;
  announce.method = "POST";
  announce.url = directUploadAddress(client.baseUrl());
  if (token) announce.headers.emplace_back("Authorization", "Bearer " + *token);
  announce.body = announceBody(bytes, filename, contentType);
  announce.contentType = "application/json";
  const HttpReply announced = co_await HttpTransport::send(std::move(announce));
  if (!succeeded(announced)) throw failureOf("announce", announced);
  // Read before any of the file is sent: an unusable answer throws here and the PUT does not
  // happen.
  Target target = targetOf(announced.body);

  HttpRequest put;
  put.method = "PUT";
  put.url = target.url;
  put.headers = std::move(target.headers);
  // Moved only now, because the announce body needed the bytes for their size and checksum.
  put.body = std::move(bytes);
  const HttpReply stored = co_await HttpTransport::send(std::move(put));
  if (!succeeded(stored)) throw failureOf("upload", stored);
  co_return target.signedId;
}

}  // namespace morvane
