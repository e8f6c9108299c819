// The usage and the full help of orv_ctrl, written to the error stream.
#pragma once

#include <QStringList>

// The usage text, one line per element.
QStringList usageLines();
// The usage, one empty line, then the PTZ quick start, troubleshooting and layout guide.
QStringList fullHelpLines();

void printUsage();
void printFullHelp();
