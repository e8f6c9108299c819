#pragma once
// Usage analytics: a device id kept in the local database and, once the user
// opted in, the collection of usage events (built with the diagnostics
// subsystem).

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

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

    // Does nothing once stopped. Otherwise creates the network access
    // manager, reads or creates the device id ("zapDeviceUuid" in table
    // "setting") and logs whether collection is active.
    void initialize();
    // Uninitialises the manager; later initialize calls do nothing.
    void shutdown();

    bool isInitialized() const { return m_initialized; }
    bool isStopped() const { return m_stopped; }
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
    // The analytics context sent with every batch.
    QJsonObject analyticsContext() const;

public slots:
    // Consent given: a token is asked for. Withdrawn: the token is signed out
    // and every queued record deleted.
    void onAnalyticsOptInChanged();

private:
    ZapAnalyticsManager() = default;
    void onTokenReply(QNetworkReply* reply);
    void onTokenInfoReply(QNetworkReply* reply);
    void onSweepReply(QNetworkReply* reply, const QList<qint64>& ids, const QString& url);
    QNetworkReply* post(const QString& url, const QByteArray& body, const QByteArray& contentType,
                        const QByteArray& bearer = QByteArray());

    QPointer<QNetworkAccessManager> m_nam;
    QString m_deviceUuid;
    bool m_initialized = false;
    bool m_stopped = false;
    QString m_token;
    QPointer<QNetworkReply> m_sweepReply;
    ZapAnalyticsSites m_sites;
};
