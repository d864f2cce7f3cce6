#include "app/services/catalog/product_keypad_lookup.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/services/transfer/qr_transfer_payload.h"
#include "app/utils/text.h"

namespace morvane {

namespace {

// The lookup runs on every keystroke over the whole catalog, so the common case (ASCII names and
// codes) is compared in place, without a lower-cased copy.
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

char lowerAscii(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool equalsLowered(std::string_view field, std::string_view wanted) {
  if (!isAscii(field)) return lowerCased(field) == wanted;
  return field.size() == wanted.size() &&
         std::equal(field.begin(), field.end(), wanted.begin(),
                    [](char a, char b) { return lowerAscii(a) == b; });
}

bool containsLowered(std::string_view field, std::string_view wanted) {
  if (!isAscii(field)) return lowerCased(field).find(wanted) != std::string::npos;
  return std::search(field.begin(), field.end(), wanted.begin(), wanted.end(),
                     [](char a, char b) { return lowerAscii(a) == b; }) != field.end();
}

std::string_view textOf(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view();
}

// One product is exact; several are candidates; none is nothing.
template <typename Test>
std::optional<KeypadResolution> matchExactly(const std::vector<Product>& products, Test test) {
  std::vector<Product> matches;
  for (const Product& p : products) {
    if (test(p)) matches.push_back(p);
  }
  if (matches.empty()) return std::nullopt;
  if (matches.size() == 1) return KeypadExact{std::move(matches.front())};
  return KeypadCandidates{std::move(matches)};
}

}  // namespace

KeypadResolution ProductKeypadLookup::resolve(std::string_view text,
                                              const std::vector<Product>& products) {
  const std::string_view typed = trimmed(text);
  if (typed.empty()) return KeypadEmpty{};
  if (parseQrTransferPayload(typed)) return KeypadQrTransfer{};
  const std::string wanted = lowerCased(typed);

  if (auto byBarcode = matchExactly(products, [&](const Product& p) {
        return p.barcode && equalsLowered(trimmed(*p.barcode), wanted);
      })) {
    return *std::move(byBarcode);
  }
  if (auto bySku = matchExactly(products, [&](const Product& p) {
        return p.sku && equalsLowered(trimmed(*p.sku), wanted);
      })) {
    return *std::move(bySku);
  }
  // Matches are gathered first and copied once into a list of the right size: a short fragment
  // matches thousands of products, whose copies dominate the cost.
  std::vector<const Product*> matches;
  for (const Product& p : products) {
    if (containsLowered(p.name, wanted) || containsLowered(textOf(p.sku), wanted) ||
        containsLowered(textOf(p.barcode), wanted)) {
      matches.push_back(&p);
    }
  }
  std::vector<Product> found;
  found.reserve(matches.size());
  for (const Product* p : matches) found.push_back(*p);
  if (found.empty()) return KeypadNoMatch{};
  return KeypadCandidates{std::move(found)};
}

}  // namespace morvane
