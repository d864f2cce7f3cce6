// What one keystroke on the sale keypad costs over a large catalog: the lookup runs again on
// every change of the text, over 10,000 active products.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/services/catalog/product_keypad_lookup.h"

namespace morvane {
namespace {

constexpr int kProducts = 10'000;

const char* const kWords[] = {"Green", "Tea",    "Cola",  "Bread",  "Soap",
                              "Rice",  "Noodle", "Milk",  "Coffee", "Sugar",
                              "Salt",  "Chips",  "Water", "Juice",  "Egg"};

const std::vector<Product>& catalog() {
  static const std::vector<Product> products = [] {
    std::vector<Product> out;
    out.reserve(kProducts);
    for (int i = 0; i < kProducts; ++i) {
      Product p;
      p.id = "p-" + std::to_string(i);
      p.name = std::string(kWords[i % 15]) + " " + kWords[(i / 15) % 15] + " " + std::to_string(i);
      p.sku = "SKU-" + std::to_string(100000 + i);
      p.barcode = std::to_string(4006381000000LL + i * 7);
      p.price = 1 + i % 50;
      p.isActive = true;
      out.push_back(std::move(p));
    }
    return out;
  }();
  return products;
}

void resolveText(benchmark::State& state, const std::string& text) {
  const auto& products = catalog();
  for (auto _ : state) {
    auto r = ProductKeypadLookup::resolve(text, products);
    benchmark::DoNotOptimize(r);
  }
}

void BM_KeypadBarcode(benchmark::State& state) {
  resolveText(state, std::to_string(4006381000000LL + 7777 * 7));
}
BENCHMARK(BM_KeypadBarcode)->Unit(benchmark::kMicrosecond);

void BM_KeypadSku(benchmark::State& state) { resolveText(state, "sku-107777"); }
BENCHMARK(BM_KeypadSku)->Unit(benchmark::kMicrosecond);

// Two letters match thousands of names: the candidate list is the cost.
void BM_KeypadNameFragment(benchmark::State& state) { resolveText(state, "ea"); }
BENCHMARK(BM_KeypadNameFragment)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvane
