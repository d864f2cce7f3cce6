/*
 * Produces a short-lived TLS certificate for localhost by running the openssl command line tool in
 * a fresh temporary directory, loading the result into memory and deleting the files again.
 */
#include "tests/services/api_test_support.h"

#include <glib/gstdio.h>

namespace morvane::testing {

// The result is null when the directory cannot be made, openssl fails or the files do not load;
// otherwise the caller owns the reference.
GTlsCertificate* makeSelfSignedCertificate() {
  gchar* dir = g_dir_make_tmp("morvane-tls-XXXXXX", nullptr);
  if (dir == nullptr) return nullptr;
  gchar* key = g_build_filename(dir, "key.pem", nullptr);
  gchar* cert = g_build_filename(dir, "cert.pem", nullptr);
  const gchar* argv[] = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                         "/CN=localhost", "-keyout", key, "-out", cert, nullptr};
  gint status = 1;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH |
                                                         G_SPAWN_STDOUT_TO_DEV_NULL |
                                                         G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr, nullptr, nullptr, nullptr, &status, nullptr);
  GTlsCertificate* certificate = nullptr;
  // A true result from the spawn only means the program ran, so its exit status is checked as
  // well.
  if (ran && g_spawn_check_wait_status(status, nullptr)) {
    certificate = g_tls_certificate_new_from_files(cert, key, nullptr);
  }
  g_remove(key);
  g_remove(cert);
  g_rmdir(dir);
  g_free(key);
  g_free(cert);
  g_free(dir);
  return certificate;
}

}  // namespace morvane::testing
