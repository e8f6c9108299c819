#pragma once
// Method facts shared by the request log and the documentation methods.

#include <QString>

// True for the methods that change nothing (a test on the name).
bool isReadOnlyMethod(const QString& method);
