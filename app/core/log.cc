/*
 * Formats each line outside the lock, then writes it under the mutex that also guards swapping the
 * sink.
 */
#include "app/core/log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace morvane {

namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
LogSink& currentSink() {
  static LogSink sink;
  return sink;
}
}  // namespace

void logLine(std::string_view tag, std::string_view message) {
  std::string line;
  line.reserve(tag.size() + message.size() + 3);
  line += '[';
  line += tag;
  line += "] ";
  for (char c : message) line += (c == '\n' || c == '\r') ? ' ' : c;
  std::lock_guard lock(sinkMutex());
  // The sink is called with the non-recursive mutex held, so it must not call logLine or
  // setLogSink itself.
  if (currentSink()) {
    currentSink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(sinkMutex());
  return std::exchange(currentSink(), std::move(sink));
}

}  // namespace morvane
