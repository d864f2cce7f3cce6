// Where the tests find the build tree (programs, libraries) and the source tree (golden files, the
// table generator) of the build they belong to.
#ifndef MORVANE_TESTS_SUPPORT_BUILD_PATHS_H_
#define MORVANE_TESTS_SUPPORT_BUILD_PATHS_H_

#include <string>

namespace morvane::testing {

std::string buildDir();
std::string sourceDir();

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_BUILD_PATHS_H_
