// orv_ctrl --interactive: one connection, commands read line by line.
#pragma once

#include "instancerecord.h"

// Runs until quit, exit or the end of input on the ctrl input stream.
// Returns 0, or -1 when the first connection failed.
int runInteractive(const InstanceRecord& instance, bool json);
