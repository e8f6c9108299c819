// The login-profile export file and its import. The file is protected by the
// passphrase alone, so it moves between installations; secrets are
// re-encrypted under the local key on import. Files of the older form (sealed
// with the legacy record key, no passphrase) are still imported.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class RecordCipher;

class ProfileExport : public QObject {
    Q_OBJECT
public:
    explicit ProfileExport(const RecordCipher& cipher) : m_cipher(cipher) {}

    bool exportLoginProfiles(const QString& filePath, const QString& passphrase);
    bool importLoginProfiles(const QString& filePath, const QString& passphrase);
    // Why the last export or import failed, for the dialog; empty after success.
    QString lastProfileTransferError() const { return m_profileTransferError; }
    // GUIDs of the file's profiles left out of the last import because the
    // 100-profile limit was reached (local profiles are never removed for them).
    QStringList lastImportTrimmedProfiles() const { return m_importTrimmedProfiles; }
    // Their names as the user gave them, in the same order (empty for a
    // profile without one).
    QStringList lastImportTrimmedProfileNames() const { return m_importTrimmedProfileNames; }

signals:
    // Emitted after an import that left profiles out (lastImportTrimmedProfiles).
    void profileImportTrimmed(const QStringList& profileGUIDs);

private:
    const RecordCipher& m_cipher;
    QString m_profileTransferError;
    QStringList m_importTrimmedProfiles;
    QStringList m_importTrimmedProfileNames;
};
