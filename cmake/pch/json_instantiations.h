// Compiled into the precompiled headers (clang only, see cmake/build_speed.cmake): clang
// instantiates a precompiled header's templates once, so the JSON specialisations that nearly every
// store, service and screen needs are built here instead of in each file. Nothing calls these.
#ifndef MORVANE_CMAKE_PCH_JSON_INSTANTIATIONS_H_
#define MORVANE_CMAKE_PCH_JSON_INSTANTIATIONS_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvane::pch_instantiations {

template <typename Json>
inline void useJsonValues() {
  Json parsed = Json::parse("{}");
  Json lenient = Json::parse("{}", nullptr, false);
  Json built = {{"a", 1},       {"b", "x"},
                {"c", 1.5},     {"d", true},
                {"e", nullptr}, {"f", std::string("s")},
                {"g", Json::array()}, {"h", std::int64_t{1}}};
  parsed["a"] = built["a"];
  parsed["s"] = std::string("x");
  parsed.push_back(Json::object());
  parsed.emplace_back(std::string("x"));
  (void)parsed.dump();
  (void)parsed.dump(2);
  (void)parsed.value("a", 0);
  (void)parsed.value("a", std::int64_t{0});
  (void)parsed.value("a", 0.0);
  (void)parsed.value("a", false);
  (void)parsed.value("s", std::string());
  (void)parsed.contains("a");
  (void)parsed.find("a");
  (void)parsed.at("a");
  (void)parsed.erase("a");
  (void)parsed.size();
  (void)parsed.template get<std::string>();
  (void)parsed.template get<std::int64_t>();
  (void)parsed.template get<int>();
  (void)parsed.template get<double>();
  (void)parsed.template get<bool>();
  (void)parsed.template get<std::vector<std::string>>();
  (void)(parsed == built);
  (void)(parsed != built);
  for (const auto& [key, value] : parsed.items()) (void)key;
  for (const Json& element : parsed) (void)element;
  for (auto it = parsed.begin(); it != parsed.end(); ++it) (void)it.key();
  (void)lenient.is_discarded();
}

inline void instantiateJson() {
  useJsonValues<nlohmann::json>();
  useJsonValues<nlohmann::ordered_json>();
}

}  // namespace morvane::pch_instantiations

#endif  // MORVANE_CMAKE_PCH_JSON_INSTANTIATIONS_H_
