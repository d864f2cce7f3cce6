// Lets the operator choose a file of the machine, through the file-selector plugin's native
// chooser.
#ifndef MORVANE_APP_CORE_FILE_PICKER_H_
#define MORVANE_APP_CORE_FILE_PICKER_H_

#include <optional>
#include <string>
#include <vector>

#include "app/core/platform_channel.h"
#include "app/core/task.h"

namespace morvane {

// One entry of the chooser's type list: "Images" with jpg, png and so on.
struct FileTypeGroup {
  std::string label;
  std::vector<std::string> extensions;  // without the dot
};

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // The chosen file's path, or nothing when the operator cancelled. A failure of the desktop
  // arrives as PlatformException.
  virtual Task<std::optional<std::string>> openFile(std::string title,
                                                    std::vector<FileTypeGroup> types) = 0;
};

class ChannelFilePicker : public FilePicker {
 public:
  explicit ChannelFilePicker(MeMessenger* messenger);
  Task<std::optional<std::string>> openFile(std::string title,
                                            std::vector<FileTypeGroup> types) override;

 private:
  PlatformChannel channel_;
};

}  // namespace morvane

#endif  // MORVANE_APP_CORE_FILE_PICKER_H_
