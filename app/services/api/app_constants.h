// Where the server is: the rules that turn a configured address into the API base URL, and the
// realtime channel and upload addresses derived from it, so all three always name one server.
#ifndef MORVANE_APP_SERVICES_API_APP_CONSTANTS_H_
#define MORVANE_APP_SERVICES_API_APP_CONSTANTS_H_

#include <string>
#include <string_view>

#ifndef MORVANE_BUILT_IN_API_BASE_URL
#define MORVANE_BUILT_IN_API_BASE_URL "https://api.morvane.example/api/v1"
#endif

namespace morvane {

class AppConstants {
 public:
  // The API base URL when nothing else is given: the service's own address, over https. A build
  // for another service sets MORVANE_BUILT_IN_API_BASE_URL; `make run` points the terminal at the
  // local dev server through the environment instead (kDefaultServerUrlEnv).
  static constexpr std::string_view kBuiltInApiBaseUrl = MORVANE_BUILT_IN_API_BASE_URL;
  // Overrides the built-in default (scripts/run-terminal points it at the dev server it starts).
  static constexpr const char* kDefaultServerUrlEnv = "MORVANE_DEFAULT_SERVER_URL";
  static constexpr std::string_view kApiSuffix = "/api/v1";

  // The built-in default API base URL, after the environment's override.
  static std::string defaultApiBaseUrl();
  // Trims; empty gives the default; else cuts one trailing "/" and appends "/api/v1" if missing.
  static std::string normalizeApiBaseUrl(std::string_view raw);
  // The base URL of a fresh process: the build-time setting (MORVANE_API_BASE_URL, empty unless
  // the build defines it) normalised.
  static std::string buildApiBaseUrl();
  // Cuts one trailing "/" and appends "/api/v1" unless already there; no trimming.
  static std::string withApiSuffix(std::string url);

  // https -> wss, http -> ws, "/api/v1" -> "/cable" (the first of each).
  static std::string deriveWsUrl(std::string_view apiBaseUrl);
  // The realtime channel of the current API base URL (or the build-time MORVANE_WS_URL).
  static std::string wsBaseUrl();
  // The server root of an API base URL: the URL without its "/api/v1" (direct uploads live here).
  static std::string serverRoot(std::string_view apiBaseUrl);
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_API_APP_CONSTANTS_H_
