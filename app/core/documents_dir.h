// Where the app keeps its files: the database and staged photos live in the user's documents
// directory.
#ifndef MORVANE_APP_CORE_DOCUMENTS_DIR_H_
#define MORVANE_APP_CORE_DOCUMENTS_DIR_H_

#include <filesystem>

namespace morvane {

class DocumentsDir {
 public:
  virtual ~DocumentsDir() = default;
  // Created on first use when missing.
  virtual std::filesystem::path path() const = 0;
};

// The user's documents directory (XDG), or MORVANE_DOCUMENTS_DIR when that is set.
class UserDocumentsDir : public DocumentsDir {
 public:
  std::filesystem::path path() const override;
};

// A fixed directory: tests, and a second terminal on the same machine.
class FixedDocumentsDir : public DocumentsDir {
 public:
  explicit FixedDocumentsDir(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path path() const override;

 private:
  std::filesystem::path dir_;
};

// `dir`, made when missing and kept readable by this user alone (0700): photos and other files
// staff handed to the terminal. Throws std::filesystem::filesystem_error when it cannot.
std::filesystem::path privateFolder(const std::filesystem::path& dir);

}  // namespace morvane

#endif  // MORVANE_APP_CORE_DOCUMENTS_DIR_H_
