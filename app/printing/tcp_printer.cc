/*
 * Sends bytes to a network printer, or probes it, as coroutines over GIO's asynchronous calls.
 * Both methods obtain their socket from connectWithin, which gives null for a bad address or a
 * failed connection. A send first waits for its turn, then connects, writes, flushes and closes in
 * that order, and a failure in any of these steps makes it false.
 */
#include "app/printing/tcp_printer.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include "app/core/gio_async.h"
#include "app/core/glib_ptr.h"
#include "app/printing/printer_address.h"
#include "app/printing/printer_turns.h"

namespace morvane {

namespace {

// The client's timeout bounds the connection and every later read or write on the socket, so a
// printer that accepts and then stops reading cannot hold a send for ever.
Task<GSocketConnection*> connectWithin(std::string address, unsigned seconds) {
  const PrinterAddress target = PrinterAddress::parse(address);
  if (!target.validPort() || target.host.empty()) co_return nullptr;
  GObjectPtr<GSocketClient> client(g_socket_client_new());
  g_socket_client_set_timeout(client.get(), seconds);
  GObjectPtr<GSocketConnectable> connectable(
      g_network_address_new(target.host.c_str(), static_cast<guint16>(target.port)));
  // The lambda holds locals by reference; they live in the coroutine frame and so outlast the
  // suspended connect.
  GioAsync connecting([&](GAsyncReadyCallback ready, gpointer data) {
    g_socket_client_connect_async(client.get(), connectable.get(), nullptr, ready, data);
  });
  GAsyncResult* connected = co_await connecting;
  GErrorHolder error;
  // The caller receives its own reference and must release it; on failure this is null and the
  // error text is dropped.
  co_return g_socket_client_connect_finish(client.get(), connected, error.out());
}

}  // namespace

Task<bool> TcpPrinter::send(PrintBytes bytes) {
  // One send at a time per printer, whichever PrintService, screen or TcpPrinter asks.
  const PrinterAddress target = PrinterAddress::parse(address_);
  // Built from the parsed address, so "kitchen" and "kitchen:9100" share the key
  // "tcp:kitchen:9100".
  PrinterTurns::Awaiter waiting(fmt::format("tcp:{}:{}", target.host, target.port));
  // Kept until the coroutine ends. It is declared before the connection, so the connection is
  // released first, on early returns as well. The wait does not count towards the connect timeout.
  const PrinterTurn turn = co_await waiting;
  GSocketConnection* connected = co_await connectWithin(address_, kSendTimeoutSeconds);
  GObjectPtr<GSocketConnection> connection(connected);
  if (connection.get() == nullptr) co_return false;
  GIOStream* stream = G_IO_STREAM(connection.get());
  GOutputStream* out = g_io_stream_get_output_stream(stream);
  GErrorHolder error;

  // GIO does not copy the buffer; bytes is a by-value parameter, so it stays in the coroutine
  // frame until the write finishes.
  GioAsync writing([&](GAsyncReadyCallback ready, gpointer data) {
    g_output_stream_write_all_async(out, bytes.data(), bytes.size(), G_PRIORITY_DEFAULT, nullptr,
                                    ready, data);
  });
  GAsyncResult* written = co_await writing;
  gsize count = 0;
  if (!g_output_stream_write_all_finish(out, written, &count, error.out())) co_return false;

  GioAsync flushing([&](GAsyncReadyCallback ready, gpointer data) {
    g_output_stream_flush_async(out, G_PRIORITY_DEFAULT, nullptr, ready, data);
  });
  GAsyncResult* flushed = co_await flushing;
  if (!g_output_stream_flush_finish(out, flushed, error.out())) co_return false;

  GioAsync closing([&](GAsyncReadyCallback ready, gpointer data) {
    g_io_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, ready, data);
  });
  GAsyncResult* closed = co_await closing;
  co_return g_io_stream_close_finish(stream, closed, error.out()) != FALSE;
}

// Takes no printer turn, so it does not wait behind queued sends; once connected, a failed close
// still answers true.
Task<bool> TcpPrinter::isConnected() {
  GSocketConnection* connected = co_await connectWithin(address_, kProbeTimeoutSeconds);
  GObjectPtr<GSocketConnection> connection(connected);
  if (connection.get() == nullptr) co_return false;
  GIOStream* stream = G_IO_STREAM(connection.get());
  GioAsync closing([&](GAsyncReadyCallback ready, gpointer data) {
    g_io_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, ready, data);
  });
  GAsyncResult* closed = co_await closing;
  GErrorHolder error;
  g_io_stream_close_finish(stream, closed, error.out());
  co_return true;
}

}  // namespace morvane
