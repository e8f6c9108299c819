#pragma once

// What the translator's model manager checks of names, folders, versions and
// server answers, apart from the network and the object's state.

#include <QString>

class QNetworkReply;

namespace translatormodel {

// Not empty, no leading ".", neither "/" nor "\": a name that stays inside
// the folder it is joined to.
bool isSafePathComponent(const QString& name);

// "manifest.json" readable, its "files" not empty, every entry a safe name
// present in the folder with exactly its "size_bytes", and one of them a
// ".gguf". Digests are not recomputed.
bool isModelDirComplete(const QString& folder);

// The byte count of the regular files directly in the folder (hidden ones
// such as ".ready" included, subfolders not).
qint64 folderFileBytes(const QString& folder);

// Dotted versions compared as QVersionNumber does; a text without a leading
// number is the empty version.
int compareVersions(const QString& a, const QString& b);

// Every "sid" query value masked: "?sid=***".
QString redactSid(const QString& text);

// The reply's error text, redacted, and the server's non-zero "error_code"
// of a JSON body appended in upper case: " (SERVER ERROR_CODE 0X00001000)".
QString serverErrorText(QNetworkReply* reply);

} // namespace translatormodel
