#include "app/core/url_launcher.h"

#include <morvane_plugins/channels.h>

namespace morvane {

ChannelUrlLauncher::ChannelUrlLauncher(MeMessenger* messenger)
    : channel_(messenger, channels::kUrlLauncher) {}

Task<bool> ChannelUrlLauncher::canLaunch(std::string url) {
  nlohmann::json answer = co_await channel_.invoke("canLaunch", {{"url", url}});
  co_return answer.is_boolean() && answer.get<bool>();
}

Task<bool> ChannelUrlLauncher::launch(std::string url) {
  nlohmann::json answer = co_await channel_.invoke("launch", {{"url", url}});
  co_return answer.is_boolean() && answer.get<bool>();
}

}  // namespace morvane
