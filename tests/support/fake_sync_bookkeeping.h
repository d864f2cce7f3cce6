// Sync bookkeeping with counts the test sets; each read can be made to fail.
#ifndef MORVANE_TESTS_SUPPORT_FAKE_SYNC_BOOKKEEPING_H_
#define MORVANE_TESTS_SUPPORT_FAKE_SYNC_BOOKKEEPING_H_

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/services/sync/sync_bookkeeping.h"

namespace morvane::testing {

class FakeSyncBookkeeping : public SyncBookkeeping {
 public:
  int unsynced = 0;
  int failedSales = 0;
  std::optional<std::string> oldestSaleError;
  std::vector<std::optional<std::string>> wasteErrors;
  // Names of the reads that throw ("unsynced", "failedSales", "oldestSaleError", "waste").
  std::set<std::string> failing;
  std::vector<std::string> reads;

  Task<int> unsyncedSaleCount() override;
  Task<int> failedSaleCount() override;
  Task<std::optional<std::string>> oldestFailedSaleError() override;
  Task<std::vector<std::optional<std::string>>> failedWasteErrors() override;

 private:
  void read(const std::string& name);
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_FAKE_SYNC_BOOKKEEPING_H_
