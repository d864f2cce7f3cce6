/*
 * Builds the paths and bodies of the shift requests and turns the raw responses into results that
 * a screen can show. Opening and closing share one body shape that differs only in the name of the
 * amount. For a close or a report, each path through the code sets either the payload or an
 * operator text, so callers can branch on which one is present.
 */
#include "app/services/shifts/shift_service.h"
#include "app/utils/bounded_json.h"

#include <fmt/format.h>

#include <utility>

namespace morvane {
namespace {

// `amountKey` is "opening_balance" or "closing_balance"; the counts always go under the same key,
// even when they come out as an empty object.
JsonBody cashBody(const char* amountKey, double amount, const DenominationCounts& counts) {
  JsonBody body = JsonBody::object();
  body[amountKey] = amount;
  body["denomination_counts"] = ShiftService::countsBody(counts);
  return body;
}

std::string shiftPath(const std::string& shiftId, const char* action) {
  // The id goes in as one encoded segment, so that no id can move the request to another path.
  return "/shifts/" + encodePathSegment(shiftId) + "/" + action;
}

// Sorts a response into no answer, success or refusal. The missing status must be tested first,
// because the refusal branch dereferences it for the fallback text.
ShiftReportResult reportResult(const ApiResponse& response) {
  ShiftReportResult result;
  if (!response.statusCode) {
    result.message = ShiftReportResult::kNoConnection;
    result.offline = true;
  } else if (response.isSuccess()) {
    // `data` is an object only when the body was JSON within the client's nesting limit, so only
    // then is the text safe to read again in the server's order.
    auto raw = response.data.is_object()
                   ? parseBoundedOrderedJson(response.rawBody)
                   : nlohmann::ordered_json();
    // Reached with a null value when the body was no object, and so a 2xx without a usable report
    // ends as a message and not as an empty report.
    if (raw.is_object()) {
      result.report = ShiftReport::fromMap(raw);
      // Moved only after fromMap has read it; the other order would build the report from an
      // emptied value.
      result.raw = std::move(raw);
    } else {
      result.message = ShiftReportResult::kEmptyResponse;
    }
  } else {
    result.errorCode = response.errorCode();
    result.message = response.errorMessage().value_or(
        fmt::format("Could not load the report (HTTP {}).", *response.statusCode));
  }
  return result;
}

}  // namespace

JsonBody ShiftService::countsBody(const DenominationCounts& counts) {
  JsonBody map = JsonBody::object();
  for (const auto& [denomination, count] : counts) {
    // JSON object keys are strings, hence to_string. Counts {1000: 3, 500: 0} give {"1000": 3}.
    if (count > 0) map[std::to_string(denomination)] = count;
  }
  return map;
}

Task<std::optional<nlohmann::json>> ShiftService::openShift(DenominationCounts counts,
                                                            double openingBalance) {
  // Not a coroutine: the body is built from `counts` before the client's task is returned.
  return client_->post("/shifts/open", cashBody("opening_balance", openingBalance, counts));
}

Task<ShiftCloseResult> ShiftService::closeShift(DenominationCounts counts, std::string shiftId,
                                                double closingBalance) {
  auto request = client_->putResult(shiftPath(shiftId, "close"),
                                    cashBody("closing_balance", closingBalance, counts));
  ApiResponse response = co_await std::move(request);
  ShiftCloseResult result;
  // Covers a refusal and a missing answer alike; describeFailure receives the base URL for its
  // text.
  if (!response.isSuccess()) {
    result.failure = response.describeFailure(client_->baseUrl());
  } else if (response.data.is_object()) {
    result.answer = std::move(response.data);
  } else {
    // A 2xx alone is not taken as a close: without an object, the caller gets a failure and must
    // not treat the shift as closed.
    result.failure = ShiftCloseResult::kNotConfirmed;
  }
  co_return result;
}

Task<ShiftReportResult> ShiftService::getShiftReport(std::string shiftId, std::string kind) {
  const std::string path = shiftPath(shiftId, "report");
  auto request = client_->getResult(path, QueryParams{{"kind", std::move(kind)}});
  const ApiResponse response = co_await std::move(request);
  co_return reportResult(response);
}

}  // namespace morvane
