// Compiled into the tests' precompiled header (clang only, see cmake/build_speed.cmake): clang
// instantiates a precompiled header's templates once, so the JSON and GoogleTest specialisations
// that nearly every test file needs are built here instead of in each file. Nothing calls these.
#ifndef MORVANE_TESTS_SUPPORT_PCH_INSTANTIATIONS_H_
#define MORVANE_TESTS_SUPPORT_PCH_INSTANTIATIONS_H_

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace morvane::pch_instantiations {

template <typename Json>
inline void useJson() {
  Json parsed = Json::parse("{}");
  Json built = {{"a", 1},   {"b", "x"},     {"c", 1.5}, {"d", true},
                {"e", nullptr}, {"f", std::string("s")}, {"g", Json::array()}};
  parsed["a"] = built["a"];
  parsed["s"] = std::string("x");
  parsed.push_back(Json::object());
  (void)parsed.dump();
  (void)parsed.value("a", 0);
  (void)parsed.value("a", std::int64_t{0});
  (void)parsed.value("a", 0.0);
  (void)parsed.value("a", false);
  (void)parsed.value("s", std::string());
  (void)parsed.contains("a");
  (void)parsed.at("a");
  (void)parsed.template get<std::string>();
  (void)parsed.template get<std::int64_t>();
  (void)parsed.template get<int>();
  (void)parsed.template get<double>();
  (void)parsed.template get<bool>();
  for (const auto& [key, value] : parsed.items()) (void)key;
  for (const Json& element : parsed) (void)element;
  EXPECT_EQ(parsed, built);
  EXPECT_EQ(parsed["a"], 1);
  EXPECT_EQ(parsed["a"], std::int64_t{1});
  EXPECT_EQ(parsed["a"], 1.5);
  EXPECT_EQ(parsed["a"], true);
  EXPECT_EQ(parsed["a"], "x");
  EXPECT_EQ(parsed["a"], std::string("x"));
  EXPECT_TRUE(parsed.is_null());
  (void)testing::PrintToString(parsed);
}

inline void instantiate() {
  useJson<nlohmann::json>();
  useJson<nlohmann::ordered_json>();
  EXPECT_EQ(std::string(), "");
  EXPECT_EQ(std::string(), std::string());
  EXPECT_EQ(1, 1);
  EXPECT_EQ(std::int64_t{1}, 1);
  EXPECT_EQ(1.5, 1.5);
  EXPECT_THAT(std::string(), testing::HasSubstr(""));
}

}  // namespace morvane::pch_instantiations

#endif  // MORVANE_TESTS_SUPPORT_PCH_INSTANTIATIONS_H_
