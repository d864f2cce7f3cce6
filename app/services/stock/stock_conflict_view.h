// How an operation of the review queue is named and compared with the server's state.
#ifndef MORVANE_APP_SERVICES_STOCK_STOCK_CONFLICT_VIEW_H_
#define MORVANE_APP_SERVICES_STOCK_STOCK_CONFLICT_VIEW_H_

#include <optional>
#include <string>
#include <vector>

namespace morvane {

struct StockConflictView {
  static constexpr const char* kNoComparableFields =
      "(the server sent no comparable fields — check the document on the admin side)";

  struct Row {
    std::string label;
    std::string queued;
    std::string server;
  };

  // "Receipt", "Count", "Transfer", "Waste", or the kind itself.
  static std::string kindLabel(const std::string& opType);
  // "Purchase order closed", "Count no longer open", "Transfer cancelled",
  // "Document changed first", or "Stock conflict".
  static std::string conflictLabel(const std::optional<std::string>& code);
  // The server's known fields first (in a fixed order), then the rest of the queued payload. Text
  // that is not a JSON object reads as an empty side.
  static std::vector<Row> comparison(const std::string& payload,
                                     const std::optional<std::string>& serverState);
  // The server state's "status" as text, "?" when it has none.
  static std::string serverStatus(const std::optional<std::string>& serverState);
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_STOCK_STOCK_CONFLICT_VIEW_H_
