// Playback on one tile of the live grid, as its controls drive it: live,
// play, pause, seek, single frames and speed (playback.*); a synchronised
// tile's command goes to the grid's sync controller, which applies it to the
// whole group. playback.timeRange reports what a camera has recorded in a
// window from the timeline the client holds, asking the server when it holds
// none.
#include "automation/qautomationbridge.h"

#include "dataservice/zoltdataservice.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunchannel.h"
#include "videoplayer/zoltplayer.h"
#include "videoplayer/zoltsynccontroller.h"

#include <QDebug>
#include <QJsonArray>
#include <QQuickItem>

#include <cmath>

using ErrorPayload = QAutomationServer::ErrorPayload;

namespace {
void setPlaybackError(ErrorPayload* error, const char* code, const QString& message, int status)
{
    *error = {QString::fromLatin1(code), message, status};
}

// These limits drive the clamp and the error text, but the acceptance test in snapPlaybackSpeed
// writes its own slightly wider numbers. Change both together.
constexpr double kMinSpeed = 0.1;
constexpr double kMaxSpeed = 32.0;
constexpr double kSpeedStep = 0.1;

// Equal in a relative sense, as the snap log compares them.
bool sameSpeed(double a, double b)
{
    // Allows a difference of about one part in 10^12, so 0.1 + 0.2 equals 0.3, while 1.26 and 1.3
    // differ. If one value is 0, only an exact 0 matches.
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// Fails on empty text, on anything that is not a whole decimal number and on values beyond 64
// bits; *value is then 0, so callers must look at the return value.
bool parseInt64(const QString& text, qint64* value)
{
    bool ok = false;
    *value = text.toLongLong(&ok, 10);
    return ok;
}

const char* kOneSelector = "Provide only one target selector: guid or channelId";
} // namespace

// Maps the action names of a request to the function names the sync controller expects, which
// differ for speed and the frame steps. A new action needs an entry here as well as a branch in
// playbackAction; without the entry, the controller would be handed an empty name.
const QHash<QString, QString>& QAutomationBridge::playbackSyncFunction()
{
    static const QHash<QString, QString> table{{QStringLiteral("play"), QStringLiteral("play")},
                                               {QStringLiteral("pause"), QStringLiteral("pause")},
                                               {QStringLiteral("live"), QStringLiteral("live")},
                                               {QStringLiteral("seek"), QStringLiteral("seek")},
                                               {QStringLiteral("speed"), QStringLiteral("setSpeed")},
                                               {QStringLiteral("next-frame"), QStringLiteral("nextFrame")},
                                               {QStringLiteral("prev-frame"), QStringLiteral("prevFrame")}};
    return table;
}

// The limits are widened by a tiny margin so that a value such as 0.099999999, meant as 0.1, is
// not refused for a rounding error. NaN and infinity are refused by isfinite.
double QAutomationBridge::snapPlaybackSpeed(double requested, bool* accepted)
{
    *accepted = std::isfinite(requested) && requested >= 0.099999999 && requested <= 32.000000001;
    // The 0 is no usable speed; callers must test *accepted first.
    if (!*accepted)
        return 0;
    // Rounds to the nearest tenth: 1.26 becomes 12.6, then 13, then 1.3. The clamp keeps values
    // let in by the margin within the real limits.
    return std::clamp(std::round(requested * 10.0) / 10.0, kMinSpeed, kMaxSpeed);
}

// The single double carries whatever the action needs: the timestamp in milliseconds for seek, the
// speed for speed, and 0 for the others. Millisecond timestamps of real dates fit a double
// exactly.
bool QAutomationBridge::fanOutSyncAction(ZoltSyncController* controller, const QString& requestId,
                                         const QString& action, double param)
{
    const QString function = playbackSyncFunction().value(action);
    qInfo().nospace() << "[automation][playback] sync fan-out requestId: " << requestId << " action: " << action
                      << " syncFunc: " << function << " param: " << param;
    // Every player of the group must take it: one that refuses fails the
    // command, as a refusing player of an unsynchronised tile does.
    return controller->onSyncAction(function, param);
}

// Finds the tile first, then its player, then the sync controller if there is one, and only then
// looks at the action. The tile is therefore already active when a bad timestampMs, speed value or
// action name is refused.
QAutomationBridge::OperationResult QAutomationBridge::playbackAction(const QString& requestId,
                                                                     const QAutomationParams& params)
{
    OperationResult out;
    const QString action = params.value(QStringLiteral("action")).trimmed().toLower();
    if (action.isEmpty()) {
        setPlaybackError(&out.error, "INVALID_ARGUMENT", QStringLiteral("Missing required parameter: action"), 400);
        return out;
    }
    ZoltDynamicGridView* grid = requireDynamicGridView(&out.error);
    if (!grid)
        return out;
    // A missing main frame does not fail the command, so its error goes into a throwaway payload
    // instead of out.error.
    ErrorPayload ignored;
    if (QObject* frame = requireMainFrame(&ignored))
        frame->setProperty("activeTab", QStringLiteral("main"));

    const QString guid = params.value(QStringLiteral("guid")).trimmed();
    const QString channelId = params.value(QStringLiteral("channelId")).trimmed();
    if (!guid.isEmpty() && !channelId.isEmpty()) {
        setPlaybackError(&out.error, "INVALID_ARGUMENT", QLatin1String(kOneSelector), 400);
        return out;
    }
    if (!guid.isEmpty()) {
        // 0 means the tile was found and made active; any other code is reported as not found.
        if (grid->activateItemByGuid(guid) != 0) {
            setPlaybackError(&out.error, "TILE_NOT_FOUND", QStringLiteral("No tile found with the specified guid"), 404);
            return out;
        }
    } else if (!channelId.isEmpty()) {
        // A camera can be shown on several tiles, which a guid cannot, so this call has a third
        // outcome: 2 means more than one match and becomes a 409 that asks for the guid.
        switch (grid->activateItemByChannel(channelId)) {
        case 0:
            break;
        case 2:
            setPlaybackError(&out.error, "AMBIGUOUS_CHANNEL", QStringLiteral("Multiple tiles display the same channelId; use guid"),
                     409);
            return out;
        default:
            setPlaybackError(&out.error, "TILE_NOT_FOUND", QStringLiteral("No tile displays the specified channelId"), 404);
            return out;
        }
    }
    // One path for all requests: a selector has just made its tile the active one, and without a
    // selector the command goes to the tile that was active already.
    QQuickItem* item = grid->getVideoItem(grid->activeVideoItemID());
    if (!item) {
        setPlaybackError(&out.error, "ACTIVE_TARGET_NOT_FOUND", QStringLiteral("No active tile is available"), 404);
        return out;
    }
    // The cast gives null both when the item has no such property and when it holds some other
    // object, so the check below covers both.
    auto* player = qobject_cast<ZoltPlayer*>(item->property("player").value<QObject*>());
    if (!player) {
        setPlaybackError(&out.error, "ACTIVE_TARGET_NOT_READY", QStringLiteral("Active tile has no player"), 503);
        return out;
    }
    // Stays null for a tile that is not synchronised; the run lambda uses this to choose between
    // the group and the single player.
    ZoltSyncController* sync = nullptr;
    if (player->isSync()) {
        sync = grid->findChild<ZoltSyncController*>();
        if (!sync) {
            setPlaybackError(&out.error, "ACTIVE_TARGET_NOT_READY",
                     QStringLiteral("The tile is in sync mode but its sync controller is unavailable"), 503);
            return out;
        }
    }
    // For a synchronised tile the direct function is not called at all, so the player is commanded
    // only through the controller and not twice. Captures by reference are fine because each use
    // ends within this method.
    auto run = [&](double param, const std::function<bool()>& direct) {
        return sync ? fanOutSyncAction(sync, requestId, action, param) : direct();
    };
    // Set by actions that a live stream cannot take. It holds the start of the error sentence, and
    // a non-null value means that no command was sent.
    const char* playbackOnly = nullptr;
    bool done = false;
    if (action == QLatin1String("play")) {
        done = run(0, [player] { return player->play(); });
    } else if (action == QLatin1String("pause")) {
        done = run(0, [player] { return player->pause(); });
    } else if (action == QLatin1String("live")) {
        // live() has no result to pass on, so a single player always counts as successful; through
        // the sync controller the action can still fail.
        done = run(0, [player] {
            player->live();
            return true;
        });
    } else if (action == QLatin1String("seek")) {
        qint64 timestamp = 0;
        // Missing text, text that is no number, 0 and negative values all end here with the same
        // message.
        if (!parseInt64(params.value(QStringLiteral("timestampMs")).trimmed(), &timestamp) || timestamp < 1) {
            setPlaybackError(&out.error, "INVALID_ARGUMENT", QStringLiteral("seek requires positive timestampMs"), 400);
            return out;
        }
        done = run(double(timestamp), [player, timestamp] { return player->seek(timestamp); });
    } else if (action == QLatin1String("speed")) {
        bool numeric = false;
        const double requested = params.value(QStringLiteral("value")).trimmed().toDouble(&numeric);
        if (!numeric) {
            setPlaybackError(&out.error, "INVALID_ARGUMENT", QStringLiteral("speed requires a numeric value"), 400);
            return out;
        }
        // Two separate errors: text that is no number gives INVALID_ARGUMENT above, while a number
        // outside the range, such as 0 or 40, gives INVALID_SPEED.
        bool accepted = false;
        const double applied = snapPlaybackSpeed(requested, &accepted);
        if (!accepted) {
            setPlaybackError(&out.error, "INVALID_SPEED",
                     QStringLiteral("speed must be between %1 and %2; in-range values are snapped to a %3 step")
                         .arg(kMinSpeed)
                         .arg(kMaxSpeed)
                         .arg(kSpeedStep),
                     400);
            return out;
        }
        // The mode of the chosen tile's player decides, also when the command would go to a whole
        // group.
        if (player->streamMode() != ZoltPlayer::Playback) {
            playbackOnly = "Setting speed";
        } else {
            // Only logs that the caller gets another speed than the one asked for, such as 1.3 for
            // 1.26. The snapped value is applied either way.
            if (!sameSpeed(applied, requested))
                qInfo().nospace() << "[automation][playback] speed snapped to the " << kSpeedStep
                                  << " grid requestId: " << requestId << " requested: " << requested
                                  << " applied: " << applied;
            // The rejection warning belongs to the direct path; a refusal within a sync group
            // shows only as a false result.
            done = run(applied, [&] {
                const bool taken = player->setTargetSpeed(applied);
                if (!taken)
                    qWarning().nospace() << "[automation][playback] setTargetSpeed rejected requestId: "
                                         << requestId << " speed: " << applied;
                return taken;
            });
        }
    } else if (action == QLatin1String("next-frame") || action == QLatin1String("prev-frame")) {
        const bool next = action == QLatin1String("next-frame");
        if (player->streamMode() != ZoltPlayer::Playback)
            playbackOnly = "Frame stepping";
        else
            done = run(0, [player, next] { return next ? player->nextFrame() : player->prevFrame(); });
    } else {
        setPlaybackError(&out.error, "INVALID_ARGUMENT", QStringLiteral("Unsupported playback action"), 400);
        return out;
    }
    // Must be tested before done, which is still false in this case; otherwise the caller would
    // get a general 500 instead of the 409 that tells how to reach playback mode.
    if (playbackOnly) {
        setPlaybackError(&out.error, "PLAYBACK_MODE_REQUIRED",
                 QStringLiteral("%1 requires playback mode; call playback.seek with a recorded timestampMs first "
                                "(playback.play alone stays live)")
                     .arg(QLatin1String(playbackOnly)),
                 409);
        return out;
    }
    if (!done) {
        setPlaybackError(&out.error, "PLAYBACK_ACTION_FAILED", QStringLiteral("Playback command execution failed"), 500);
        return out;
    }
    const double speed = player->speed();
    // The state is read from the chosen tile's player right after the command returned, with no
    // wait for it to take effect, and for a group it describes this one player only. The speed is
    // rounded to two decimals, so 1.2999 is reported as 1.3.
    out.result = {
        {QStringLiteral("status"), QStringLiteral("ok")},
        {QStringLiteral("apiVersion"), QStringLiteral("automation/v1")},
        {QStringLiteral("requestIdEcho"), requestId},
        {QStringLiteral("operation"), QStringLiteral("playback.%1").arg(action)},
        {QStringLiteral("target"), QJsonObject{{QStringLiteral("guid"), item->property("guid").toString()},
                                               {QStringLiteral("channelId"), item->property("channelID").toString()},
                                               {QStringLiteral("itemType"), item->property("itemType").toString()}}},
        {QStringLiteral("state"),
         QJsonObject{{QStringLiteral("streamMode"), player->streamMode() == ZoltPlayer::Playback
                                                        ? QStringLiteral("playback")
                                                        : QStringLiteral("live")},
                     {QStringLiteral("playState"), int(player->playState())},
                     {QStringLiteral("timestampMs"), player->currentTime().toMSecsSinceEpoch()},
                     {QStringLiteral("speed"), std::isfinite(speed) ? std::round(speed * 100.0) / 100.0 : speed},
                     {QStringLiteral("sync"), player->isSync()}}}};
    return out;
}

// Only reads: unlike playbackAction it neither activates the tile nor switches the tab. A request
// that names a channelId needs no grid at all.
QAutomationBridge::OperationResult QAutomationBridge::playbackTimeRange(const QString& requestId,
                                                                        const QAutomationParams& params)
{
    OperationResult out;
    const QString guid = params.value(QStringLiteral("guid")).trimmed();
    QString channelId = params.value(QStringLiteral("channelId")).trimmed();
    if (!guid.isEmpty() && !channelId.isEmpty()) {
        setPlaybackError(&out.error, "INVALID_ARGUMENT", QLatin1String(kOneSelector), 400);
        return out;
    }
    // Stays empty when the caller gave a channelId, so the reply's target then has no tile guid.
    QString tileGuid;
    if (channelId.isEmpty()) {
        ZoltDynamicGridView* grid = requireDynamicGridView(&out.error);
        if (!grid)
            return out;
        const QList<GridTile> tiles = collectGridTiles(grid);
        // Without a guid the first active tile in reading order is taken. A given guid is compared
        // without regard to case.
        const auto tile = std::find_if(tiles.cbegin(), tiles.cend(), [&](const GridTile& t) {
            return guid.isEmpty() ? t.isActive : t.guid.compare(guid, Qt::CaseInsensitive) == 0;
        });
        if (tile == tiles.cend()) {
            if (guid.isEmpty())
                setPlaybackError(&out.error, "ACTIVE_TARGET_NOT_FOUND", QStringLiteral("No active tile is available"), 404);
            else
                setPlaybackError(&out.error, "TILE_NOT_FOUND", QStringLiteral("No tile found with the specified guid"), 404);
            return out;
        }
        tileGuid = tile->guid;
        channelId = tile->channelId;
        // A tile can exist without a camera; stopping here keeps an empty id from reaching the
        // channel lookup, which would report a missing camera instead.
        if (channelId.isEmpty()) {
            setPlaybackError(&out.error, "ACTIVE_TARGET_NOT_READY", QStringLiteral("Target tile displays no camera channel"), 503);
            return out;
        }
    }
    const QString startText = params.value(QStringLiteral("startTime")).trimmed();
    const QString endText = params.value(QStringLiteral("endTime")).trimmed();
    if (startText.isEmpty() || endText.isEmpty()) {
        setPlaybackError(&out.error, "INVALID_ARGUMENT",
                 QStringLiteral("startTime and endTime are required, in Unix milliseconds"), 400);
        return out;
    }
    qint64 start = 0;
    qint64 end = 0;
    if (!parseInt64(startText, &start) || !parseInt64(endText, &end) || start <= 0 || end <= 0) {
        setPlaybackError(&out.error, "INVALID_ARGUMENT",
                 QStringLiteral("startTime and endTime must be positive Unix timestamps in milliseconds"), 400);
        return out;
    }
    // An empty window, with both times equal, is refused too.
    if (start >= end) {
        setPlaybackError(&out.error, "INVALID_ARGUMENT", QStringLiteral("endTime must be later than startTime"), 400);
        return out;
    }
    ZoltDataService* data = ZoltDataService::instance();
    if (!data) {
        setPlaybackError(&out.error, "NOT_READY", QStringLiteral("Data service is not available"), 503);
        return out;
    }
    QArdunChannel* channel = data->getChannel(channelId);
    if (!channel) {
        setPlaybackError(&out.error, "CHANNEL_NOT_FOUND", QStringLiteral("No camera found with the specified channelID"), 404);
        return out;
    }
    // Has to come before mergedSegments() is read, so that the loop works on the rebuilt list.
    channel->rebuildMergedTimeline();
    QJsonArray intervals;
    qint64 first = 0;
    qint64 last = 0;
    for (const auto& [key, segment] : channel->mergedSegments()) {
        // Segments are kept in seconds, while the request and the reply use milliseconds.
        const qint64 from = segment->start * 1000;
        const qint64 to = segment->end * 1000;
        // Skips only segments wholly outside the window; one that just touches an edge is kept.
        // Kept segments are not cut to the window: with a window of 5000 to 9000, a segment from
        // second 3 to 6 is reported as 3000 to 6000, so the range can reach beyond the window.
        if (to < start || from > end)
            continue;
        static const char* const kinds[] = {"normal", "alarm", "edge"};
        intervals.append(QJsonObject{
            {QStringLiteral("startTime"), from},
            {QStringLiteral("endTime"), to},
            {QStringLiteral("type"),
             QLatin1String(segment->kind >= 0 && segment->kind <= 2 ? kinds[segment->kind] : "unknown")},
            {QStringLiteral("isSpare"), segment->spare}});
        // The segment has just been appended, so a size of 1 marks the first match, which sets
        // both ends. Later ones can only widen the range, whatever order they come in.
        first = intervals.size() == 1 ? from : std::min(first, from);
        last = intervals.size() == 1 ? to : std::max(last, to);
    }
    // The window of the last timeline query; an end of 0 or less is taken as no query yet. Both
    // values are read before a new query is sent below, so the reply's coverage describes the data
    // that was searched.
    const qint64 windowStart = data->lastQueryStartMSec();
    const qint64 windowEnd = data->lastQueryEndMSec();
    // The whole requested window must lie inside. After a query for 1000 to 9000, a request for
    // 2000 to 9000 is covered and one for 2000 to 9500 is not.
    const bool covered = windowEnd > 0 && start >= windowStart && end <= windowEnd;
    // Tells "nothing recorded" from "not known yet": no intervals in a covered window is a final
    // answer. If at least one interval was found, the reply is given as it stands and no query is
    // sent, even when the window is only partly covered.
    const bool pending = intervals.isEmpty() && !covered;
    // The reply does not wait for the server, so it goes out with no intervals and pending set to
    // true; the caller has to ask again to see the data.
    if (pending)
        data->queryTimelineInfo(channelId, start, end, true);
    auto span = [](qint64 from, qint64 to) {
        return QJsonObject{{QStringLiteral("startTime"), from}, {QStringLiteral("endTime"), to}};
    };
    // range is null when no segment matched, and coverage is null when no query window is known,
    // so a caller must be ready for null in both places.
    out.result = {{QStringLiteral("status"), QStringLiteral("ok")},
                  {QStringLiteral("apiVersion"), QStringLiteral("automation/v1")},
                  {QStringLiteral("requestIdEcho"), requestId},
                  {QStringLiteral("operation"), QStringLiteral("playback.timeRange")},
                  {QStringLiteral("target"),
                   QJsonObject{{QStringLiteral("guid"), tileGuid}, {QStringLiteral("channelId"), channelId}}},
                  {QStringLiteral("window"), span(start, end)},
                  {QStringLiteral("range"), intervals.isEmpty() ? QJsonValue() : QJsonValue(span(first, last))},
                  {QStringLiteral("intervals"), intervals},
                  {QStringLiteral("intervalCount"), int(intervals.size())},
                  {QStringLiteral("coverage"), windowEnd > 0 ? QJsonValue(span(windowStart, windowEnd)) : QJsonValue()},
                  {QStringLiteral("pending"), pending}};
    return out;
}
