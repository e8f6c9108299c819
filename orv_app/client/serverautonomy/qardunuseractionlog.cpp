/*
 * Turns a reported operator action into one log entry and posts it off the GUI thread.
 * addUserActionLog first checks the table of recent pairs, stamps the pair, builds the entry and
 * hands it to a poster, either the one set from outside or one made from the current session box.
 * The result comes back on a pool thread, and a failure is queued to the GUI thread, where the
 * stamp is withdrawn. The table is therefore used without a lock.
 */
#include "serverautonomy/qardunuseractionlog.h"

#include "dataservice/zoltdataservice.h"
#include "dataservice/zoltconcurrentrun.h"
#include "useractionlog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QThreadPool>

QArdunUserActionLog::QArdunUserActionLog(QObject* parent) : QObject(parent)
{
    // Just the reaction is set up here; the interval and the start belong to whoever takes the
    // timer from recheckTimer().
    connect(&m_recheckTimer, &QTimer::timeout, this, [this] {
        qDebug() << "recheck all user action resource.";
        emit recheckAllUserAction();
    });
    m_clock = [] {
        static QElapsedTimer since = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return since.elapsed();
    };
}

bool QArdunUserActionLog::isAlwaysPosted(int logID)
{
    // Computed in 64 bits so a very negative id cannot overflow. DismissDiskAlert gives 13 and is
    // posted every time, OpenEmap gives 2 and is not, and CenterOpenEmap lies beyond the range.
    const qint64 offset = qint64(logID) - ExportVideo;
    if (offset < 0 || offset > DismissDiskAlert - ExportVideo)
        return false;
    switch (offset) {
    case 0:
    case 1:
    case 6:
    case 7:
    case 10:
    case 11:
    case 12:
    case 13: return true;
    default: return false;
    }
}

void QArdunUserActionLog::reset()
{
    m_recheckTimer.stop();
    m_sent.clear();
}

QArdunUserActionLog::Poster QArdunUserActionLog::defaultPoster() const
{
    ZoltDataService* ds = ZoltDataService::instance();
    FederateBoxRef box = ds ? ds->federateBoxRef() : FederateBoxRef();
    if (!box)
        return {};
    // Each post's task holds the box until its call returns.
    return [ds, box](std::shared_ptr<ArdunAgentData::UserActionLog> entry, std::function<void(uint32_t)> done) {
        // The request id is taken on the calling thread; done runs on the pool thread that made
        // the call.
        const uint32_t requestId = ds->nextRequestId();
        zoltPoolPostOnBox(
            box, [requestId, entry, done](IFederateBox* b) { done(b->InsertUserActionLog(requestId, entry)); });
    };
}

void QArdunUserActionLog::addUserActionLog(int logID, QStringList arguments, QString resourceID)
{
    const bool hourly = !isAlwaysPosted(logID);
    const qint64 now = m_clock();
    if (hourly) {
        const auto id = m_sent.constFind(logID);
        if (id != m_sent.constEnd()) {
            const auto at = id->constFind(resourceID);
            // Compares whole seconds: after 3599999 ms the report is still dropped (3599 < 3600),
            // after 3600000 ms it is posted.
            if (at != id->constEnd() && (now - *at) / 1000 < RepeatWindowMs / 1000)
                return;
        }
        m_sent[logID][resourceID] = now;
    }
    // Forgets the pair unless a later post has taken its place meanwhile.
    auto forget = [this, logID, resourceID, now, hourly] {
        if (!hourly)
            return;
        auto id = m_sent.find(logID);
        // The default of -1 stands for a missing pair, so one that reset() has already removed is
        // left as it is.
        if (id != m_sent.end() && id->value(resourceID, -1) == now)
            id->remove(resourceID);
    };
    const Poster post = m_posterSet ? m_poster : defaultPoster();
    if (!post) {
        qWarning() << "user action log not posted: no session";
        forget();
        return;
    }
    ZoltDataService* ds = ZoltDataService::instance();
    auto entry = std::make_shared<ArdunAgentData::UserActionLog>();
    entry->event_id = logID;
    entry->time = 0;
    entry->user = ds ? ds->username().toStdString() : std::string();
    entry->source_ip = ds ? ds->clientAddress().toStdString() : std::string();
    entry->source_name = QHostInfo::localHostName().toStdString();
    entry->resource_id = resourceID.toStdString();
    for (const QString& a : std::as_const(arguments))
        entry->args.push_back(a.toStdString());
    QPointer<QArdunUserActionLog> self(this);
    post(entry, [self, forget, logID](uint32_t result) {
        if (result == 0)
            return;
        // Back on the GUI thread (through the application object, which
        // outlives every post): the table is touched there only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, forget, logID, result] {
                // forget holds a plain pointer to this object, so it may run only after this test.
                if (!self)
                    return;
                qWarning().noquote() << QStringLiteral("user action log 0x%1 not posted: 0x%2")
                                            .arg(uint(logID), 0, 16)
                                            .arg(result, 8, 16, QLatin1Char('0'));
                forget();
            },
            Qt::QueuedConnection);
    });
    QString line = QStringLiteral("add user action log. id: %1 args:").arg(uint(logID), 0, 16);
    for (const QString& a : std::as_const(arguments))
        line += QLatin1Char(' ') + a;
    qDebug().noquote() << line;
}
