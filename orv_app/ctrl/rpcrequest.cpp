#include "rpcrequest.h"

#include <QJsonArray>

namespace {

using Text = QString CtrlOptions::*;
using Flag = bool CtrlOptions::*;

// The params every data command carries, in this order; the key case is the
// server's wire format ("channelID", "bookmarkID", but "taskId").
const std::pair<const char*, Text> kDataParams[] = {
    {"channelID", &CtrlOptions::dataChannelId}, {"startTime", &CtrlOptions::startTime},
    {"endTime", &CtrlOptions::endTime},         {"timeout", &CtrlOptions::timeout},
    {"offset", &CtrlOptions::offset},           {"limit", &CtrlOptions::limit},
    {"taskId", &CtrlOptions::taskId},           {"exportPath", &CtrlOptions::exportPath},
    {"format", &CtrlOptions::format},           {"resolution", &CtrlOptions::resolution},
    {"watermark", &CtrlOptions::watermark},     {"audio", &CtrlOptions::audio},
    {"streamType", &CtrlOptions::streamType},   {"playbackType", &CtrlOptions::playbackType},
    {"recordingType", &CtrlOptions::recordingType}, {"dest", &CtrlOptions::dest},
    {"filePrefix", &CtrlOptions::filePrefix},   {"timestamp", &CtrlOptions::timestamp},
    {"name", &CtrlOptions::name},               {"description", &CtrlOptions::description},
    {"bookmarkID", &CtrlOptions::bookmarkId},   {"eventType", &CtrlOptions::eventType},
    {"keyword", &CtrlOptions::keyword},         {"personName", &CtrlOptions::personName},
    {"personID", &CtrlOptions::personId},       {"faceGroupID", &CtrlOptions::faceGroupId},
    {"isStranger", &CtrlOptions::isStranger},   {"photoPath", &CtrlOptions::photoPath},
    {"plateNumber", &CtrlOptions::plateNumber}, {"searchType", &CtrlOptions::searchType},
};

struct DataCommand
{
    Flag flag;
    const char* method;
    const char* searchType; // null: none of its own
    bool search;            // waits 30 s by default
};

const DataCommand kRpcDataCommands[] = {
    {&CtrlOptions::exportCreate, "export.start", nullptr, false},
    {&CtrlOptions::exportCreateServer, "export.start", nullptr, false},
    {&CtrlOptions::exportList, "export.list", nullptr, false},
    {&CtrlOptions::exportCancel, "export.cancel", nullptr, false},
    {&CtrlOptions::bookmarkAdd, "bookmark.add", nullptr, false},
    {&CtrlOptions::bookmarkRemove, "bookmark.remove", nullptr, false},
    {&CtrlOptions::bookmarkQuery, "bookmark.list", nullptr, false},
    {&CtrlOptions::searchMetadata, "search.event", "metadata", true},
    {&CtrlOptions::searchFace, "search.face", "face", true},
    {&CtrlOptions::searchFaceProfiles, "search.faceProfiles", "face-profiles", true},
    {&CtrlOptions::searchFaceByPhoto, "search.faceByPhoto", "face-by-photo", true},
    {&CtrlOptions::searchLicensePlate, "search.licensePlate", "license-plate", true},
    {&CtrlOptions::searchBookmark, "search.bookmark", "bookmark", true},
    {&CtrlOptions::searchNextPage, "search.results", nullptr, true},
    {&CtrlOptions::taskList, "task.list", nullptr, false},
    {&CtrlOptions::taskStatus, "task.status", nullptr, false},
    {&CtrlOptions::taskCancel, "task.stop", nullptr, false},
    {&CtrlOptions::taskUnfinishedCount, "task.unfinishedCount", nullptr, false},
};

QString s(const char* text)
{
    return QString::fromLatin1(text);
}

void playbackRequest(const CtrlOptions& o, RpcRequest& r)
{
    const QString& a = o.playbackAction;
    if (a == QLatin1String("play") || a == QLatin1String("live"))
        r.method = s("playback.start");
    else if (a == QLatin1String("pause"))
        r.method = s("playback.stop");
    else if (a == QLatin1String("speed"))
        r.method = s("playback.speed");
    else if (a == QLatin1String("timeRange"))
        r.method = s("playback.timeRange");
    else
        r.method = s("playback.seek");
    insertNonEmpty(r.params, s("guid"), o.playbackGuid);
    insertNonEmpty(r.params, s("channelId"), o.playbackChannelId);
    if (o.timestampMs > 0)
        r.params.insert(s("timestampMs"), QString::number(o.timestampMs));
    if (o.speed > 0)
        r.params.insert(s("value"), o.speed);
    if (a == QLatin1String("live"))
        r.params.insert(s("mode"), s("live"));
    else if (a == QLatin1String("next-frame"))
        r.params.insert(s("frame"), s("next"));
    else if (a == QLatin1String("prev-frame"))
        r.params.insert(s("frame"), s("prev"));
    else if (a == QLatin1String("timeRange")) {
        r.params.insert(s("startTime"), o.startTime);
        r.params.insert(s("endTime"), o.endTime);
    }
}

void loadRequest(const CtrlOptions& o, RpcRequest& r)
{
    static const std::pair<const char*, const char*> kinds[] = {{"view", "load.view"},
                                                                {"camera", "load.camera"},
                                                                {"layout", "load.layout"},
                                                                {"drop-layout", "load.dropLayout"},
                                                                {"emap", "load.emap"}};
    for (const auto& [kind, method] : kinds)
        if (o.loadKind == QLatin1String(kind))
            r.method = s(method);
    r.params.insert(s("id"), o.loadId);
    if (o.waitGiven)
        r.params.insert(s("wait"), o.wait);
    if (o.timeoutMs > 0)
        r.params.insert(s("timeoutMs"), o.timeoutMs);
}

void ptzRequest(const CtrlOptions& o, RpcRequest& r)
{
    const QString& op = o.ptzOperation;
    r.params.insert(s("channelId"), o.ptzChannelId);
    if (op == QLatin1String("control")) {
        r.method = s("ptz.move");
        r.params.insert(s("direction"), o.ptzAction);
        if (o.ptzSpeed >= 0)
            r.params.insert(s("speed"), o.ptzSpeed);
        if (o.ptzHoldMs >= 0)
            r.params.insert(s("holdMs"), o.ptzHoldMs);
    } else if (op == QLatin1String("stop")) {
        r.method = s("ptz.stop");
    } else if (op == QLatin1String("preset")) {
        r.method = s("ptz.preset");
        r.params.insert(s("action"), o.ptzAction);
        if (o.ptzPresetName.isEmpty()) {
            r.params.insert(s("index"), o.ptzIndex);
            r.params.insert(s("presetId"), o.ptzIndex);
        } else {
            r.params.insert(s("presetName"), o.ptzPresetName);
        }
    } else if (op == QLatin1String("cruise")) {
        r.method = s("ptz.patrol");
        r.params.insert(s("action"), o.ptzAction);
        if (o.ptzIndex > 0)
            r.params.insert(s("index"), o.ptzIndex);
    } else {
        r.method = s("ptz.position");
        r.params.insert(s("x"), o.ptzX);
        r.params.insert(s("y"), o.ptzY);
        if (o.ptzActionType >= 0)
            r.params.insert(s("actionType"), o.ptzActionType);
    }
}

void profileRequest(const CtrlOptions& o, RpcRequest& r)
{
    r.method = o.profileList      ? s("profile.list")
               : o.profileCurrent ? s("profile.current")
               : o.profileLogout  ? s("profile.logout")
                                  : s("profile.login");
    insertNonEmpty(r.params, s("profileGuid"), o.profileGuid);
    insertNonEmpty(r.params, s("profileMemberGuid"), o.profileMemberGuid);
    insertNonEmpty(r.params, s("profileName"), o.profileName);
    insertNonEmpty(r.params, s("profileType"), o.profileType);
    insertNonEmpty(r.params, s("targetIp"), o.targetIp);
    insertNonEmpty(r.params, s("targetProfileGuid"), o.targetProfileGuid);
    if (o.isFavoriteGiven)
        r.params.insert(s("isFavorite"), o.isFavorite);
    insertNonEmpty(r.params, s("pinCode"), o.pinCode);
    if (o.profileAdd)
        r.params.insert(s("operation"), s("add"));
    else if (o.profileUpdate)
        r.params.insert(s("operation"), s("update"));
    else if (o.profileDelete)
        r.params.insert(s("operation"), s("delete"));
    else if (o.profileReconnect)
        r.params.insert(s("reconnect"), true);
    else if (o.profileTwoStepAuth) {
        r.params.insert(s("mode"), o.twoStepModeCode ? s("code") : s("answer"));
        r.params.insert(s("verificationValue"), o.twoStepValue.trimmed());
    }
}

void dataRequest(const CtrlOptions& o, RpcRequest& r)
{
    const DataCommand* command = nullptr;
    for (const DataCommand& c : kRpcDataCommands)
        if (o.*(c.flag)) {
            command = &c;
            break;
        }
    r.method = s(command->method);
    for (const auto& [key, field] : kDataParams)
        insertNonEmpty(r.params, s(key), o.*field);
    if (o.exportCreateServer)
        r.params.insert(s("source"), s("server"));
    if (o.searchMetadata)
        insertNonEmpty(r.params, s("category"), o.category);
    if (command->searchType)
        r.params.insert(s("searchType"), s(command->searchType));
    if (command->search)
        r.callTimeoutMs = 30000;
    bool ok = false;
    const int t = o.timeout.toInt(&ok, 10);
    if (ok && t > 0)
        r.callTimeoutMs = t;
}

} // namespace

void insertNonEmpty(QJsonObject& params, const QString& key, const QString& value)
{
    if (!value.isEmpty())
        params.insert(key, value);
}

RpcRequest buildRpcRequest(const CtrlOptions& o)
{
    RpcRequest r;
    if (o.querySelf) {
        r.method = s("self");
    } else if (o.queryState) {
        r.method = s("state");
    } else if (o.queryLog) {
        r.method = s("log");
    } else if (o.screenshotKind != 0) {
        r.method = o.screenshotKind == 1 ? s("screenshot.window")
                   : o.screenshotKind == 2 ? s("screenshot.active")
                                           : s("screenshot.channel");
        insertNonEmpty(r.params, s("outputDir"), o.outputDir);
        if (o.screenshotKind == 1)
            insertNonEmpty(r.params, s("scope"), o.snapshotScope);
        if (o.screenshotKind == 3 && !o.screenshotChannelIds.isEmpty())
            r.params.insert(s("channelId"), QJsonArray::fromStringList(o.screenshotChannelIds));
    } else if (o.listWindows) {
        r.method = s("windows.list");
    } else if (o.listCameras) {
        r.method = s("cameras.list");
    } else if (o.listViews) {
        r.method = s("views.list");
    } else if (o.listEmaps) {
        r.method = s("emaps.list");
    } else if (!o.activateGuid.isEmpty()) {
        r.method = s("windows.activate.byName");
        r.params.insert(s("name"), o.activateGuid);
    } else if (!o.activateChannelId.isEmpty()) {
        r.method = s("windows.activate.byId");
        r.params.insert(s("id"), o.activateChannelId);
    } else if (o.addCamera) {
        r.method = s("cameras.add");
        if (o.tileRow > 0)
            r.params.insert(s("row"), o.tileRow);
        if (o.tileCol > 0)
            r.params.insert(s("col"), o.tileCol);
        if (o.windowIndex > 0)
            r.params.insert(s("windowIndex"), o.windowIndex);
        insertNonEmpty(r.params, s("cameraId"), o.cameraId);
        insertNonEmpty(r.params, s("cameraName"), o.cameraName);
    } else if (!o.playbackAction.isEmpty()) {
        playbackRequest(o, r);
    } else if (!o.loadKind.isEmpty()) {
        loadRequest(o, r);
    } else if (!o.ptzOperation.isEmpty()) {
        ptzRequest(o, r);
    } else if (o.isProfileCommand()) {
        profileRequest(o, r);
    } else if (o.isDataCommand()) {
        dataRequest(o, r);
    }
    return r;
}
