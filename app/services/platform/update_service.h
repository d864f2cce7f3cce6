// The check for a newer release of the terminal app: asks the server for the latest Linux release
// and decides whether it is newer than the installed version and whether it must be installed.
// It only informs; the operator installs from the download page the prompts open.
#ifndef MORVANE_APP_SERVICES_PLATFORM_UPDATE_SERVICE_H_
#define MORVANE_APP_SERVICES_PLATFORM_UPDATE_SERVICE_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/core/url_launcher.h"
#include "app/services/api/api_client.h"

namespace morvane {

struct UpdateInfo {
  std::string versionName;  // empty when the server gives none
  std::optional<std::string> releaseNotes;
  bool forceUpdate = false;
  bool isNewer = false;

  // Throws std::runtime_error when a known key holds a value of another JSON type.
  static UpdateInfo fromJson(const nlohmann::json& json, const std::string& installedVersion);
};

class UpdateService {
 public:
  static constexpr const char* kPath = "/app_releases/latest";
  static constexpr const char* kPlatform = "linux";

  UpdateService(ApiClient api, std::string installedVersion);

  // Nothing when the request failed or the body was null; throws when the body is not a JSON
  // object or a field has the wrong type.
  Task<std::optional<UpdateInfo>> checkForUpdate();

  // Dotted versions compared part by part: numbers as numbers, anything else as text in
  // character-code order, a missing part as 0 (or the empty text). Empty on either side: false.
  static bool isNewerSemver(const std::string& latest, const std::string& installed);

  // Where the operator downloads releases.
  static constexpr const char* kDownloadPageUrl = "https://downloads.morvane.app/pos/linux";
  // Opens the download page when the platform can; otherwise, or when opening fails, nothing
  // happens. Never throws.
  static Task<void> launchUpdate(std::shared_ptr<UrlLauncher> launcher);

 private:
  ApiClient api_;
  std::string installedVersion_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_PLATFORM_UPDATE_SERVICE_H_
