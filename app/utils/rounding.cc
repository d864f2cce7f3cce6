#include "app/utils/rounding.h"

#include <cmath>

namespace morvane {

// std::round already sends halfway cases away from zero; the multiplication happens first so that
// callers who pass (amount × rate ÷ 100) get exactly round((amount × rate ÷ 100) × 100) ÷ 100.
double round2(double value) { return std::round(value * 100) / 100; }

}  // namespace morvane
