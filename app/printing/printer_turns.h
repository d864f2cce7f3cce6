// Keeps the sends to one printer in line on the main loop: a send to a printer starts only when
// the one before it to the same printer has ended. Two sends in flight at once (a drawer pulse
// while a receipt prints) would otherwise reach the printer over two connections, and it may
// take the second inside the first.
#ifndef MORVANE_APP_PRINTING_PRINTER_TURNS_H_
#define MORVANE_APP_PRINTING_PRINTER_TURNS_H_

#include <coroutine>
#include <optional>
#include <string>

namespace morvane {

// Held for the length of one send; the next waiting send to the same printer starts when it is
// released (destroyed).
class PrinterTurn {
 public:
  explicit PrinterTurn(std::string printer) : printer_(std::move(printer)) {}
  PrinterTurn(PrinterTurn&& other) noexcept : printer_(std::move(other.printer_)) {
    other.printer_.reset();
  }
  PrinterTurn(const PrinterTurn&) = delete;
  PrinterTurn& operator=(const PrinterTurn&) = delete;
  PrinterTurn& operator=(PrinterTurn&&) = delete;
  ~PrinterTurn();

 private:
  std::optional<std::string> printer_;
};

// `co_await PrinterTurns::waitFor("tcp:host:9100")` gives the turn, at once when the printer is
// free, else after every send queued before it. Main loop only. A waiting send is resumed by the
// one before it, so it must be driven to its end (spawned or awaited), never dropped while it
// waits.
class PrinterTurns {
 public:
  class Awaiter {
   public:
    explicit Awaiter(std::string printer) : printer_(std::move(printer)) {}
    bool await_ready();
    void await_suspend(std::coroutine_handle<> waiting);
    PrinterTurn await_resume() { return PrinterTurn(printer_); }

   private:
    std::string printer_;
  };

  static Awaiter waitFor(std::string printer) { return Awaiter(std::move(printer)); }
  // Sends holding or waiting for a turn on `printer` (tests).
  static int queued(const std::string& printer);
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_PRINTER_TURNS_H_
