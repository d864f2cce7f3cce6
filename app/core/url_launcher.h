// Opens links in the desktop's browser, through the URL-launcher plugin.
#ifndef MORVANE_APP_CORE_URL_LAUNCHER_H_
#define MORVANE_APP_CORE_URL_LAUNCHER_H_

#include <string>

#include "app/core/platform_channel.h"
#include "app/core/task.h"

namespace morvane {

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual Task<bool> canLaunch(std::string url) = 0;
  virtual Task<bool> launch(std::string url) = 0;
};

// Over the plugin's channel; a failure of the desktop arrives as PlatformException.
class ChannelUrlLauncher : public UrlLauncher {
 public:
  explicit ChannelUrlLauncher(MeMessenger* messenger);
  Task<bool> canLaunch(std::string url) override;
  Task<bool> launch(std::string url) override;

 private:
  PlatformChannel channel_;
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_URL_LAUNCHER_H_
