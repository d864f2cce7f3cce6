// A fatal signal leaves a backtrace in the terminal's log (standard error) before the program dies
// as it would have without it.
#ifndef MORVANE_RUNNER_CRASH_TRACE_H_
#define MORVANE_RUNNER_CRASH_TRACE_H_

#include <glib.h>

G_BEGIN_DECLS

// For SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT: writes the signal, the faulting address and the
// stack to standard error with async-signal-safe calls alone, then hands the signal to whatever
// handled it before (the default action: the process dies, with a core where they are enabled).
// Call once, early in main.
void my_crash_trace_install(void);

G_END_DECLS

#endif  // MORVANE_RUNNER_CRASH_TRACE_H_
