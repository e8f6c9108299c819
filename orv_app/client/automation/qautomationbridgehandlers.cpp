// The methods that act on the running client's display through the bridge:
// media (screenshots, playback, loads), control (windows, lists, profiles,
// cameras.add) and PTZ. Registered by installClientMethods(), after the
// bridge exists.
#include "automation/qautomationbridge.h"
#include "automation/qautomationserver.h"

#include <QFile>
#include <QJsonArray>
#include <QThread>
#include <algorithm>
#include <climits>
#include <cmath>

// A bridge operation as a handler. The operations touch the UI, so they run on
// the GUI thread, where the server lives in the program; a pending answer is
// replied to when it resolves. `rewrite` adjusts the parameter list first.
static QAutomationServer::Handler
bridgeHandler(QAutomationServer* server,
              QAutomationBridge::OperationResult (QAutomationBridge::*operation)(const QString&,
                                                                                 const QAutomationParams&),
              std::function<void(QAutomationParams&, const QJsonObject&)> rewrite)
{
    return [server, operation, rewrite = std::move(rewrite)](const QString& id,
                                                             const QJsonObject& json) -> QAutomationServer::HandlerReply {
        if (QThread::currentThread() != server->guiThread())
            return QAutomationServer::marshalError(QAutomationServer::DispatchOutcome::NoGuiThread);
        QAutomationParams params = QAutomationParams::fromJson(json);
        if (rewrite)
            rewrite(params, json);
        return (server->bridge()->*operation)(id, params).toReply();
    };
}

namespace {
// "format" as the screenshot operations read it: a JSON string only, trimmed,
// any letter case. False with `error` set for an unknown word.
bool parseScreenshotFormatParam(const QJsonObject& params, bool* base64, QAutomationServer::ErrorPayload* error)
{
    const QJsonValue member = params.value(QLatin1String("format"));
    const QString word = member.isString() ? member.toString().trimmed().toLower() : QString();
    *base64 = word == QLatin1String("base64");
    if (word.isEmpty() || word == QLatin1String("file") || *base64)
        return true;
    *error = {QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("format must be file or base64"), 400};
    return false;
}

// One capture in the Base64 form: inline data kept, a saved file read in.
bool convertCaptureToBase64(QJsonObject* capture, QAutomationServer::ErrorPayload* error)
{
    if (!capture->value(QLatin1String("imageBase64")).toString().trimmed().isEmpty()) {
        capture->insert(QStringLiteral("format"), QStringLiteral("base64"));
        if (capture->value(QLatin1String("mimeType")).toString().trimmed().isEmpty())
            capture->insert(QStringLiteral("mimeType"), QStringLiteral("image/png"));
        capture->remove(QStringLiteral("savedPath"));
        return true;
    }
    const QString path = capture->value(QLatin1String("savedPath")).toString().trimmed();
    if (path.isEmpty()) {
        *error = {QStringLiteral("CAPTURE_FAILED"),
                  QStringLiteral("Screenshot payload missing both imageBase64 and savedPath"), 500};
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = {QStringLiteral("CAPTURE_FAILED"),
                  QStringLiteral("Failed to read screenshot file for base64 conversion"), 500};
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        *error = {QStringLiteral("CAPTURE_FAILED"), QStringLiteral("Screenshot file is empty"), 500};
        return false;
    }
    capture->insert(QStringLiteral("format"), QStringLiteral("base64"));
    capture->insert(QStringLiteral("mimeType"), QStringLiteral("image/png"));
    capture->insert(QStringLiteral("imageBase64"), QString::fromLatin1(bytes.toBase64()));
    capture->remove(QStringLiteral("savedPath"));
    return true;
}
} // namespace

// A result of a screenshot operation in the Base64 form the caller asked for;
// errors pass unchanged. A failing batch item's conversion fails the call.
QJsonObject QAutomationServer::convertScreenshotResultToBase64(const QJsonObject& returned)
{
    if (isErrorObject(returned))
        return returned;
    QJsonObject result = returned;
    ErrorPayload error;
    const QJsonArray items = result.value(QLatin1String("items")).toArray();
    if (items.isEmpty())
        return convertCaptureToBase64(&result, &error) ? result : error.toJson();
    QJsonArray converted;
    for (const QJsonValue& value : items) {
        QJsonObject item = value.toObject();
        if (item.value(QLatin1String("success")).toBool() && !convertCaptureToBase64(&item, &error))
            return error.toJson();
        converted.append(item);
    }
    result.insert(QStringLiteral("items"), converted);
    return result;
}

void QAutomationServer::registerMediaHandlers()
{
    // The format is checked before anything reaches the GUI thread.
    auto screenshot = [this](QAutomationBridge::OperationResult (QAutomationBridge::*operation)(
                              const QString&, const QAutomationParams&)) -> Handler {
        Handler run = bridgeHandler(this, operation, nullptr);
        return [run](const QString& id, const QJsonObject& params) -> HandlerReply {
            bool base64 = false;
            ErrorPayload error;
            if (!parseScreenshotFormatParam(params, &base64, &error))
                return error.toJson();
            HandlerReply reply = run(id, params);
            if (base64 && !reply.pending)
                reply.object = convertScreenshotResultToBase64(reply.object);
            return reply;
        };
    };
    m_handlers.insert(QStringLiteral("screenshot.window"), screenshot(&QAutomationBridge::captureWindow));
    m_handlers.insert(QStringLiteral("screenshot.active"), screenshot(&QAutomationBridge::captureActiveItem));
    m_handlers.insert(QStringLiteral("screenshot.channel"), screenshot(&QAutomationBridge::captureChannel));
    m_handlers.insert(QStringLiteral("screenshot.layout"), screenshot(&QAutomationBridge::captureWindow));
    // The method decides the action; a caller's own `action` is dropped.
    auto playback = [this](std::function<QString(const QJsonObject&, ErrorPayload*)> actionOf) -> Handler {
        Handler run = bridgeHandler(this, &QAutomationBridge::playbackAction,
                                    [actionOf](QAutomationParams& params, const QJsonObject& json) {
                                        ErrorPayload unused;
                                        params.remove(QStringLiteral("action"));
                                        params.insert(QStringLiteral("action"), actionOf(json, &unused));
                                    });
        return [run, actionOf](const QString& id, const QJsonObject& params) -> HandlerReply {
            ErrorPayload error;
            actionOf(params, &error);
            if (!error.code.isEmpty())
                return error.toJson();
            return run(id, params);
        };
    };
    auto fixed = [](const char* action) {
        return [action = QString::fromLatin1(action)](const QJsonObject&, ErrorPayload*) { return action; };
    };
    m_handlers.insert(QStringLiteral("playback.start"),
                      playback([](const QJsonObject& params, ErrorPayload*) {
                          const QJsonValue mode = params.value(QLatin1String("mode"));
                          return mode.isString() && mode.toString().trimmed().toLower() == QLatin1String("live")
                                     ? QStringLiteral("live")
                                     : QStringLiteral("play");
                      }));
    m_handlers.insert(QStringLiteral("playback.live"), playback(fixed("live")));
    m_handlers.insert(QStringLiteral("playback.play"), playback(fixed("play")));
    m_handlers.insert(QStringLiteral("playback.stop"), playback(fixed("pause")));
    m_handlers.insert(QStringLiteral("playback.speed"), playback(fixed("speed")));
    m_handlers.insert(QStringLiteral("playback.seek"), playback([](const QJsonObject& params, ErrorPayload* error) {
                          const QJsonValue frame = params.value(QLatin1String("frame"));
                          if (frame.isUndefined() || frame.isNull())
                              return QStringLiteral("seek");
                          const QString word = frame.isString() ? frame.toString().trimmed().toLower() : QString();
                          if (word != QLatin1String("next") && word != QLatin1String("prev")) {
                              *error = {QStringLiteral("INVALID_ARGUMENT"),
                                        QStringLiteral("Invalid frame value. Use next or prev"), 400};
                              return QString();
                          }
                          if (!QAutomationParams::fromJson(params).value(QStringLiteral("timestampMs")).trimmed().isEmpty()) {
                              *error = {QStringLiteral("INVALID_ARGUMENT"),
                                        QStringLiteral("Provide only one seek mode: timestampMs or frame"), 400};
                              return QString();
                          }
                          return word + QStringLiteral("-frame");
                      }));
    m_handlers.insert(QStringLiteral("playback.timeRange"),
                      bridgeHandler(this, &QAutomationBridge::playbackTimeRange, nullptr));
    // The method decides the load type; a caller's own `type` never selects
    // another one (the methods' rights differ). Views, cameras and e-maps also
    // take their id under a name of their own.
    auto load = [this](const char* type, const char* alias) {
        return bridgeHandler(this, &QAutomationBridge::loadContent,
                             [type = QString::fromLatin1(type), alias = QString::fromLatin1(alias)](
                                 QAutomationParams& params, const QJsonObject& json) {
                                 params.remove(QStringLiteral("type"));
                                 params.insert(QStringLiteral("type"), type);
                                 if (alias.isEmpty() || !params.value(QStringLiteral("id")).isEmpty())
                                     return;
                                 const QJsonValue named = json.value(alias);
                                 if (named.isString() && !named.toString().isEmpty())
                                     params.insert(QStringLiteral("id"), named.toString());
                             });
    };
    m_handlers.insert(QStringLiteral("load.view"), load("view", "viewId"));
    m_handlers.insert(QStringLiteral("load.camera"), load("camera", "cameraId"));
    m_handlers.insert(QStringLiteral("load.emap"), load("emap", "emapId"));
    m_handlers.insert(QStringLiteral("load.layout"), load("layout", ""));
    m_handlers.insert(QStringLiteral("load.dropLayout"), load("drop-layout", ""));
}

// The operations without parameters (the lists).
static QAutomationServer::Handler
listHandler(QAutomationServer* server, QAutomationBridge::OperationResult (QAutomationBridge::*operation)(const QString&))
{
    return [server, operation](const QString& id, const QJsonObject&) -> QAutomationServer::HandlerReply {
        if (QThread::currentThread() != server->guiThread())
            return QAutomationServer::marshalError(QAutomationServer::DispatchOutcome::NoGuiThread);
        return (server->bridge()->*operation)(id).toReply();
    };
}

void QAutomationServer::registerControlHandlers()
{
    m_handlers.insert(QStringLiteral("windows.list"), listHandler(this, &QAutomationBridge::listWindows));
    m_handlers.insert(QStringLiteral("views.list"), listHandler(this, &QAutomationBridge::listViews));
    m_handlers.insert(QStringLiteral("emaps.list"), listHandler(this, &QAutomationBridge::listEmaps));
    m_handlers.insert(QStringLiteral("cameras.list"), listHandler(this, &QAutomationBridge::listCameras));
    m_handlers.insert(QStringLiteral("profile.list"), listHandler(this, &QAutomationBridge::listProfiles));
    m_handlers.insert(QStringLiteral("profile.current"), listHandler(this, &QAutomationBridge::currentProfile));
    m_handlers.insert(QStringLiteral("profile.login"), bridgeHandler(this, &QAutomationBridge::loginProfile, nullptr));
    m_handlers.insert(QStringLiteral("profile.logout"), bridgeHandler(this, &QAutomationBridge::logoutProfile, nullptr));
    m_handlers.insert(QStringLiteral("cameras.add"), bridgeHandler(this, &QAutomationBridge::addCamera, nullptr));
    // A tile made active by its guid, its channel or its place in windows.list.
    using Activate = QAutomationBridge::OperationResult (QAutomationBridge::*)(const QString&, const QString&);
    auto activate = [this](const char* key, Activate operation) {
        return [this, key, operation](const QString& id, const QJsonObject& params) -> HandlerReply {
            if (QThread::currentThread() != m_guiThread)
                return marshalError(DispatchOutcome::NoGuiThread);
            // The target and the bridge are read first: g++ 12's vptr check of a
            // member-function-pointer call whose arguments make temporaries reads
            // an object it has not yet set (a null load under UBSan).
            const QString target = params.value(QLatin1String(key)).toString();
            QAutomationBridge* bridge = m_bridge;
            return (bridge->*operation)(id, target).toReply();
        };
    };
    m_handlers.insert(QStringLiteral("windows.activate.byName"), activate("name", &QAutomationBridge::activateWindowByGuid));
    m_handlers.insert(QStringLiteral("windows.activate.byId"),
                      activate("id", &QAutomationBridge::activateWindowByChannelId));
    m_handlers.insert(QStringLiteral("windows.activate.byIndex"), [this](const QString& id,
                                                                         const QJsonObject& params) -> HandlerReply {
        const QJsonValue member = params.value(QLatin1String("index"));
        const double number = member.isDouble() ? member.toDouble() : -1;
        const int index = number == std::trunc(number) && number >= 0 && number <= INT_MAX ? int(number) : -1;
        if (index < 0)
            return ErrorPayload{QStringLiteral("INVALID_PARAMS"), QStringLiteral("index must be >= 0"), 400}.toJson();
        if (QThread::currentThread() != m_guiThread)
            return marshalError(DispatchOutcome::NoGuiThread);
        const QAutomationBridge::OperationResult list = m_bridge->listWindows(id);
        if (!list.ok())
            return list.toJson();
        const QJsonArray windows = list.result.value(QLatin1String("windows")).toArray();
        if (index >= windows.size())
            return ErrorPayload{QStringLiteral("WINDOW_INDEX_OUT_OF_RANGE"), QStringLiteral("window index out of range"),
                                404}
                .toJson();
        const QString guid = windows.at(index).toObject().value(QLatin1String("guid")).toString();
        if (guid.isEmpty())
            return ErrorPayload{QStringLiteral("WINDOW_GUID_MISSING"), QStringLiteral("resolved window has no guid"), 500}
                .toJson();
        return m_bridge->activateWindowByGuid(id, guid).toReply();
    });
    registerPtzHandlers();
}

namespace {
// The camera of a PTZ method: `channelId`, else `cameraId`.
QString ptzChannelParam(const QJsonObject& params)
{
    const QJsonValue channel = params.value(QLatin1String("channelId"));
    if (channel.isString() && !channel.toString().isEmpty())
        return channel.toString();
    return params.value(QLatin1String("cameraId")).toString();
}

// A JSON number that is a whole number, as an int.
bool wholeNumber(const QJsonValue& value, int* out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (number != std::trunc(number) || number < INT_MIN || number > INT_MAX)
        return false;
    *out = int(number);
    return true;
}

int ptzSpeedParam(const QJsonObject& params)
{
    int speed = 3;
    return wholeNumber(params.value(QLatin1String("speed")), &speed) ? speed : 3;
}

// Every move of the methods is bounded: 100 to 500 ms, 300 when not given.
int ptzHoldParam(const QJsonObject& params)
{
    if (!params.contains(QLatin1String("holdMs")))
        return 300;
    int hold = 0;
    if (!wholeNumber(params.value(QLatin1String("holdMs")), &hold))
        hold = 0;
    return std::clamp(hold, 100, 500);
}

QString lowerTrimmedString(const QJsonValue& value)
{
    return value.isString() ? value.toString().trimmed().toLower() : QString();
}

// The first of `keys` present and not null, rounded to the nearest integer;
// false when that is no JSON number or none is there.
bool roundedNumberParam(const QJsonObject& params, std::initializer_list<const char*> keys, int* out)
{
    for (const char* key : keys) {
        const QJsonValue value = params.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isDouble() || !std::isfinite(value.toDouble()) || std::abs(value.toDouble()) > INT_MAX)
            return false;
        *out = int(std::lround(value.toDouble()));
        return true;
    }
    return false;
}
} // namespace

void QAutomationServer::registerPtzHandlers()
{
    using Run = std::function<QAutomationBridge::OperationResult(QAutomationBridge*, const QString&, const QJsonObject&,
                                                                 ErrorPayload*)>;
    auto ptz = [this](Run run) -> Handler {
        return [this, run](const QString& id, const QJsonObject& params) -> HandlerReply {
            if (QThread::currentThread() != m_guiThread)
                return marshalError(DispatchOutcome::NoGuiThread);
            ErrorPayload refusal;
            QAutomationBridge* bridge = m_bridge;
            const QAutomationBridge::OperationResult outcome = run(bridge, id, params, &refusal);
            if (!refusal.code.isEmpty())
                return refusal.toJson();
            return outcome.toReply();
        };
    };
    m_handlers.insert(QStringLiteral("ptz.move"), ptz([](QAutomationBridge* bridge, const QString& id,
                                                          const QJsonObject& params, ErrorPayload* refusal) {
        const QString direction = params.value(QLatin1String("direction")).toString();
        const QString word = direction.trimmed().toLower();
        if (word == QLatin1String("goto-pos") || word == QLatin1String("gotopos") || word == QLatin1String("position")) {
            *refusal = {QStringLiteral("INVALID_ARGUMENT"),
                        QStringLiteral("ptz.move only pans/tilts in a direction. To centre on a point call ptz.position "
                                       "with x/y frame coordinates"),
                        400};
            return QAutomationBridge::OperationResult{};
        }
        return bridge->ptzMove(id, ptzChannelParam(params), direction, ptzSpeedParam(params), ptzHoldParam(params));
    }));
    m_handlers.insert(QStringLiteral("ptz.zoom"), ptz([](QAutomationBridge* bridge, const QString& id,
                                                          const QJsonObject& params, ErrorPayload*) {
        const QString value = lowerTrimmedString(params.value(QLatin1String("value")));
        const bool out = value == QLatin1String("out") || value == QLatin1String("zoomout") || value == QLatin1String("-1");
        return bridge->ptzMove(id, ptzChannelParam(params), out ? QStringLiteral("zoomout") : QStringLiteral("zoomin"),
                               ptzSpeedParam(params), ptzHoldParam(params));
    }));
    m_handlers.insert(QStringLiteral("ptz.focus"), ptz([](QAutomationBridge* bridge, const QString& id,
                                                           const QJsonObject& params, ErrorPayload*) {
        static const QStringList far{"out", "focusout", "far", "focusfar", "-1"};
        const bool out = far.contains(lowerTrimmedString(params.value(QLatin1String("value"))));
        return bridge->ptzMove(id, ptzChannelParam(params), out ? QStringLiteral("focusfar") : QStringLiteral("focusnear"),
                               ptzSpeedParam(params), ptzHoldParam(params));
    }));
    m_handlers.insert(QStringLiteral("ptz.stop"), ptz([](QAutomationBridge* bridge, const QString& id,
                                                          const QJsonObject& params, ErrorPayload*) {
        return bridge->ptzStop(id, ptzChannelParam(params));
    }));
    m_handlers.insert(QStringLiteral("ptz.preset"), ptz([](QAutomationBridge* bridge, const QString& id,
                                                            const QJsonObject& params, ErrorPayload* refusal) {
        const QString action = params.value(QLatin1String("action")).toString();
        const QString name = params.value(QLatin1String("presetName")).toString().trimmed();
        if (!name.isEmpty())
            return bridge->ptzPreset(id, ptzChannelParam(params), action, 0, name);
        for (const char* key : {"index", "presetId"}) {
            const QJsonValue value = params.value(QLatin1String(key));
            if (value.isUndefined() || value.isNull())
                continue;
            bool ok = value.isDouble() && std::isfinite(value.toDouble()) && std::abs(value.toDouble()) <= INT_MAX;
            int index = ok ? int(std::lround(value.toDouble())) : 0;
            if (value.isString())
                index = value.toString().trimmed().toInt(&ok, 10);
            if (!ok) {
                *refusal = {QStringLiteral("INVALID_ARGUMENT"),
                            QLatin1String(key) + QStringLiteral(" must be the preset's 1-based number. To target a "
                                                                "preset by its name, use presetName instead."),
                            400};
                return QAutomationBridge::OperationResult{};
            }
            return bridge->ptzPreset(id, ptzChannelParam(params), action, index, QString());
        }
        *refusal = {QStringLiteral("INVALID_ARGUMENT"),
                    QStringLiteral("Specify the preset to act on: index (its 1-based number) or presetName. Read the "
                                   "target camera's presets array from cameras.list to see what exists."),
                    400};
        return QAutomationBridge::OperationResult{};
    }));
    m_handlers.insert(QStringLiteral("ptz.position"), ptz([](QAutomationBridge* bridge, const QString& id,
                                                              const QJsonObject& params, ErrorPayload* refusal) {
        int x = 0;
        int y = 0;
        if (!roundedNumberParam(params, {"x", "row", "panPos"}, &x) ||
            !roundedNumberParam(params, {"y", "col", "tiltPos"}, &y)) {
            *refusal = {QStringLiteral("INVALID_ARGUMENT"),
                        QStringLiteral("x and y are required and must be numbers (frame coordinates 0-%1 / 0-%2)")
                            .arg(QAutomationBridge::kPtzFrameWidth)
                            .arg(QAutomationBridge::kPtzFrameHeight),
                        400};
            return QAutomationBridge::OperationResult{};
        }
        return bridge->ptzPosition(id, ptzChannelParam(params), x, y);
    }));
    m_handlers.insert(QStringLiteral("ptz.patrol"), ptz([](QAutomationBridge* bridge, const QString& id,
                                                            const QJsonObject& params, ErrorPayload*) {
        int index = 1;
        if (!wholeNumber(params.value(QLatin1String("index")), &index))
            index = 1;
        return bridge->ptzPatrol(id, ptzChannelParam(params), params.value(QLatin1String("action")).toString(), index);
    }));
}
