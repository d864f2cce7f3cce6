#include "app/models/folio.h"

#include <cmath>
#include <optional>
#include <stdexcept>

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

}  // namespace

FolioLineItem FolioLineItem::fromJson(const json& json) {
  FolioLineItem line;
  line.outletType = folioTextOf(json, "outlet_type").value_or("pos");
  line.description = folioTextOf(json, "description").value_or(folioTextOf(json, "name").value_or(""));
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

FolioMatch matchFolioCharge(const json& folio, const std::vector<std::string>& transactionIds,
                            const std::string& outletType, const json& items) {
  if (!folio.is_object()) return {};
  const auto charges = folio.find("charges");
  if (charges == folio.end() || !charges->is_array()) return {};
  bool named = false;
  for (const json& line : *charges) {
    if (!line.is_object()) continue;
    const std::optional<std::string> posted = folioTextOf(line, "transaction_id");
    if (!posted) continue;
    named = true;
    for (const std::string& id : transactionIds) {
      if (*posted != id) continue;
      return {FolioHolding::holds, folioTextOf(line, "charge_id").value_or("")};
    }
  }
  if (named) return {FolioHolding::lacks, {}};
  if (!items.is_array() || items.empty()) return {};
  std::vector<bool> taken(charges->size(), false);
  for (const json& item : items) {
    if (!item.is_object()) return {};
    const std::string description =
        folioTextOf(item, "description").value_or(folioTextOf(item, "name").value_or(""));
    const double quantity = folioNumber(item, "quantity", 1);
    const double amount = quantity * folioNumber(item, "unit_price", 0);
    bool found = false;
    for (std::size_t i = 0; i < charges->size() && !found; ++i) {
      const json& line = (*charges)[i];
      if (taken[i] || !line.is_object()) continue;
      const FolioLineItem read = FolioLineItem::fromJson(line);
      found = read.outletType == outletType && read.description == description &&
              std::abs(read.quantity - quantity) < 1e-9 && std::abs(read.amount - amount) < 0.005;
      taken[i] = found;
    }
    if (!found) return {FolioHolding::lacks, {}};
  }
  return {FolioHolding::holds, {}};
}

}  // namespace morvane
