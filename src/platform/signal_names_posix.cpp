/*
 * Turns a signal number into the text that describes how a child was ended. nameSignal maps the
 * signals it knows to fixed strings and gives null for the rest; describeTerminatingSignal adds
 * the prefix and falls back to the number.
 */
#include <csignal>

#include "platform/signal_names.h"

namespace platform {

namespace {

// Written out per symbol rather than taken from strsignal(): the C library's
// texts differ between systems and are capitalised, while these stay the
// same everywhere.
const char* nameSignal(int signalNumber) {
    // Symbols are needed because the numbers vary: SIGUSR1 is 10 on x86 Linux but 30 on macOS.
    switch (signalNumber) {
        case SIGHUP: return "hangup";
        case SIGINT: return "interrupt";
        case SIGQUIT: return "quit";
        case SIGILL: return "illegal instruction";
        case SIGTRAP: return "trace/breakpoint trap";
        case SIGABRT: return "aborted";
        case SIGBUS: return "bus error";
        case SIGFPE: return "floating point exception";
        case SIGKILL: return "killed";
        case SIGUSR1: return "user defined signal 1";
        case SIGSEGV: return "segmentation fault";
        case SIGUSR2: return "user defined signal 2";
        case SIGPIPE: return "broken pipe";
        case SIGALRM: return "alarm clock";
        case SIGTERM: return "terminated";
        case SIGCHLD: return "child exited";
        case SIGCONT: return "continued";
        case SIGSTOP: return "stopped (signal)";
        case SIGTSTP: return "stopped";
        case SIGTTIN: return "stopped (tty input)";
        case SIGTTOU: return "stopped (tty output)";
        case SIGURG: return "urgent I/O condition";
        case SIGXCPU: return "CPU time limit exceeded";
        case SIGXFSZ: return "file size limit exceeded";
        case SIGVTALRM: return "virtual timer expired";
        case SIGPROF: return "profiling timer expired";
        case SIGWINCH: return "window changed";
        case SIGSYS: return "bad system call";
#ifdef SIGSTKFLT
        // Not every system defines this signal, and an undefined name would not compile.
        case SIGSTKFLT: return "stack fault";
#endif
#ifdef SIGPWR
        case SIGPWR: return "power failure";
#endif
#ifdef SIGEMT
        case SIGEMT: return "EMT trap";
#endif
#if defined(SIGINFO) && (!defined(SIGPWR) || SIGINFO != SIGPWR)
        // Where both names share one number, a second case with that value would be a compile
        // error, so SIGPWR's text wins.
        case SIGINFO: return "information request";
#endif
#ifdef SIGIO
        case SIGIO: return "I/O possible";
#endif
        // Real-time signals, for example, end up here.
        default: return nullptr;
    }
}

}  // namespace

std::string describeTerminatingSignal(int signalNumber) {
    // SIGKILL gives "signal: killed"; on Linux, 40 has no case and gives "signal: signal 40".
    if (const char* name = nameSignal(signalNumber)) return std::string("signal: ") + name;
    return "signal: signal " + std::to_string(signalNumber);
}

}  // namespace platform
