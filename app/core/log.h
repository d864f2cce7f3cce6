// Single-line logging to stderr, tagged by area: "[SYNC] pushed 3 sales". No levels, no file.
#ifndef MORVANE_APP_CORE_LOG_H_
#define MORVANE_APP_CORE_LOG_H_

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace morvane {

// `tag` without brackets ("SYNC"). Line breaks inside `message` are flattened so that one event is
// always one line.
void logLine(std::string_view tag, std::string_view message);

template <typename... Args>
void logf(std::string_view tag, fmt::format_string<Args...> format, Args&&... args) {
  logLine(tag, fmt::format(format, std::forward<Args>(args)...));
}

// Tests capture what would be written; pass an empty function to restore stderr. Returns the
// previous sink.
using LogSink = std::function<void(const std::string& line)>;
LogSink setLogSink(LogSink sink);

}  // namespace morvane

#endif  // MORVANE_APP_CORE_LOG_H_
