// The orv_ctrl program entry: from the argument list to the exit code.
#pragma once

#include <QStringList>

// One run (args[0] is the program). Needs a QCoreApplication. Returns the
// exit code (0, 1, -1, -20 .. -38).
int runCtrl(const QStringList& args);
