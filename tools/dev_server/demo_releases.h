// The release feed of the fake server: "/app_releases/latest" answers the latest release of the
// terminal app for Linux (404 for any other platform).
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_RELEASES_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_RELEASES_H_

#include <nlohmann/json.hpp>

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

// The demo's latest release: the version a fresh build reports, so no prompt appears.
nlohmann::json demoRelease();

// Serves `release` (any JSON: tests also give shapes the terminal must refuse) as the latest Linux
// release. Open to every caller: release information is public.
void installDemoReleases(DevServer& server, nlohmann::json release = demoRelease());

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_RELEASES_H_
