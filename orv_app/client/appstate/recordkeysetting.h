#pragma once

#include <QByteArray>
#include <QString>

// The 16-byte key of the older stored-secret form. Every client that shares a
// database must read it with the same key, so it is a setting of the
// installation and never a value in code:
//   1. environment variable ORVPROCLIENT_LEGACY_RECORD_KEY (32 hexadecimal digits),
//   2. "Security/legacyRecordKey" (32 hexadecimal digits) in the data folder's app.ini.
// A configured value that is not 16 bytes is ignored with a warning. Without
// either the key is empty: values and export files of the older form are then
// not readable (RecordCipher says so once), everything newer works as usual.
namespace RecordKeySetting {

inline constexpr char kEnvName[] = "ORVPROCLIENT_LEGACY_RECORD_KEY";
inline constexpr char kIniKey[] = "Security/legacyRecordKey";
QByteArray legacyRecordKey(const QString& dataDirPath);

} // namespace RecordKeySetting
