/*
 * Decides whether a downloaded model folder is usable and prepares versions and server errors for
 * comparison or display. The functions keep no state between calls; isModelDirComplete relies on
 * isSafePathComponent before it touches a listed file, and serverErrorText passes its text through
 * redactSid.
 */
#include "translatormodelfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QVersionNumber>

namespace translatormodel {

bool isSafePathComponent(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\'));
}

bool isModelDirComplete(const QString& folder) {
    QFile manifest(folder + QStringLiteral("/manifest.json"));
    if (!manifest.open(QIODevice::ReadOnly))
        return false;
    // Broken JSON or a missing key yields an empty array here, so it ends as incomplete.
    const QJsonArray files = QJsonDocument::fromJson(manifest.readAll()).object().value(QLatin1String("files")).toArray();
    if (files.isEmpty())
        return false;
    bool hasModel = false;
    for (const QJsonValue& v : files) {
        const QJsonObject entry = v.toObject();
        const QString name = entry.value(QLatin1String("file")).toString();
        if (!isSafePathComponent(name))
            return false;
        const QFileInfo info(folder + QLatin1Char('/') + name);
        // A missing "size_bytes" reads as 0 and so matches only an empty file.
        if (!info.isFile() || info.size() != qint64(entry.value(QLatin1String("size_bytes")).toDouble()))
            return false;
        hasModel |= name.endsWith(QLatin1String(".gguf"));
    }
    return hasModel;
}

qint64 folderFileBytes(const QString& folder) {
    qint64 total = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries)
        total += info.size();
    return total;
}

int compareVersions(const QString& a, const QString& b) {
    // Segments compare as numbers, so "1.10" is newer than "1.9".
    return QVersionNumber::compare(QVersionNumber::fromString(a), QVersionNumber::fromString(b));
}

QString redactSid(const QString& text) {
    static const QRegularExpression sid(QStringLiteral("([?&]sid=)[^&\\s]*"));
    QString out = text;
    // The group puts the prefix back: "?sid=abc&x=1" becomes "?sid=***&x=1".
    return out.replace(sid, QStringLiteral("\\1***"));
}

QString serverErrorText(QNetworkReply* reply) {
    QString text = redactSid(reply->errorString());
    // Reads the body to its end, so a later read of the same reply gets nothing.
    const QJsonValue code = QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("error_code"));
    // Going through qint64 lets a negative code wrap to its 32-bit pattern: -1 becomes 0xFFFFFFFF.
    const quint32 value = quint32(qint64(code.toDouble()));
    if (code.isDouble() && value != 0)
        text += QStringLiteral(" (server error_code 0x%1)").arg(value, 8, 16, QLatin1Char('0')).toUpper();
    return text;
}

} // namespace translatormodel
