#pragma once
// Usage analytics: with the user's consent, records of how the client is used
// (servers and groups in the login profiles, the signed-in server's kind, its
// views, channels, e-maps and AI tasks) go into a local queue and up to the
// usage-analytics service with a description of the installation. The
// manager decides when records are made (launch, login once the session has
// settled, daily) and owns the consent handling and the timers. GUI thread
// only.

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

// Where records and tokens go: an INI file readable by its owner only
// ($ORV_ANALYTICS_SETTINGS, else $XDG_CONFIG_HOME/ZOLT/analytics.ini), groups
// [Account] and [Analytics] with Production, ProductionChina, Alpha, AlphaChina
// (HTTPS origins ending in "/"), [Client] ProductionId, ProductionSecret,
// AlphaId, AlphaSecret, and an optional [Tls] CaFile (extra CA, tests).
struct ZapAnalyticsSites {
    QString accountBase;
    QString analyticsBase;
    QString clientId;
    QString clientSecret;
    QString caFile;
    bool alpha = false;
    QString error; // empty when usable
    static ZapAnalyticsSites load(bool alpha, bool china);
};

class ZapAnalyticsManager : public QObject {
    Q_OBJECT
public:
    static ZapAnalyticsManager* instance();

    // The timers' periods (the defaults are the product's; tests shorten them
    // before init).
    struct Intervals {
        int hourlyMs = 3600000;
        int dailyMs = 86400000;
        int loginFlushMs = 10000;
        int loginFlushWatchdogMs = 300000;
    };
    void setIntervals(const Intervals& intervals) { m_intervals = intervals; }

    // One-time start: network manager, device id ("zapDeviceUuid" in table
    // "setting"), analytics context, timers, the data service's and the
    // settings' signals; with the consent on, a token request, the launch
    // records and, when signed in already, the login. Does nothing when
    // initialised or stopped.
    void init();
    // Stops everything for the rest of the run; also run by the destructor.
    void shutdown();
    ~ZapAnalyticsManager() override;

    bool isInitialized() const { return m_initialized; }
    bool isStopped() const { return m_stopped; }
    bool isSignedIn() const { return m_signedIn; }
    bool loginFlushPending() const { return m_loginFlushPending; }
    QString deviceUuid() const { return m_deviceUuid; }

    // The user's consent: "analyticsOptIn" ("1"/"0") of the settings table.
    bool optedIn() const;

    // Queue, token and upload.
    void requestToken();
    void checkTokenInfo();
    void signOutToken();
    void enqueueRecords(const QJsonArray& records);
    void sweepQueue();
    void purgeQueue();
    bool hasToken() const { return !m_token.isEmpty(); }
    bool uploadInFlight() const { return !m_sweepReply.isNull(); }
    // The analytics context sent with every batch (built by init).
    QJsonObject analyticsContext() const { return m_context; }

    // The records, as made now from the login profiles and the session.
    QJsonObject serverInfoRecord() const;
    QJsonObject groupInfoRecord() const;
    QJsonObject loginServerInfoRecord() const;
    QJsonObject loginGroupInfoRecord() const;
    QJsonObject aiTaskInfoRecord() const;
    // The daily records: server and group info, and the three login records
    // when signed in.
    void recordDaily();
    void flushLoginRecords();

public slots:
    // Consent given: token, hourly timer, launch records, login when signed
    // in. Withdrawn: timers stopped, token signed out, queue purged.
    void onAnalyticsOptInChanged();
    void onAppLaunch();
    void onLogin();
    void onLogout();

private:
    ZapAnalyticsManager() = default;
    struct ViewCounts {
        int views = 0, channels = 0, emaps = 0, cellsInView = 0;
    };
    ViewCounts collectViewCounts() const;
    QJsonObject buildContext() const;
    void checkLoginFlushReady();
    bool allAutonomiesConnected() const;
    void watchServerStatus();
    void unwatchServerStatus();
    static QTimer* makeTimer(QObject* parent, int ms, bool singleShot);
    void onTokenReply(QNetworkReply* reply);
    void onTokenInfoReply(QNetworkReply* reply);
    void onSweepReply(QNetworkReply* reply, const QList<qint64>& ids, const QString& url);
    QNetworkReply* post(const QString& url, const QByteArray& body, const QByteArray& contentType,
                        const QByteArray& bearer = QByteArray());

    QPointer<QNetworkAccessManager> m_nam;
    QString m_deviceUuid;
    QJsonObject m_context;
    Intervals m_intervals;
    QPointer<QTimer> m_hourly, m_daily, m_loginFlush, m_loginFlushWatchdog;
    bool m_initialized = false;
    bool m_stopped = false;
    bool m_signedIn = false;
    bool m_loginFlushPending = false;
    bool m_aiObserved = false;
    std::vector<QMetaObject::Connection> m_statusConnections;
    std::vector<QMetaObject::Connection> m_serviceConnections;
    QString m_token;
    QPointer<QNetworkReply> m_sweepReply;
    ZapAnalyticsSites m_sites;
};
