#pragma once
// Settings files that hold a secret (a signing key, a client secret) and the
// folder they live in by default.

#include <QString>

namespace orv {

// Empty when `path` exists and only its owner may read or write it; else why
// not ("no <what> at <path>", "<what> readable by others: <path>").
QString ownerOnlySettingsError(const QString& path, const QString& what);

// $<envVar> when set, else <config folder>/ZOLT/<fileName>.
QString secretSettingsPath(const char* envVar, const QString& fileName);

} // namespace orv
