// The permission table of the automation methods and the check of the
// signed-in account's rights against a request's targets.

#include "automation/qautomationparams.h"
#include "automation/qautomationrightssource.h"
#include "automation/qautomationserver.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>

namespace {

// One row of the table: the right a method needs and where its targets are found.
// methodPermission() turns a row into the MethodPermission that checkRights() judges.
struct PermissionEntry {
    QAutomationServer::RequiredRight right = QAutomationServer::RightNone;
    // Not owned: points at one of the static lists in permissionTable(), or is null when the
    // method's right does not depend on a target member.
    const QStringList* idNames = nullptr;
    // Lets the active grid tile's camera be judged when the request itself yields no id.
    bool useActiveTile = false;
};

// Maps a method name to its row. The id lists are statics declared ahead of the table because the
// rows keep their addresses; a list local to the lambda would leave dangling pointers once the
// table is built.
const QHash<QString, PermissionEntry>& permissionTable()
{
    // Function-local statics: built once, thread-safe, read-only afterwards.
    static const QStringList exportList{"channelID", "channelId", "cameraId"};
    static const QStringList ptzList{"channelId", "cameraId"};
    static const QStringList bookmarkList{"channelID", "channelId"};
    static const QStringList playbackList{"channelId", "channelID"};
    // Holds each spelling under which the camera may be named. All members present are checked, so
    // the order only decides which one is reported first when several are malformed.
    static const QStringList cameraLoadList{"id", "cameraId", "channelId", "channelID"};
    static const QStringList viewLoadList{"id", "viewId"};
    static const QStringList emapLoadList{"id", "emapId"};
    static const QHash<QString, PermissionEntry> table = [] {
        using S = QAutomationServer;
        QHash<QString, PermissionEntry> t;
        t.insert("export.start", {S::RightChannelExport, &exportList, false});
        for (const char* m :
             {"ptz.move", "ptz.stop", "ptz.zoom", "ptz.focus", "ptz.preset", "ptz.position", "ptz.patrol"})
            t.insert(m, {S::RightChannelPtz, &ptzList, false});
        // The stricter of two cases: methodPermission() lowers this to the video right when the
        // request's mode is "live".
        t.insert("playback.start", {S::RightChannelPlayback, &playbackList, true});
        for (const char* m : {"playback.live", "playback.play", "playback.stop", "screenshot.channel"})
            t.insert(m, {S::RightChannelVideo, &playbackList, true});
        for (const char* m : {"playback.seek", "playback.speed", "playback.timeRange"})
            t.insert(m, {S::RightChannelPlayback, &playbackList, true});
        t.insert("bookmark.add", {S::RightChannelBookmark, &bookmarkList, false});
        t.insert("bookmark.list", {S::RightChannelVideo, &bookmarkList, false});
        // Judged by the account alone, so there is no id list and checkRights() answers before it
        // collects targets.
        t.insert("bookmark.remove", {S::RightAdmin, nullptr, false});
        for (const char* m : {"search.event", "search.face", "search.faceByPhoto", "search.faceProfiles",
                              "search.licensePlate", "search.deep", "search.humanCount", "search.humanTasks"})
            t.insert(m, {S::RightLogManagement, nullptr, false});
        t.insert("cameras.add", {S::RightChannelManagement, nullptr, false});
        t.insert("load.camera", {S::RightChannelVideo, &cameraLoadList, false});
        t.insert("load.view", {S::RightViewVisible, &viewLoadList, false});
        t.insert("load.emap", {S::RightEmapVisible, &emapLoadList, false});
        // These pass evaluateMethodPermission() without a trip to the GUI thread, so they work
        // before the access rights are loaded. QHash::insert replaces an existing row: a method
        // from the groups above that was repeated here would lose its required right.
        for (const char* m : {"export.status",
                              "export.download",
                              "export.cancel",
                              "export.list",
                              "bookmark.goto",
                              "search.bookmark",
                              "search.results",
                              "search.export",
                              "load.layout",
                              "load.dropLayout",
                              "screenshot.active",
                              "screenshot.layout",
                              "screenshot.window",
                              "eventRule.create",
                              "eventRule.update",
                              "eventRule.delete",
                              "eventRule.get",
                              "eventRule.list",
                              "eventRule.setEnabled",
                              "eventRule.wizard.open",
                              "eventRule.wizard.openEdit",
                              "eventRule.wizard.close",
                              "eventRule.wizard.listTypes",
                              "eventRule.wizard.selectType",
                              "eventRule.wizard.openEventSelector",
                              "eventRule.wizard.openActionSelector",
                              "eventRule.wizard.screenshot",
                              "schedule.create",
                              "schedule.update",
                              "schedule.delete",
                              "schedule.get",
                              "schedule.list",
                              "cameras.list",
                              "views.list",
                              "emaps.list",
                              "profile.login",
                              "profile.logout",
                              "profile.list",
                              "profile.current",
                              "health",
                              "self",
                              "state",
                              "log",
                              "docs.index",
                              "docs.guide",
                              "docs.method",
                              "ui.tree",
                              "ui.getActiveTab",
                              "ui.getFaceSearchState",
                              "windows.list",
                              "windows.activate.byName",
                              "windows.activate.byId",
                              "windows.activate.byIndex",
                              "task.list",
                              "task.status",
                              "task.stop",
                              "task.remove",
                              "task.add",
                              "task.run",
                              "task.unfinishedCount",
                              "input.mouse",
                              "input.key",
                              "test.channels.list",
                              "test.getCurrentCamera",
                              "test.getCurrentView",
                              "test.getCurrentEmap",
                              "test.getState",
                              "test.reset",
                              "test.ui.click",
                              "test.ui.getProperty",
                              "test.ui.setProperty"})
            t.insert(m, {S::RightNone, nullptr, false});
        return t;
    }();
    return table;
}

// Builds a refusal. Its non-empty code is what tells it from a grant, which carries an empty one.
QAutomationServer::ErrorPayload denied(const char* message)
{
    return {"PERMISSION_DENIED", QString::fromUtf8(message), 403};
}

// A target member is read the way the handlers read it (QAutomationParams):
// a string as it is, a number by its decimal text ("channelId": 5 acts on
// camera "5"). Anything else names no camera the check could judge, so the
// request is refused rather than judged by another camera. False: refused.
bool appendIds(const QString& name, const QJsonValue& value, QStringList& ids)
{
    // An absent member is no error and adds no id. An explicit null is not undefined, so it goes
    // on to the type test and is refused.
    if (value.isUndefined())
        return true;
    const QJsonArray elements = value.isArray() ? value.toArray() : QJsonArray{value};
    // The whole array is tested before anything is appended, so a refusal leaves ids as they were.
    // [5, {}] is refused although its first element is valid, and an empty array passes without
    // adding an id.
    for (const QJsonValue& element : elements) {
        if (!element.isString() && !element.isDouble())
            return false;
    }
    // Going through fromJson keeps the number format the same as the handlers see: [5, " 7 "]
    // gives "5" and "7" after trimming.
    for (const QString& text : QAutomationParams::fromJson(QJsonObject{{name, value}}).values(name)) {
        const QString id = text.trimmed();
        // Blank text must not enter ids, or the list would no longer be empty and the active tile
        // would not be consulted.
        if (!id.isEmpty())
            ids.append(id);
    }
    return true;
}

// A malformed target is a 400, kept apart from the 403 of denied(): the request has to change, not
// the account's rights.
QAutomationServer::ErrorPayload invalidTarget(const QString& name)
{
    return {QStringLiteral("INVALID_PARAMS"),
            QStringLiteral("Invalid params: %1 must be an id given as text or a number").arg(name), 400};
}

// Relies on the enum keeping the camera rights together, from video to bookmark. A camera right
// placed outside that range would skip the lookup of the tile named by "guid".
bool isCameraRight(int right)
{
    return right >= QAutomationServer::RightChannelVideo && right <= QAutomationServer::RightChannelBookmark;
}

// The check proper; runs on the GUI thread. Empty code: granted.
QAutomationServer::ErrorPayload checkRights(const QAutomationRightsSource* source,
                                            const QAutomationServer::MethodPermission& permission,
                                            const QJsonObject& params)
{
    using S = QAutomationServer;
    // The source is null until setRightsSource() supplies one and again once the server is
    // destroyed. Both readiness tests come before any right is read, so a client still starting up
    // answers 503, which invites a retry, rather than a misleading 403.
    if (!source || !source->hasAccessRights())
        return {"NOT_READY", "Access rights are not available yet", 503};
    if (!source->rightsLoaded())
        return {"NOT_READY", "Access rights have not finished loading; retry once the client is ready", 503};

    // Rights of the account as a whole are settled in this switch. Camera, view and e-map rights
    // take the default branch and go on to the targets below.
    switch (permission.requiredRight) {
    // The 500 is only a filler: evaluateMethodPermission() copies the payload out only when its
    // code is not empty.
    case S::RightNone: return {{}, {}, 500};
    case S::RightLogManagement:
        return source->logManagementRight() ? S::ErrorPayload{{}, {}, 500}
                                            : denied("The signed-in account does not have log management permission");
    case S::RightChannelManagement:
        return source->channelManagementRight()
                   ? S::ErrorPayload{{}, {}, 500}
                   : denied("The signed-in account does not have camera management permission");
    case S::RightAdmin:
        return source->isAdminRole() || source->isAdminGroup()
                   ? S::ErrorPayload{{}, {}, 500}
                   : denied("This operation is restricted to administrator accounts");
    default: break;
    }

    // Every id of every target name is checked: handlers act on whichever
    // member they read, so checking only the first would let a request name a
    // permitted camera and act on another.
    QStringList ids;
    // For ptz.move, {"channelId": "5", "cameraId": "9"} puts both "9" and "5" in ids, and each has
    // to pass.
    for (const QString& name : permission.idParamNames) {
        if (!appendIds(name, params.value(name), ids))
            return invalidTarget(name);
    }
    // A request aimed at a grid tile acts on that tile's camera.
    if (isCameraRight(permission.requiredRight)) {
        // Kept apart from ids because these are tile keys; only the camera found in the tile is
        // judged. This runs for every camera right, also for methods whose useActiveTile is false.
        QStringList guids;
        if (!appendIds(QStringLiteral("guid"), params.value("guid"), guids))
            return invalidTarget(QStringLiteral("guid"));
        for (const QString& guid : guids) {
            const QString channel = source->tileChannelId(guid).trimmed();
            if (!channel.isEmpty())
                ids.append(channel);
        }
    }
    // The active tile stands in only for a request that names no target; an
    // empty text is no name (the handlers read it as none given).
    if (ids.isEmpty() && permission.useActiveTile) {
        // Read at the time of the check, on the GUI thread, so it is the tile active then and not
        // the one active when the request arrived.
        const QString channel = source->activeTileChannelId().trimmed();
        if (!channel.isEmpty())
            ids.append(channel);
    }

    // The first refusal ends the check, so one forbidden target refuses the whole request. An
    // empty list runs no round and ends in the grant below.
    for (const QString& id : ids) {
        switch (permission.requiredRight) {
        case S::RightViewVisible:
            // The existence test comes first so that an unknown view is left to the handler, as
            // with cameras below; only a known view can be refused here.
            if (source->hasView(id) && !source->viewShowRight(id))
                return denied("The signed-in account cannot access this view");
            break;
        case S::RightEmapVisible:
            if (source->hasEmap(id) && !source->emapShowRight(id))
                return denied("The signed-in account cannot access this e-map");
            break;
        default: {
            if (!source->hasChannel(id))
                break; // unknown ids are the handler's not-found error
            // A known camera without a rights record is refused whichever camera right is asked
            // for.
            const std::optional<QAutomationRightsSource::ChannelRight> right = source->channelRight(id);
            if (!right)
                return denied("The signed-in account cannot access this camera");
            // Each right reads its own flag and none implies another: a camera with ptzRight but
            // no videoRight passes for ptz.move and fails for playback.live.
            switch (permission.requiredRight) {
            case S::RightChannelVideo:
                if (!right->videoRight)
                    return denied("The signed-in account does not have live view permission for this camera");
                break;
            case S::RightChannelPlayback:
                if (!right->playbackRight)
                    return denied("The signed-in account does not have playback permission for this camera");
                break;
            case S::RightChannelPtz:
                if (!right->ptzRight)
                    return denied("The signed-in account does not have PTZ permission for this camera");
                break;
            case S::RightChannelExport: {
                // Where the server does not distinguish the export right, playback decides. With
                // playbackRight true and exportRight false, export is allowed on such a server and
                // denied on one that does distinguish it.
                const bool allowed = source->supportExportRight(id) ? right->exportRight : right->playbackRight;
                if (!allowed)
                    return denied("The signed-in account does not have export permission for this camera");
                break;
            }
            case S::RightChannelBookmark:
                if (!right->bookmarkRight)
                    return denied("The signed-in account does not have bookmark permission for this camera");
                break;
            default: break;
            }
        }
        }
    }
    return {{}, {}, 500};
}

} // namespace

// The enum value is used as an index, so the names have to stand in the enum's order: a right
// inserted in the middle needs its name at the same place.
QString QAutomationServer::requiredRightName(int right)
{
    static const char* const names[] = {"none",
                                        "channel.video",
                                        "channel.playback",
                                        "channel.ptz",
                                        "channel.export",
                                        "channel.bookmark",
                                        "view.visible",
                                        "emap.visible",
                                        "account.logManagement",
                                        "account.channelManagement",
                                        "account.admin"};
    // The bound assumes RightAdmin is the last enum value; a right added after it would read
    // "unknown" until both this test and the array are extended.
    if (right < 0 || right > RightAdmin)
        return QStringLiteral("unknown");
    return QString::fromLatin1(names[right]);
}

// Looks up the method's row and adjusts it to the request. The id names are copied, so the result
// can be handed to another thread by value.
QAutomationServer::MethodPermission QAutomationServer::methodPermission(const QString& method,
                                                                        const QJsonObject& params)
{
    MethodPermission permission;
    const auto& table = permissionTable();
    const auto it = table.constFind(method);
    // A method without a row gets a default-constructed permission, so a new method's requirement
    // has to be entered in the table to take effect.
    if (it == table.constEnd())
        return permission;
    permission.requiredRight = it->right;
    if (it->idNames)
        permission.idParamNames = *it->idNames;
    permission.useActiveTile = it->useActiveTile;
    if (method == QLatin1String("playback.start")) {
        const QJsonValue mode = params.value("mode");
        // Only a text that reads "live" after trimming and lower-casing, such as " Live ", lowers
        // the right. A missing mode, a number or any other text keeps the playback right.
        if (mode.isString() && mode.toString().trimmed().toLower() == QLatin1String("live"))
            permission.requiredRight = RightChannelVideo;
    }
    return permission;
}

// Writes into the cell shared with queued checks, so those that have not run yet use the new
// source. Checks read the cell on the GUI thread without a lock, so it should be set there too.
// The server does not take ownership.
void QAutomationServer::setRightsSource(QAutomationRightsSource* source)
{
    *m_rightsSource = source;
}

// Decides whether the request may go on to its handler. The rights are read on the GUI thread
// while the caller waits up to 5 seconds; a caller already on that thread runs the check directly.
// `error` is written only when the result is false.
bool QAutomationServer::evaluateMethodPermission(const QString& method, const QJsonObject& params,
                                                 ErrorPayload& error) const
{
    const MethodPermission permission = methodPermission(method, params);
    if (permission.requiredRight == RightNone)
        return true;

    // The queued check owns copies of all it reads and its own verdict, so a
    // run after this caller gave up leaves no trace.
    auto verdict = std::make_shared<ErrorPayload>();
    // Copies the shared pointer, not the source pointer: the cell outlives the server, whose
    // destructor nulls it, so a late check finds null instead of a dangling source.
    std::shared_ptr<QAutomationRightsSource*> source = m_rightsSource;
    DispatchOutcome outcome;
    dispatchOnGuiThread(
        outcome,
        [verdict, source, permission, params]() {
            *verdict = checkRights(*source, permission, params);
            // An empty object is no error object, so the dispatch ends as Done for a refusal too;
            // the decision itself travels in verdict.
            return QJsonObject();
        },
        5000);
    // Anything but a completed check refuses the request. verdict must not be read here, because
    // after a timeout the job may still be writing it.
    if (outcome.state != DispatchOutcome::Done) {
        error = {"NOT_READY", "Permission check could not be completed", 503};
        return false;
    }
    if (!verdict->code.isEmpty()) {
        error = *verdict;
        return false;
    }
    return true;
}
