#include "crash_trace.h"

#include <execinfo.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

struct sigaction previous_actions[NSIG];
// A stack of its own, so that a stack overflow can still be reported.
alignas(16) char signal_stack[64 * 1024];

void write_text(const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

void write_decimal(uintptr_t value) {
  char digits[3 * sizeof value + 1];
  char* at = digits + sizeof digits - 1;
  *at = '\0';
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  write_text(at);
}

void write_hex(uintptr_t value) {
  char digits[2 + 2 * sizeof value + 1];
  char* end = digits + sizeof digits - 1;
  *end = '\0';
  char* at = end;
  do {
    *--at = "0123456789abcdef"[value & 0xf];
    value >>= 4;
  } while (value != 0);
  *--at = 'x';
  *--at = '0';
  write_text(at);
}

const char* name_of(int signo) {
  switch (signo) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "a fatal signal";
  }
}

void on_fatal_signal(int signo, siginfo_t* info, void* context) {
  write_text("\n[CRASH] morvane_pos received ");
  write_text(name_of(signo));
  write_text(" (fault address ");
  write_hex(reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr));
  write_text(", pid ");
  write_decimal(static_cast<uintptr_t>(getpid()));
  write_text(")\n");
#if defined(__x86_64__)
  if (context != nullptr) {
    const auto* registers = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    const uintptr_t instruction = static_cast<uintptr_t>(registers[REG_RIP]);
    write_text("[CRASH] at instruction ");
    write_hex(instruction);
    write_text("\n");
    // A call through a null function pointer: the unwinder finds no frame at address 0, but the
    // call has just pushed the address it came from.
    if (instruction == 0) {
      void* caller = *reinterpret_cast<void* const*>(static_cast<uintptr_t>(registers[REG_RSP]));
      write_text("[CRASH] a call through a null function pointer, made from:\n");
      backtrace_symbols_fd(&caller, 1, STDERR_FILENO);
    }
  }
#else
  (void)context;
#endif
  write_text("[CRASH] backtrace:\n");
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  write_text("[CRASH] end of backtrace\n");
  // Dies as it would have: the handler before this one (the default action, or a sanitizer's
  // report) takes the signal once this returns, as it is blocked until then.
  sigaction(signo, &previous_actions[signo], nullptr);
  raise(signo);
}

}  // namespace

void my_crash_trace_install(void) {
  // The first backtrace() loads the unwinder (libgcc_s): done now, as loading a library is no
  // work for a signal handler.
  void* warm_up[1];
  backtrace(warm_up, 1);

  stack_t stack{};
  stack.ss_sp = signal_stack;
  stack.ss_size = sizeof signal_stack;
  sigaltstack(&stack, nullptr);

  for (int signo : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signo, &action, &previous_actions[signo]);
  }
}
