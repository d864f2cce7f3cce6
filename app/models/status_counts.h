// Counts of rows by status, keyed by text in a fixed key order ("total" first).
#ifndef MORVANE_APP_MODELS_STATUS_COUNTS_H_
#define MORVANE_APP_MODELS_STATUS_COUNTS_H_

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane {

class StatusCounts {
 public:
  using Entry = std::pair<std::string, std::int64_t>;

  StatusCounts() = default;
  // Every key with the count 0, in this order.
  StatusCounts(std::initializer_list<const char*> keys) {
    for (const char* key : keys) entries_.emplace_back(key, 0);
  }

  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Throws std::out_of_range for a key the map does not hold.
  std::int64_t at(std::string_view key) const {
    const Entry* entry = find(key);
    if (entry == nullptr) throw std::out_of_range("no count for \"" + std::string(key) + "\"");
    return entry->second;
  }
  // Adds to the count of a key the map holds; returns false (and counts nothing) for another.
  bool add(std::string_view key, std::int64_t by = 1) {
    Entry* entry = const_cast<Entry*>(find(key));
    if (entry == nullptr) return false;
    entry->second += by;
    return true;
  }

  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  bool operator==(const StatusCounts& other) const = default;

 private:
  const Entry* find(std::string_view key) const {
    for (const Entry& entry : entries_) {
      if (entry.first == key) return &entry;
    }
    return nullptr;
  }

  std::vector<Entry> entries_;
};

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_STATUS_COUNTS_H_
