// The bounds of every amount and quantity that enters the terminal from outside its own
// arithmetic: typed into a dialog, read from a server's record, or from a code another terminal
// shows. A value outside them is a slip (a barcode scanned into a number field reads as a number
// too, a finger held on a key) or a forgery, never a sale: a typed one is refused with a message,
// a received record is left out with a log line.
#ifndef MORVANE_APP_UTILS_INPUT_BOUNDS_H_
#define MORVANE_APP_UTILS_INPUT_BOUNDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// No price, rate, total or payment a till makes reaches it.
inline constexpr double kAmountCeiling = 1e9;
// The most pieces one line holds.
inline constexpr std::int64_t kMaxPieces = 9999;
// The most one stock line receives, moves or counts in its own unit.
inline constexpr double kStockQuantityCeiling = 1e6;
// Above what any server's counter of changes reaches (2^53, the largest whole number every JSON
// reader keeps exactly): a catalog record's data_version beyond it is no version a server issued,
// and a row that took it would refuse every later one of the server's for good.
inline constexpr std::int64_t kDataVersionCeiling = std::int64_t{1} << 53;

// Finite, not below 0, below kAmountCeiling.
bool isBoundedAmount(double amount);
// A change of price (a modifier's adjustment): finite, and smaller in size than kAmountCeiling
// either way, since an option may take money off as well as add it.
bool isBoundedAdjustment(double adjustment);
// A rate in percent (a tax or a service charge): finite, from 0 to 100.
bool isBoundedPercent(double rate);
// A whole number from 1 to kMaxPieces.
bool isBoundedPieces(std::int64_t count);
// Finite, above 0, at most kStockQuantityCeiling.
bool isBoundedStockQuantity(double quantity);
// At most kDataVersionCeiling.
inline bool isBoundedDataVersion(std::int64_t version) { return version <= kDataVersionCeiling; }

// A typed amount (parseTypedNumber: "1,500" is 1500) within the bounds; nothing for any other
// text (letters, "2,5", "NaN", "1e999", -5).
std::optional<double> boundedAmountOf(std::string_view text);
// Typed pieces: a whole number within the bounds; nothing for any other text ("1.5", 0, 2^32+1).
std::optional<std::int64_t> boundedPiecesOf(std::string_view text);

// A record's id from outside: a non-empty text, or a whole number written out. Anything else
// (true, {}, 1.5, null, "") names nothing a later request could act on, and is no id.
template <typename Json>
std::optional<std::string> boundedIdOf(const Json& value) {
  if (value.is_string()) {
    const auto& text = value.template get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return text;
  }
  if (value.is_number_integer() || value.is_number_unsigned()) return value.dump();
  return std::nullopt;
}

// The refusal of a typed amount that must be above 0 (a charge, a payment), naming the bounds.
inline constexpr const char* kChargeAmountRefusal =
    "Enter an amount above 0 and below 1,000,000,000";

// A typed amount above 0 and within the bounds; nothing for any other text.
std::optional<double> boundedChargeOf(std::string_view text);

// A number as a refusal names it: grouped, with two decimals when it has a fraction; one too
// large or not finite in its short scientific form.
std::string boundsNumberText(double value);

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_INPUT_BOUNDS_H_
