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
  // The step the run ended at, in staff's words ("the stock read"), when it passed that step's
  // deadline or its own time limit.
  std::optional<std::string> stoppedAt;
  // The server answered the run's pull: what this terminal holds is as fresh as the run's end.
  bool serverAnswered = false;
  // Words for staff about parts of the server's answer the run refused, for a run that went
  // through its steps; none when it refused nothing.
  std::optional<std::string> pullNotice;

  static SyncResult success(int pulled, int pushed) {
    return SyncResult{SyncStatus::success, pushed, pulled, std::nullopt};
  }
  // A run that went through its steps while rows it sent got no answer that settles them: they
  // stay queued, and `message` says so. Not to be told as a completed sync.
  static SyncResult unanswered(int pulled, int pushed, std::string text) {
    return SyncResult{SyncStatus::success, pushed, pulled, std::move(text)};
  }
  bool isComplete() const { return status == SyncStatus::success && !message; }
  // Went through every step and heard from the server: the only kind of run that moves the time
  // of the last sync.
  bool countsAsLastSync() const { return status == SyncStatus::success && serverAnswered; }
  static SyncResult error(std::string text) {
    return SyncResult{SyncStatus::error, 0, 0, std::move(text)};
  }
  // A run ended at `step` because of `reason`; what it had not sent waits for the next run.
  static SyncResult stopped(const std::string& step, const std::string& reason) {
    SyncResult result = error("Sync stopped at " + step + ": " + reason +
                              "; what it had not sent stays queued for the next run");
    result.stoppedAt = step;
    return result;
  }
  // A run that found another one under way and did nothing.
  static SyncResult skipped() { return SyncResult{SyncStatus::skipped, 0, 0, std::nullopt}; }
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_SYNC_RESULT_H_
