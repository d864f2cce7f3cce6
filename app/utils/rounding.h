// The one rounding rule of order money.
#ifndef MORVANE_APP_UTILS_ROUNDING_H_
#define MORVANE_APP_UTILS_ROUNDING_H_

namespace morvane {

// To two decimals, halfway values away from zero: round(v × 100) ÷ 100. Only the points that the
// order arithmetic names are rounded (each tax part, the bill and the membership discount); sums
// of rounded parts are left as they come out.
double round2(double value);

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_ROUNDING_H_
