/*
 * Checks numbers against fixed limits and turns typed text into numbers within them. The text
 * forms parse first and then apply the range; unreadable and out-of-range input both give nothing,
 * so a caller cannot tell them apart.
 */
#include "app/utils/input_bounds.h"

#include <fmt/format.h>

#include <cmath>

#include "app/utils/formatters.h"
#include "app/utils/number_text.h"

namespace morvane {

bool isBoundedAmount(double amount) {
  // Zero passes but the ceiling itself does not, unlike the piece and stock limits below, which
  // are inclusive.
  return std::isfinite(amount) && amount >= 0 && amount < kAmountCeiling;
}

bool isBoundedAdjustment(double adjustment) {
  return std::isfinite(adjustment) && std::fabs(adjustment) < kAmountCeiling;
}

bool isBoundedPercent(double rate) { return std::isfinite(rate) && rate >= 0 && rate <= 100; }

bool isBoundedPieces(std::int64_t count) { return count >= 1 && count <= kMaxPieces; }

bool isBoundedStockQuantity(double quantity) {
  return std::isfinite(quantity) && quantity > 0 && quantity <= kStockQuantityCeiling;
}

std::optional<double> boundedAmountOf(std::string_view text) {
  const std::optional<double> amount = parseTypedNumber(text);
  if (!amount || !isBoundedAmount(*amount)) return std::nullopt;
  return amount;
}

std::optional<double> boundedChargeOf(std::string_view text) {
  const std::optional<double> amount = boundedAmountOf(text);
  if (!amount || *amount <= 0) return std::nullopt;
  return amount;
}

std::optional<std::int64_t> boundedPiecesOf(std::string_view text) {
  const std::optional<double> number = parseTypedNumber(text);
  // The range is tested as a double before the cast, since casting a double beyond the integer's
  // range is undefined. 2.5 fails because its floor is 2.
  if (!number || !std::isfinite(*number) || std::floor(*number) != *number || *number < 1 ||
      *number > static_cast<double>(kMaxPieces)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*number);
}

std::string boundsNumberText(double value) {
  // From 1e12 up the general form keeps the text short, "1e+12". Below that, 12500 gives "12,500"
  // and 0.5 gives "0.50".
  if (!std::isfinite(value) || std::fabs(value) >= 1e12) return fmt::format("{:g}", value);
  return Formatters::grouped(value, value == std::floor(value) ? 0 : 2);
}

}  // namespace morvane
