/*
 * Returns the version constants compiled into the program, awaiting nothing.
 */
#include "app/core/package_info.h"

namespace morvane {

Task<PackageVersion> BuiltInPackageInfo::read() {
  co_return PackageVersion{kVersion, kBuildNumber};
}

}  // namespace morvane
