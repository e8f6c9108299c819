#pragma once
// Process terminate handling and the SIGTERM/SIGINT-to-quit path.

// Exit code of a terminate that happens after the application began to quit.
// Not 0: a crash during shutdown must not look like a clean exit to whoever
// started the client (the agent, a relaunch, a test harness).
inline constexpr int kTerminateWhileQuittingExitCode = 70;

// Installs terminateHandler as the process's terminate handler, keeping the
// previous one.
void installTerminateHandler();

// Set once QCoreApplication::aboutToQuit was emitted. Any thread.
void markQuitting();
bool isQuitting();

// On an unhandled exception or std::terminate: when quitting, ends the process
// at once with kTerminateWhileQuittingExitCode and without destructors;
// otherwise runs the previous handler and aborts.
[[noreturn]] void terminateHandler();

// SIGTERM and SIGINT become QCoreApplication::quit() on the GUI thread (the
// handler writes one byte to a pipe watched by a socket notifier), so the
// ordered shutdown runs. Call once, after the application object exists.
// Returns false when the pipe or handlers could not be set up.
bool installQuitOnSignals();
