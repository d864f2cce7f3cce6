#include "app/models/folio.h"

#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "app/core/log.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"
#include "app/utils/record_list.h"

namespace morvane {
namespace {

using nlohmann::json;

// A number as it is, a text that spells one; anything else (absent, null, "abc", true) the
// fallback.
double folioNumber(const json& object, const char* key, double fallback) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  if (it->is_number()) return it->get<double>();
  if (!it->is_string()) return fallback;
  const std::optional<double> read = parseNumberText(it->get<std::string>());
  return read && std::isfinite(*read) ? *read : fallback;
}

std::optional<std::string> folioTextOf(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// A folio line as the front desk's statement shows it, with the server's id of it.
std::string folioLineWords(const json& line, const std::string& chargeId) {
  const FolioLineItem read = FolioLineItem::fromJson(line);
  std::string words = read.description.empty() ? read.outletType : read.description;
  if (read.quantity != 1) words += " \u00d7" + Formatters::trim(read.quantity);
  words += " \u00b7 " + Formatters::currency(read.amount);
  if (!chargeId.empty()) words += " \u00b7 " + chargeId;
  return words;
}

}  // namespace

FolioLineItem FolioLineItem::fromJson(const json& json) {
  FolioLineItem line;
  line.outletType = folioTextOf(json, "outlet_type").value_or("pos");
  line.description =
      folioTextOf(json, "description").value_or(folioTextOf(json, "name").value_or(""));
  line.quantity = folioNumber(json, "quantity", 1);
  line.amount = folioNumber(json, "amount", 0);
  return line;
}

FolioData FolioData::fromJson(const json& json) {
  if (!json.is_object()) throw std::runtime_error("folio is not an object");
  FolioData folio;
  const auto charges = json.find("charges");
  if (charges != json.end() && !charges->is_null()) {
    if (!charges->is_array()) throw std::runtime_error("folio charges are not a list");
    folio.lines = readEachRecord(*charges, "HOTEL", "folio charge", &FolioLineItem::fromJson);
  }
  double sum = 0;
  for (const FolioLineItem& line : folio.lines) sum += line.amount;
  // A total the server gives is taken as given (an unreadable one reads 0); only its absence
  // makes the lines' sum the total.
  const auto total = json.find("total_amount");
  folio.totalAmount =
      total == json.end() || total->is_null() ? sum : folioNumber(json, "total_amount", 0);
  folio.amountPaid = folioNumber(json, "amount_paid", 0);
  folio.guestName = folioTextOf(json, "guest_name").value_or("");
  folio.roomName = folioTextOf(json, "room_name").value_or("");
  folio.balance = folio.totalAmount - folio.amountPaid;
  return folio;
}

std::vector<std::pair<std::string, double>> FolioData::outletSubtotals() const {
  std::vector<std::pair<std::string, double>> subtotals;
  for (const auto& [outlet, lines] : groupedByOutlet()) {
    double sum = 0;
    for (const FolioLineItem& line : lines) sum += line.amount;
    subtotals.emplace_back(outlet, sum);
  }
  return subtotals;
}

std::vector<std::pair<std::string, std::vector<FolioLineItem>>> FolioData::groupedByOutlet() const {
  std::vector<std::pair<std::string, std::vector<FolioLineItem>>> groups;
  for (const FolioLineItem& line : lines) {
    auto group = groups.begin();
    while (group != groups.end() && group->first != line.outletType) ++group;
    if (group == groups.end()) {
      groups.emplace_back(line.outletType, std::vector<FolioLineItem>{});
      group = groups.end() - 1;
    }
    group->second.push_back(line);
  }
  return groups;
}

namespace {

// What makes folio lines alike: outlet, description, quantity (to a millionth) and amount (to
// the cent).
using LineKey = std::tuple<std::string, std::string, long long, long long>;

LineKey keyOf(std::string outletType, std::string description, double quantity, double amount) {
  return {std::move(outletType), std::move(description), std::llround(quantity * 1e6),
          std::llround(amount * 100)};
}

// The lines a charge's items ask of the folio, by kind; none when an item is not an object.
std::optional<std::map<LineKey, long long>> linesAskedBy(const std::string& outletType,
                                                         const json& items) {
  if (!items.is_array()) return std::nullopt;
  std::map<LineKey, long long> asked;
  for (const json& item : items) {
    if (!item.is_object()) return std::nullopt;
    const double quantity = folioNumber(item, "quantity", 1);
    const double amount = quantity * folioNumber(item, "unit_price", 0);
    ++asked[keyOf(outletType,
                  folioTextOf(item, "description").value_or(folioTextOf(item, "name").value_or("")),
                  quantity, amount)];
  }
  return asked;
}

}  // namespace

FolioMatch matchFolioCharge(const json& folio, const std::vector<std::string>& transactionIds,
                            const std::string& outletType, const json& items,
                            const std::vector<FolioRival>& rivals) {
  if (!folio.is_object()) return {};
  const auto charges = folio.find("charges");
  if (charges == folio.end() || !charges->is_array()) return {};
  if (charges->size() > kMaxFolioLines) {
    logf("HOTEL", "folio of {} lines not read: longer than {}", charges->size(), kMaxFolioLines);
    return {};
  }
  bool named = false;
  for (const json& line : *charges) {
    if (!line.is_object()) continue;
    const std::optional<std::string> posted = folioTextOf(line, "transaction_id");
    if (!posted) continue;
    named = true;
    for (const std::string& id : transactionIds) {
      if (*posted != id) continue;
      const std::string chargeId = folioTextOf(line, "charge_id").value_or("");
      return {FolioHolding::holds, chargeId, folioLineWords(line, chargeId)};
    }
  }
  if (named) return {FolioHolding::lacks, {}};
  const std::optional<std::map<LineKey, long long>> asked = linesAskedBy(outletType, items);
  if (!asked || asked->empty()) return {};
  // The folio's lines of the kinds asked for, each line read once.
  std::map<LineKey, long long> onFolio;
  for (const json& line : *charges) {
    if (!line.is_object()) continue;
    FolioLineItem read = FolioLineItem::fromJson(line);
    if (read.outletType != outletType) continue;
    LineKey key =
        keyOf(std::move(read.outletType), std::move(read.description), read.quantity, read.amount);
    if (asked->count(key)) ++onFolio[std::move(key)];
  }
  // Lines that this terminal's confirmed charges account for are theirs. What is left may be
  // this charge's, or another till's or the front desk's of the same lines: a count never tells
  // which, so it can only say that the folio lacks the charge.
  std::map<LineKey, long long> confirmed;
  for (const FolioRival& rival : rivals) {
    if (!rival.confirmed || rival.outletType != outletType) continue;
    const std::optional<std::map<LineKey, long long>> theirs =
        linesAskedBy(rival.outletType, rival.items);
    if (!theirs) continue;
    for (const auto& [key, count] : *theirs) {
      if (asked->count(key)) confirmed[key] += count;
    }
  }
  for (const auto& [key, count] : *asked) {
    if (onFolio[key] - confirmed[key] < count) return {FolioHolding::lacks, {}};
  }
  return {FolioHolding::indistinct, {}};
}

}  // namespace morvane
