// What the fake server holds between requests: the tokens it issued, the state file that keeps
// them across a restart, and the blobs uploaded to it.
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

namespace {

std::string randomToken() {
  gchar* uuid = g_uuid_string_random();
  std::string token = uuid;
  g_free(uuid);
  token.erase(std::remove(token.begin(), token.end(), '-'), token.end());
  return token;
}

std::string md5Base64(const std::string& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_MD5);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  guint8 digest[16];
  gsize length = sizeof(digest);
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* encoded = g_base64_encode(digest, length);
  std::string text = encoded;
  g_free(encoded);
  return text;
}

}  // namespace

// ---- tokens ----

DevServer::Tokens DevServer::issueTokens(const std::string& userId) {
  Tokens tokens{"at-" + randomToken(), "rt-" + randomToken()};
  accessTokens_[tokens.access] = userId;
  refreshTokens_[tokens.refresh] = userId;
  saveState();
  return tokens;
}

std::string DevServer::uniqueId(std::string_view kind, long long n) const {
  std::string id(kind);
  if (!options_.idStamp.empty()) id += "-" + options_.idStamp;
  return id + "-" + std::to_string(n);
}

// The state file holds the token maps and, under "kept", each kept part, as one JSON object. It
// is read once at construction and written whole (to a new file, then renamed over the old)
// whenever a token is issued or used up or a part changes, so a server killed at any moment leaves
// the last complete state behind. A file of an earlier server, with the tokens alone, reads as one
// that keeps nothing else.
void DevServer::loadState() {
  if (options_.stateFile.empty()) return;
  gchar* text = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(options_.stateFile.c_str(), &text, &size, nullptr)) return;
  const auto state = nlohmann::json::parse(std::string(text, size), nullptr, false);
  g_free(text);
  if (!state.is_object()) {
    std::fprintf(stderr, "[DEV] the state file %s is not a JSON object: starting afresh\n",
                 options_.stateFile.c_str());
    return;
  }
  auto read = [&state](const char* key, std::map<std::string, std::string>& into) {
    const auto found = state.find(key);
    if (found == state.end() || !found->is_object()) return;
    for (const auto& [token, user] : found->items()) {
      if (user.is_string()) into[token] = user.get<std::string>();
    }
  };
  read("access", accessTokens_);
  read("refresh", refreshTokens_);
  if (const auto kept = state.find("kept"); kept != state.end() && kept->is_object()) {
    keptAsRead_ = *kept;
  }
}

void DevServer::keepState(const std::string& name, std::function<nlohmann::json()> save,
                          const std::function<void(const nlohmann::json&)>& load) {
  keptParts_[name] = std::move(save);
  const auto part = keptAsRead_.find(name);
  if (part == keptAsRead_.end() || part->is_null()) return;
  // One part of the wrong shape costs that part, never the server's start: the file is read at
  // every start, and a server that cannot start cannot be told to forget it. Each part's reader
  // leaves out the records it cannot read; this is for a fault none of them foresaw, and what it
  // read before the fault stays.
  try {
    load(*part);
  } catch (const std::exception& error) {
    std::fprintf(stderr,
                 "[DEV] the kept part \"%s\" of %s is not of the shape this server keeps (%s): "
                 "the rest of it is left out\n",
                 name.c_str(), options_.stateFile.c_str(), error.what());
    keptAsRead_.erase(part);
  }
}

void DevServer::saveState() const {
  if (options_.stateFile.empty()) return;
  nlohmann::json kept = keptAsRead_;
  for (const auto& [name, save] : keptParts_) kept[name] = save();
  const nlohmann::json state = {
      {"access", accessTokens_}, {"refresh", refreshTokens_}, {"kept", std::move(kept)}};
  const std::string temporary = options_.stateFile + ".new";
  const std::string text = state.dump();
  // Tokens are secrets even here: the file is the owner's alone.
  if (g_file_set_contents_full(temporary.c_str(), text.data(), static_cast<gssize>(text.size()),
                               G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr)) {
    std::rename(temporary.c_str(), options_.stateFile.c_str());
  } else {
    std::fprintf(stderr, "[DEV] cannot write the state file %s\n", options_.stateFile.c_str());
  }
}

bool DevServer::isValidAccessToken(const std::string& token) const {
  return accessTokens_.count(token) != 0;
}

std::optional<std::string> DevServer::userOf(const DevRequest& request) const {
  const auto token = request.bearer();
  if (!token) return std::nullopt;
  const auto it = accessTokens_.find(*token);
  if (it == accessTokens_.end()) return std::nullopt;
  return it->second;
}

DevReply DevServer::refresh(DevRequest& request) {
  const auto body = request.json();
  if (!body.is_object() || !body.contains("refresh_token") || !body["refresh_token"].is_string()) {
    return DevReply::error(400, "refresh_token is required", "invalid_request");
  }
  auto it = refreshTokens_.find(body["refresh_token"].get<std::string>());
  if (it == refreshTokens_.end()) {
    return DevReply::error(401, "Invalid refresh token", "invalid_refresh_token");
  }
  const std::string userId = it->second;
  refreshTokens_.erase(it);  // each refresh token works once; issueTokens saves the change
  const Tokens tokens = issueTokens(userId);
  return DevReply::json({{"token", tokens.access}, {"refresh_token", tokens.refresh}});
}

// ---- direct uploads ----

DevReply DevServer::createDirectUpload(DevRequest& request) {
  const auto body = request.json();
  if (!body.is_object() || !body.contains("blob") || !body["blob"].is_object()) {
    return DevReply::error(422, "blob is required", "invalid_blob");
  }
  const auto& blob = body["blob"];
  Blob stored;
  stored.key = "k" + randomToken();
  stored.signedId = uniqueId("blob", nextId_++);
  stored.filename = blob.value("filename", "");
  stored.contentType = blob.value("content_type", "application/octet-stream");
  stored.checksum = blob.value("checksum", "");
  stored.byteSize = blob.value("byte_size", 0LL);
  blobs_[stored.key] = stored;
  const std::string url = rootUrl() + "/rails/active_storage/disk/" + stored.key;
  return DevReply::json(
      200,
      {{"signed_id", stored.signedId},
       {"key", stored.key},
       {"filename", stored.filename},
       {"direct_upload",
        {{"url", url},
         {"headers", {{"Content-Type", stored.contentType}, {"Content-MD5", stored.checksum}}}}}});
}

DevReply DevServer::receiveUpload(DevRequest& request) {
  auto it = blobs_.find(request.params["key"]);
  if (it == blobs_.end()) return DevReply::error(404, "No such upload", "not_found");
  Blob& blob = it->second;
  if (static_cast<long long>(request.body.size()) != blob.byteSize ||
      md5Base64(request.body) != blob.checksum) {
    return DevReply::error(422, "The uploaded bytes do not match the announced blob",
                           "integrity_error");
  }
  blob.data = request.body;
  return DevReply::empty(204);
}

std::string DevServer::blobUrl(const Blob& blob) const {
  return rootUrl() + "/rails/active_storage/blobs/" + blob.signedId + "/" + blob.filename;
}

}  // namespace morvane::dev
