// Writes the app's icon files for the icon theme from their drawings, into the folder given
// (app/ui/theme/icons), one folder per size.
#include <filesystem>
#include <iostream>

#include "app/ui/theme/app_icons.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " app/ui/theme/icons\n";
    return 2;
  }
  namespace fs = std::filesystem;
  using namespace morvane;
  for (const std::string& name : AppIcons::names()) {
    for (const int size : AppIcons::kThemeSizes) {
      const fs::path file = fs::path(argv[1]) / AppIcons::themeFile(name, size);
      fs::create_directories(file.parent_path());
      if (!AppIcons::writeThemeFile(name, size, file.string())) {
        std::cerr << "could not write " << file << "\n";
        return 1;
      }
    }
  }
  return 0;
}
