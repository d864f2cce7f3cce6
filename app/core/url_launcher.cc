#include "app/core/url_launcher.h"

#include <morvane_plugins/channels.h>

namespace morvane {

namespace {
// Built outside the coroutines: GCC 12 cannot hold a braced JSON literal in a coroutine body.
nlohmann::json urlArguments(const std::string& url) { return nlohmann::json{{"url", url}}; }
}  // namespace

ChannelUrlLauncher::ChannelUrlLauncher(MeMessenger* messenger)
    : channel_(messenger, channels::kUrlLauncher) {}

Task<bool> ChannelUrlLauncher::canLaunch(std::string url) {
  nlohmann::json answer = co_await channel_.invoke("canLaunch", urlArguments(url));
  co_return answer.is_boolean() && answer.get<bool>();
}

Task<bool> ChannelUrlLauncher::launch(std::string url) {
  nlohmann::json answer = co_await channel_.invoke("launch", urlArguments(url));
  co_return answer.is_boolean() && answer.get<bool>();
}

}  // namespace morvane
