/*
 * Maps an outlet key to its label and colour through one constant table, with a separate fallback
 * for each when the key is not listed.
 */
#include "app/models/folio_outlets.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace morvane {
namespace {

struct Outlet {
  std::string_view key;
  std::string_view label;
  Color color;
};

constexpr Color kNeutral{0xFF94A3B8};

constexpr std::array<Outlet, 9> kOutlets = {{
    {"room_night", "Room Night", Color{0xFF6366F1}},
    {"room_service", "Room Service", Color{0xFF14B8A6}},
    {"restaurant", "Restaurant", Color{0xFF22C55E}},
    {"spa", "Spa", Color{0xFFF472B6}},
    {"pool_bar", "Pool Bar", Color{0xFF38BDF8}},
    {"ktv", "KTV", Color{0xFFA855F7}},
    {"minimart", "Mini Mart", Color{0xFFF97316}},
    {"events", "Events", Color{0xFFF59E0B}},
    {"pos", "POS", kNeutral},
}};

// The result points into the constant table, so callers may hold it freely; null means the key is
// not listed.
const Outlet* find(const std::string& key) {
  for (const Outlet& outlet : kOutlets) {
    if (outlet.key == key) return &outlet;
  }
  return nullptr;
}

}  // namespace

std::string outletLabel(const std::string& outletType) {
  if (const Outlet* outlet = find(outletType)) return std::string(outlet->label);
  std::string label = outletType;
  // The letters keep their case: "night_market" reads "night market", not "Night Market".
  std::replace(label.begin(), label.end(), '_', ' ');
  return label;
}

Color outletColor(const std::string& outletType) {
  const Outlet* outlet = find(outletType);
  return outlet ? outlet->color : kNeutral;
}

}  // namespace morvane
