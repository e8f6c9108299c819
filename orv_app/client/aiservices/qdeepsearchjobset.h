#pragma once
// One deep search by text or attributes across servers: one job per target
// (an AI service subject with its channels), run side by side, their new rows
// streamed to QML, summary figures kept (progress, rows, truncation, the
// range every reporting job has scanned) and the end reported once. Also
// cancels and releases the jobs and deletes the jobs an earlier run recorded
// but never deleted (reconcile). The data service owns the one set
// (`dataService.deepSearch`); each search screen keeps the generation that
// startSearch returned and acts only while it is still current.
// GUI thread only.

#include "qdeepsearchjob.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

class QNetworkAccessManager;

class QDeepSearchJobSet : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool searching READ searching NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(double resultCount READ resultCount NOTIFY stateChanged)
    Q_PROPERTY(bool truncated READ truncated NOTIFY stateChanged)
    Q_PROPERTY(bool hasScannedRange READ hasScannedRange NOTIFY stateChanged)
    Q_PROPERTY(double scannedFrom READ scannedFrom NOTIFY stateChanged)
    Q_PROPERTY(double scannedUntil READ scannedUntil NOTIFY stateChanged)
    Q_PROPERTY(bool hasQueryRange READ hasQueryRange NOTIFY stateChanged)
    Q_PROPERTY(double queryStart READ queryStart NOTIFY stateChanged)
    Q_PROPERTY(double queryEnd READ queryEnd NOTIFY stateChanged)
    Q_PROPERTY(double generation READ generation NOTIFY generationChanged)

public:
    explicit QDeepSearchJobSet(QObject* parent = nullptr);

    // Releases the previous search, then makes one job per target
    // ({"subject", "channelIDs"}; targets without either are skipped) with
    // the common body and "guids" set to the target's channels. Returns the
    // new generation; a search without a usable target ends at once with
    // searchCompleted(true, 0).
    Q_INVOKABLE double startSearch(const QVariantList& targets, const QVariantMap& commonBody,
                                   const QString& searchType);
    // Asks every job's server to stop; rows found so far stay.
    Q_INVOKABLE void cancelAll();
    // Detaches the jobs, deletes them on their servers and resets the
    // figures; nothing happens without jobs. No searchCompleted follows.
    Q_INVOKABLE void releaseAll();
    // Deletes the recorded jobs that their servers still list; records of
    // jobs no longer listed are dropped, other clients' jobs left alone.
    Q_INVOKABLE void reconcile();

    bool searching() const { return m_searching; }
    double progress() const { return m_progress; }
    double resultCount() const { return double(m_resultCount); }
    bool truncated() const { return m_truncated; }
    bool hasScannedRange() const { return m_hasScannedRange; }
    double scannedFrom() const { return double(m_scannedFrom); }
    double scannedUntil() const { return double(m_scannedUntil); }
    bool hasQueryRange() const { return m_hasQueryRange; }
    double queryStart() const { return double(m_queryStart); }
    double queryEnd() const { return double(m_queryEnd); }
    double generation() const { return double(m_generation); }
    bool reconcileInFlight() const { return m_reconcileInFlight; }
    const QList<QDeepSearchJob*>& jobs() const { return m_jobs; }
    QNetworkAccessManager* networkManager() const { return m_network; }

signals:
    void generationChanged();
    // New rows of the job of `subject`; each row once per search.
    void partsArrived(QVariantList rows, QString subject);
    // The whole search ended; errorCode is an unsigned 32-bit code (a
    // double so that it never turns negative in QML).
    void searchCompleted(bool hadError, double errorCode);
    void stateChanged();

private slots:
    void onJobParts(const QVariantList& rows);
    void updateAggregates();
    void onJobDone();

private:
    void resetFigures();

    QList<QDeepSearchJob*> m_jobs;
    bool m_searching = false;
    double m_progress = 0;
    qint64 m_resultCount = 0;
    bool m_truncated = false;
    bool m_hasScannedRange = false;
    bool m_hasQueryRange = false;
    qint64 m_scannedFrom = 0, m_scannedUntil = 0, m_queryStart = 0, m_queryEnd = 0;
    qint64 m_generation = 0;
    bool m_reconcileInFlight = false;
    QNetworkAccessManager* m_network;
};
