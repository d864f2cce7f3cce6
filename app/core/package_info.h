// The version of the installed terminal app, as the platform reports it.
#ifndef MORVANE_APP_CORE_PACKAGE_INFO_H_
#define MORVANE_APP_CORE_PACKAGE_INFO_H_

#include <string>

#include "app/core/task.h"

namespace morvane {

struct PackageVersion {
  std::string version;      // dotted numbers, such as "1.4.2"
  std::string buildNumber;  // "7"
};

class PackageInfo {
 public:
  virtual ~PackageInfo() = default;
  virtual Task<PackageVersion> read() = 0;
};

// The version this build was made as.
class BuiltInPackageInfo : public PackageInfo {
 public:
  static constexpr const char* kVersion = "1.0.0";
  static constexpr const char* kBuildNumber = "1";
  Task<PackageVersion> read() override;
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_PACKAGE_INFO_H_
