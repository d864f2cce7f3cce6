#include "app/providers/platform/platform_providers.h"

#include <memory>

namespace morvane {

namespace {
class NoUrlLauncher : public UrlLauncher {
 public:
  Task<bool> canLaunch(std::string) override { co_return false; }
  Task<bool> launch(std::string) override { co_return false; }
};
}  // namespace

const Provider<UrlLauncher> urlLauncherProvider(
    "urlLauncherProvider", [](Ref&) -> std::shared_ptr<UrlLauncher> {
      if (MeMessenger* messenger = platformMessenger()) {
        return std::make_shared<ChannelUrlLauncher>(messenger);
      }
      return std::make_shared<NoUrlLauncher>();
    });

const Provider<PackageInfo> packageInfoProvider("packageInfoProvider",
                                                [](Ref&) -> std::shared_ptr<PackageInfo> {
                                                  return std::make_shared<BuiltInPackageInfo>();
                                                });

const Provider<ImagePicker> imagePickerProvider("imagePickerProvider",
                                                [](Ref&) -> std::shared_ptr<ImagePicker> {
                                                  return std::make_shared<NoCameraImagePicker>();
                                                });

}  // namespace morvane
