#pragma once
// Record text (UTF-8 std::string) as Qt text, for the record readers of the
// server objects.

#include <QString>
#include <string>

inline QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}
