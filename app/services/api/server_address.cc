/*
 * Turns the text an operator typed into a stored server address, or refuses it with a reason. save
 * trims the text, has validate parse it, holds plain http to the hosts isLocalHost accepts, and
 * only then writes "server_url" and runs ApiClient::configure. Hosts are judged with GLib's URI
 * and address parsers and no name lookup, so the verdict depends on the text alone.
 */
#include "app/services/api/server_address.h"

#include <gio/gio.h>
#include <glib.h>

#include "app/core/glib_ptr.h"
#include "app/services/api/api_client.h"

namespace morvane {

namespace {

std::string trim(std::string_view text) {
  while (!text.empty() && g_ascii_isspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && g_ascii_isspace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Text that does not parse gives false, which reads as "not plain http", so save asks only after
// validate has accepted the address.
bool isHttp(const std::string& address) {
  const GUriPtr uri(g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr));
  return uri != nullptr && g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "http") == 0;
}

std::string hostOf(const std::string& address) {
  const GUriPtr uri(g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (uri == nullptr) return {};
  return g_uri_get_host(uri.get()) != nullptr ? g_uri_get_host(uri.get()) : "";
}

}  // namespace

bool ServerAddress::isLocalHost(std::string_view text) {
  std::string host(text);
  // GUri hands out an IPv6 host without its brackets, but a caller may pass "[::1]", which the
  // address parser below would not take.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (g_ascii_strcasecmp(host.c_str(), "localhost") == 0) return true;
  const GObjectPtr<GInetAddress> held(g_inet_address_new_from_string(host.c_str()));
  GInetAddress* address = held.get();
  if (address == nullptr) return false;
  bool local = g_inet_address_get_is_loopback(address) || g_inet_address_get_is_link_local(address);
  const guint8* bytes = g_inet_address_to_bytes(address);
  if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4) {
    // The mask keeps the upper four bits of the second byte: 31 & 0xf0 is 16, so 172.31 is local,
    // while 32 & 0xf0 is 32, so 172.32 is not.
    local = local || bytes[0] == 10 || (bytes[0] == 172 && (bytes[1] & 0xf0) == 16) ||
            (bytes[0] == 192 && bytes[1] == 168);
  } else {
    // Dropping the lowest bit lets both 0xfc and 0xfd through, which together make up fc00::/7.
    local = local || (bytes[0] & 0xfe) == 0xfc;  // unique local addresses
  }
  return local;
}

std::optional<std::string_view> ServerAddress::refusalText(SaveResult result) {
  switch (result) {
    case SaveResult::invalid:
      return kInvalidMessage;
    case SaveResult::insecure:
      return kInsecureMessage;
    case SaveResult::saved:
    case SaveResult::cleared:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> ServerAddress::validate(std::string_view text) {
  std::string address = trim(text);
  if (address.empty()) return std::nullopt;
  // The parser lets blanks and control characters through inside a host; no address has them.
  for (unsigned char c : address) {
    if (c <= ' ' || c == 0x7f) return std::nullopt;
  }
  const GUriPtr uri(g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (uri == nullptr) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  const bool web = scheme != nullptr && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                                         g_ascii_strcasecmp(scheme, "https") == 0);
  const bool hasHost = host != nullptr && host[0] != '\0';
  if (!web || !hasHost) return std::nullopt;
  return address;
}

Task<ServerAddress::SaveResult> ServerAddress::save(std::shared_ptr<SecureStore> store,
                                                    std::string text) {
  const std::string trimmed = trim(text);
  SaveResult result = SaveResult::cleared;
  if (trimmed.empty()) {
    co_await store->remove("server_url");
  } else {
    const std::optional<std::string> address = validate(trimmed);
    // Both refusals return before the store is touched, so an address saved earlier stays as it
    // was.
    if (!address) co_return SaveResult::invalid;
    // Over plain http the PINs and tokens can be read and the answers forged on the way.
    if (isHttp(*address) && !isLocalHost(hostOf(*address))) co_return SaveResult::insecure;
    co_await store->write("server_url", *address);
    result = SaveResult::saved;
  }
  // Reached only after a write or a removal, since the refusals have returned by now.
  co_await ApiClient::configure();
  co_return result;
}

}  // namespace morvane
