#pragma once
// Crash and freeze dumps on Linux.
//
// The crash handler is a signal handler (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGSYS, SIGTRAP) running on an alternate signal stack. For a fatal
// signal it writes the critical line "Catch exception = 0x%X at 0x%p" (the
// signal mapped to the matching exception code, e.g. SIGSEGV -> 0xC0000005),
// starts the dump writer program "dumper" from the program's folder and waits
// for it, writes the faulting thread's stack lines and "Stack above belongs to
// exception 0x%X", then restores the default action and raises the signal again
// so the process ends as it would have without the handler. All of this uses
// async-signal-safe calls only; the lines go with write(2) to the debug log
// named by setCrashLogFile() (and to stderr when none is set).
//
// Dumps live in the dump folder "<data folder>/Dmp", where the data folder is
// $XDG_DATA_HOME (or ~/.local/share) + "/ZOLT/OrvProClient".

#include <QString>

#include <csignal>
#include <cstdint>
#include <sys/types.h>

namespace orv::platform {

// What the handler knows of one fault; the stand-in of an exception-pointers
// record. Its address is what the dump writer receives on its command line.
struct ExceptionPointers {
    std::uint32_t code = 0; // exception code the signal maps to
    int signal = 0;
    siginfo_t* info = nullptr;
    void* context = nullptr; // ucontext_t* of the fault
    void* address = nullptr; // faulting instruction address
    pid_t threadId = 0;
};

// Opaque registration handle; null when nothing was installed.
using CrashHandlerHandle = void*;

// Installs the crash handler for this process (first in line, ahead of any
// handler installed before; those are restored by removeCrashHandler). Sets up
// the alternate signal stack of the calling thread and precomputes the dump
// writer's path. Call once, early on the main thread.
CrashHandlerHandle addCrashHandler();
// Restores the signal actions that were in place before addCrashHandler().
void removeCrashHandler(CrashHandlerHandle handle);

// The signal handler itself (SA_SIGINFO form).
void vectoredExceptionHandler(int signal, siginfo_t* info, void* context);

// Starts the dump writer for this fault with the arguments
// <pid> <tid> <address of ep> and waits for it to end. True when it was
// started and has ended. Async-signal-safe.
bool runCrashDumper(ExceptionPointers* ep);

// Where the handler writes its lines: the current debug log file, reopened with
// O_APPEND at crash time (the log may have been rotated since), falling back to
// a descriptor opened here. Pass null or an empty path to stop writing to it.
// `utcOffsetSeconds` is the local time offset used to stamp crash lines.
void setCrashLogFile(const char* path, long utcOffsetSeconds);

// Writes the freeze dump "<yyyyMMdd-hhmmss>_freezed.dmp" (local time) of the
// process `pid` into the dump folder, replacing a file of the same name. Called
// by the hang watchdog with the client's own process id. Returns the file path
// written, empty on failure (the failure is logged).
QString writeFreezeDump(pid_t pid);

// Keeps the five newest files (by modification time) of "<dataDirPath>/Dmp".
void pruneDumpFolder(const QString& dataDirPath);
// Convenience for an application-state object exposing dataDirPath().
template <class AppState> void pruneDumpFolder(const AppState* appState)
{
    pruneDumpFolder(QString(appState->dataDirPath()));
}

// The dump folder under the user's data folder (see above); not created here.
QString dumpFolderPath();

// True when a tracer (debugger) is attached to this process.
bool isDebuggerAttached();

// True when `args` holds the switch "-nodump" (exact match, anywhere): start-up
// then installs no crash handler.
bool hasNoDumpSwitch(int argc, char** argv);

} // namespace orv::platform
