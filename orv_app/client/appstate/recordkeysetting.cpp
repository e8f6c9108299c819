#include "recordkeysetting.h"

#include "recordcipher.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>

namespace RecordKeySetting {

namespace {

QByteArray parse(const QString& text, const char* source)
{
    const QByteArray key = QByteArray::fromHex(text.trimmed().toLatin1());
    if (key.size() != RecordCipher::kLegacyKeySize || text.trimmed().size() != 2 * RecordCipher::kLegacyKeySize) {
        qWarning() << "[RecordKeySetting] ignoring legacy record key from" << source
                   << "(expected 32 hexadecimal digits)";
        return {};
    }
    return key;
}

} // namespace

QByteArray legacyRecordKey(const QString& dataDirPath)
{
    const QString env = qEnvironmentVariable(kEnvName);
    if (!env.isEmpty()) {
        const QByteArray key = parse(env, kEnvName);
        if (!key.isEmpty())
            return key;
    }
    const QString iniPath = dataDirPath + QStringLiteral("/app.ini");
    if (QFileInfo::exists(iniPath)) {
        QSettings ini(iniPath, QSettings::IniFormat);
        const QString value = ini.value(QLatin1String(kIniKey)).toString();
        if (!value.isEmpty()) {
            const QByteArray key = parse(value, "app.ini");
            if (!key.isEmpty())
                return key;
        }
    }
    return {};
}

} // namespace RecordKeySetting
