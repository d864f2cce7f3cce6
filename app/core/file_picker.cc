/*
 * Asks the file-selector plugin for one file over a platform channel. openFile packs the title and
 * type groups into JSON, suspends until the reply arrives and maps it to a path or nothing.
 */
#include "app/core/file_picker.h"

#include <morvane_plugins/channels.h>

namespace morvane {

namespace {
// Built outside the coroutine: GCC 12 cannot hold a braced JSON literal in a coroutine body.
nlohmann::json openArguments(const std::string& title, const std::vector<FileTypeGroup>& types) {
  nlohmann::json groups = nlohmann::json::array();
  for (const FileTypeGroup& group : types) {
    groups.push_back({{"label", group.label}, {"extensions", group.extensions}});
  }
  return nlohmann::json{{"title", title}, {"acceptedTypeGroups", groups}};
}
}  // namespace

ChannelFilePicker::ChannelFilePicker(MeMessenger* messenger)
    : channel_(messenger, channels::kFileSelector) {}

Task<std::optional<std::string>> ChannelFilePicker::openFile(std::string title,
                                                             std::vector<FileTypeGroup> types) {
  nlohmann::json answer = co_await channel_.invoke("openFile", openArguments(title, types));
  // Null, any other non-string and an empty string all mean no choice. The type is tested first
  // because get<std::string>() throws on a non-string.
  if (!answer.is_string() || answer.get<std::string>().empty()) co_return std::nullopt;
  co_return answer.get<std::string>();
}

}  // namespace morvane
