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

std::set<std::string>& blobOrigins() {
  static std::set<std::string> origins;
  return origins;
}

// Whether `origin` is the API server's or one a direct upload named. The whole origin: another
// port of the same host is another server (an admin page, a mail server), which a message's sender
// must not make this terminal call.
bool knownOrigin(const std::string& origin) {
  if (webAddress(ApiClient::currentBaseUrl()) &&
      ApiClient::originOf(ApiClient::currentBaseUrl()) == origin) {
    return true;
  }
  const std::lock_guard<std::mutex> held(hostsLock());
  return blobOrigins().count(origin) != 0;
}

}  // namespace

std::optional<std::string> VoiceNoteSource::refusal(const std::string& url) {
  const std::optional<WebAddress> note = webAddress(url);
  if (!note) return std::string(kOtherHostMessage);
  const bool inTheClear = note->scheme == "http" && !ServerAddress::isLocalHost(note->host);
  if (knownOrigin(ApiClient::originOf(url))) {
    if (inTheClear) return std::string(kInsecureMessage);
    return std::nullopt;
  }
  // One of the business's own https servers asked for in the clear: say so, rather than that it
  // is not theirs.
  if (inTheClear && knownOrigin(ApiClient::originOf("https" + url.substr(4)))) {
    return std::string(kInsecureMessage);
  }
  return std::string(kOtherHostMessage);
}

void VoiceNoteSource::rememberBlobHost(const std::string& uploadUrl) {
  const std::optional<WebAddress> address = webAddress(uploadUrl);
  if (!address) return;
  const std::lock_guard<std::mutex> held(hostsLock());
  blobOrigins().insert(ApiClient::originOf(uploadUrl));
}

void VoiceNoteSource::forgetBlobHosts() {
  const std::lock_guard<std::mutex> held(hostsLock());
  blobOrigins().clear();
}

}  // namespace morvane
