// The platform's link opener, the installed app's version and the still camera, for the screens.
#ifndef MORVANE_APP_PROVIDERS_PLATFORM_PLATFORM_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_PLATFORM_PLATFORM_PROVIDERS_H_

#include "app/core/documents_dir.h"
#include "app/core/file_picker.h"
#include "app/core/package_info.h"
#include "app/core/provider.h"
#include "app/core/url_launcher.h"
#include "app/services/platform/image_picker.h"

namespace morvane {

// Over the URL-launcher plugin; where no engine runs, a launcher that can open nothing.
extern const Provider<UrlLauncher> urlLauncherProvider;

// Over the file-selector plugin; where no engine runs, a picker whose every pick is cancelled.
extern const Provider<FilePicker> filePickerProvider;

// Where the app keeps its files (staged photos among them). Tests point it at a folder of theirs.
extern const Provider<DocumentsDir> documentsDirProvider;

// The version this build was made as. Tests override it.
extern const Provider<PackageInfo> packageInfoProvider;

// Takes still pictures: the gallery through the file chooser, the camera through the barcode
// camera's capture (a machine without one says so). Tests script it.
extern const Provider<ImagePicker> imagePickerProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_PLATFORM_PLATFORM_PROVIDERS_H_
