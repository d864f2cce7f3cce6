// What one sync run came to: its status and the counts of sales pushed and rows pulled.
#ifndef MORVANE_APP_SERVICES_SYNC_SYNC_RESULT_H_
#define MORVANE_APP_SERVICES_SYNC_SYNC_RESULT_H_

#include <optional>
#include <string>
#include <utility>

namespace morvane {

enum class SyncStatus { success, error, skipped };

struct SyncResult {
  SyncStatus status = SyncStatus::success;
  int pushed = 0;
  int pulled = 0;
  std::optional<std::string> message;

  static SyncResult success(int pulled, int pushed) {
    return SyncResult{SyncStatus::success, pushed, pulled, std::nullopt};
  }
  // A run that went through its steps while rows it sent got no answer that settles them: they
  // stay queued, and `message` says so. Not to be told as a completed sync.
  static SyncResult unanswered(int pulled, int pushed, std::string text) {
    return SyncResult{SyncStatus::success, pushed, pulled, std::move(text)};
  }
  bool isComplete() const { return status == SyncStatus::success && !message; }
  static SyncResult error(std::string text) {
    return SyncResult{SyncStatus::error, 0, 0, std::move(text)};
  }
  // A run that found another one under way and did nothing.
  static SyncResult skipped() { return SyncResult{SyncStatus::skipped, 0, 0, std::nullopt}; }
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_SYNC_RESULT_H_
