// Display loading: a view, a camera, an e-map, a default layout page or an
// empty drop layout put on the live grid, then (unless told not to) a wait
// until the grid shows the target and its creation animation has ended. The
// wait is a continuation, not a nested loop: the operation answers pending and
// resolves when the grid settles or the time runs out, while the GUI thread
// goes on serving everything else, further automation requests included.
// Also the display state and the grid's tiles in reading order.
#include "automation/qautomationbridge.h"

#include "dataservice/qdefaultlayoutmanager.h"
#include "dataservice/zoltdataservice.h"
#include "livegrid/zoltdynamicgridview.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

using ErrorPayload = QAutomationServer::ErrorPayload;

namespace {
// Goes up in LoadWait::start() and down once per wait, in finish() or in the destructor. It is a
// plain int with no lock, so waits must be started and ended on one thread.
int g_loadWaitDepth = 0;

// The target shown and the creation animation over, read afresh.
bool loadSettledPredicate(ZoltDynamicGridView* grid, const QString& type, const QString& id)
{
    // The null test comes first because LoadWait passes a QPointer that may have been cleared. A
    // grid that is gone therefore counts as not settled instead of being dereferenced.
    return grid && QAutomationBridge::readDisplayState(grid).isTargetAssigned(type, id) &&
           !grid->createAnimationRunning();
}

QString dash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Qt finds the method by name and parameter types at run time, so the argument count chosen by
// twoArguments must match the grid's method, and a renamed method shows up only as a false result
// here. True means that the call could be made, not that the content was loaded.
bool invokeOnGrid(ZoltDynamicGridView* grid, const char* function, const QVariant& first, const QVariant& second,
                  bool twoArguments)
{
    if (twoArguments)
        return QMetaObject::invokeMethod(grid, function, Qt::AutoConnection, Q_ARG(QVariant, first),
                                         Q_ARG(QVariant, second));
    return QMetaObject::invokeMethod(grid, function, Qt::AutoConnection, Q_ARG(QVariant, first));
}

ErrorPayload invalidArgument(const QString& message)
{
    return {QStringLiteral("INVALID_ARGUMENT"), message, 400};
}
} // namespace

// createAnimationRunning is left out on purpose of the comparison: two states that differ only in
// the animation are equal, so the "changed" field of a load reply does not turn true just because
// an animation started or ended.
bool QAutomationBridge::DisplayState::operator==(const DisplayState& other) const
{
    return activeViewId == other.activeViewId && activeCameraId == other.activeCameraId &&
           activeLayoutId == other.activeLayoutId && activeLayoutChannelsKey == other.activeLayoutChannelsKey &&
           activeDropTempLayoutId == other.activeDropTempLayoutId && activeEmapId == other.activeEmapId &&
           itemCount == other.itemCount;
}

QString QAutomationBridge::DisplayState::toLogText() const
{
    // All eight values go through one arg() call, which replaces the markers in a single pass.
    // With chained calls, an id that itself contained "%2" would be expanded by the next one.
    return QStringLiteral("view=%1 camera=%2 layout=%3 layoutChannels=%4 dropLayout=%5 emap=%6 animationRunning=%7 "
                          "itemCount=%8")
        .arg(dash(activeViewId), dash(activeCameraId), dash(activeLayoutId), dash(activeLayoutChannelsKey),
             dash(activeDropTempLayoutId), dash(activeEmapId),
             createAnimationRunning ? QStringLiteral("true") : QStringLiteral("false"), QString::number(itemCount));
}

// Compares ids exactly, including case, and expects the type already in lower case, as loadContent
// makes it. An unknown type is never assigned.
bool QAutomationBridge::DisplayState::isTargetAssigned(const QString& type, const QString& id) const
{
    if (type == QLatin1String("view"))
        return activeViewId == id;
    if (type == QLatin1String("camera"))
        return activeCameraId == id;
    if (type == QLatin1String("layout"))
        return activeLayoutId == id;
    // The requested id plays no part here: whatever temporary id the grid holds, a non-empty one
    // counts as shown. A request for 4_0 is thus met by any drop layout that is on the grid.
    if (type == QLatin1String("drop-layout"))
        return !activeDropTempLayoutId.isEmpty();
    if (type == QLatin1String("emap"))
        return activeEmapId == id;
    return false;
}

QAutomationBridge::DisplayState QAutomationBridge::readDisplayState(ZoltDynamicGridView* grid)
{
    DisplayState state;
    // LoadWait relies on this branch when the grid was destroyed during a wait: its log then gets
    // a default state instead of a crash.
    if (!grid)
        return state;
    // The ids are read as dynamic properties by name. A property that does not exist gives an
    // invalid variant and so an empty string, with no error, which means that a rename on the grid
    // must be repeated here.
    state.activeViewId = grid->property("activeViewId").toString();
    state.activeCameraId = grid->property("activeCameraId").toString();
    state.activeLayoutId = grid->property("activeLayoutId").toString();
    state.activeLayoutChannelsKey = grid->property("activeLayoutChannelsKey").toString();
    state.activeDropTempLayoutId = grid->property("activeDropTempLayoutId").toString();
    state.activeEmapId = grid->property("activeEmapId").toString();
    state.createAnimationRunning = grid->createAnimationRunning();
    state.itemCount = int(grid->itemData().size());
    return state;
}

QList<QAutomationBridge::GridTile> QAutomationBridge::collectGridTiles(ZoltDynamicGridView* grid)
{
    QList<GridTile> tiles;
    if (!grid)
        return tiles;
    for (const ZoltDynamicGridView::TileDescription& item : grid->describeItems()) {
        GridTile tile;
        tile.guid = item.guid;
        tile.channelId = item.channelID;
        tile.itemType = item.kind;
        tile.isActive = item.isActive;
        tile.visible = item.visible;
        // A tile without a video item is still listed; it keeps the position that GridTile starts
        // with and is sorted by that.
        if (QQuickItem* video = grid->getVideoItem(item.guid)) {
            tile.x = video->x();
            tile.y = video->y();
        }
        tiles.append(tile);
    }
    // Positions within one unit count as equal, so small layout rounding does not split a row.
    // Tiles at (300, 0.4) and (0, 0) differ by 0.4 in y, so x decides and the second comes first.
    // The guid settles the order of tiles at the same place, which keeps the numbering stable
    // between calls.
    std::sort(tiles.begin(), tiles.end(), [](const GridTile& a, const GridTile& b) {
        if (std::abs(a.y - b.y) > 1.0)
            return a.y < b.y;
        if (std::abs(a.x - b.x) > 1.0)
            return a.x < b.x;
        return a.guid < b.guid;
    });
    // Numbers start at 1 and follow the sorted order, so this must stay after the sort.
    for (int i = 0; i < tiles.size(); ++i)
        tiles[i].windowIndex = i + 1;
    return tiles;
}

int QAutomationBridge::loadWaitDepth()
{
    return g_loadWaitDepth;
}

// One pending load wait: polls every 33 ms and on the grid's animation
// signal, ends at the deadline or when the grid goes away, then hands the
// outcome to `done` and deletes itself. Counted in the load-wait depth from
// start to end.
class QAutomationBridge::LoadWait : public QObject {
public:
    // Building the object neither counts it nor starts a timer; start() does both. The parent owns
    // it, so a wait still open when the bridge is destroyed goes with it.
    LoadWait(QObject* parent, ZoltDynamicGridView* grid, QString type, QString id, int timeoutMs,
             std::function<void(bool)> done)
        : QObject(parent), m_grid(grid), m_type(std::move(type)), m_id(std::move(id)), m_timeoutMs(timeoutMs),
          m_done(std::move(done))
    {
    }
    // Covers a wait deleted between start() and finish(), for example along with its parent. The
    // depth is put right, but m_done is not called in that case.
    ~LoadWait() override
    {
        if (m_counted)
            --g_loadWaitDepth;
    }

    bool settled() const { return loadSettledPredicate(m_grid, m_type, m_id); }

    // Must be called once, with the grid still alive, because the connections below are made on
    // it.
    void start()
    {
        // Taken after loadContent has already invoked the load, so the log's beforeWait is the
        // state at the start of the wait, not the one before the load.
        m_beforeWait = readDisplayState(m_grid);
        m_depth = ++g_loadWaitDepth;
        m_counted = true;
        // Another wait is still open. This is only logged; both go on side by side, each with its
        // own timers and deadline.
        if (m_depth > 1)
            qWarning().noquote() << "[automation][load] re-entrant wait depth:" << m_depth << "operation:"
                                 << QStringLiteral("load.%1").arg(m_type) << "id:" << m_id
                                 << "| state:" << m_beforeWait.toLogText();
        m_poll.setInterval(33);
        // Polling catches a change of the target ids, for which no signal is connected here. A
        // load that settles without an animation change is noticed at the next tick.
        connect(&m_poll, &QTimer::timeout, this, [this] {
            ++m_polls;
            if (settled())
                finish();
        });
        // Answers as soon as the animation ends instead of up to 33 ms later. The signal also
        // fires when the animation starts, hence the settled() test.
        connect(m_grid, &ZoltDynamicGridView::createAnimationRunningChanged, this, [this] {
            if (settled())
                finish();
        });
        // Qt clears QPointers before it emits destroyed, so finish() sees a null grid and answers
        // false. The wait ends at once instead of running to the deadline, and loadContent's reply
        // reports it as LOAD_TIMEOUT.
        connect(m_grid, &QObject::destroyed, this, [this] { finish(); });
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { finish(); });
        m_clock.start();
        m_poll.start();
        m_deadline.start(m_timeoutMs);
    }

private:
    // Common end for the poll, the animation signal, the deadline and the loss of the grid. The
    // object lives on until deleteLater() takes effect, so a second trigger can still arrive;
    // m_finished makes sure that m_done runs only once.
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_poll.stop();
        m_deadline.stop();
        // Read afresh rather than passed in by the caller: a load that settled between the last
        // poll and the deadline still counts as completed.
        const bool answer = settled();
        if (!answer) {
            // targetAssigned in this log tells the two cases apart: "no" means the grid never took
            // the target or lost it, "yes" that the animation was still running.
            const DisplayState after = readDisplayState(m_grid);
            qWarning().noquote() << "[automation][load] wait timed out operation:"
                                 << QStringLiteral("load.%1").arg(m_type) << "id:" << m_id
                                 << "timeoutMs:" << m_timeoutMs << "waitedMs:" << m_clock.elapsed()
                                 << "polls:" << m_polls << "depth:" << m_depth << "targetAssigned:"
                                 << (after.isTargetAssigned(m_type, m_id) ? "yes" : "no")
                                 << "| beforeWait:" << m_beforeWait.toLogText()
                                 << "| afterWait:" << after.toLogText();
        }
        // The count is lowered before m_done runs, so code called from there no longer sees this
        // wait. Clearing m_counted keeps the destructor from lowering it a second time.
        --g_loadWaitDepth;
        m_counted = false;
        // A plain delete would destroy the timer whose signal is being handled right now. The
        // deletion is queued before m_done is called, so nothing has to be done after the callback
        // returns.
        deleteLater();
        m_done(answer);
    }

    // Not owned. It turns null by itself when the grid is destroyed, and the helpers that receive
    // it accept null.
    QPointer<ZoltDynamicGridView> m_grid;
    QString m_type;
    QString m_id;
    int m_timeoutMs;
    std::function<void(bool)> m_done;
    DisplayState m_beforeWait;
    QTimer m_poll;
    QTimer m_deadline;
    QElapsedTimer m_clock;
    int m_polls = 0;
    int m_depth = 0;
    // True exactly while this wait is included in g_loadWaitDepth.
    bool m_counted = false;
    bool m_finished = false;
};

// Returns one of three things: an error, a finished result, or a pending reply that LoadWait
// resolves later. Parameters are checked before the grid is touched, so a malformed type, id, wait
// or timeoutMs in these first checks changes nothing on screen.
QAutomationBridge::OperationResult QAutomationBridge::loadContent(const QString& requestId,
                                                                 const QAutomationParams& params)
{
    OperationResult out;
    const QString type = params.value(QStringLiteral("type")).trimmed().toLower();
    const QString id = params.value(QStringLiteral("id")).trimmed();
    if (type.isEmpty()) {
        out.error = invalidArgument(QStringLiteral("Missing required parameter: type"));
        return out;
    }
    if (id.isEmpty()) {
        // Only the wording of the error depends on this table: a missing camera id is reported as
        // cameraId, while layout, drop-layout and unknown types fall back to "id".
        static const QHash<QString, QString> idNames{{QStringLiteral("view"), QStringLiteral("viewId")},
                                                     {QStringLiteral("camera"), QStringLiteral("cameraId")},
                                                     {QStringLiteral("emap"), QStringLiteral("emapId")}};
        out.error = invalidArgument(
            QStringLiteral("Missing required parameter: %1").arg(idNames.value(type, QStringLiteral("id"))));
        return out;
    }
    bool wait = true;
    const QString waitText = params.value(QStringLiteral("wait")).trimmed();
    if (!waitText.isEmpty() && !parseBoolParam(waitText, &wait)) {
        out.error = invalidArgument(QStringLiteral("Invalid wait value. Use true/false"));
        return out;
    }
    int timeoutMs = 5000;
    const QString timeoutText = params.value(QStringLiteral("timeoutMs")).trimmed();
    if (!timeoutText.isEmpty()) {
        bool ok = false;
        // toInt also fails on overflow, so 3000000000 is refused just like 0, -5 or "abc".
        timeoutMs = timeoutText.toInt(&ok, 10);
        if (!ok || timeoutMs < 1) {
            out.error = invalidArgument(QStringLiteral("Invalid timeoutMs value. Use a positive integer"));
            return out;
        }
    }
    ZoltDynamicGridView* grid = requireDynamicGridView(&out.error);
    if (!grid)
        return out;
    // The main frame is optional: without one the load goes on and only the tab switch is skipped.
    // The switch comes before the id is looked up, so a load that ends in VIEW_NOT_FOUND still
    // leaves the main tab active.
    if (QObject* frame = requireMainFrame(nullptr))
        frame->setProperty("activeTab", QStringLiteral("main"));
    ZoltDataService* data = ZoltDataService::instance();
    // Must be read before the load is invoked, since the reply's "changed" field compares against
    // it.
    const DisplayState before = readDisplayState(grid);

    // Accepts 4_0 but not 4, 4_0_1 or -1_0. Matching digits can still be too large for an int,
    // which is why the conversions below check their ok flags.
    static const QRegularExpression layoutPattern(QStringLiteral("^[0-9]+_[0-9]+$"));
    // Stays null for both layout types, which make their own two-argument call further down; the
    // shared call after the branches is then skipped.
    const char* function = nullptr;
    if (type == QLatin1String("view")) {
        if (!data->getViewById(id)) {
            out.error = {QStringLiteral("VIEW_NOT_FOUND"), QStringLiteral("No view found with the specified id"), 404};
            return out;
        }
        function = "loadView";
    } else if (type == QLatin1String("camera")) {
        if (!data->getChannel(id)) {
            out.error = {QStringLiteral("CHANNEL_NOT_FOUND"),
                         QStringLiteral("No camera found with the specified cameraId/id"), 404};
            return out;
        }
        function = "loadCamera";
    } else if (type == QLatin1String("emap")) {
        if (!data->getEMapById(id)) {
            out.error = {QStringLiteral("EMAP_NOT_FOUND"), QStringLiteral("No emap found with the specified id"), 404};
            return out;
        }
        function = "loadEmap";
    } else if (type == QLatin1String("layout") || type == QLatin1String("drop-layout")) {
        const bool drop = type == QLatin1String("drop-layout");
        if (!layoutPattern.match(id).hasMatch()) {
            out.error = {QStringLiteral("LAYOUT_INVALID"),
                         drop ? QStringLiteral("Invalid drop-layout id format. Expected <type>_<page> (e.g., 4_0)")
                              : QStringLiteral("Invalid layout id format. Expected <type>_<page> (e.g., 4_0)"),
                         400};
            return out;
        }
        const QString typePart = id.section(QLatin1Char('_'), 0, 0);
        const QString pagePart = id.section(QLatin1Char('_'), 1, 1);
        bool typeOk = false;
        const int layoutType = typePart.toInt(&typeOk, 10);
        QDefaultLayoutManager* layouts = data->defaultLayoutManager();
        // A type number too large for an int, a missing layout manager and an unknown layout all
        // give the same 404.
        if (!typeOk || !layouts || !layouts->findLayout(layoutType)) {
            out.error = {QStringLiteral("LAYOUT_NOT_FOUND"),
                         drop ? QStringLiteral("No drop-layout found with the specified id. The <type> part of "
                                               "<type>_<page> must be a layout this client provides")
                              : QStringLiteral("No layout found with the specified id. The <type> part of "
                                               "<type>_<page> must be a layout this client provides"),
                         404};
            return out;
        }
        bool invoked = false;
        if (drop) {
            // Only the type part is passed on, so 4_0 and 4_7 load the same drop layout.
            invoked = invokeOnGrid(grid, "loadDropLayout", QVariant(layoutType), QVariant(QString()), true);
        } else {
            const int pages = data->layoutPageCount(layoutType);
            bool pageOk = false;
            const int page = pagePart.toInt(&pageOk, 10);
            // With 3 pages, 4_0 to 4_2 pass and 4_3 is refused with "must be 0 to 2". When the
            // page count is below 1 there is nothing to compare with, and the id goes to the grid
            // unchecked.
            if (pages >= 1 && (!pageOk || page >= pages)) {
                out.error = {QStringLiteral("LAYOUT_NOT_FOUND"),
                             QStringLiteral("Layout page %1 does not exist. With the cameras currently visible this "
                                            "layout has %2 page(s), so <page> must be 0 to %3")
                                 .arg(pagePart, QString::number(pages), QString::number(pages - 1)),
                             404};
                return out;
            }
            invoked = invokeOnGrid(grid, "loadLayout", QVariant(id), QVariant(), true);
        }
        if (!invoked) {
            out.error = {QStringLiteral("INTERNAL_ERROR"),
                         drop ? QStringLiteral("Failed to invoke loadDropLayout operation")
                              : QStringLiteral("Failed to invoke loadLayout operation"),
                         500};
            return out;
        }
    } else {
        out.error = invalidArgument(QStringLiteral("Invalid load type. Use view, camera, layout, drop-layout, or emap"));
        return out;
    }
    if (function && !invokeOnGrid(grid, function, QVariant(id), QVariant(), false)) {
        out.error = {QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Failed to invoke load operation"), 500};
        return out;
    }
    const DisplayState after = readDisplayState(grid);
    qInfo().noquote() << "[automation][load] invoke returned requestId:" << requestId
                      << "operation:" << QStringLiteral("load.%1").arg(type) << "id:" << id << "targetAssigned:"
                      << (after.isTargetAssigned(type, id) ? "yes" : "no") << "| before:" << before.toLogText()
                      << "| after:" << after.toLogText();

    const QPointer<ZoltDynamicGridView> gridGuard(grid);
    // Everything is captured by value because LoadWait may run this long after loadContent has
    // returned. The grid is held as a QPointer for the same reason.
    auto answer = [requestId, type, id, wait, timeoutMs, before, gridGuard](bool completed) {
        OperationResult done;
        // Only a request that asked to wait can time out; with wait=false the same false flag
        // leads to a normal reply.
        if (wait && !completed) {
            done.error = {QStringLiteral("LOAD_TIMEOUT"), QStringLiteral("Load did not complete before timeout"), 504};
            return done;
        }
        // "completed" is false for every request with wait=false, even if the target is already
        // shown. "changed" compares the grid at the moment of answering with the state before the
        // load.
        done.result = QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                  {QStringLiteral("apiVersion"), QStringLiteral("automation/v1")},
                                  {QStringLiteral("requestIdEcho"), requestId},
                                  {QStringLiteral("operation"), QStringLiteral("load.%1").arg(type)},
                                  {QStringLiteral("target"),
                                   QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("id"), id}}},
                                  {QStringLiteral("wait"), wait},
                                  {QStringLiteral("timeoutMs"), timeoutMs},
                                  {QStringLiteral("completed"), wait && completed},
                                  {QStringLiteral("changed"), readDisplayState(gridGuard) != before}};
        return done;
    };
    if (!wait)
        return answer(false);
    // Skips the wait object when the load finished within the call or the target was already shown
    // with no animation running.
    if (loadSettledPredicate(grid, type, id))
        return answer(true);
    // Shared between the returned result and the waiter's callback, so it stays alive until the
    // wait resolves it, whichever side lets go first.
    auto pending = std::make_shared<QAutomationPendingReply>();
    auto* waiter = new LoadWait(this, grid, type, id, timeoutMs,
                          [pending, answer](bool completed) { pending->resolve(answer(completed).toJson()); });
    waiter->start();
    // Only pending is filled in here; the reply's result or error is delivered through it.
    out.pending = pending;
    return out;
}
