#include "tests/support/printing_doubles.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/core/event_loop.h"
#include "tests/support/build_paths.h"

namespace morvane::testing {

std::string hexDump(const PrintBytes& bytes) {
  std::string out;
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    std::string hex;
    std::string text;
    for (std::size_t i = line; i < line + 16; ++i) {
      if (i < bytes.size()) {
        hex += fmt::format("{:02X} ", bytes[i]);
        text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
      } else {
        hex += "   ";
      }
    }
    out += fmt::format("{:04X}  {} |{}|\n", line, hex, text);
  }
  return out;
}

PrintBytes loadGolden(const std::string& name) {
  const std::string path = sourceDir() + "/tests/printing/golden/" + name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("no golden file " + path);
  PrintBytes bytes;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream tokens(line);
    for (std::string token; tokens >> token;) {
      const auto star = token.find('*');
      // The byte is hex but the count is decimal: "20*12" adds twelve bytes of 0x20, and "1B"
      // without a star adds one. std::stoi throws on a token that does not start with a number.
      const int value = std::stoi(token.substr(0, star), nullptr, 16);
      const int count = star == std::string::npos ? 1 : std::stoi(token.substr(star + 1));
      bytes.insert(bytes.end(), count, static_cast<std::uint8_t>(value));
    }
  }
  return bytes;
}

PrintBytes bytesOf(const std::string& text) { return PrintBytes(text.begin(), text.end()); }

PrintBytes concat(std::initializer_list<PrintBytes> parts) {
  PrintBytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Held through shared_ptr by the printer, its signal handler and each Reader, so a read that
// finishes after the printer is destroyed still has somewhere to record. The listener pointer is
// borrowed from service_.
struct LoopbackPrinter::State {
  std::vector<PrintBytes> closed;
  int accepted = 0;
  std::size_t received = 0;
  std::optional<int> acceptOnly;
  GSocketListener* listener = nullptr;
};

namespace {

// One per connection, on the heap because the pending read writes into buffer after readMore() has
// returned. It owns a reference to the connection, and onRead() frees both at the end.
struct Reader {
  std::shared_ptr<LoopbackPrinter::State> state;
  GSocketConnection* connection;
  PrintBytes bytes;
  std::uint8_t buffer[4096];
};

void readMore(Reader* reader);

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
  auto* reader = static_cast<Reader*>(data);
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  // Zero is the end of the stream and a negative value a read error; either way the bytes so far
  // count as a closed connection.
  if (n <= 0) {
    reader->state->closed.push_back(std::move(reader->bytes));
    g_object_unref(reader->connection);
    delete reader;
    return;
  }
  reader->bytes.insert(reader->bytes.end(), reader->buffer, reader->buffer + n);
  // Grows with each chunk, so it includes connections still open, unlike the closed list.
  reader->state->received += static_cast<std::size_t>(n);
  readMore(reader);
}

void readMore(Reader* reader) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(reader->connection));
  g_input_stream_read_async(in, reader->buffer, sizeof reader->buffer, G_PRIORITY_DEFAULT, nullptr,
                            onRead, reader);
}

gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* state = static_cast<std::shared_ptr<LoopbackPrinter::State>*>(data);
  ++(*state)->accepted;
  // The count runs from construction, so the limit has to be above what is already accepted: with
  // one accepted, acceptOnly(2) lets one more in.
  if ((*state)->acceptOnly && (*state)->accepted == *(*state)->acceptOnly) {
    // Stopped first, so the service asks for no further connection; then the listening socket
    // goes, and later connections are refused.
    g_socket_service_stop(G_SOCKET_SERVICE((*state)->listener));
    g_socket_listener_close((*state)->listener);
  }
  // The service drops its own reference after the signal, so the Reader takes one to keep the
  // connection open.
  readMore(new Reader{*state, G_SOCKET_CONNECTION(g_object_ref(connection)), {}, {}});
  return TRUE;
}

void deleteState(gpointer data, GClosure*) {
  delete static_cast<std::shared_ptr<LoopbackPrinter::State>*>(data);
}

}  // namespace

LoopbackPrinter::LoopbackPrinter() : state_(std::make_shared<State>()) {
  service_ = g_socket_service_new();
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system choose a free port; the effective address then tells which one.
  GSocketAddress* wanted = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* effective = nullptr;
  GError* error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), wanted, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &error)) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(message);
  }
  port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
  state_->listener = G_SOCKET_LISTENER(service_);
  g_object_unref(effective);
  g_object_unref(wanted);
  g_object_unref(loopback);
  // The handler gets its own heap copy of the shared_ptr, which GLib frees through deleteState()
  // when the closure goes.
  g_signal_connect_data(service_, "incoming", G_CALLBACK(onIncoming),
                        new std::shared_ptr<State>(state_), deleteState, GConnectFlags(0));
  g_socket_service_start(service_);
}

LoopbackPrinter::~LoopbackPrinter() {
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
}

const std::vector<PrintBytes>& LoopbackPrinter::closedConnections() const { return state_->closed; }
int LoopbackPrinter::accepted() const { return state_->accepted; }
std::size_t LoopbackPrinter::bytesReceived() const { return state_->received; }
void LoopbackPrinter::acceptOnly(int connections) { state_->acceptOnly = connections; }

int closedPort() {
  GSocket* socket =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  // The socket is bound to learn a free port but never listens, and closing it gives the port
  // back.
  g_socket_bind(socket, address, FALSE, nullptr);
  GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(address);
  g_object_unref(loopback);
  g_socket_close(socket, nullptr);
  g_object_unref(socket);
  return port;
}

FakePrintServer::FakePrintServer() {
  server_ = soup_server_new(nullptr, nullptr);
  // A null path makes this the handler for every path. It keeps a raw this, so the object must
  // stay at its address until the destructor disconnects the server.
  soup_server_add_handler(server_, nullptr, &FakePrintServer::handle, this, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(message);
  }
  GSList* uris = soup_server_get_uris(server_);
  port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

FakePrintServer::~FakePrintServer() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

void FakePrintServer::handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                             gpointer data) {
  auto* self = static_cast<FakePrintServer*>(data);
  SoupMessageBody* request = soup_server_message_get_request_body(msg);
  GBytes* bytes = soup_message_body_flatten(request);
  gsize size = 0;
  const char* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const char* type =
      soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Content-Type");
  // Built from pointer and size, so zero bytes inside a print job are kept.
  self->received.push_back(
      {soup_server_message_get_method(msg), path, type ? type : "", std::string(raw, size)});
  g_bytes_unref(bytes);
  // Status and body are read per request, so a test can change them between jobs; the body is
  // copied into the response.
  soup_server_message_set_status(msg, self->status, nullptr);
  soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, self->body.data(),
                                   self->body.size());
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << content;
}

FakeDeviceTree::FakeDeviceTree() {
  std::filesystem::create_directories(dev() / "usb");
  std::filesystem::create_directories(classDir());
}

void FakeDeviceTree::node(const std::string& name, const std::filesystem::path& deviceDir) {
  writeFile(nodePath(name), "");
  const std::filesystem::path real = deviceDir / "usbmisc" / name;
  writeFile(real / "uevent", "MAJOR=180\nMINOR=0\nDEVNAME=usb/" + name + "\n");
  // The link leads into the device directory, so a reader that resolves it can climb to the
  // device's files: for printer "lp0" it points to devices/usb1/1-lp0/usbmisc/lp0, two levels
  // below uevent and product.
  std::filesystem::create_directory_symlink(real, classDir() / name);
}

void FakeDeviceTree::printer(const std::string& name, int vendorId, int productId,
                             const std::string& product) {
  const std::filesystem::path device = sys() / "devices" / "usb1" / ("1-" + name);
  node(name, device);
  // The ids are written in lower-case hex without padding: 1234 and 10 give "PRODUCT=4d2/a/100".
  writeFile(device / "uevent", fmt::format("PRODUCT={:x}/{:x}/100\n", vendorId, productId));
  writeFile(device / "product", product + "\n");
}

std::string FakeDeviceTree::written(const std::string& name) const {
  std::ifstream in(nodePath(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

LinuxUsbPrinterBackend::Options FakeDeviceTree::options(
    LinuxUsbPrinterBackend::ListSerialPorts list,
    LinuxUsbPrinterBackend::ReadSerialPort read) const {
  LinuxUsbPrinterBackend::Options options;
  options.deviceRoot = dev().string();
  options.classRoot = (sys() / "class").string();
  // An empty function is replaced by one that finds nothing, so the result does not depend on the
  // serial ports of the machine running the test.
  options.listSerialPorts = list ? std::move(list) : [] { return std::vector<std::string>{}; };
  options.readSerialPort =
      read ? std::move(read)
           : [](const std::string&) { return std::optional<LinuxSerialPortInfo>(); };
  // No real line is ever set up; a tree holds no serial ports unless a test lists some.
  options.setUpSerialLine = [](const std::string&) { return false; };
  return options;
}

Task<std::vector<UsbPrinterDevice>> FakeUsbBackend::discoverPrinters() {
  // The coroutine holds its own reference, and does not use this after suspending, so the backend
  // may be destroyed meanwhile.
  auto shared = shared_;
  ++shared->discoveries;
  co_await background([] {});  // a real discovery suspends too
  // Checked after the suspension, so the discovery is counted even when it throws.
  if (shared->discoveryError) throw std::runtime_error(*shared->discoveryError);
  co_return shared->devices;
}

Task<bool> FakeUsbBackend::sendBytes(UsbPrinterDevice device, PrintBytes bytes) {
  auto shared = shared_;
  co_await background([] {});
  // Recorded whatever sendResult says, so a refused send is listed too.
  shared->sent.emplace_back(std::move(device), std::move(bytes));
  co_return shared->sendResult;
}

UsbPrinterDevice usbDevice(std::string name, int vendorId, int productId, std::string path) {
  return UsbPrinterDevice{std::move(name), vendorId, productId,
                          LinuxUsbHandle{std::move(path), LinuxUsbDeviceKind::usblp}};
}

}  // namespace morvane::testing
