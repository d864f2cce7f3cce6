// The sync status record that the screens show. A sync started by hand changes it; an automatic
// one only sets the time of the last sync, and only when the server answered it.
#ifndef MORVANE_APP_PROVIDERS_SYNC_SYNC_STATE_H_
#define MORVANE_APP_PROVIDERS_SYNC_SYNC_STATE_H_

#include <optional>
#include <string>
#include <utility>

#include "app/core/date_time.h"

namespace morvane {

struct SyncState {
  bool isSyncing = false;  // a manual run is under way
  int pendingCount = 0;    // completed sales still waiting, as last counted
  // End of the last run that went through every step and heard from the server.
  std::optional<DateTime> lastSyncTime;
  int failedCount = 0;         // failed records of every queue, as last counted
  int failedCatalogCount = 0;  // of those, catalog changes the server refused for good
  std::optional<std::string> lastErrorMessage;
  // Words for staff from the last full resync that took the server's catalog over rows changed
  // here, because the server's versions went back; none otherwise.
  std::optional<std::string> catalogNotice;
  // The step the last run ended at when it passed that step's deadline ("the stock read"), and
  // when; none once a run has completed since.
  std::optional<std::string> stoppedAt;
  std::optional<DateTime> stoppedTime;
  // Words for staff about parts of the server's answer the last run refused; none otherwise.
  std::optional<std::string> pullNotice;

  // Each given value replaces the old one; lastSyncTime is always kept; clearLastErrorMessage
  // empties the message whatever else is given.
  SyncState copyWith(std::optional<bool> isSyncing = std::nullopt,
                     std::optional<int> pendingCount = std::nullopt,
                     std::optional<int> failedCount = std::nullopt,
                     std::optional<std::string> lastErrorMessage = std::nullopt,
                     bool clearLastErrorMessage = false) const {
    SyncState next = *this;
    if (isSyncing) next.isSyncing = *isSyncing;
    if (pendingCount) next.pendingCount = *pendingCount;
    if (failedCount) next.failedCount = *failedCount;
    if (lastErrorMessage) next.lastErrorMessage = std::move(lastErrorMessage);
    if (clearLastErrorMessage) next.lastErrorMessage.reset();
    return next;
  }
};

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SYNC_SYNC_STATE_H_
