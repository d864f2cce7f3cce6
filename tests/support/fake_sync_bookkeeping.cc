/*
 * Answers the sync queries from fields the test sets. Each query first passes its own name to
 * read(), which logs it and throws if the test listed that name as failing.
 */
#include "tests/support/fake_sync_bookkeeping.h"

#include <stdexcept>

namespace morvane::testing {

void FakeSyncBookkeeping::read(const std::string& name) {
  // Logged before the throw, so failed attempts are in the list too.
  reads.push_back(name);
  if (failing.count(name) != 0) throw std::runtime_error("no such table: transactions");
}

Task<int> FakeSyncBookkeeping::unsyncedSaleCount() {
  read("unsynced");
  co_return unsynced;
}

Task<int> FakeSyncBookkeeping::failedSaleCount() {
  read("failedSales");
  co_return failedSales;
}

Task<std::optional<std::string>> FakeSyncBookkeeping::oldestFailedSaleError() {
  read("oldestSaleError");
  co_return oldestSaleError;
}

Task<std::vector<std::optional<std::string>>> FakeSyncBookkeeping::failedWasteErrors() {
  read("waste");
  co_return wasteErrors;
}

}  // namespace morvane::testing
