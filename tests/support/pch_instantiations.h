// Compiled into the tests' precompiled header (clang only, see cmake/build_speed.cmake): clang
// instantiates a precompiled header's templates once, so the GoogleTest specialisations that nearly
// every test file needs are built here instead of in each file (the JSON ones the code itself uses
// are in cmake/pch/json_instantiations.h). Nothing calls these.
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
  Json built = Json::object();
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
