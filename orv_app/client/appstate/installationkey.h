#pragma once

#include <QByteArray>
#include <QString>

// The random 32-byte key under which this installation encrypts its stored
// secrets. It lives in the file "record.key" (mode 0600) in the data folder.
//
// Several clients of one user may start together (relaunch overlap, further
// instances), so the file is created atomically: the key is written to a private
// temporary file which is then linked into place; the process that loses the
// race reads the winner's key. An existing file that cannot be read or has the
// wrong size is never replaced: a new key would make every stored secret
// unreadable. loadOrCreate then fails and the caller runs without the key.
class InstallationKey {
public:
    static constexpr char kFileName[] = "record.key";

    // Returns the 32-byte key, or an empty array with *error set.
    static QByteArray loadOrCreate(const QString& dataDirPath, QString* error = nullptr);
};
