/*
 * Builds the platform services that the screens reach through providers. The file picker and the
 * URL launcher talk to plugins over the messenger, and fall back to local classes with fixed
 * answers when there is none, so callers never get a null service. The image picker is put
 * together from other providers, so an override of the file picker, the camera or the documents
 * folder changes it as well.
 */
#include "app/providers/platform/platform_providers.h"

#include <memory>

#include "app/providers/scanning/scanning_providers.h"

namespace morvane {

namespace {
// Answers false to both questions, so a caller sees a link that did not open and needs no separate
// case for a missing engine.
class NoUrlLauncher : public UrlLauncher {
 public:
  Task<bool> canLaunch(std::string) override { co_return false; }
  Task<bool> launch(std::string) override { co_return false; }
};

// Gives the empty result that callers already handle as a cancelled pick.
class NoFilePicker : public FilePicker {
 public:
  Task<std::optional<std::string>> openFile(std::string, std::vector<FileTypeGroup>) override {
    co_return std::nullopt;
  }
};
}  // namespace

const Provider<FilePicker> filePickerProvider(
    "filePickerProvider", [](Ref&) -> std::shared_ptr<FilePicker> {
      // The messenger is looked up while the provider builds its value, not when this constant is
      // initialised, which happens before main and so before an engine can be running.
      if (MeMessenger* messenger = platformMessenger()) {
        return std::make_shared<ChannelFilePicker>(messenger);
      }
      return std::make_shared<NoFilePicker>();
    });

const Provider<DocumentsDir> documentsDirProvider("documentsDirProvider",
                                                  [](Ref&) -> std::shared_ptr<DocumentsDir> {
                                                    return std::make_shared<UserDocumentsDir>();
                                                  });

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

const Provider<ImagePicker> imagePickerProvider("imagePickerProvider", [](Ref& ref) {
  return makeDeviceImagePicker(ref.read(filePickerProvider), ref.read(cameraScannerProvider),
                               ref.read(documentsDirProvider));
});

}  // namespace morvane
