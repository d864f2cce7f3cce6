/*
 * Turns byte streams into comparable text and golden files into bytes, and stands in for network
 * and USB printers. The loopback printer accepts connections on the GLib main loop and reads each
 * with a chain of asynchronous reads, so its counters move only while that loop runs. The
 * listener, its signal handler and every open connection share one state object, which lives until
 * the last of them lets go. The USB fake likewise shares its state with the test, which sets the
 * results and reads the records.
 */
#include "tests/printing/printing_test_support.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "app/core/event_loop.h"
#include "tests/support/build_paths.h"

namespace morvane::testing {

std::string hexDump(const PrintBytes& bytes) {
  std::string out;
  // Empty input gives an empty string. 17 bytes give two lines, the second starting with offset
  // 0010 and holding one byte.
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    std::string hex;
    std::string text;
    for (std::size_t i = line; i < line + 16; ++i) {
      if (i < bytes.size()) {
        hex += fmt::format("{:02X} ", bytes[i]);
        text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
      } else {
        // Three blanks, the width of one printed byte, keep the text column aligned when the last
        // line is short.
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
  // Fails loudly, since a missing file would otherwise read as an empty golden stream.
  if (!in) throw std::runtime_error("no golden file " + path);
  PrintBytes bytes;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream tokens(line);
    for (std::string token; tokens >> token;) {
      // The byte is hexadecimal but the repeat count is decimal: "1B*10" gives ten bytes of 0x1B.
      // Without a star, find returns npos, so substr takes the whole token and the count is 1.
      const auto star = token.find('*');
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

struct LoopbackPrinter::State {
  std::vector<PrintBytes> closed;
  int accepted = 0;
  // Grows with each chunk, also for connections still open, whereas closed gets a connection's
  // bytes only once reading has ended.
  std::size_t received = 0;
};

namespace {

// One per connection, allocated in onIncoming and deleted by onRead when the stream ends. It holds
// its own reference to the connection and a share of the state, so a read still pending can
// outlast the LoopbackPrinter. The buffer must stay in place while a read is under way, which is
// why the reader lives on the heap.
struct Reader {
  std::shared_ptr<LoopbackPrinter::State> state;
  GSocketConnection* connection;
  PrintBytes bytes;
  std::uint8_t buffer[4096];
};

// Declared ahead because onRead and readMore call each other: each finished read starts the next
// one.
void readMore(Reader* reader);

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
  auto* reader = static_cast<Reader*>(data);
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  // 0 means the peer closed its end and a negative value means the read failed; both end the
  // connection and record what had arrived until then.
  if (n <= 0) {
    reader->state->closed.push_back(std::move(reader->bytes));
    g_object_unref(reader->connection);
    delete reader;
    return;
  }
  reader->bytes.insert(reader->bytes.end(), reader->buffer, reader->buffer + n);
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
  // The service drops its own reference to the connection once the signal handler returns, so the
  // reader has to take one to keep reading.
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
  // Port 0 lets the system choose a free port, so tests running side by side do not collide. The
  // chosen number is in effective; wanted still says 0.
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
  g_object_unref(effective);
  g_object_unref(wanted);
  g_object_unref(loopback);
  // The handler gets its own heap-allocated shared_ptr, which deleteState frees when the signal
  // closure goes away. A raw pointer to the member would tie the handler to this object's
  // lifetime.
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

// Binds to port 0 to get a real number from the system, never listens, and closes the socket
// again, so a connection to that port finds no listener.
int closedPort() {
  GSocket* socket =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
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

Task<std::vector<UsbPrinterDevice>> FakeUsbBackend::discoverPrinters() {
  // Copied into the coroutine's frame so that the state stays alive if the backend is destroyed
  // while the call is suspended.
  auto shared = shared_;
  // Counted before the suspension and the possible throw, so a failing search counts too.
  ++shared->discoveries;
  co_await background([] {});  // a real discovery suspends too
  if (shared->discoveryError) throw std::runtime_error(*shared->discoveryError);
  co_return shared->devices;
}

Task<bool> FakeUsbBackend::sendBytes(UsbPrinterDevice device, PrintBytes bytes) {
  auto shared = shared_;
  co_await background([] {});
  // Recorded whatever sendResult says: a test can make the send fail and still see what was to be
  // sent.
  shared->sent.emplace_back(std::move(device), std::move(bytes));
  co_return shared->sendResult;
}

// The handle is of kind usblp whatever the path, so a device at /dev/ttyUSB0 is still described as
// one.
UsbPrinterDevice usbDevice(std::string name, int vendorId, int productId, std::string path) {
  return UsbPrinterDevice{std::move(name), vendorId, productId,
                          LinuxUsbHandle{std::move(path), LinuxUsbDeviceKind::usblp}};
}

}  // namespace morvane::testing
