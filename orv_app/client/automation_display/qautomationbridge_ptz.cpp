// Pan, tilt, zoom and focus of one channel's camera as the PTZ panel steers
// it (ptz.move, ptz.zoom, ptz.focus, ptz.stop, ptz.preset, ptz.position,
// ptz.patrol). A move holds its channel until its hold timer sends the stop
// or ptz.stop comes; a second move on a held channel is refused. The data
// service's blocking camera commands run on the thread pool and their answer
// continues the operation on the GUI thread, so moves and stops answer
// pending while the server serves other requests.
#include "automation/qautomationbridge.h"

#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "videoplayer/threadhandoff.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

using ErrorPayload = QAutomationServer::ErrorPayload;

namespace {
void setPtzError(ErrorPayload* error, const char* code, const QString& message, int status)
{
    *error = {QString::fromLatin1(code), message, status};
}

enum Capability {
    Pan = 1,
    Tilt = 2,
    Zoom = 4,
    Focus = 8,
    Preset = 16,
    HomePos = 32,
    AutoFocus = 1024,
};

struct PtzWord {
    int code;
    int capabilities;
    bool discrete;
};

const QHash<QString, PtzWord>& ptzWords()
{
    static const QHash<QString, PtzWord> table{
        {QStringLiteral("up"), {0, Tilt, false}},           {QStringLiteral("down"), {1, Tilt, false}},
        {QStringLiteral("left"), {2, Pan, false}},          {QStringLiteral("right"), {3, Pan, false}},
        {QStringLiteral("upleft"), {4, Pan | Tilt, false}}, {QStringLiteral("upright"), {5, Pan | Tilt, false}},
        {QStringLiteral("downleft"), {6, Pan | Tilt, false}}, {QStringLiteral("downright"), {7, Pan | Tilt, false}},
        {QStringLiteral("zoomin"), {8, Zoom, false}},       {QStringLiteral("zoomout"), {9, Zoom, false}},
        {QStringLiteral("focusfar"), {10, Focus, false}},   {QStringLiteral("focusnear"), {11, Focus, false}},
        {QStringLiteral("home"), {12, HomePos, true}},      {QStringLiteral("autofocus"), {13, AutoFocus, true}}};
    return table;
}

const PtzWord* findPtzWord(const QString& word)
{
    const auto it = ptzWords().constFind(word.toLower());
    return it == ptzWords().cend() ? nullptr : &it.value();
}

int capabilitiesOf(QArdunChannel* channel)
{
    return channel->ptzInfo() ? channel->ptzInfo()->ptzCapability() : 0;
}

QJsonObject accepted(const QString& requestId, const QString& channelId)
{
    return {{QStringLiteral("accepted"), true},
            {QStringLiteral("requestIdEcho"), requestId},
            {QStringLiteral("channelId"), channelId}};
}

void showLiveTab()
{
    ErrorPayload ignored;
    if (QObject* frame = QAutomationBridge::requireMainFrame(&ignored))
        frame->setProperty("activeTab", QStringLiteral("main"));
}

// Runs one blocking camera command of the data service on the pool; `done`
// gets its answer on the GUI thread (1 without a data service).
void runPtzCall(std::function<uint(ZoltDataService*)> call, std::function<void(uint)> done)
{
    ZoltDataService* data = ZoltDataService::instance();
    videoplayer::startOnPool([data, call = std::move(call), done = std::move(done)]() mutable {
        const uint answer = data ? call(data) : 1u;
        videoplayer::postTo(QCoreApplication::instance(), [done = std::move(done), answer] { done(answer); });
    });
}

QJsonObject errorObject(const char* code, const char* message, int status)
{
    return ErrorPayload{QString::fromLatin1(code), QString::fromLatin1(message), status}.toJson();
}
} // namespace

bool QAutomationBridge::parsePtzAction(const QString& word, int* code)
{
    const PtzWord* entry = findPtzWord(word);
    if (entry && code)
        *code = entry->code;
    return entry != nullptr;
}

QArdunChannel* QAutomationBridge::requirePtzChannel(const QString& channelId, ErrorPayload* error)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Fa-f0-9]{32}$"));
    if (!pattern.match(channelId).hasMatch()) {
        setPtzError(error, "INVALID_CHANNEL_ID", QStringLiteral("channelId must be a 32-character hexadecimal string"), 400);
        return nullptr;
    }
    ZoltDataService* data = ZoltDataService::instance();
    QArdunChannel* channel = data ? data->getChannel(channelId) : nullptr;
    if (!channel) {
        setPtzError(error, "CHANNEL_NOT_FOUND", QStringLiteral("No camera found with the specified channelId"), 404);
        return nullptr;
    }
    if (!channel->ptzInfo()) {
        qInfo().nospace() << "[automation][ptz] capabilities not loaded yet; asking caller to retry channelId: "
                          << channelId;
        setPtzError(error, "NOT_READY", QStringLiteral("PTZ capabilities for this camera have not loaded yet; retry shortly"),
                 503);
        return nullptr;
    }
    if (!channel->ptzInfo()->ptzSupport()) {
        setPtzError(error, "PTZ_NOT_SUPPORTED", QStringLiteral("The specified camera does not support PTZ"), 400);
        return nullptr;
    }
    return channel;
}

bool QAutomationBridge::acquirePtzLock(const QString& channelId, ErrorPayload* error)
{
    std::lock_guard<std::mutex> lock(ptzMutex);
    if (ptzBusyChannels.contains(channelId)) {
        qWarning().nospace() << "[automation][ptz] acquire lock rejected; channel already busy channelId: " << channelId
                             << " busyChannels: " << ptzBusyChannels.keys();
        setPtzError(error, "PTZ_BUSY", QStringLiteral("Another PTZ operation is in progress on this channel"), 409);
        return false;
    }
    ptzBusyChannels.insert(channelId, true);
    qInfo().nospace() << "[automation][ptz] acquire lock channelId: " << channelId
                      << " busyChannels: " << ptzBusyChannels.keys();
    return true;
}

void QAutomationBridge::releasePtzLock(const QString& channelId)
{
    std::lock_guard<std::mutex> lock(ptzMutex);
    ptzBusyChannels.remove(channelId);
    qInfo().nospace() << "[automation][ptz] release lock channelId: " << channelId
                      << " busyChannels: " << ptzBusyChannels.keys();
}

bool QAutomationBridge::isPtzChannelBusy(const QString& channelId)
{
    std::lock_guard<std::mutex> lock(ptzMutex);
    return ptzBusyChannels.contains(channelId);
}

void QAutomationBridge::startPtzHoldTimer(const QString& channelId, int holdMs, int code)
{
    cleanupPtzHoldTimer(channelId);
    qInfo().nospace() << "[automation][ptz] start hold timer channelId: " << channelId << " holdMs: " << holdMs
                      << " action: " << code;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(holdMs);
    connect(timer, &QTimer::timeout, this, [this, channelId, code] {
        qInfo().nospace() << "[automation][ptz] hold timer fired channelId: " << channelId << " action: " << code;
        cleanupPtzHoldTimer(channelId);
        // The channel stays held until the stop is answered, so a new move
        // cannot reach the camera ahead of it.
        QPointer<QAutomationBridge> self(this);
        runPtzCall(
            [channelId, code](ZoltDataService* data) {
                return data->PTZStopMove(channelId, PTZcommand::NVR_PTZ_ACTION(code));
            },
            [self, channelId](uint) {
                if (self)
                    self->releasePtzLock(channelId);
            });
    });
    ptzHoldTimers.insert(channelId, timer);
    timer->start();
}

void QAutomationBridge::cleanupPtzHoldTimer(const QString& channelId)
{
    QTimer* timer = ptzHoldTimers.take(channelId);
    if (!timer)
        return;
    qInfo().nospace() << "[automation][ptz] cleanup hold timer channelId: " << channelId;
    timer->stop();
    timer->deleteLater();
}

QAutomationBridge::OperationResult QAutomationBridge::ptzMove(const QString& requestId, const QString& channelId,
                                                              const QString& word, int speed, int holdMs)
{
    OperationResult out;
    const PtzWord* entry = findPtzWord(word);
    if (!entry) {
        setPtzError(&out.error, "INVALID_ACTION", QStringLiteral("Unrecognized PTZ action: ") + word, 400);
        return out;
    }
    if (speed < 1 || speed > 5) {
        setPtzError(&out.error, "INVALID_SPEED", QStringLiteral("Speed must be between 1 and 5"), 400);
        return out;
    }
    if (holdMs < 0) {
        setPtzError(&out.error, "BAD_REQUEST", QStringLiteral("hold-ms must be non-negative"), 400);
        return out;
    }
    QArdunChannel* channel = requirePtzChannel(channelId, &out.error);
    if (!channel)
        return out;
    showLiveTab();
    if ((capabilitiesOf(channel) & entry->capabilities) != entry->capabilities) {
        setPtzError(&out.error, "PTZ_NOT_SUPPORTED", QStringLiteral("The specified PTZ action is not supported by this camera"),
                 400);
        return out;
    }
    const int code = entry->code;
    QJsonObject result = accepted(requestId, channelId);
    result.insert(QStringLiteral("action"), word);
    auto pending = std::make_shared<QAutomationPendingReply>();
    out.pending = pending;
    if (entry->discrete) {
        result.insert(QStringLiteral("mode"), QStringLiteral("discrete"));
        runPtzCall([channelId, code](ZoltDataService* data) { return data->ptzControl(channelId, code); },
                   [pending, result](uint answer) {
                       pending->resolve(answer == 0 ? result
                                                    : errorObject("PTZ_COMMAND_FAILED",
                                                                  "Failed to execute PTZ action on camera", 500));
                   });
        return out;
    }
    if (!acquirePtzLock(channelId, &out.error)) {
        out.pending.reset();
        return out;
    }
    ptzLastActions.insert(channelId, code);
    qInfo().nospace() << "[automation][ptz] start move requestId: " << requestId << " channelId: " << channelId
                      << " action: " << word << " holdMs: " << holdMs;
    QPointer<QAutomationBridge> self(this);
    runPtzCall(
        [channelId, code](ZoltDataService* data) {
            return data->PTZStartMove(channelId, PTZcommand::NVR_PTZ_ACTION(code));
        },
        [self, pending, result, channelId, code, holdMs](uint answer) mutable {
            if (answer != 0) {
                if (self)
                    self->releasePtzLock(channelId);
                pending->resolve(errorObject("PTZ_COMMAND_FAILED", "Failed to start PTZ movement on camera", 500));
                return;
            }
            if (holdMs > 0) {
                if (self)
                    self->startPtzHoldTimer(channelId, holdMs, code);
                result.insert(QStringLiteral("mode"), QStringLiteral("bounded"));
                result.insert(QStringLiteral("holdMs"), holdMs);
            } else {
                result.insert(QStringLiteral("mode"), QStringLiteral("continuous"));
            }
            pending->resolve(result);
        });
    return out;
}

QAutomationBridge::OperationResult QAutomationBridge::ptzStop(const QString& requestId, const QString& channelId)
{
    OperationResult out;
    if (!requirePtzChannel(channelId, &out.error))
        return out;
    showLiveTab();
    cleanupPtzHoldTimer(channelId);
    const int code = ptzLastActions.value(channelId, 0);
    auto pending = std::make_shared<QAutomationPendingReply>();
    out.pending = pending;
    QPointer<QAutomationBridge> self(this);
    runPtzCall(
        [channelId, code](ZoltDataService* data) {
            return data->PTZStopMove(channelId, PTZcommand::NVR_PTZ_ACTION(code));
        },
        [self, pending, requestId, channelId, code](uint answer) {
            qInfo().nospace() << "[automation][ptz] stop move requestId: " << requestId << " channelId: " << channelId
                              << " lastAction: " << code << " uiCode: " << QString::number(answer, 16);
            if (self) {
                self->ptzLastActions.remove(channelId);
                self->releasePtzLock(channelId);
            }
            // 1 is the data service's own lapsed wait: the camera may still be
            // moving, so it is no success.
            if (answer != 0) {
                pending->resolve(errorObject("PTZ_COMMAND_FAILED", "Failed to stop PTZ movement on camera", 500));
                return;
            }
            QJsonObject result = accepted(requestId, channelId);
            result.insert(QStringLiteral("action"), QStringLiteral("stop"));
            pending->resolve(result);
        });
    return out;
}

QAutomationBridge::OperationResult QAutomationBridge::ptzPreset(const QString& requestId, const QString& channelId,
                                                                const QString& word, int index, const QString& name)
{
    OperationResult out;
    if (name.isEmpty() && index < 1) {
        setPtzError(&out.error, "INVALID_INDEX", QStringLiteral("Preset index must be >= 1"), 400);
        return out;
    }
    const QString action = word.toLower();
    if (action != QLatin1String("goto") && action != QLatin1String("set") && action != QLatin1String("del")) {
        setPtzError(&out.error, "INVALID_ACTION", QStringLiteral("Preset action must be 'goto', 'set', or 'del'"), 400);
        return out;
    }
    if (action != QLatin1String("goto")) {
        setPtzError(&out.error, "PRESET_ACTION_NOT_SUPPORTED",
                 QStringLiteral("Preset '%1' is not yet supported; only 'goto' is available").arg(action), 501);
        return out;
    }
    QArdunChannel* channel = requirePtzChannel(channelId, &out.error);
    if (!channel)
        return out;
    if (!(capabilitiesOf(channel) & Preset)) {
        setPtzError(&out.error, "PTZ_NOT_SUPPORTED", QStringLiteral("Preset operation is not supported by this camera"), 400);
        return out;
    }
    const QStringList presets = channel->ptzInfo()->ptzPresetNameList();
    QString chosen;
    if (name.isEmpty()) {
        if (index <= presets.size() && !presets.at(index - 1).isEmpty())
            chosen = presets.at(index - 1);
        if (chosen.isEmpty()) {
            qInfo().nospace() << "[automation][ptz] preset index not found channelId: " << channelId
                              << " index: " << index << " available: " << presets;
            setPtzError(&out.error, "PRESET_NOT_FOUND",
                     QStringLiteral("Preset %1 is not configured on this camera. Read its presets array from "
                                    "cameras.list for the indices it does have.")
                         .arg(index),
                     404);
            return out;
        }
    } else {
        const auto found = std::find_if(presets.cbegin(), presets.cend(), [&name](const QString& entry) {
            return entry.compare(name, Qt::CaseInsensitive) == 0;
        });
        const qsizetype at = found == presets.cend() ? -1 : found - presets.cbegin();
        if (at < 0) {
            qInfo().nospace() << "[automation][ptz] preset name not found channelId: " << channelId << " name: " << name
                              << " available: " << presets;
            setPtzError(&out.error, "PRESET_NOT_FOUND",
                     QStringLiteral("This camera has no preset named '") + name +
                         QStringLiteral("'. Read its presets array from cameras.list for the names and indices it does "
                                        "have."),
                     404);
            return out;
        }
        index = int(at) + 1;
        chosen = presets.at(at);
    }
    showLiveTab();
    qInfo().nospace() << "[automation][ptz] preset goto channelId: " << channelId << " index: " << index
                      << " name: " << chosen;
    ZoltDataService::instance()->ptzGoToPreset(channelId, index - 1);
    out.result = accepted(requestId, channelId);
    out.result.insert(QStringLiteral("action"), action);
    out.result.insert(QStringLiteral("index"), index);
    out.result.insert(QStringLiteral("name"), chosen);
    return out;
}

QAutomationBridge::OperationResult QAutomationBridge::ptzPosition(const QString& requestId, const QString& channelId,
                                                                  int x, int y)
{
    OperationResult out;
    if (uint(x) > uint(kPtzFrameWidth) || uint(y) > uint(kPtzFrameHeight)) {
        setPtzError(&out.error, "INVALID_POSITION",
                 QStringLiteral("x must be 0-%1 and y must be 0-%2 (fixed video-frame coordinates, not angles)")
                     .arg(kPtzFrameWidth)
                     .arg(kPtzFrameHeight),
                 400);
        return out;
    }
    QArdunChannel* channel = requirePtzChannel(channelId, &out.error);
    if (!channel)
        return out;
    if ((capabilitiesOf(channel) & (Pan | Tilt)) != (Pan | Tilt)) {
        setPtzError(&out.error, "PTZ_NOT_SUPPORTED", QStringLiteral("Position operation requires pan and tilt capability"),
                 400);
        return out;
    }
    showLiveTab();
    ZoltDataService::instance()->ptzGoToPos(channelId, x, y);
    out.result = accepted(requestId, channelId);
    out.result.insert(QStringLiteral("x"), x);
    out.result.insert(QStringLiteral("y"), y);
    out.result.insert(QStringLiteral("frameWidth"), kPtzFrameWidth);
    out.result.insert(QStringLiteral("frameHeight"), kPtzFrameHeight);
    return out;
}

QAutomationBridge::OperationResult QAutomationBridge::ptzPatrol(const QString& requestId, const QString& channelId,
                                                                const QString& word, int index)
{
    OperationResult out;
    const QString action = word.toLower();
    if (action != QLatin1String("start") && action != QLatin1String("stop")) {
        setPtzError(&out.error, "INVALID_ACTION", QStringLiteral("Cruise action must be 'start' or 'stop'"), 400);
        return out;
    }
    if (index < 1) {
        setPtzError(&out.error, "INVALID_INDEX", QStringLiteral("Cruise index must be >= 1"), 400);
        return out;
    }
    QArdunChannel* channel = requirePtzChannel(channelId, &out.error);
    if (!channel)
        return out;
    if (!(capabilitiesOf(channel) & Preset)) {
        setPtzError(&out.error, "PTZ_NOT_SUPPORTED", QStringLiteral("Cruise operation is not supported by this camera"), 400);
        return out;
    }
    showLiveTab();
    ZoltDataService::instance()->ptzEnableAutoCruising(channelId, action == QLatin1String("start"), false);
    out.result = accepted(requestId, channelId);
    out.result.insert(QStringLiteral("action"), action);
    out.result.insert(QStringLiteral("index"), index);
    return out;
}
