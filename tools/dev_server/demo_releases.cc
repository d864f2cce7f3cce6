/*
 * Answers the fake server's latest-release request with one JSON value, fixed when the route is
 * installed, and turns away other platforms with a 404.
 */
#include "tools/dev_server/demo_releases.h"

#include <utility>

namespace morvane::dev {

nlohmann::json demoRelease() {
  return {{"version_name", "1.0.0"},
          {"version_code", 1},
          {"artifact_url", "https://downloads.morvane.app/pos/linux/morvane-pos-1.0.0.deb"},
          {"release_notes", "First release of the terminal."},
          {"force_update", false}};
}

void installDemoReleases(DevServer& server, nlohmann::json release) {
  server.api(
      "GET", "/app_releases/latest",
      [release = std::move(release)](DevRequest& r) {
        const auto platform = r.query.find("platform");
        // A query without "platform" is refused like a wrong one, and case counts: "Linux" gets
        // the 404 too.
        if (platform == r.query.end() || platform->second != "linux") {
          return DevReply::error(404, "No release for this platform");
        }
        return DevReply::json(release);
      },
      false);
}

}  // namespace morvane::dev
