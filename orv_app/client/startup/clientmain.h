#pragma once
// The client's whole life: start-up in its fixed order, the event loop, and
// the shutdown in its fixed order. Returns the process exit code: -1 when the
// start-up environment check refused, 0 when another client holds the launch
// session's lock, otherwise the event loop's code.
int runClient(int argc, char** argv);
