#include "app/services/api/server_address.h"

#include <glib.h>

#include "app/services/api/api_client.h"

namespace morvane {

namespace {

std::string trim(std::string_view text) {
  while (!text.empty() && g_ascii_isspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && g_ascii_isspace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::optional<std::string> ServerAddress::validate(std::string_view text) {
  std::string address = trim(text);
  if (address.empty()) return std::nullopt;
  // The parser lets blanks and control characters through inside a host; no address has them.
  for (unsigned char c : address) {
    if (c <= ' ' || c == 0x7f) return std::nullopt;
  }
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool web = scheme != nullptr && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                                         g_ascii_strcasecmp(scheme, "https") == 0);
  const bool hasHost = host != nullptr && host[0] != '\0';
  g_uri_unref(uri);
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
    if (!address) co_return SaveResult::invalid;
    co_await store->write("server_url", *address);
    result = SaveResult::saved;
  }
  co_await ApiClient::configure();
  co_return result;
}

}  // namespace morvane
