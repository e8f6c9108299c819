// Alias → canonical time-zone identifier, for zone names a server reports
// that the platform's zone database lacks.
#pragma once

#include <QByteArray>
#include <QMap>

// Built once, thread-safely, on first use; read only afterwards. Keys are
// matched exactly (case-sensitive).
const QMap<QByteArray, QByteArray>& timeZoneAliasTable();
