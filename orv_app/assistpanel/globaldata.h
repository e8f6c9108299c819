#pragma once
// AssistPanel's application state (not the client's class of the same name):
// folders, versions, system information and the values of the launch URL.

#include <QDir>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTranslator>

#include <memory>

// The values an "assistpanel://" launch URL carries.
struct AssistPanelLaunchValues {
    QString userName, mail, merosModel, merosServerName, merosVersion, orvProBuildDate, orvProVersion, ardunVersion,
        lang, kayakoCustomFieldId, orvProClientVersion;
    bool startUpByAgent = false;

    // Reads one URL into these values (later keys overwrite earlier ones).
    void parse(const QString& url);
    // The URL the client writes: every value percent-encoded.
    QString build() const;
};

class GlobalData : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString gitVersion READ gitVersion CONSTANT)
    Q_PROPERTY(QString buildDate READ buildDate CONSTANT)
    Q_PROPERTY(QString appDirPath READ appDirPath CONSTANT)
    Q_PROPERTY(QString dataDirPath READ dataDirPath CONSTANT)
    Q_PROPERTY(QString cacheDirPath READ cacheDirPath CONSTANT)
    Q_PROPERTY(QString documentDirPath READ documentDirPath CONSTANT)
    Q_PROPERTY(QString logDirPath READ logDirPath CONSTANT)
    Q_PROPERTY(QString downloadDirPath READ downloadDirPath CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString macAddress READ macAddress CONSTANT)
    Q_PROPERTY(bool isDuvra READ isDuvra CONSTANT)
    Q_PROPERTY(QString clientName READ clientName CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString mail READ mail CONSTANT)
    Q_PROPERTY(bool startUpByAgent READ startUpByAgent CONSTANT)
    Q_PROPERTY(QObject* modalDialog READ modalDialog WRITE setModalDialog NOTIFY modalDialogChanged)
    Q_PROPERTY(QObject* virtualKeyboard READ virtualKeyboard WRITE setVirtualKeyboard NOTIFY virtualKeyboardChanged)
    Q_PROPERTY(bool showBgOverlay READ showBgOverlay WRITE setShowBgOverlay NOTIFY showBgOverlayChanged)
public:
    static GlobalData* instance();

    QString appVersion() const { return QStringLiteral("2.9.0.1770"); }
    QString gitVersion() const { return QStringLiteral("b374672"); }
    QString buildDate() const { return QStringLiteral("20261105"); }
    QString appDirPath() const;
    QString dataDirPath() const { return m_dataDir.absolutePath(); }
    QString cacheDirPath() const;
    QString documentDirPath() const { return m_documentDir.absolutePath(); }
    QString logDirPath() const { return m_logDir.absolutePath(); }
    QString downloadDirPath() const;
    QString fontFamily() const { return QStringLiteral("Roboto, Microsoft YaHei"); }
    QString macAddress() const { return m_macAddress; }
    bool isDuvra() const { return false; }
    QString clientName() const { return QStringLiteral("ORV Client"); }
    QString userName() const { return m_values.userName; }
    QString mail() const { return m_values.mail; }
    bool startUpByAgent() const { return m_values.startUpByAgent; }
    QObject* modalDialog() const { return m_modalDialog; }
    void setModalDialog(QObject* o);
    QObject* virtualKeyboard() const { return m_virtualKeyboard; }
    void setVirtualKeyboard(QObject* o);
    bool showBgOverlay() const { return m_showBgOverlay; }
    void setShowBgOverlay(bool on);

    const AssistPanelLaunchValues& launchValues() const { return m_values; }
    QString timeZoneText() const { return m_timeZone; }
    QString dumpDirPath() const { return dataDirPath() + QStringLiteral("/Dmp"); }

    Q_INVOKABLE QString getOrvProBuildDate() const { return m_values.orvProBuildDate; }
    Q_INVOKABLE QString getOrvProVersion() const { return m_values.orvProVersion; }
    Q_INVOKABLE static QString createGUID();
    Q_INVOKABLE bool checkEmailFormat(const QString& strEmail) const;
    Q_INVOKABLE QString getSaveFileName(const QString& caption, const QString& dir, const QString& filters = QString());
    Q_INVOKABLE QStringList getOpenFileNamesList(const QString& caption, const QString& dir,
                                                 const QString& filters = QString());
    Q_INVOKABLE QString getCpuBrandModel() const { return m_cpuBrand; }
    Q_INVOKABLE QString getGraphicCardVendor() const { return m_gpuVendor; }
    Q_INVOKABLE QString getGraphicCardModel() const { return m_gpuModel; }
    Q_INVOKABLE quint64 getSystemMemory() const { return m_memoryKb; }
    Q_INVOKABLE QString getSystemTimeZone() const { return m_timeZone; }

    bool initFromArguments(const QStringList& arguments);
    void parseLaunchUrl(const QUrl& url);
    void cleanUp();

    // Parts of start-up tests call on their own.
    static QString cpuBrandString();
    static quint64 installedMemoryKb();

signals:
    void modalDialogChanged();
    void virtualKeyboardChanged();
    void showBgOverlayChanged();
    void timeZoneChanged();

private:
    GlobalData();
    ~GlobalData() override;
    void loadTranslation();

    QDir m_dataDir, m_cacheDir, m_documentDir, m_logDir;
    QString m_tempBase;
    std::unique_ptr<QLockFile> m_cacheLock;
    QString m_cpuBrand, m_gpuVendor, m_gpuModel, m_macAddress, m_timeZone;
    quint64 m_memoryKb = 0;
    QPointer<QObject> m_modalDialog, m_virtualKeyboard;
    bool m_showBgOverlay = false;
    AssistPanelLaunchValues m_values;
    QTranslator* m_translator;
};
