/*
 * Adds, removes and lists bookmarks through the data service, turning its signals into answers for
 * the automation caller. Parameters and the service are checked first; past that point an
 * operation creates a Wait, connects it to a service signal, starts its timer and returns the
 * pending reply. Signal and timer race, and whichever comes first resolves the reply. Listeners
 * are attached before the request goes out, so an early notice is not lost. The bookmark cache is
 * the shared state: it tells new bookmarks from old, names the channel to remove from and supplies
 * the rows of a listing.
 */
#include "automationbookmarks.h"

#include <memory>

#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include "automationdataparams.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannelinfo.h"

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;
using BookmarkCache = QMap<QString, QMap<QString, QArdunBookmarkData*>>;

// Fills in the error alone and leaves pending unset, so the caller gets its answer at once.
OperationResult failed(const QString& code, const QString& message, int status)
{
    OperationResult r;
    r.error = {code, message, status};
    return r;
}

OperationResult noService()
{
    return failed(QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"), 503);
}

// The server keeps bookmark times in whole seconds; the cache holds them so.
qint64 bookmarkMs(const QArdunBookmarkData* bookmark)
{
    // The cast comes before the multiplication so that the product is formed in 64 bits:
    // 1700000000 s becomes 1700000000000 ms, far beyond a 32-bit integer.
    return qint64(bookmark->time) * 1000;
}

// One wait of an operation: its pending reply, its timer and connections,
// all gone (the helper object deleted) once it has resolved. The helper is a
// child of the data service, so the service's end ends the wait unanswered.
class Wait : public QObject {
public:
    // The reply is shared, not owned: the caller's OperationResult keeps it alive after this
    // helper has been deleted.
    explicit Wait(QObject* parent) : QObject(parent), pending(std::make_shared<QAutomationPendingReply>()) {}
    // Runs onTimeout at most once. The callback has to end in finish(), or the helper stays alive
    // until its parent goes.
    void start(int ms, std::function<void()> onTimeout)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, std::move(onTimeout));
        m_timer.start(ms);
    }
    void finish(const QJsonObject& answer)
    {
        // The first answer wins. A signal and the timeout can both arrive before the deferred
        // deletion takes place, and the later one must not resolve the reply again.
        if (pending->isResolved())
            return;
        m_timer.stop();
        pending->resolve(answer);
        // finish() is called from closures connected with this object as context, so deleting it
        // on the spot would destroy the closure that is still running. The deletion waits for the
        // event loop.
        deleteLater();
    }
    bool done() const { return pending->isResolved(); }
    std::shared_ptr<QAutomationPendingReply> pending;

private:
    QTimer m_timer;
};

// Copies the shared pointer, so the returned result stays usable whatever happens to the wait.
OperationResult pendingOf(Wait* wait)
{
    OperationResult r;
    r.pending = wait->pending;
    return r;
}

} // namespace

OperationResult addBookmark(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    const QString channelId = paramWithAlias(params, QStringLiteral("channelID"), QStringLiteral("channelId"));
    if (channelId.isEmpty())
        return failed(QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: channelID"), 400);
    bool numeric = false;
    // A missing timestamp reads as empty text, which does not parse, so it is answered as
    // INVALID_ARGUMENT and not as MISSING_PARAMETER.
    const qint64 timestamp = params.value(QStringLiteral("timestamp")).trimmed().toLongLong(&numeric, 10);
    if (!numeric || timestamp <= 0)
        return failed(QStringLiteral("INVALID_ARGUMENT"),
                      QStringLiteral("timestamp must be a positive Unix timestamp in milliseconds"), 400);
    const QString name = params.value(QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        return failed(QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: name"), 400);
    const QString description = params.value(QStringLiteral("description")).trimmed();
    // The service is checked after the parameters: a bad request gets its 400 even while no
    // service is available.
    if (!service)
        return noService();
    if (!service->getChannel(channelId))
        return failed(QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("No camera found with the specified channelID"),
                      404);

    // What the channel held before the add: none of it can be the new one.
    const QMap<QString, QArdunBookmarkData*> before = service->bookmarkCache().value(channelId);
    // Cut to whole seconds for the comparison with the cache: 1700000000999 gives 1700000000, the
    // value a cached bookmark of that moment holds.
    const qint64 seconds = timestamp / 1000;
    QPointer<ZoltDataService> guard(service);
    // A bookmark of the channel, new since the add, with the requested time
    // and name.
    const auto matches = [guard, before, seconds, name](const QString& channel, const QString& guid) {
        // Only the keys of the earlier snapshot are consulted, not the pointers stored in it, so
        // it does not matter here if the service has since replaced those entries.
        if (!guard || guid.isEmpty() || before.contains(guid))
            return false;
        // Looked up afresh on each call. QMap::value gives an empty map for an unknown channel and
        // a null pointer for an unknown guid, so both cases end as no match.
        const QArdunBookmarkData* b = guard->bookmarkCache().value(channel).value(guid);
        return b && qint64(b->time) == seconds && b->name == name;
    };

    auto* wait = new Wait(service);
    const auto answer = [wait, requestId, channelId, timestamp, name](const QString& guid) {
        // Leaves before the result is built, so that a second notice does not log the same add as
        // another success.
        if (wait->done())
            return;
        // An empty guid is how the timeout handler says that nothing was found. The answer is an
        // error although the add itself was sent, so the bookmark may still exist.
        if (guid.isEmpty()) {
            wait->finish(QAutomationServer::ErrorPayload{QStringLiteral("BOOKMARK_ID_UNAVAILABLE"),
                                                         QStringLiteral("Bookmark was accepted but bookmarkID could "
                                                                        "not be resolved within timeout"),
                                                         504}
                             .toJson());
            return;
        }
        QJsonObject result = resultEnvelope(requestId, QStringLiteral("bookmark.add"));
        result.insert(QStringLiteral("channelID"), channelId);
        result.insert(QStringLiteral("timestamp"), timestamp);
        result.insert(QStringLiteral("name"), name);
        result.insert(QStringLiteral("bookmarkID"), guid);
        result.insert(QStringLiteral("idResolved"), true);
        qInfo().noquote() << "[automation][bookmark] added requestId:" << requestId << "channelId:" << channelId
                          << "timestamp:" << timestamp << "bookmarkId:" << guid << "nameLength:" << name.size();
        wait->finish(result);
    };
    // With the wait as context object the connection ends when the wait is deleted. It is made
    // before addBookmark is called, so a notice emitted during that call is heard as well.
    QObject::connect(service, &ZoltDataService::bookmarkUpdated, wait,
                     [channelId, matches, answer](const QString& channel, const QString& guid) {
                         // Case is ignored for the channel, while map keys are exact; the lookup
                         // that follows therefore uses the channel as the notice spells it.
                         if (channel.compare(channelId, Qt::CaseInsensitive) != 0)
                             return;
                         const QString id = guid.trimmed();
                         if (matches(channel, id))
                             answer(id);
                     });
    // The last chance to find the id: the bookmark may have reached the cache without a notice
    // that matched.
    wait->start(kBookmarkIdWaitMs, [guard, channelId, matches, answer] {
        // No notice named it: the first new match of the cache, guid order.
        QString found;
        if (guard) {
            const auto now = guard->bookmarkCache().value(channelId);
            // Stops at the first match. If two new bookmarks share the second and the name, the
            // one with the smaller guid is answered.
            for (auto it = now.cbegin(); it != now.cend() && found.isEmpty(); ++it)
                if (matches(channelId, it.key()))
                    found = it.key();
        }
        answer(found);
    });
    // The service is given the full millisecond timestamp; the cut to seconds serves the matching
    // alone.
    service->addBookmark(channelId, timestamp, name, description);
    // The refresh around the new bookmark, issued once the wait listens.
    QTimer::singleShot(0, service, [guard, channelId, timestamp] {
        // One second to each side covers the rounding: for 1700000000999 the range starts at
        // 1699999999999 and so includes 1700000000000, the time the bookmark is cached with.
        if (guard)
            guard->queryBookmarkInfo(channelId, timestamp - 1000, timestamp + 1000);
    });
    return pendingOf(wait);
}

OperationResult removeBookmark(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    const QString guid = paramWithAlias(params, QStringLiteral("bookmarkID"), QStringLiteral("bookmarkId"));
    const QString channelId = paramWithAlias(params, QStringLiteral("channelID"), QStringLiteral("channelId"));
    // Both ids have to be present, but the caller's channel goes no further than this check; the
    // removal and the answer use the channel found in the cache.
    if (guid.isEmpty() || channelId.isEmpty())
        return failed(QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: bookmarkID/channelID"),
                      400);
    if (!service)
        return noService();
    // The channel the bookmark is cached under is the one it is removed from.
    QString cachedChannel;
    // A local copy keeps the iterators below valid independently of the service's own map. QMap
    // shares its data, so the copy is cheap.
    const BookmarkCache cache = service->bookmarkCache();
    for (auto it = cache.cbegin(); it != cache.cend() && cachedChannel.isEmpty(); ++it)
        if (it.value().contains(guid))
            cachedChannel = it.key();
    // A guid that is not cached is refused here, before any removal is sent.
    if (cachedChannel.isEmpty())
        return failed(QStringLiteral("BOOKMARK_NOT_FOUND"),
                      QStringLiteral("No known bookmark matches the specified bookmarkID; run bookmark.query first"), 404);

    auto* wait = new Wait(service);
    // The answer names the channel the removal was sent to, which can differ from the one in the
    // request.
    const auto confirmed = [wait, requestId, guid, cachedChannel] {
        QJsonObject result = resultEnvelope(requestId, QStringLiteral("bookmark.remove"));
        result.insert(QStringLiteral("bookmarkID"), guid);
        result.insert(QStringLiteral("channelID"), cachedChannel);
        qInfo().noquote() << "[automation][bookmark] removed requestId:" << requestId << "bookmarkId:" << guid;
        wait->finish(result);
    };
    // The data service reports the removal once the server took it (a
    // refused removal keeps the bookmark cached); listening starts first.
    QObject::connect(service, &ZoltDataService::bookmarkRemoved, wait,
                     [guid, confirmed](const QString&, const QString& removed) {
                         // The guid alone identifies the bookmark; the channel of the notice is
                         // not compared.
                         if (removed.trimmed() == guid)
                             confirmed();
                     });
    // A timeout means unconfirmed, not failed: the request is not withdrawn, and the removal may
    // still take effect after this answer. A notice that comes later finds the wait resolved or
    // gone.
    wait->start(kBookmarkRemoveWaitMs, [wait, guid, requestId] {
        qWarning().noquote() << "[automation][bookmark] removal unconfirmed requestId:" << requestId
                             << "bookmarkId:" << guid;
        wait->finish(QAutomationServer::ErrorPayload{QStringLiteral("BOOKMARK_REMOVE_UNCONFIRMED"),
                                                     QStringLiteral("Bookmark removal was not confirmed within timeout"),
                                                     504}
                         .toJson());
    });
    // Sent last, with listener and timer in place, so a confirmation given during the call is not
    // missed.
    service->removeBookmark(guid, cachedChannel);
    return pendingOf(wait);
}

OperationResult queryBookmarks(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    ErrorPayload error;
    QDateTime start, end;
    // The checks short-circuit, so error holds the first failure. Equal start and end times are
    // refused too.
    if (!requireTimestampParam(params, QStringLiteral("startTime"), &start, &error) ||
        !requireTimestampParam(params, QStringLiteral("endTime"), &end, &error) ||
        !requireStartBeforeEnd(start, end, &error)) {
        OperationResult r;
        r.error = error;
        return r;
    }
    // Empty is allowed here and means every channel, unlike in the add and remove operations.
    const QString channelId = paramWithAlias(params, QStringLiteral("channelID"), QStringLiteral("channelId"));
    if (!service)
        return noService();
    const qint64 startMs = start.toMSecsSinceEpoch();
    const qint64 endMs = end.toMSecsSinceEpoch();
    QPointer<ZoltDataService> guard(service);
    auto* wait = new Wait(service);
    // Serves as both the signal handler and the timeout handler. It reads the cache when it runs,
    // not when the query was made, so it includes whatever the refresh has brought in by then.
    const auto list = [wait, guard, requestId, channelId, startMs, endMs] {
        const QJsonArray items = cachedBookmarkItems(guard, channelId, startMs, endMs);
        QJsonObject result = resultEnvelope(requestId, QStringLiteral("bookmark.query"));
        result.insert(QStringLiteral("items"), items);
        result.insert(QStringLiteral("count"), items.size());
        wait->finish(result);
    };
    // The handler looks at none of the signal's arguments, so the first change notice ends the
    // wait.
    QObject::connect(service, &ZoltDataService::bookmarkAllDataChanged, wait, list);
    // A refresh that does not answer in time is no error: the cache as it is.
    wait->start(kBookmarkRefreshWaitMs, list);
    // Deferred to the next turn of the event loop, so the caller already holds the pending reply
    // when the refresh starts.
    QTimer::singleShot(0, service, [guard, channelId, startMs, endMs] {
        if (!guard)
            return;
        if (channelId.isEmpty())
            guard->queryAllBookmarkInfo(startMs, endMs);
        else
            guard->queryBookmarkInfo(channelId, startMs, endMs);
    });
    return pendingOf(wait);
}

// Reads the cache as it stands and requests nothing. A null service gives an empty list, not an
// error.
QJsonArray cachedBookmarkItems(ZoltDataService* service, const QString& channelId, qint64 startMs, qint64 endMs)
{
    QJsonArray items;
    if (!service)
        return items;
    const BookmarkCache cache = service->bookmarkCache();
    const auto append = [&items, startMs, endMs](const QString& channel, const QString& guid,
                                                 const QArdunBookmarkData* bookmark) {
        if (!bookmark)
            return;
        const qint64 when = bookmarkMs(bookmark);
        // Both ends are inclusive, but the cached time has lost its milliseconds: a bookmark kept
        // as 1700000000 s counts as 1700000000000 and falls outside a range that starts at
        // 1700000000500.
        if (when < startMs || when > endMs)
            return;
        // The guid is given under two names, id and bookmarkID, and both carry the same value.
        items.append(QJsonObject{{QStringLiteral("id"), guid},
                                 {QStringLiteral("bookmarkID"), guid},
                                 {QStringLiteral("channelID"), channel},
                                 {QStringLiteral("timestamp"), when},
                                 {QStringLiteral("name"), bookmark->name},
                                 {QStringLiteral("description"), bookmark->description}});
    };
    for (auto channel = cache.cbegin(); channel != cache.cend(); ++channel) {
        // The comparison is case-sensitive, so an id in another case lists nothing.
        if (!channelId.isEmpty() && channel.key() != channelId)
            continue;
        for (auto it = channel.value().cbegin(); it != channel.value().cend(); ++it)
            append(channel.key(), it.key(), it.value());
    }
    return items;
}

} // namespace automationdata
