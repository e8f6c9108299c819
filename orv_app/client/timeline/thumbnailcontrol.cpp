/*
 * Captures thumbnails one at a time and saves them as JPEG files in the cache folder. A request
 * goes from enqueue to start, which hands it to a controller; the engine's completion arrives
 * queued at onGetSnapshotNotify, which saves the picture, answers the caller and emits
 * requestNextThumbnail to take the next one from m_queue. A non-null m_current marks the chain as
 * busy, so a capture that ends must lead to that signal or the queue stops. m_cache finds saved
 * requests by time and channel, m_ageIndex by when they were saved, and both must hold the same
 * ones.
 */
#include "timeline/thumbnailcontrol.h"

#include "appstate/globaldata.h"
#include "serverobjects/safefilename.h"
#include "timeline/snapshot/czoltsnapshotctrl.h"
#include "timeline/snapshot/snapshotsession.h"
#include "videoplayer/threadhandoff.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The result reported when there is nothing to ask (no engine service, no channel).
constexpr ZRESULT kNoService = ZRESULT(0xD1000005u);

// The spare that recorded the channel at the time, empty when none.
QString spareGuidAt(SnapshotSession& session, const QString& channelID, qint64 timestamp)
{
    ArdunAgentData::FailoverHistoryEntry spare;
    if (session.failoverInUse() && session.spareInfoByChannelID(channelID, timestamp, &spare))
        return QString::fromStdString(spare.spare_autonomy_id);
    return {};
}

} // namespace

ZoltSnapshotControl::ZoltSnapshotControl(QObject* parent) : QObject(parent)
{
    // The controller's completion is emitted on an engine thread: queued here.
    connect(this, &ZoltSnapshotControl::getSnapshotNotify, this, &ZoltSnapshotControl::onGetSnapshotNotify);
    // Queued although both ends are this object: start() emits the signal when a request fails at
    // once, and a direct call would nest one start() in another for each failing request in the
    // queue.
    connect(this, &ZoltSnapshotControl::requestNextThumbnail, this, &ZoltSnapshotControl::onRequestNextThumbnail,
            Qt::QueuedConnection);
}

ZoltSnapshotControl::~ZoltSnapshotControl()
{
    // The object's connections to itself go first, so nothing that releaseData() sets off can
    // reach its slots.
    disconnect(this, nullptr, this, nullptr);
    releaseData();
}

void ZoltSnapshotControl::setOriginalDimension(bool value)
{
    if (m_originalDimension == value)
        return;
    m_originalDimension = value;
    emit originalDimensionChanged();
}

void ZoltSnapshotControl::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

// The name depends on nothing but folder, channel and time, because removeImageOverNum() builds it
// again to find the file to delete.
QString ZoltSnapshotControl::thumbnailPath(const QString& folder, const QString& channelID, qint64 timestamp)
{
    return QStringLiteral("%1/%2_%3.jpg").arg(folder, safeFileComponent(channelID)).arg(timestamp);
}

void ZoltSnapshotControl::requestThumbnail(const QString& channelID, qlonglong timestamp)
{
    enqueue(channelID, timestamp, nullptr, false);
}

void ZoltSnapshotControl::requestThumbnailWithTarget(const QString& channelID, qlonglong timestamp, QObject* item)
{
    enqueue(channelID, timestamp, item, true);
}

// A picture already saved is answered inside this call. Otherwise the request starts now if the
// chain is idle, else it waits. Equal requests are not merged: asking twice before the first is
// saved captures twice, which remember() allows for.
void ZoltSnapshotControl::enqueue(const QString& channelID, qint64 timestamp, QObject* target, bool hasTarget)
{
    const auto cached = m_cache.constFind(Key(timestamp, channelID));
    if (cached != m_cache.constEnd() && (*cached)->state == ThumbnailRequest::Saved) {
        const QString path = (*cached)->snapshotpath;
        // hasTarget tells a request made without a target from one whose target is null; the
        // latter gets no answer here.
        if (!hasTarget)
            emit snapshotSuccess(channelID, timestamp, path);
        else if (target)
            QMetaObject::invokeMethod(target, "onSnapshotSuccess", Q_ARG(QVariant, channelID),
                                      Q_ARG(QVariant, QVariant::fromValue<qlonglong>(timestamp)), Q_ARG(QVariant, path));
        return;
    }
    auto request = std::make_shared<ThumbnailRequest>();
    request->channelID = channelID;
    request->timestamp = timestamp;
    request->snapshotpath = thumbnailPath(GlobalData::instance()->cacheDirPath(), channelID, timestamp);
    request->target = target;
    request->hasTarget = hasTarget;
    if (m_current) {
        m_queue.append(request);
        return;
    }
    // Set before start(), which may report a failure at once: a request made from inside that
    // report then finds the chain busy and waits its turn.
    m_current = request;
    start(request);
}

// Drops every waiting copy, without notifying anyone. A capture under way is not stopped, it only
// loses its request; if nothing else has started by then, its completion finds m_current null and
// moves the queue on.
void ZoltSnapshotControl::cancelRequestThumbnail(const QString& channelID, qlonglong timestamp)
{
    m_queue.removeIf([&](const Request& r) { return r->channelID == channelID && r->timestamp == timestamp; });
    if (m_current && m_current->channelID == channelID && m_current->timestamp == timestamp)
        m_current.reset();
}

// Reuses the controller only while channel, stream and spare are unchanged and its login still
// holds. Two times on one channel can share it when the same spare, or none, recorded both;
// otherwise the old controller is stopped and a new one is given the source.
void ZoltSnapshotControl::start(const Request& request)
{
    SnapshotSession& session = *SnapshotSession::current();
    const QString spare = spareGuidAt(session, request->channelID, request->timestamp);
    bool keep = false;
    if (m_controller && m_controllerChannel == request->channelID && m_controllerStream == request->stream &&
        m_controllerSpare == spare) {
        // For an unknown server the token is compared with an empty string, so a controller that
        // carries a token is replaced.
        AutonomyConnectInfo server;
        const bool known = session.autonomyInfoByChannelID(request->channelID, &server);
        // First-generation servers keep their login; others renew their token.
        keep = (known && server.serverType > 8) ||
               m_controller->token == QString::fromStdString(known ? server.sid : std::string());
    }
    if (!keep) {
        if (m_controller)
            m_controller->Uninit();
        m_controller = std::make_shared<CZoltSnapshotCtrl>(
            [this](qint64 time, bool ok, uint32_t result, uint32_t, int32_t) {
                // Engine thread; the controller is stopped before this object goes.
                emit getSnapshotNotify(time, ok, result);
            });
        m_controller->setSource(request->channelID, request->timestamp);
        m_controllerChannel = request->channelID;
        m_controllerStream = request->stream;
        m_controllerSpare = spare;
    }
    if (request->channelID.isEmpty()) {
        // Nothing to capture: answered as a failure so the queue goes on.
        request->state = ThumbnailRequest::Failed;
        notify(request, false, uint(kNoService));
        emit requestNextThumbnail();
        return;
    }
    request->state = ThumbnailRequest::Capturing;
    // Set at each start, since a reused controller may still hold an earlier choice.
    m_controller->fullSize = m_originalDimension;
    QImage picture;
    qint64 nearest = 0;
    m_controller->fetchSnapshot(request->timestamp, picture, &nearest, false);
    zplayer::IQPlaybackSnapshooter* service = m_controller->service();
    const ZRESULT hr = service ? service->AsyncTakeSnapshot(nullptr, request->timestamp,
                                                            m_controller->fullSize ? 0 : uint32_t(kThumbnailWidth),
                                                            m_controller->gopMode ? 1 : 0)
                               : kNoService;
    if (ZFAILED(hr)) {
        // No completion will come: fail this one and go on with the queue.
        request->state = ThumbnailRequest::Failed;
        notify(request, false, uint(hr));
        emit requestNextThumbnail();
    }
}

void ZoltSnapshotControl::onGetSnapshotNotify(qlonglong time, bool ok, uint result)
{
    if (!m_controller) {
        qDebug() << "ZoltSnapshotControl onGetSnapshotNotify return" << time << ok << result;
        return;
    }
    // A copy of the shared pointer keeps the request alive, since notify() runs the caller's code,
    // which may cancel it and reset m_current.
    const Request request = m_current;
    if (!request) {
        qDebug() << "ZoltSnapshotControl onGetSnapshotNotify Error data is null";
    } else if (!ok) {
        request->state = ThumbnailRequest::Failed;
        notify(request, false, result);
    } else if (time == request->timestamp) {
        QImage picture;
        qint64 nearest = 0;
        if (!m_controller->fetchSnapshot(time, picture, &nearest, false)) {
            request->state = ThumbnailRequest::Failed;
            notify(request, false, result);
        } else {
            request->picture = std::make_shared<QImage>(std::move(picture));
            const bool saved = !request->picture->isNull() && !request->snapshotpath.isEmpty() &&
                               request->picture->save(request->snapshotpath);
            if (saved) {
                // doneTime and state are set before remember(), which files the request under
                // doneTime, and before enqueue() can look it up, which answers from the cache only
                // for Saved. Trimming comes after the caller has its answer.
                request->doneTime = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
                request->state = ThumbnailRequest::Saved;
                remember(request);
                notify(request, true, result);
                removeImageOverNum(kMaxCachedFiles);
            } else {
                request->state = ThumbnailRequest::Failed;
                notify(request, false, result);
            }
            // Cached requests are answered by path alone, so the pixels are freed here.
            request->picture.reset();
        }
    } else {
        // A completion of another time: the current capture is still under way.
        return;
    }
    emit requestNextThumbnail();
}

// Keeps m_cache and m_ageIndex in step. If the replaced request stayed in m_ageIndex, its later
// removal would delete the file that the new entry stands for.
void ZoltSnapshotControl::remember(const Request& request)
{
    const Key key(request->timestamp, request->channelID);
    const auto old = m_cache.constFind(key);
    if (old != m_cache.constEnd()) {
        // The same picture saved again (asked twice before the first was
        // saved) rewrote the same file: one entry owns it, the newest.
        const Request previous = *old;
        // Searched by pointer, because this index is keyed by doneTime and not by time and
        // channel.
        for (auto it = m_ageIndex.begin(); it != m_ageIndex.end(); ++it)
            if (it->second == previous) {
                m_ageIndex.erase(it);
                break;
            }
    }
    m_cache.insert(key, request);
    m_ageIndex.emplace(request->doneTime, request);
}

void ZoltSnapshotControl::notify(const Request& request, bool ok, uint result)
{
    if (request->target) {
        QObject* target = request->target;
        request->target.clear();
        const QVariant time = QVariant::fromValue<qlonglong>(request->timestamp);
        if (ok)
            QMetaObject::invokeMethod(target, "onSnapshotSuccess", Q_ARG(QVariant, request->channelID),
                                      Q_ARG(QVariant, time), Q_ARG(QVariant, request->snapshotpath));
        else
            QMetaObject::invokeMethod(target, "onSnapshotFail", Q_ARG(QVariant, request->channelID),
                                      Q_ARG(QVariant, time), Q_ARG(QVariant, QVariant::fromValue(int(result))));
        return;
    }
    if (ok)
        emit snapshotSuccess(request->channelID, request->timestamp, request->snapshotpath);
    else
        emit snapshotFail(request->channelID, request->timestamp, int(result));
}

// Until this runs, m_current still holds the finished request, so one arriving in between joins
// the queue behind the earlier ones. When the queue is empty, clearing m_current lets the next
// enqueue() start at once.
void ZoltSnapshotControl::onRequestNextThumbnail()
{
    if (m_queue.isEmpty()) {
        m_current.reset();
        return;
    }
    m_current = m_queue.takeFirst();
    start(m_current);
}

// Drops entries from the front of m_ageIndex until max are left: with 12 entries and a max of 10,
// excess is 2 and the first two go. A max of 0 drops them all, a negative one does nothing.
void ZoltSnapshotControl::removeImageOverNum(int max)
{
    if (max < 0 || size_t(max) >= m_ageIndex.size())
        return;
    QStringList files;
    const QDir folder(GlobalData::instance()->cacheDirPath());
    size_t excess = m_ageIndex.size() - size_t(max);
    for (auto it = m_ageIndex.begin(); it != m_ageIndex.end() && excess > 0; --excess) {
        // This reference points into m_ageIndex, so its last use has to come before the erase at
        // the end of the loop body.
        const Request& r = it->second;
        files << folder.absoluteFilePath(QFileInfo(thumbnailPath(folder.path(), r->channelID, r->timestamp)).fileName());
        const auto cached = m_cache.find(Key(r->timestamp, r->channelID));
        if (cached != m_cache.end() && *cached == r)
            m_cache.erase(cached);
        it = m_ageIndex.erase(it);
    }
    if (m_cache.size() != qsizetype(m_ageIndex.size()))
        qWarning() << "[removeImageOverNum] MEMORY LEAK HERE";
    // The deletions run on the pool to keep disk work off this thread. The lambda owns a copy of
    // the paths and touches no member, so it may outlast this object.
    videoplayer::startOnPool([files] {
        for (const QString& f : files)
            QFile::remove(f);
    });
}

void ZoltSnapshotControl::reconnect()
{
    if (m_current && m_controller && !m_current->channelID.isEmpty())
        m_controller->setSource(m_current->channelID, m_current->timestamp);
}

// The controller is stopped first; a completion already queued then finds m_controller null and
// returns. Requests waiting or under way end without an answer, and the files of all remembered
// pictures are deleted.
void ZoltSnapshotControl::releaseData()
{
    if (m_controller) {
        m_controller->Uninit();
        m_controller.reset();
    }
    m_current.reset();
    removeImageOverNum(0);
    m_queue.clear();
}
