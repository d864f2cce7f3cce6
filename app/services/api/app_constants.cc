/*
 * Turns a configured server address into the URLs the app calls. A raw setting is trimmed and
 * given the API suffix; when it is blank, the environment variable is tried, then the built-in
 * constant. The channel and root addresses are cut from a finished API URL by plain text
 * replacement, so they count on that suffix being there.
 */
#include "app/services/api/app_constants.h"

#include <cctype>
#include <cstdlib>

#include "app/services/api/api_client.h"
#include "app/utils/text.h"

// Build-time settings; both are empty in the shipped build.
#ifndef MORVANE_API_BASE_URL
#define MORVANE_API_BASE_URL ""
#endif
#ifndef MORVANE_WS_URL
#define MORVANE_WS_URL ""
#endif

namespace morvane {

namespace {

void replaceFirst(std::string& text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

std::string AppConstants::withApiSuffix(std::string url) {
  if (!url.empty() && url.back() == '/') url.pop_back();
  if (!url.ends_with(kApiSuffix)) url += kApiSuffix;
  return url;
}

std::string AppConstants::defaultApiBaseUrl() {
  const char* env = std::getenv(kDefaultServerUrlEnv);
  const std::string_view override = trimmed(env == nullptr ? "" : env);
  if (!override.empty()) return withApiSuffix(std::string(override));
  // Returned as it stands, without withApiSuffix, so a build that sets its own built-in address
  // must include "/api/v1" itself.
  return std::string(kBuiltInApiBaseUrl);
}

std::string AppConstants::normalizeApiBaseUrl(std::string_view raw) {
  const std::string_view text = trimmed(raw);
  if (text.empty()) return defaultApiBaseUrl();
  return withApiSuffix(std::string(text));
}

std::string AppConstants::buildApiBaseUrl() { return normalizeApiBaseUrl(MORVANE_API_BASE_URL); }

std::string AppConstants::deriveWsUrl(std::string_view apiBaseUrl) {
  std::string url(apiBaseUrl);
  replaceFirst(url, "https://", "wss://");
  replaceFirst(url, "http://", "ws://");
  replaceFirst(url, kApiSuffix, "/cable");
  return url;
}

std::string AppConstants::wsBaseUrl() {
  const std::string_view setting = trimmed(MORVANE_WS_URL);
  if (!setting.empty()) return std::string(setting);
  return deriveWsUrl(ApiClient::currentBaseUrl());
}

std::string AppConstants::serverRoot(std::string_view apiBaseUrl) {
  std::string url(apiBaseUrl);
  if (url.ends_with(kApiSuffix)) url.resize(url.size() - kApiSuffix.size());
  return url;
}

}  // namespace morvane
