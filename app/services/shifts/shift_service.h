// The three shift calls of the server. Shifts are opened and closed only there; nothing is queued
// for later: without an answer the caller keeps the operator's count to send it again.
#ifndef MORVANE_APP_SERVICES_SHIFTS_SHIFT_SERVICE_H_
#define MORVANE_APP_SERVICES_SHIFTS_SHIFT_SERVICE_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/models/shift_report.h"
#include "app/services/api/api_client.h"
#include "app/services/shifts/cash_count.h"

namespace morvane {

// The outcome of loading a report: the report and its raw object on success, else the operator
// text (and the server's code when it sent one).
struct ShiftReportResult {
  std::optional<ShiftReport> report;
  std::optional<nlohmann::ordered_json> raw;  // exactly as received; what printing takes
  std::optional<std::string> errorCode;
  std::optional<std::string> message;
  bool offline = false;  // no answer came

  static constexpr const char* kEmptyResponse = "The server sent an empty report response.";
  static constexpr const char* kNoConnection = "No connection — the report needs the server.";
};

// The outcome of a close: the server's confirmation, or the operator text of why there is none.
struct ShiftCloseResult {
  std::optional<nlohmann::json> answer;  // the answer's object on a 2xx
  std::optional<std::string> failure;    // the server's text, or why no answer came

  static constexpr const char* kNotConfirmed = "The server did not confirm the close.";
};

class ShiftService {
 public:
  explicit ShiftService(std::shared_ptr<ApiClient> client) : client_(std::move(client)) {}

  // POST "/shifts/open" {"opening_balance", "denomination_counts"}: the answer's object on a 2xx,
  // nothing for a refusal or no answer.
  Task<std::optional<nlohmann::json>> openShift(DenominationCounts counts, double openingBalance);
  // PUT "/shifts/<id>/close" {"closing_balance", "denomination_counts"}. A refusal or no answer
  // is a result that names its cause; a 2xx without an object confirms nothing.
  Task<ShiftCloseResult> closeShift(DenominationCounts counts, std::string shiftId,
                                    double closingBalance);
  // GET "/shifts/<id>/report?kind=<kind>". Never throws for a failed request.
  Task<ShiftReportResult> getShiftReport(std::string shiftId, std::string kind);

  // The counts as the server takes them: each denomination as a decimal text, only counts above 0.
  static JsonBody countsBody(const DenominationCounts& counts);

 private:
  std::shared_ptr<ApiClient> client_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SHIFTS_SHIFT_SERVICE_H_
