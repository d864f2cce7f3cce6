#include "app/services/chat/voice_note_source.h"

#include <glib.h>

#include <mutex>
#include <set>

#include "app/services/api/api_client.h"
#include "app/services/api/server_address.h"

namespace morvane {
namespace {

struct WebAddress {
  std::string scheme;  // lower case
  std::string host;    // lower case
};

std::optional<WebAddress> webAddress(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  std::optional<WebAddress> address;
  if (scheme != nullptr && host != nullptr && *host != '\0') {
    gchar* s = g_ascii_strdown(scheme, -1);
    gchar* h = g_ascii_strdown(host, -1);
    address = WebAddress{s, h};
    g_free(s);
    g_free(h);
  }
  g_uri_unref(uri);
  if (address && address->scheme != "http" && address->scheme != "https") return std::nullopt;
  return address;
}

std::mutex& hostsLock() {
  static std::mutex lock;
  return lock;
}

std::set<std::string>& blobHosts() {
  static std::set<std::string> hosts;
  return hosts;
}

}  // namespace

std::optional<std::string> VoiceNoteSource::refusal(const std::string& url) {
  const std::optional<WebAddress> note = webAddress(url);
  if (!note) return std::string(kOtherHostMessage);
  const std::optional<WebAddress> api = webAddress(ApiClient::currentBaseUrl());
  bool known = api && api->host == note->host;
  if (!known) {
    const std::lock_guard<std::mutex> held(hostsLock());
    known = blobHosts().count(note->host) != 0;
  }
  if (!known) return std::string(kOtherHostMessage);
  if (note->scheme == "http" && !ServerAddress::isLocalHost(note->host)) {
    return std::string(kInsecureMessage);
  }
  return std::nullopt;
}

void VoiceNoteSource::rememberBlobHost(const std::string& uploadUrl) {
  const std::optional<WebAddress> address = webAddress(uploadUrl);
  if (!address) return;
  const std::lock_guard<std::mutex> held(hostsLock());
  blobHosts().insert(address->host);
}

void VoiceNoteSource::forgetBlobHosts() {
  const std::lock_guard<std::mutex> held(hostsLock());
  blobHosts().clear();
}

}  // namespace morvane
