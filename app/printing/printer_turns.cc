#include "app/printing/printer_turns.h"

#include <deque>
#include <unordered_map>

#include "app/core/event_loop.h"

namespace morvane {

namespace {

struct Line {
  bool busy = false;
  std::deque<std::coroutine_handle<>> waiting;
};

std::unordered_map<std::string, Line>& lines() {
  static auto* all = new std::unordered_map<std::string, Line>();  // lives as long as the process
  return *all;
}

}  // namespace

bool PrinterTurns::Awaiter::await_ready() {
  Line& line = lines()[printer_];
  if (line.busy) return false;
  line.busy = true;
  return true;
}

void PrinterTurns::Awaiter::await_suspend(std::coroutine_handle<> waiting) {
  lines()[printer_].waiting.push_back(waiting);
}

int PrinterTurns::queued(const std::string& printer) {
  const auto found = lines().find(printer);
  if (found == lines().end()) return 0;
  return (found->second.busy ? 1 : 0) + static_cast<int>(found->second.waiting.size());
}

PrinterTurn::~PrinterTurn() {
  if (!printer_) return;
  const auto found = lines().find(*printer_);
  if (found == lines().end()) return;
  Line& line = found->second;
  if (line.waiting.empty()) {
    lines().erase(found);
    return;
  }
  // The turn passes straight to the next send (the line stays busy); it resumes from the main
  // loop rather than inside the destructor of the one that ended.
  const std::coroutine_handle<> next = line.waiting.front();
  line.waiting.pop_front();
  postToMain([next] { next.resume(); });
}

}  // namespace morvane
