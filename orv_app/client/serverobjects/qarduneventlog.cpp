/*
 * Keeps event-log entries and fetches the camera pictures that belong to them. An entry has one
 * snapshot per channel: setupSnapshots() creates or reuses them, startSnapshot() puts them in a
 * queue shared by the entries, and updateQueue() moves them to the started list and starts the
 * download. The snapshot asks the controller for a frame, takes the reply and informs its entry
 * through a queued call. The entry then takes it off the started list and queues it again if
 * another time is wanted by now. Entries and snapshots are reused for new events, so state left
 * from the former event has to be cleared and its late replies dropped.
 */
#include "serverobjects/qarduneventlog.h"

#include "serverobjects/recordtext.h"

#include <QDebug>
#include <QFont>
#include <QPainter>
#include <QTimeZone>
#include <QUrl>
#include <QQmlEngine>
#include <QUuid>
#include <algorithm>

#include "serverobjects/eventsnapshotcontroller.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/safefilename.h"
#include "serverobjects/serverobjecthost.h"

namespace {

// The download queue (waiting, at most 99) and the started list (newest
// first), shared by every entry; GUI thread only.
QList<QPointer<QEventLogSnapshot>>& queue()
{
    // Holds QPointer, which turns null when a snapshot is deleted, so code that takes an item out
    // has to test it before use.
    static QList<QPointer<QEventLogSnapshot>> q;
    return q;
}
QList<QPointer<QEventLogSnapshot>>& started()
{
    static QList<QPointer<QEventLogSnapshot>> s;
    return s;
}

void takeOut(QList<QPointer<QEventLogSnapshot>>& list, QEventLogSnapshot* s)
{
    // Also drops items whose snapshot is already gone, so each call tidies the whole list.
    list.removeIf([s](const QPointer<QEventLogSnapshot>& p) { return p.isNull() || p.data() == s; });
}

bool contains(const QList<QPointer<QEventLogSnapshot>>& list, const QEventLogSnapshot* s)
{
    // Deleted items read as null and so do not match a live snapshot.
    return std::any_of(list.begin(), list.end(), [s](const auto& p) { return p.data() == s; });
}

QArdunChannel* channelOf(const QString& id)
{
    // The cast gives null for an unknown id as well as for an object of another type; callers test
    // the result.
    return qobject_cast<QArdunChannel*>(ServerObjectHost::instance()->channelById(id));
}

// A stored picture may come as a QML file URL; its path keeps the leading "/"
// after "file://" (file:///home/u/x.png is /home/u/x.png, not home/u/x.png).
QString localFilePath(const QString& path)
{
    // The scheme is matched in any letter case. A plain path is returned untouched and not passed
    // through QUrl, where characters such as # and % have a meaning of their own.
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(path).toLocalFile();
    return path;
}

// Looks the name up at the time of the call and without the number prefix: this gives "Gate" where
// the snapshot's own channel name is "3. Gate".
QString channelNameOf(const QString& channelId)
{
    const QArdunChannel* ch = channelOf(channelId);
    return ch ? ch->channelName() : QString();
}

} // namespace

// The order is fixed: server, channel, time. With the three host settings off the result is empty,
// which saveImageWithCaption() takes as no caption.
QString snapshotCaption(const QString& serverName, const QString& channelName, qlonglong timeMs)
{
    const ServerObjectHost* host = ServerObjectHost::instance();
    QStringList parts;
    if (host->snapshotWithServerName())
        parts << serverName;
    if (host->snapshotWithChannelName() && !channelName.isEmpty())
        parts << channelName;
    // The C locale keeps the text independent of the user's language, and the time is shown in the
    // host's display time zone, not the computer's. A date format of yyyy-MM-dd gives the pattern
    // yyyy-MM-dd hh:mm:ss.
    if (host->snapshotWithTimestamp())
        parts << QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(timeMs).toTimeZone(host->displayTimeZone()),
                                       QStringLiteral("%1 hh:mm:ss").arg(host->dateFormat()));
    return parts.join(QLatin1Char(' '));
}

// The image comes by value, and QImage detaches when painted on, so the caller's picture stays
// without the caption.
bool saveImageWithCaption(QImage image, const QString& text, const QString& path)
{
    // The painter lives in this block so that it has finished with the image before save() reads
    // it.
    if (!text.isEmpty()) {
        QPainter painter(&image);
        QFont font(QStringLiteral("Roboto"));
        font.setPointSize(15);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 0, 150));
        painter.drawText(image.rect(), Qt::AlignTop | Qt::AlignLeft, text);
    }
    // QImage picks the file format from the suffix of the path and returns false if it cannot
    // write.
    return image.save(path);
}

// ---- QEventLogSnapshot ----

QEventLogSnapshot::QEventLogSnapshot(QObject* parent) : QObject(parent), m_owner(qobject_cast<QArdunEventLog*>(parent))
{
}

// m_timestamp is the time of the picture held, requestedTime the time wanted. Both start equal,
// and a difference later means that another picture is still to be fetched. The owner is null if
// the parent is not an event-log entry.
QEventLogSnapshot::QEventLogSnapshot(const QString& channelId, const QString& serverName_, QObject* parent,
                                     qlonglong timestamp)
    : QObject(parent), requestedTime(timestamp), serverName(serverName_),
      m_owner(qobject_cast<QArdunEventLog*>(parent)), m_channelId(channelId), m_timestamp(timestamp)
{
    if (const QArdunChannel* ch = channelOf(channelId)) {
        // Channel indices count from 0 and are shown from 1, so index 2 gives "3. Gate". The name
        // is filled in last, so a "%1" inside a channel name is not taken for a placeholder.
        m_channelName = QStringLiteral("%1. %2").arg(ch->channelIndex() + 1).arg(ch->channelName());
        emit channelNameChanged();
    }
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    m_deadline->setTimerType(Qt::PreciseTimer);
    connect(m_deadline, &QTimer::timeout, this, &QEventLogSnapshot::onDeadlineExceeded);
    // The deadline runs from here, not from the start of the download, so time spent waiting in
    // the queue counts too.
    restartDeadline();
}

QEventLogSnapshot::~QEventLogSnapshot()
{
    // The controller was handed this object, so it has to be told before the object goes away.
    unregister();
    takeOut(queue(), this);
    takeOut(started(), this);
}

QString QEventLogSnapshot::guid() const
{
    // Reads the property by name from whatever the parent is; without a parent, or without such a
    // property, the result is empty.
    return parent() ? parent()->property("guid").toString() : QString();
}

void QEventLogSnapshot::restartDeadline()
{
    // Marks the start of the current request, not of the object: setupSnapshots() calls this again
    // when the snapshot is reused for another time. downloadSnapshot() and the retry check measure
    // from it.
    m_created = QDateTime::currentMSecsSinceEpoch();
    if (m_deadline)
        m_deadline->start(kDeadlineMs);
}

void QEventLogSnapshot::unregister()
{
    // Makes repeated calls harmless, so the reply handlers, finishRequest() and the destructor can
    // call this without checking. The flag is cleared before the controller is called, so a nested
    // call returns at once.
    if (!m_inFlight)
        return;
    m_inFlight = false;
    if (EventSnapshotController* c = eventSnapshotController())
        c->unregisterSnapshot(this);
}

void QEventLogSnapshot::notifyOwner(int delayMs)
{
    // The id and a guarded pointer are captured by value, so the call still works if the entry is
    // deleted meanwhile. It goes through the event loop, so the entry does not change its lists
    // while the snapshot is still in the middle of its own method. Success and failure both use
    // this slot; the entry judges the outcome from the snapshot's state.
    QPointer<QArdunEventLog> owner = m_owner;
    const QString id = m_channelId;
    auto call = [owner, id] {
        if (owner)
            QMetaObject::invokeMethod(owner, "onSaveSnapshotFinished", Qt::QueuedConnection, Q_ARG(QString, id));
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, this, call);
    else
        call();
}

void QEventLogSnapshot::downloadSnapshot()
{
    // A time below 1 means there is nothing to fetch. A running request is left alone; if
    // requestedTime has changed since, the entry queues the snapshot again after the reply.
    if (requestedTime < 1 || m_inFlight)
        return;
    // Checked here as well as by the timer, because a queued or retried call can arrive when the
    // time is already used up.
    if (QDateTime::currentMSecsSinceEpoch() - m_created >= kDeadlineMs) {
        qDebug("%s: skip download for channel %s, deadline already exceeded (requested ts %lld)",
               "QEventLogSnapshot::downloadSnapshot", qPrintable(m_channelId), requestedTime);
        finishRequest();
        return;
    }
    // A picture already held stays on display while another one is fetched.
    if (!hasPicture())
        setSnapshotDownloaded(false);
    setIsDownloadFail(false);
    // The first call for a request just waits and then calls this method again; the flag makes the
    // second call go on to the request.
    if (!firstDelayDone) {
        firstDelayDone = true;
        QTimer::singleShot(kFirstDelayMs, this, [this] {
            // Another caller may have got past the delay meanwhile, since the flag is already set.
            // Then a request is running or the picture is there, and a second one is not needed.
            if (m_inFlight)
                return;
            if (hasPicture() && m_timestamp >= requestedTime)
                return;
            downloadSnapshot();
        });
        return;
    }
    // Remembers which time this request is for, because setupSnapshots() may change requestedTime
    // while it runs. The reply handlers compare the two.
    m_inFlightTime = requestedTime;
    m_stale = false;
    // The channel id goes through safeFileComponent() because it becomes part of a file name.
    // Channel ab12 at time 5000 gives ab12_5000.jpg in the cache folder.
    m_savePath = QStringLiteral("%1/%2_%3.jpg")
                     .arg(ServerObjectHost::instance()->cacheDirPath(), safeFileComponent(m_channelId))
                     .arg(m_inFlightTime);
    EventSnapshotController* controller = eventSnapshotController();
    if (!controller) {
        qDebug() << "QEventLogSnapshot::downloadSnapshot: no announcement controller";
        finishRequest();
        return;
    }
    controller->registerSnapshot(this);
    // Set before requestFrame(), so that a reply arriving inside that call finds the flag and
    // unregisters. Set afterwards, it would mark a finished request as running and block later
    // downloads.
    m_inFlight = true;
    controller->requestFrame(this, m_channelId, m_inFlightTime, m_savePath);
}

void QEventLogSnapshot::onSaveSnapshotFinished(QImage image, bool flipped)
{
    // Comes before the stale check, so a dropped reply also ends the registration.
    unregister();
    if (m_stale) {
        qDebug("%s: drop stale reply (inflight ts %lld) for recycled channel %s",
               "QEventLogSnapshot::onSaveSnapshotFinished", m_inFlightTime, qPrintable(m_channelId));
        return;
    }
    // If another time was asked for during the request, the timer keeps running, since it now
    // guards the next download.
    if (requestedTime == m_inFlightTime && m_deadline)
        m_deadline->stop();
    // Both branches give an image with its own pixels, so the snapshot does not depend on the
    // sender's buffer. A flipped frame is mirrored top to bottom, not left to right.
    m_image = flipped ? image.mirrored(false, true) : image.copy();
    // Limits the memory one picture takes: 1920x1080 becomes 960x540, and narrower pictures keep
    // their size.
    if (m_image.width() > 960)
        m_image = m_image.scaledToWidth(960, Qt::SmoothTransformation);
    // Takes the time of the request answered, not requestedTime. If the two differ, the entry sees
    // it and queues the snapshot again.
    if (m_timestamp != m_inFlightTime) {
        m_timestamp = m_inFlightTime;
        emit timestampChanged();
    }
    setSnapshotDownloaded(true);
    setIsDownloadFail(false);
    emit imageChanged();
    notifyOwner();
}

void QEventLogSnapshot::onSaveSnapshotFailed(long hresult, uint status_code, int return_code)
{
    unregister();
    if (m_stale) {
        qDebug("%s: drop stale failure reply (inflight ts %lld) for recycled channel %s",
               "QEventLogSnapshot::onSaveSnapshotFailed", m_inFlightTime, qPrintable(m_channelId));
        return;
    }
    qDebug("%s: failed (0x%08lx) to get announcement at %lld for channel %s. status code = %u, return code = %d.",
           "QEventLogSnapshot::onSaveSnapshotFailed", static_cast<unsigned long>(hresult), m_inFlightTime,
           qPrintable(m_channelId), status_code, return_code);
    m_savePath.clear();
    bool retrying = false;
    // A failure for an outdated time says nothing about the time wanted now, so it neither uses up
    // a retry nor marks the snapshot as failed.
    if (requestedTime == m_inFlightTime) {
        if (quint32(return_code) == kNotReady && retryCount < m_retryLimit &&
            QDateTime::currentMSecsSinceEpoch() - m_created < kDeadlineMs) {
            // The first retry waits 500 ms and the second 1000 ms. retryCount is the index, so
            // m_retryLimit must not exceed the two entries.
            static const int delays[] = {500, 1000};
            QTimer::singleShot(delays[retryCount], this, &QEventLogSnapshot::downloadSnapshot);
            ++retryCount;
            retrying = true;
        } else {
            if (m_deadline)
                m_deadline->stop();
            // Giving up means wanting what is already held. With a picture from 5000 and a failed
            // request for 8000, requestedTime goes back to 5000, and the entry does not queue the
            // snapshot again.
            requestedTime = m_timestamp;
        }
        // Failure is shown when no retry is planned and there is no older picture to keep on
        // display.
        if (!retrying && !hasPicture())
            setIsDownloadFail(true);
    }
    // The second of delay also spaces out repeated failures, since the entry may queue the
    // snapshot again on this call.
    notifyOwner(1000);
}

void QEventLogSnapshot::onDeadlineExceeded()
{
    qDebug("%s: snapshot deadline (%dms) exceeded for channel %s, requested ts %lld, inflight ts %lld, retry %d/%d",
           "QEventLogSnapshot::onDeadlineExceeded", kDeadlineMs, qPrintable(m_channelId), requestedTime, m_inFlightTime,
           retryCount, m_retryLimit);
    finishRequest();
}

// Ends a request that got no usable answer: deadline passed or no controller. As after a final
// failure, requestedTime returns to the time of the picture held, so the entry does not start it
// over.
void QEventLogSnapshot::finishRequest()
{
    unregister();
    if (m_deadline)
        m_deadline->stop();
    requestedTime = m_timestamp;
    m_savePath.clear();
    if (!hasPicture())
        setIsDownloadFail(true);
    notifyOwner();
}

// Clears the snapshot but keeps the object for reuse. It leaves the shared lists first, so
// updateQueue() cannot start it for the old event. requestedTime is not touched; setupSnapshots()
// sets it for the new event.
void QEventLogSnapshot::resetDisplayForNewEvent()
{
    takeOut(queue(), this);
    takeOut(started(), this);
    unregister();
    if (m_deadline)
        m_deadline->stop();
    // A reply for the former event may still arrive and is dropped while this is set. The next
    // request clears it.
    m_stale = true;
    if (hasPicture())
        qDebug("%s: drop stale image (ts %lld) of recycled event log for channel %s",
               "QEventLogSnapshot::resetDisplayForNewEvent", m_timestamp, qPrintable(m_channelId));
    m_savePath.clear();
    m_image = QImage();
    setDbImagePath(QString());
    setSnapshotDownloaded(false);
    setIsDownloadFail(false);
    emit imageChanged();
}

bool QEventLogSnapshot::saveSnapshotTo(QString path)
{
    // Looks at the image in memory and not at the stored path, unlike the entry's own
    // saveSnapshotTo().
    if (m_image.isNull()) {
        qDebug() << "snapshot image is null.";
        return false;
    }
    qDebug() << "saveSnapshotTo" << path;
    // The caption shows the time of the picture held, which can be older than the time last asked
    // for.
    return saveImageWithCaption(m_image.copy(), snapshotCaption(serverName, channelNameOf(m_channelId), m_timestamp),
                                path);
}

void QEventLogSnapshot::setSnapshotDownloaded(bool v)
{
    if (v == m_downloaded)
        return;
    m_downloaded = v;
    emit snapshotDownloadedChanged();
}

void QEventLogSnapshot::setIsDownloadFail(bool v)
{
    if (v == m_fail)
        return;
    m_fail = v;
    emit isDownloadFailChanged();
}

void QEventLogSnapshot::setDbImagePath(const QString& v)
{
    if (v == m_dbImagePath)
        return;
    m_dbImagePath = v;
    emit dbImagePathChanged();
}

// ---- QArdunEventLog ----

template <typename T> void QArdunEventLog::set(T& field, const T& value, void (QArdunEventLog::*signal)(), bool notify)
{
    if (field == value)
        return;
    // Stored before the signal goes out, so slots and bindings read the new value. Equal values
    // return earlier and emit nothing.
    field = value;
    if (notify)
        emit(this->*signal)();
}
// The texts' file (qarduneventlogtexts.cpp) sets text fields through this
// template too; an instantiation here keeps the symbol for it whatever the
// compiler inlines.
template void QArdunEventLog::set<QString>(QString&, const QString&, void (QArdunEventLog::*)(), bool);

QArdunEventLog::QArdunEventLog(const QString& channelID, qlonglong timestamp, int id, int level, QObject* parent)
    : QObject(parent), m_channelID(channelID), m_timestamp(timestamp), m_firstTimestamp(timestamp), m_id(id),
      m_level(level)
{
}

QArdunEventLog::QArdunEventLog(const Record& r, QObject* parent) : QObject(parent)
{
    m_args.clear();
    for (const auto& a : r.args)
        m_args << qs(a);
    for (int i : r.channel_idx)
        m_actionIndices << i;
    m_channelID = channelIdOf(r);
    m_timestamp = qlonglong(r.date_time);
    m_firstTimestamp = m_timestamp;
    m_id = r.event_id;
    m_level = r.level;
    m_sourceName = qs(r.source_name);
    m_sourceIP = qs(r.source_ip);
    m_serverIP = qs(r.nas_ip);
    m_serverAliasName = qs(r.nas_name);
    m_resultID = qs(r.result_id);
    m_resultPath = qs(r.result_path);
    m_providerID = qs(r.provider_id);
    m_ownMessage = qs(r.message);
    m_serverType = ServerType(r.server_type);
    m_serverDownload = r.source_kind != 0; // pushed real-time entries fetch nothing
    // Id128 gives 32 hex digits without braces or dashes. The guid is made here and not taken from
    // the record, so two entries built from the same record differ.
    m_guid = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    emit guidChanged();
    // resultRule() reads the channel, source IP and result fields, so it has to come after them.
    m_snapshotDownloaded = resultRule();
    applySourceNameRules(false);
}

QArdunEventLog::~QArdunEventLog()
{
    // The snapshots are children of this entry and are deleted by the QObject destructor
    // afterwards; here they just leave the shared lists.
    for (auto& [id, s] : m_snapshots) {
        takeOut(queue(), s);
        takeOut(started(), s);
    }
}

QString QArdunEventLog::channelIdOf(const Record& r) const
{
    QString id = qs(r.channel_guid);
    // The first channel index wins over the guid if the host knows it. With guid A and indices 3
    // and 5, where channel 3 is B, the result is B; if index 3 is unknown it stays A.
    if (!r.channel_idx.empty()) {
        QString byIndex;
        if (ServerObjectHost::instance()->channelByIndex(r.channel_idx.front(), &byIndex))
            id = byIndex;
    }
    return id;
}

// True when the entry counts as having its result without a download: either a result path on a
// recording appliance running locally, or a result id whose channel knows a subject for the source
// IP. An unknown channel gives false.
bool QArdunEventLog::resultRule() const
{
    const ServerObjectHost* host = ServerObjectHost::instance();
    if (host->isRecordingAppliance() && host->isLocalHost() && !m_resultPath.isEmpty())
        return true;
    if (m_resultID.isEmpty())
        return false;
    QArdunChannel* ch = channelOf(m_channelID);
    return ch && !ch->getSubjectBySourceIP(m_sourceIP).isEmpty();
}

void QArdunEventLog::updateFromLogObj(const Record& r, bool repeated)
{
    // Compared with the old m_channelID, so this has to happen before that field is overwritten.
    // The same channel keeps its snapshot objects, and a repeat of the same event keeps their
    // pictures too; another channel drops them.
    const QString channel = channelIdOf(r);
    if (channel == m_channelID) {
        if (!repeated)
            resetSnapshotsForNewEvent();
    } else {
        removeAllSnapshots();
    }
    m_image = QImage();
    set(m_isDownloadFail, false, &QArdunEventLog::isDownloadFailChanged);
    set(m_channelID, channel, &QArdunEventLog::channelIDChanged);
    // The time text is derived from the timestamp, so both signals go out together.
    if (m_timestamp != qlonglong(r.date_time)) {
        m_timestamp = qlonglong(r.date_time);
        emit timestampChanged();
        emit timetextChanged();
    }
    set(m_level, int(r.level), &QArdunEventLog::levelChanged);
    set(m_channelName, QString(), &QArdunEventLog::channelNameChanged);
    set(m_sourceName, qs(r.source_name), &QArdunEventLog::sourceNameChanged);
    set(m_sourceIP, qs(r.source_ip), &QArdunEventLog::sourceIPChanged);
    set(m_serverIP, qs(r.nas_ip), &QArdunEventLog::serverIPChanged);
    set(m_serverType, ServerType(r.server_type), &QArdunEventLog::serverTypeChanged);
    m_ownMessage = qs(r.message);
    set(m_id, int(r.event_id), &QArdunEventLog::idChanged);
    if (m_sourceName.isEmpty() && quint32(m_id) < 0x23000000)
        set(m_sourceName, m_channelName, &QArdunEventLog::sourceNameChanged);
    set(m_serverAliasName, qs(r.nas_name), &QArdunEventLog::serverAliasNameChanged);
    QList<int> indices;
    for (int i : r.channel_idx)
        indices << i;
    set(m_actionIndices, indices, &QArdunEventLog::actionRecordingChannelIndicesChanged);
    set(m_providerID, qs(r.provider_id), &QArdunEventLog::providerIDChanged);
    set(m_resultID, qs(r.result_id), &QArdunEventLog::resultIDChanged);
    set(m_resultPath, qs(r.result_path), &QArdunEventLog::resultPathChanged);
    setSnapshotDownloaded(resultRule());
    m_serverDownload = r.source_kind != 0;
    setDbImagePath(QString());
    m_args.clear();
    for (const auto& a : r.args)
        m_args << qs(a);
    applySourceNameRules(true);
    // A repeat moves m_timestamp on but keeps the first time and the count; a new event starts
    // both over.
    if (!repeated) {
        m_firstTimestamp = m_timestamp;
        setCount(1);
    }
}

void QArdunEventLog::resetForNewEvent(const QString& channelID, qlonglong timestamp, int id, int level)
{
    // Has to run before m_channelID is set below, since the old value decides between clearing the
    // snapshots and removing them. The remaining ones get the new time when setupSnapshots() runs,
    // for example through attachChannel().
    if (channelID == m_channelID)
        resetSnapshotsForNewEvent();
    else
        removeAllSnapshots();
    m_image = QImage();
    setSnapshotDownloaded(false);
    set(m_isDownloadFail, false, &QArdunEventLog::isDownloadFailChanged);
    set(m_channelName, QString(), &QArdunEventLog::channelNameChanged);
    set(m_sourceName, QString(), &QArdunEventLog::sourceNameChanged);
    set(m_sourceIP, QString(), &QArdunEventLog::sourceIPChanged);
    set(m_serverIP, QString(), &QArdunEventLog::serverIPChanged);
    set(m_serverType, Autonomy, &QArdunEventLog::serverTypeChanged);
    set(m_serverAliasName, QString(), &QArdunEventLog::serverAliasNameChanged);
    set(m_actionIndices, QList<int>(), &QArdunEventLog::actionRecordingChannelIndicesChanged);
    set(m_resultID, QString(), &QArdunEventLog::resultIDChanged);
    set(m_resultPath, QString(), &QArdunEventLog::resultPathChanged);
    set(m_providerID, QString(), &QArdunEventLog::providerIDChanged);
    setDbImagePath(QString());
    m_ownMessage.clear();
    m_args.clear();
    set(m_channelID, channelID, &QArdunEventLog::channelIDChanged);
    if (m_timestamp != timestamp) {
        m_timestamp = timestamp;
        emit timestampChanged();
        emit timetextChanged();
    }
    set(m_id, id, &QArdunEventLog::idChanged);
    set(m_level, level, &QArdunEventLog::levelChanged);
    // An entry reset this way fetches its pictures from the server, whatever its former record
    // said.
    m_serverDownload = true;
    m_firstTimestamp = timestamp;
    setCount(1);
}

// Call it after the entry is filled. The names are set first because setupSnapshots() passes the
// server name on to the snapshots. Returns true when there is a channel and raiseAlarm is set;
// otherwise the snapshots are set up but no download is started here.
bool QArdunEventLog::attachChannel(QArdunChannel* channel, bool raiseAlarm)
{
    if (channel) {
        set(m_channelName, channel->channelName(), &QArdunEventLog::channelNameChanged);
        set(m_serverAliasName, channel->serverAliasName(), &QArdunEventLog::serverAliasNameChanged);
        // Compared as unsigned, so an id with the top bit set, negative as int, counts as large
        // and keeps its source name.
        if (quint32(m_id) < 0x23000000)
            set(m_sourceName, QStringLiteral("%1. %2").arg(channel->channelIndex() + 1).arg(channel->channelName()),
                &QArdunEventLog::sourceNameChanged);
    }
    const bool changed = setupSnapshots();
    if (!channel || !raiseAlarm) {
        if (changed)
            emit snapshotSetuped();
        return false;
    }
    if (isChannelAlarmEvent(m_id))
        channel->setAlarmType(m_id);
    // value() gives an empty string for a missing argument, so a short argument list does no harm.
    if (quint32(m_id) == 0x200A0002 || quint32(m_id) == 0x200A0004)
        channel->setStatusText(m_args.value(0) + QLatin1Char(' ') + m_args.value(1));
    if (changed)
        emit snapshotSetuped();
    if (hasSnapshot())
        startSnapshot();
    return true;
}

bool QArdunEventLog::setupSnapshots()
{
    // An entry without pictures drops what was left from a former event and reports a change if
    // there was something to drop.
    if (!hasSnapshot()) {
        const bool had = !m_snapshots.empty();
        removeAllSnapshots();
        return had;
    }
    // Channels of the action indices come first, then the entry's own, without duplicates. Indices
    // 1, 2, 1 with channel 2 as the own channel give two ids. Indices the host does not know are
    // skipped.
    QStringList wanted;
    for (int index : std::as_const(m_actionIndices)) {
        QString id;
        if (ServerObjectHost::instance()->channelByIndex(index, &id) && !wanted.contains(id))
            wanted << id;
    }
    if (!m_channelID.isEmpty() && !wanted.contains(m_channelID))
        wanted << m_channelID;
    bool changed = false;
    // Collected first, because removeSnapshot() erases from m_snapshots and would break the loop
    // over it.
    QStringList gone;
    for (const auto& [id, s] : m_snapshots) {
        if (!wanted.contains(id))
            gone << id;
    }
    for (const QString& id : std::as_const(gone)) {
        removeSnapshot(id);
        changed = true;
    }
    for (const QString& id : std::as_const(wanted)) {
        // A reference into the map: a new id gets a null slot here, which the next lines fill.
        QEventLogSnapshot*& s = m_snapshots[id];
        if (!s) {
            s = new QEventLogSnapshot(id, m_serverAliasName, this, m_timestamp);
            // Keeps the QML engine from collecting the snapshot; the entry owns it.
            QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
            changed = true;
        }
        s->serverName = m_serverAliasName;
        // Another time is a new request, so retries, first delay and deadline start over. With the
        // same time a running request goes on undisturbed. A snapshot just created already has
        // this time.
        if (s->requestedTime != m_timestamp) {
            s->retryCount = 0;
            s->firstDelayDone = false;
            s->restartDeadline();
        }
        s->requestedTime = m_timestamp;
    }
    // Tells whether snapshots were added or removed; a new time alone does not count.
    return changed;
}

void QArdunEventLog::removeSnapshot(const QString& channelId)
{
    auto it = m_snapshots.find(channelId);
    if (it == m_snapshots.end())
        return;
    QEventLogSnapshot* s = it->second;
    // Erased before the reset below emits its signals, so a lookup by channel no longer finds the
    // snapshot, nor does a queued finish call.
    m_snapshots.erase(it);
    takeOut(queue(), s);
    takeOut(started(), s);
    s->resetDisplayForNewEvent(); // unregisters and stops its deadline
    // Deferred to the event loop, because the call may come from code still running in the
    // snapshot or from a slot of one of its signals.
    s->deleteLater();
}

void QArdunEventLog::removeAllSnapshots()
{
    // The ids are copied first, since removeSnapshot() changes the map.
    QStringList ids;
    for (const auto& [id, s] : m_snapshots)
        ids << id;
    for (const QString& id : std::as_const(ids))
        removeSnapshot(id);
}

void QArdunEventLog::resetSnapshotsForNewEvent()
{
    for (auto& [id, s] : m_snapshots)
        s->resetDisplayForNewEvent();
}

void QArdunEventLog::startSnapshot()
{
    if (!hasSnapshot())
        return;
    // Nothing will arrive for a pushed entry. Setting both flags ends the waiting state and shows
    // that there is no picture.
    if (!m_serverDownload) {
        for (auto& [id, s] : m_snapshots) {
            if (!s->hasPicture()) {
                s->setSnapshotDownloaded(true);
                s->setIsDownloadFail(true);
            }
        }
        return;
    }
    for (auto& [id, s] : m_snapshots) {
        // Skips snapshots that already have the wanted picture or are fetching it.
        if (s->timestamp() == s->requestedTime && (s->snapshotDownloaded() || s->inFlight()))
            continue;
        // Keeps a snapshot from being listed twice when this runs again before the first download
        // ends.
        if (contains(queue(), s) || contains(started(), s) || s->inFlight())
            continue;
        queue().append(s);
    }
    // Drops from the end, so those waiting longest keep their place. With a limit of 99 and 101
    // waiting, the last two go, and are marked as failed if they have no picture.
    while (queue().size() > kQueueLimit) {
        QPointer<QEventLogSnapshot> dropped = queue().takeLast();
        if (dropped && !dropped->hasPicture()) {
            dropped->setIsDownloadFail(true);
            dropped->setSnapshotDownloaded(false);
        }
    }
    updateQueue();
}

void QArdunEventLog::updateQueue()
{
    // Starts everything that waits; the started list records the downloads and does not limit
    // them. One that ends at once reports through a queued call, so it does not refill the queue
    // inside this loop.
    while (!queue().isEmpty()) {
        QPointer<QEventLogSnapshot> s = queue().takeFirst();
        if (!s)
            continue;
        started().prepend(s);
        s->downloadSnapshot();
    }
}

// Bypasses the shared queue and asks the snapshots directly; their own checks still hold back a
// running or overdue request.
void QArdunEventLog::downloadSnapshot()
{
    for (auto& [id, s] : m_snapshots)
        s->downloadSnapshot();
}

void QArdunEventLog::onSaveSnapshotFinished(QString channelId)
{
    // The call was queued, so the snapshot may have been removed in the meantime.
    auto it = m_snapshots.find(channelId);
    if (it == m_snapshots.end())
        return;
    QEventLogSnapshot* s = it->second;
    // The entry counts as downloaded if it has a stored picture or one of its snapshots has one,
    // not just the snapshot that reported.
    bool any = !m_dbImagePath.isEmpty();
    for (const auto& [id, other] : m_snapshots)
        any = any || other->hasPicture();
    setSnapshotDownloaded(any);
    takeOut(started(), s);
    // The times differ if another one was asked for during the download: a picture for 5000
    // arrives while 8000 is wanted, so it is queued again. A request given up has equal times and
    // stays out.
    if (s->timestamp() != s->requestedTime) {
        if (!contains(queue(), s) && !contains(started(), s))
            queue().append(s);
    }
    updateQueue();
}

void QArdunEventLog::onSaveSnapshotFailed()
{
    set(m_isDownloadFail, true, &QArdunEventLog::isDownloadFailChanged);
}

// Null if the channel has no snapshot. The entry keeps ownership and may delete the object on its
// next update, so callers should not hold on to the pointer.
QEventLogSnapshot* QArdunEventLog::getSnapshotByChannelId(QString channelId) const
{
    auto it = m_snapshots.find(channelId);
    return it == m_snapshots.end() ? nullptr : it->second;
}

QImage QArdunEventLog::copyImage() const
{
    // The picture in memory comes before the stored file, which is read from disk on each call.
    // The result is null if there is neither or the file cannot be loaded.
    if (!m_image.isNull())
        return m_image.copy();
    if (!m_dbImagePath.isEmpty())
        return QImage(localFilePath(m_dbImagePath));
    return {};
}

bool QArdunEventLog::saveSnapshotTo(QString path)
{
    qDebug() << "saveSnapshotTo" << path;
    const QImage image = copyImage();
    if (image.isNull()) {
        qDebug() << "snapshot image is null.";
        return false;
    }
    return saveImageWithCaption(image, snapshotCaption(m_serverAliasName, channelNameOf(m_channelID), m_timestamp),
                                path);
}

QString QArdunEventLog::timetext() const
{
    // Worked out on each read with the current time as an input; nothing is cached.
    return timeText(m_timestamp, QDateTime::currentDateTime(), ServerObjectHost::instance()->dateFormat());
}

void QArdunEventLog::setSnapshotDownloaded(bool v)
{
    set(m_snapshotDownloaded, v, &QArdunEventLog::snapshotDownloadedChanged);
}

void QArdunEventLog::setDbImagePath(const QString& v)
{
    set(m_dbImagePath, v, &QArdunEventLog::dbImagePathChanged);
}

void QArdunEventLog::setCount(int count)
{
    set(m_count, count, &QArdunEventLog::countChanged);
}

int QArdunEventLog::queuedCount()
{
    // Counts over all entries, not one, and may include deleted snapshots until takeOut() next
    // tidies the list.
    return int(queue().size());
}

int QArdunEventLog::startedCount()
{
    return int(started().size());
}
