/*
 * Serves one canned HTTP answer per connection while recording the request line, and has openssl
 * make a throwaway certificate. The constructor binds a free loopback port and starts a threaded
 * service; its workers append to a mutex-guarded state that requestLines() copies out. The service
 * accepts connections from the main loop, so the loop must run for requests to get through.
 */
#include "tests/support/api_test_support.h"

#include <glib/gstdio.h>

#include <mutex>

namespace morvane::testing {

struct RawHttpCapture::State {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

namespace {
// Runs on the threaded service's worker, so blocking reads do not stall the loop.
gboolean serveOne(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* state = static_cast<RawHttpCapture::State*>(data);
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  std::string head;
  char c = 0;
  // Reading byte by byte ends exactly at the blank line that closes the head, so it does not block
  // waiting for a body. A failed read or an early close ends the loop too, and whatever arrived is
  // recorded.
  while (head.find("\r\n\r\n") == std::string::npos &&
         g_input_stream_read(in, &c, 1, nullptr, nullptr) == 1) {
    head += c;
  }
  {
    // Recorded before the answer goes out, so a test that has its response also finds the line.
    std::lock_guard lock(state->mutex);
    state->lines.push_back(head.substr(0, head.find("\r\n")));
  }
  static const char kAnswer[] =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
      "Connection: close\r\n\r\n{}";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  // The minus one leaves out the terminating null, which would otherwise follow the two bytes that
  // Content-Length announces.
  g_output_stream_write_all(out, kAnswer, sizeof(kAnswer) - 1, nullptr, nullptr, nullptr);
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  return TRUE;
}
}  // namespace

RawHttpCapture::RawHttpCapture() : state_(std::make_shared<State>()) {
  service_ = g_threaded_socket_service_new(2);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system choose a free port, and bound reports which one it took.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* bound = nullptr;
  g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
  if (bound != nullptr) {
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
  }
  g_object_unref(address);
  g_object_unref(loopback);
  g_signal_connect(service_, "run", G_CALLBACK(serveOne), state_.get());
  g_socket_service_start(service_);
}

RawHttpCapture::~RawHttpCapture() {
  g_socket_service_stop(service_);
  // Stopping only ends accepting; the listening socket stays open until it is closed here.
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
}

std::string RawHttpCapture::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1";
}

std::vector<std::string> RawHttpCapture::requestLines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

GTlsCertificate* makeSelfSignedCertificate() {
  gchar* dir = g_dir_make_tmp("morvane-tls-XXXXXX", nullptr);
  if (dir == nullptr) return nullptr;
  gchar* key = g_build_filename(dir, "key.pem", nullptr);
  gchar* cert = g_build_filename(dir, "cert.pem", nullptr);
  const gchar* argv[] = {"openssl",
                         "req",
                         "-x509",
                         "-newkey",
                         "ec",
                         "-pkeyopt",
                         "ec_paramgen_curve:prime256v1",
                         "-nodes",
                         "-days",
                         "2",
                         "-subj",
                         "/CN=localhost",
                         "-keyout",
                         key,
                         "-out",
                         cert,
                         nullptr};
  gint status = 1;
  const bool ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                            G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, nullptr, &status, nullptr);
  GTlsCertificate* certificate = nullptr;
  if (ran && g_spawn_check_wait_status(status, nullptr)) {
    // Both files are loaded into memory here, so they can be deleted below.
    certificate = g_tls_certificate_new_from_files(cert, key, nullptr);
  }
  g_remove(key);
  g_remove(cert);
  // rmdir takes only an empty directory, so the two files go first.
  g_rmdir(dir);
  g_free(key);
  g_free(cert);
  g_free(dir);
  return certificate;
}

}  // namespace morvane::testing
