#pragma once
// What the live service tests share: a model folder's role-keyed manifest.
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace modeltest {

inline QString sha256Of(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

// Writes the role-keyed manifest of the files of `roles` already in `dir`
// (role -> file name); `wrongHash` names a role given a false digest.
inline void writeManifest(const QString& dir, const QList<std::pair<QString, QString>>& roles, const QString& wrongHash = {})
{
    QJsonObject files;
    for (const auto& [role, name] : roles) {
        const QString digest = role == wrongHash ? QString(64, QLatin1Char('0')) : sha256Of(dir + "/" + name);
        files.insert(role, QJsonObject{{"path", name}, {"sha256", digest}});
    }
    QFile f(dir + "/manifest.json");
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(QJsonObject{{"modelId", "test"}, {"files", files}}).toJson());
}

} // namespace modeltest
