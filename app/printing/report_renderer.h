// The X (live, mid-shift) or Z (closing) report of one shift, as the server computed it, laid out
// for 48-column paper. A pure function of the report: no clock, settings or database.
//
// The shift report screen prints through PrintService::printShiftReport, which uses this when no
// print server is set.
#ifndef MORVANE_APP_PRINTING_REPORT_RENDERER_H_
#define MORVANE_APP_PRINTING_REPORT_RENDERER_H_

#include <optional>
#include <string>

#include "app/core/date_time.h"
#include "app/models/shift_report.h"
#include "app/printing/print_bytes.h"

namespace morvane {

class ReportRenderer {
 public:
  static PrintBytes render(const ShiftReport& report);

  // "+" before the amount when it is zero or more, the number's own "-" when below; no sign and
  // 0 when absent.
  static std::string signedAmount(std::optional<double> amount);
  // The moment in UTC as "yyyy-MM-dd HH:mm", without a zone letter.
  static std::string utcStamp(const DateTime& moment);
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_REPORT_RENDERER_H_
