/*
 * Returns two directory paths fixed at compile time by macros.
 */
#include "tests/support/build_paths.h"

namespace morvane::testing {

std::string buildDir() { return MORVANE_BUILD_DIR; }
std::string sourceDir() { return MORVANE_SOURCE_DIR; }

}  // namespace morvane::testing
