/*
 * Resolves the directories the app writes to and creates them before handing them out. The user's
 * directory comes from the environment override, else the XDG lookup, else Documents under the
 * home directory. Both path() methods swallow a creation error, while privateFolder throws it.
 */
#include "app/core/documents_dir.h"

#include <glib.h>

#include <cstdlib>

namespace morvane {

namespace {
std::filesystem::path ensure(std::filesystem::path dir) {
  std::error_code ignored;  // a failure shows up when the first file is opened there
  std::filesystem::create_directories(dir, ignored);
  return dir;
}
}  // namespace

std::filesystem::path UserDocumentsDir::path() const {
  if (const char* override = std::getenv("MORVANE_DOCUMENTS_DIR"); override && *override) {
    return ensure(override);
  }
  if (const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); docs != nullptr) {
    return ensure(docs);
  }
  return ensure(std::filesystem::path(g_get_home_dir()) / "Documents");
}

std::filesystem::path FixedDocumentsDir::path() const { return ensure(dir_); }

std::filesystem::path privateFolder(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  // Replaces the whole mode, so a directory that already existed with wider access is narrowed
  // too.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  return dir;
}

}  // namespace morvane
