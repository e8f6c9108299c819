#pragma once

// A translator model version installed by hand, as a finished download
// leaves it: "manifest.json" naming the folder's files with their sizes and
// SHA-256 digests, then the ".ready" marker.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace modelfolder {

inline QString sha256Of(const QString& path) {
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

// Lists `files` (names in `folder`) in the manifest and marks the version
// ready; false when a file cannot be written.
inline bool install(const QString& folder, const QStringList& files) {
    QJsonArray entries;
    for (const QString& name : files) {
        const QString path = folder + '/' + name;
        entries.append(QJsonObject{{"file", name}, {"size_bytes", double(QFileInfo(path).size())},
                                   {"sha256", sha256Of(path)}});
    }
    QFile manifest(folder + "/manifest.json");
    QFile ready(folder + "/.ready");
    return manifest.open(QIODevice::WriteOnly) &&
           manifest.write(QJsonDocument(QJsonObject{{"files", entries}}).toJson()) > 0 &&
           ready.open(QIODevice::WriteOnly);
}

} // namespace modelfolder
