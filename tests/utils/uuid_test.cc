#include "app/utils/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace morvane {
namespace {

// The text form the server and the stored rows expect: 8-4-4-4-12 lower-case hex digits, version
// 4, RFC 4122 variant; and no id made twice.
TEST(NewUuidV4, IsARandomVersion4UuidInLowerCaseText) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = newUuidV4();
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t at = 0; at < id.size(); ++at) {
      if (at == 8 || at == 13 || at == 18 || at == 23) {
        ASSERT_EQ(id[at], '-') << id;
      } else {
        ASSERT_NE(std::string("0123456789abcdef").find(id[at]), std::string::npos) << id;
      }
    }
    ASSERT_EQ(id[14], '4') << id;
    ASSERT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    ASSERT_TRUE(seen.insert(id).second) << id;
  }
}

}  // namespace
}  // namespace morvane
