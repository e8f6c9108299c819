// Health of a server's storage, polled by the server object itself: the
// storage spaces every five minutes and after each session-id change, the
// disks when the server offers the disk CGI. Replies of an older poll are
// recognised by their generation stamp and never applied.
#include "serverautonomy/qardunautonomy.h"

#include "appstate/zolthttp1nam.h"
#include "dataservice/zoltdataservice.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <deque>

namespace {

// Name of the dynamic property that sendHealthRequest sets on a reply and both reply handlers
// compare with m_healthGeneration.
const char* const GenerationKey = "healthGen";

// Builds one entry of the storage and disk error lists. cameraCount stays 0 except in the nameless
// "recording_full" entry, which says how many cameras have no space.
QVariantMap issue(const QString& type, const QString& name, int cameraCount = 0)
{
    return {
        {QStringLiteral("type"), type}, {QStringLiteral("name"), name}, {QStringLiteral("cameraCount"), cameraCount}};
}

// Returns false on a network error, on invalid JSON and on JSON that is not an object. *out is
// then left untouched, so a caller that passed in an empty object still holds an empty one.
bool readObject(QNetworkReply* reply, QJsonObject* out)
{
    if (reply->error() != QNetworkReply::NoError)
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *out = doc.object();
    return true;
}

} // namespace

// Every server has its own network manager, and a manager's first request
// starts its HTTP thread. A Center's list pass updates hundreds of servers in
// one go; starting all their polls there held the GUI thread for about half a
// second. So at most a batch of polls goes out per event-loop turn, and the
// rest wait, in order, for the following turns.
struct HealthPollPacer {
    static constexpr int Batch = 16;
    int sentThisTurn = 0;
    bool turnScheduled = false;
    // QPointer, because a server can be destroyed while it waits; its entry then reads as null and
    // nextTurn skips it.
    std::deque<QPointer<QArdunAutonomy>> waiting;

    // One pacer per thread. Its timer fires in the event loop of the thread that asked, so the
    // counters and the queue need no lock.
    static HealthPollPacer& local()
    {
        thread_local HealthPollPacer pacer;
        return pacer;
    }

    // Counts one poll against this turn's batch; false when it is spent.
    bool take()
    {
        // No turn has to be scheduled here: the count can only have reached Batch through take or
        // nextTurn, and both arm the timer that resets it.
        if (sentThisTurn >= Batch)
            return false;
        scheduleTurn();
        ++sentThisTurn;
        return true;
    }

    void scheduleTurn()
    {
        if (turnScheduled)
            return;
        turnScheduled = true;
        // A timer rather than a posted call: input and painting are served
        // between two batches.
        QTimer::singleShot(1, Qt::PreciseTimer, [] { local().nextTurn(); });
    }

    // Starts a new batch with the waiting servers. If 40 servers ask at once, 16 go out directly
    // and 24 wait; the next turn sends 16, the one after it 8, and a last turn finds nothing,
    // sends nothing and lets the timer rest. Servers are left waiting only when the batch is full,
    // so a newcomer's take fails and it cannot overtake them.
    void nextTurn()
    {
        turnScheduled = false;
        sentThisTurn = 0;
        while (sentThisTurn < Batch && !waiting.empty()) {
            QPointer<QArdunAutonomy> server = waiting.front();
            waiting.pop_front();
            // A cleared flag means the server has polled since it was queued, by its own timer for
            // instance. It may also stand in the queue twice; the first entry polls and clears the
            // flag, and the second is dropped here without using up a place in the batch.
            if (!server || !server->m_healthPollQueued)
                continue;
            ++sentThisTurn;
            server->refreshHealthIssues();
        }
        // Polls sent in this turn need one more turn to set the count back to 0. Without it a full
        // batch would make take refuse for good.
        if (sentThisTurn > 0)
            scheduleTurn();
    }
};

// A poll needs a session id in every case. A Center, or a server outside multi-server mode, then
// depends on the client's login alone; in multi-server mode the server's own connection state
// decides instead.
bool QArdunAutonomy::canPollHealth() const
{
    if (m_sid.isEmpty())
        return false;
    ZoltDataService* ds = ZoltDataService::instance();
    const bool loggedIn = ds && ds->isLoggedIn();
    if (m_type == ORVCenter)
        return loggedIn;
    const bool multi =
        ds && (ds->isFederate() || (ds->localMultiServerControl() &&
                                    ds->localMultiServerControl()->property("isLocalMultiServer").toBool()));
    if (!multi)
        return loggedIn;
    return m_clientConnectStatus == ClientConnected || m_status == Connected;
}

void QArdunAutonomy::restartHealthPolling()
{
    if (canPollHealth()) {
        // Starting an active QTimer begins its interval again, so repeated calls would keep
        // pushing the periodic poll back.
        if (!m_healthPollTimer.isActive())
            m_healthPollTimer.start();
        requestHealthPoll();
        return;
    }
    stopHealthPolling();
}

// Polls at once while the batch has room, otherwise joins the queue. The flag keeps a server that
// is already waiting from being queued again.
void QArdunAutonomy::requestHealthPoll()
{
    if (m_healthPollQueued)
        return;
    HealthPollPacer& pacer = HealthPollPacer::local();
    if (pacer.take()) {
        refreshHealthIssues();
        return;
    }
    m_healthPollQueued = true;
    pacer.waiting.emplace_back(this);
}

// Sends one GET and stamps the reply with the current generation, so the caller must raise
// m_healthGeneration before calling. Connecting the finished signal is left to the caller.
QNetworkReply* QArdunAutonomy::sendHealthRequest(const QString& cgi, const QString& act)
{
    const int authType =
        (m_type == ORVProCentralized || m_type == ORVVodizCentralized || m_type == ORVSurveillanceCentralized)
            ? 1
            : (m_nasOSType == 3 ? 3 : 0);
    const QString sid = QString::fromLatin1(QUrl::toPercentEncoding(m_sid));
    // The encoded session id goes in last, and by the multi-argument arg(), which fills its
    // markers in one pass. A session id "a+b" becomes "a%2Bb"; with chained arg() calls the "%2"
    // inside it would be taken for a marker and overwritten by the next value.
    const QUrl target(urlWoPrefix() + QStringLiteral("/%1/apis/%2?zsauth_type=%3&zsauth_token=%4&sid=%5&act=%6")
                                          .arg(prefix(), cgi)
                                          .arg(authType)
                                          .arg(sid, sid, act));
    QNetworkRequest request(target);
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    QNetworkReply* reply = m_networkManager->get(request);
    reply->setProperty(GenerationKey, m_healthGeneration);
    capReplySize(reply);
    return reply;
}

// The periodic poll goes straight out and does not count against the pacer's batch.
void QArdunAutonomy::onHealthPollTimer()
{
    refreshHealthIssues();
}

void QArdunAutonomy::refreshHealthIssues()
{
    // A poll made now answers one still waiting in the pacer's queue.
    m_healthPollQueued = false;
    if (!canPollHealth())
        return;
    dropPendingReply(m_storageReply, this);
    dropPendingReply(m_diskReply, this);
    // Raised before the requests are sent, since each takes its stamp from this value. A reply
    // with a lower stamp no longer matches in the handlers.
    ++m_healthGeneration;
    const bool disks = supportsDiskCgi();
    // Number of replies to wait for before the warning is recomputed. With disks it runs 2, 1, 0,
    // so the first reply to arrive does not yet trigger recomputeHealthWarning.
    m_pendingHealthReplies = disks ? 2 : 1;
    m_storageReply = sendHealthRequest(QStringLiteral("storage.cgi"), QStringLiteral("space_list"));
    connect(m_storageReply, &QNetworkReply::finished, this, &QArdunAutonomy::onStorageHealthReply);
    if (disks) {
        m_diskReply = sendHealthRequest(QStringLiteral("disk.cgi"), QStringLiteral("get_disk_info"));
        connect(m_diskReply, &QNetworkReply::finished, this, &QArdunAutonomy::onDiskHealthReply);
    } else {
        // Without the disk CGI no disk reply will come to replace old entries, so they are removed
        // here. Emptying the known names also makes a later disk reply start a new baseline.
        m_knownDiskNames.clear();
        setDiskErrorList({});
    }
}

// Asks for the storage spaces alone and, unlike refreshHealthIssues, needs only a session id and
// an address, not canPollHealth.
void QArdunAutonomy::queryStorageUsage()
{
    if (m_sid.isEmpty() || m_ip.isEmpty())
        return;
    dropPendingReply(m_storageReply, this);
    ++m_healthGeneration;
    // A count above zero belongs to a poll still under way and is kept. The count can also fall
    // below zero when two replies share a count of 1, which is why the handlers test for <= 0.
    if (m_pendingHealthReplies <= 0)
        m_pendingHealthReplies = 1;
    m_storageReply = sendHealthRequest(QStringLiteral("storage.cgi"), QStringLiteral("space_list"));
    connect(m_storageReply, &QNetworkReply::finished, this, &QArdunAutonomy::onStorageHealthReply);
}

// Turns a space_list reply into error entries; one space can yield both an error and a full entry.
// Absent fields read as 0 or empty and report nothing.
QVariantList QArdunAutonomy::parseStorageErrors(const QJsonObject& o)
{
    QVariantList out;
    bool full = false;
    const QJsonArray spaces = o.value(QLatin1String("space_list")).toArray();
    for (int i = 0; i < spaces.size(); ++i) {
        const QJsonObject s = spaces.at(i).toObject();
        const int status = s.value(QLatin1String("space_status")).toInt();
        QString name = s.value(QLatin1String("space_name")).toString();
        if (name.isEmpty())
            name = QStringLiteral("Space %1").arg(i + 1);
        const double total = s.value(QLatin1String("total_space")).toDouble();
        const int limit = s.value(QLatin1String("space_limit")).toInt();
        const double used = s.value(QLatin1String("use_space")).toDouble();
        if (status == 6 || status == 7)
            out.append(issue(QStringLiteral("recording_error"), name));
        // The percentage is cut to a whole number and must exceed the limit. With a limit of 90,
        // 909 of 1000 gives 90 and is not reported, while 920 of 1000 is. A total or limit of 0
        // switches the check off, which also avoids the division by zero.
        if (total > 0 && limit > 0 && int(used / total * 100) > limit) {
            out.append(issue(QStringLiteral("recording_full"), name));
            full = true;
        }
    }
    const int noSpace = o.value(QLatin1String("no_space_cameras")).toInt();
    // The camera count is reported only if no space was found full, so one shortage does not
    // appear twice.
    if (noSpace > 0 && !full)
        out.append(issue(QStringLiteral("recording_full"), QString(), noSpace));
    return out;
}

// Relies on sender(), so it must be run by a reply's finished signal. A failed or outdated reply
// leaves the lists as they were but is still counted down; otherwise one failure would hold back
// the warning.
void QArdunAutonomy::onStorageHealthReply()
{
    m_storageReply.clear();
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    QJsonObject o;
    const bool used = reply->property(GenerationKey).toUInt() == m_healthGeneration && readObject(reply, &o);
    reply->deleteLater();
    if (used) {
        const QVariantList spaces = o.value(QLatin1String("space_list")).toArray().toVariantList();
        if (spaces != m_spaceList) {
            m_spaceList = spaces;
            emit spaceListChanged();
        }
        setStorageErrorList(parseStorageErrors(o));
    }
    if (--m_pendingHealthReplies <= 0)
        recomputeHealthWarning();
}

void QArdunAutonomy::onDiskHealthReply()
{
    m_diskReply.clear();
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    QJsonObject o;
    bool used = reply->property(GenerationKey).toUInt() == m_healthGeneration && readObject(reply, &o);
    reply->deleteLater();
    const QJsonValue success = o.value(QLatin1String("success"));
    // An explicit success=false or a reply without a disks array counts as unusable, and the
    // previous disk errors and known names stay. A reply with no success field is accepted.
    if (used && ((success.isBool() && !success.toBool()) || !o.value(QLatin1String("disks")).isArray()))
        used = false;
    if (used) {
        QStringList present;
        QVariantList issues;
        const QJsonArray disks = o.value(QLatin1String("disks")).toArray();
        for (int i = 0; i < disks.size(); ++i) {
            const QJsonObject d = disks.at(i).toObject();
            const QString status = d.value(QLatin1String("disk_status")).toString().trimmed();
            const int raw = d.value(QLatin1String("disk_status_raw")).toInt();
            // An empty bay is neither faulty nor present. If a known disk used to be there, its
            // name is now absent from the present list and is reported as unplugged below.
            if (status.compare(QLatin1String("empty"), Qt::CaseInsensitive) == 0 || raw == -5 || raw == 9)
                continue;
            // The name is also the disk's identity between polls: after a change of alias the old
            // name is reported as unplugged and the new one is added as a new disk.
            QString name = d.value(QLatin1String("disk_alias")).toString().trimmed();
            if (name.isEmpty())
                name = d.value(QLatin1String("slot")).toString().trimmed();
            if (name.isEmpty())
                name = QStringLiteral("Disk %1").arg(i + 1);
            present.append(name);
            QString health = d.value(QLatin1String("health_raw")).toString().trimmed();
            if (health.isEmpty())
                health = d.value(QLatin1String("health")).toString().trimmed();
            // One sign is enough: a status text other than "present", a negative raw status, raw
            // status 18, or a health value other than "OK" or "0". Empty texts say nothing either
            // way.
            const bool faulty =
                (!status.isEmpty() && status.compare(QLatin1String("present"), Qt::CaseInsensitive) != 0) ||
                (raw < 0 && raw != -5) || raw == 18 ||
                (!health.isEmpty() && health.compare(QLatin1String("OK"), Qt::CaseInsensitive) != 0 &&
                 health != QLatin1String("0"));
            if (faulty)
                issues.append(issue(QStringLiteral("disk_error"), name));
        }
        // The first disks seen become the baseline. Later, with A and B known and A and C present,
        // B is reported as unplugged and C joins the known names. B stays known, so each poll
        // reports it again until it returns or is dismissed.
        if (m_knownDiskNames.isEmpty()) {
            m_knownDiskNames = present;
        } else {
            for (const QString& known : std::as_const(m_knownDiskNames))
                if (!present.contains(known))
                    issues.append(issue(QStringLiteral("disk_unplugged"), known));
            for (const QString& name : std::as_const(present))
                if (!m_knownDiskNames.contains(name))
                    m_knownDiskNames.append(name);
        }
        setDiskErrorList(issues);
    }
    if (--m_pendingHealthReplies <= 0)
        recomputeHealthWarning();
}

// Forgetting the name stops the next poll from reporting it again; filtering the list removes the
// entry shown now. Other errors under the same name are kept, and a disk that comes back is
// learned anew.
void QArdunAutonomy::dismissDiskUnplugged(QString diskName)
{
    m_knownDiskNames.removeAll(diskName);
    QVariantList kept;
    for (const QVariant& v : std::as_const(m_diskErrorList)) {
        const QVariantMap e = v.toMap();
        if (e.value(QStringLiteral("type")).toString() == QLatin1String("disk_unplugged") &&
            e.value(QStringLiteral("name")).toString() == diskName)
            continue;
        kept.append(v);
    }
    debugSetHealthIssues(m_storageErrorList, kept);
}

// Both lists are stored before the warning is recomputed. They are taken by value, so
// dismissDiskUnplugged can pass the member list itself without the setter changing its argument.
void QArdunAutonomy::debugSetHealthIssues(QVariantList storageErrors, QVariantList diskErrors)
{
    setStorageErrorList(storageErrors);
    setDiskErrorList(diskErrors);
    recomputeHealthWarning();
}
