/*
 * Creates a unique directory through GLib, keeps its path for file() and write(), and deletes the
 * tree on destruction, ignoring deletion errors.
 */
#include "tests/support/temp_dir.h"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace morvane::testing {

TempDir::TempDir() {
  GError* error = nullptr;
  gchar* dir = g_dir_make_tmp("morvane-test-XXXXXX", &error);
  if (dir == nullptr) {
    // Copied before g_error_free() releases the message, so the exception can carry it.
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(message);
  }
  path_ = dir;
  g_free(dir);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
  const std::string path = file(name);
  std::ofstream(path) << text;
  return path;
}

}  // namespace morvane::testing
