#pragma once
// The user's settings, stored in table "setting" of the local database and
// published to QML as `setting`.

#include <QObject>
#include <QStringList>

class QTranslator;

class ZoltSetting : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString preferLanguage READ preferLanguage WRITE setPreferLanguage NOTIFY preferLanguageChanged)
    Q_PROPERTY(bool enableAudioIntel READ enableAudioIntel WRITE setEnableAudioIntel NOTIFY enableAudioIntelChanged)
    Q_PROPERTY(bool migrationSucceeded READ migrationSucceeded WRITE setMigrationSucceeded NOTIFY migrationSucceededChanged)
    Q_PROPERTY(int fontOffset READ fontOffset CONSTANT)
    Q_PROPERTY(int lastAppStatus READ lastAppStatus CONSTANT)

public:
    // Constructed on first use, after GlobalData::init opened the database:
    // loads the settings, records lastAppStatus 0 while the client runs and
    // restores GlobalData's audioVolume to the volume of the last clean exit.
    static ZoltSetting* instance();

    // The language of the first launch URL ("lang=" in its query) or of the
    // first "-lang=" argument, whichever comes first; nothing else changes it.
    void readLanguageArgument(const QStringList& arguments);
    // Replaces the application's translator with the preferred language's.
    void applyLanguage();

    // Stores `status` under lastAppStatus and the current audio volume under
    // volume (1 marks a clean exit).
    void saveAppStatus(int status);

    // The stored name with every "-" replaced by "_".
    QString preferLanguage() const;
    void setPreferLanguage(const QString& language);
    bool enableAudioIntel() const { return m_enableAudioIntel; }
    void setEnableAudioIntel(bool on);
    bool migrationSucceeded() const { return m_migrationSucceeded; }
    void setMigrationSucceeded(bool on);
    int fontOffset() const { return m_fontOffset; }
    // Status recorded by the previous run (1: it ended cleanly).
    int lastAppStatus() const { return m_lastAppStatus; }

signals:
    void preferLanguageChanged();
    void enableAudioIntelChanged();
    void migrationSucceededChanged();

private:
    ZoltSetting();
    QString m_language;
    bool m_enableAudioIntel = false;
    bool m_migrationSucceeded = false;
    int m_fontOffset = 0;
    int m_lastAppStatus = 1;
    QTranslator* m_translator = nullptr;
};
