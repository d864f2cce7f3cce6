// A temporary directory removed with everything in it.
#ifndef MORVANE_TESTS_SUPPORT_TEMP_DIR_H_
#define MORVANE_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>

namespace morvane::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes `text` to the file `name` inside and gives its path.
  std::string write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_TEMP_DIR_H_
