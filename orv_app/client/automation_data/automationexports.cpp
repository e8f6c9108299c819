/*
 * Creates, lists and cancels recording exports, which run either in the client's own export queue
 * or as jobs on the server. Local exports go through the QExportControl found on the timeline
 * panel and are answered at once; server exports and their cancels are HTTP requests answered
 * through a pending reply. Both kinds are looked up in the background task model, where the task
 * type decides which way a cancel goes. The control's add call gives no task id here, so
 * startExport compares the model before and after the call to find the new task.
 */
#include "automationexports.h"

#include <limits>
#include <memory>

#include <QDebug>
#include <QJsonArray>
#include <QSet>
#include <QUrl>

#include "automationdataparams.h"
#include "automationhttp.h"
#include "automationtasks.h"
#include "dataservice/zoltdataservice.h"
#include "settings/treemodel.h"
#include "timeline/backgroundtaskobject.h"
#include "timeline/qexportcontrol.h"
#include "timeline/qexportobject.h"

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;

OperationResult failed(const QString& code, const QString& message, int status)
{
    OperationResult r;
    r.error = {code, message, status};
    return r;
}

// Passes on an error that a parameter reader or requireExportControl has already filled in, with
// its code and status unchanged.
OperationResult failed(const ErrorPayload& error)
{
    OperationResult r;
    r.error = error;
    return r;
}

OperationResult missing(const QString& key)
{
    return failed(QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: %1").arg(key), 400);
}

OperationResult invalid(const QString& message)
{
    return failed(QStringLiteral("INVALID_ARGUMENT"), message, 400);
}

// Used when backgroundTaskModel gives null. Without the model a new local export could not be
// identified, so startExport checks it before queueing anything.
OperationResult noTaskModel()
{
    return failed(QStringLiteral("NOT_READY"), QStringLiteral("Background task model is not available"), 503);
}

OperationResult noService()
{
    return failed(QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"), 503);
}

// The two kinds this code handles: "export" is cancelled through the local control,
// "exportByServer" through a request to the server.
bool isExportType(const QString& type)
{
    return type == QLatin1String("export") || type == QLatin1String("exportByServer");
}

// Waiting and running tasks qualify; in any other state cancelExport and stopTask answer 409.
bool isCancellable(const BackgroundTaskObject* task)
{
    const int state = task->taskState();
    return state == BackgroundTaskObject::NotStarted || state == BackgroundTaskObject::Ongoing;
}

// A word of a table: its value, the first row's for an empty word, -1 for
// one not listed.
int wordValue(const QString& word, std::initializer_list<std::pair<const char*, int>> table, int empty)
{
    // " MP4 " is matched as "mp4". A blank word gives `empty`, which each caller chooses: the
    // export settings pass a default, serverRecordingType passes -1 to refuse it.
    const QString w = word.trimmed().toLower();
    if (w.isEmpty())
        return empty;
    for (const auto& [text, value] : table)
        if (w == QLatin1String(text))
            return value;
    return -1;
}

// What both routes check first: channel, start, end and the span.
struct ExportRange {
    QString channelId;
    QDateTime start;
    QDateTime end;
};

// On false, `out` holds the finished error answer and the caller just returns it; `range` may then
// be only partly filled.
bool readExportRange(const QAutomationParams& params, ExportRange* range, OperationResult* out)
{
    range->channelId = params.value(QStringLiteral("channelID")).trimmed();
    if (range->channelId.isEmpty()) {
        *out = missing(QStringLiteral("channelID"));
        return false;
    }
    ErrorPayload error;
    // The order matters: the span check needs both times parsed. The first failure stops the
    // chain, so `error` describes that one.
    if (!requireTimestampParam(params, QStringLiteral("startTime"), &range->start, &error) ||
        !requireTimestampParam(params, QStringLiteral("endTime"), &range->end, &error) ||
        !requireExportRange(range->start, range->end, &error)) {
        *out = failed(error);
        return false;
    }
    return true;
}

// "streamType": 255 when absent; any base-10 integer otherwise.
bool readStreamType(const QAutomationParams& params, int* stream, OperationResult* out)
{
    *stream = 255;
    // Presence decides, not content: a streamType that is there but blank goes on to the
    // conversion and is refused instead of falling back to 255.
    if (!params.contains(QStringLiteral("streamType")))
        return true;
    // The whole text must be a base-10 number: "1" passes, "", "1.5" and "0x10" do not.
    bool ok = false;
    *stream = params.value(QStringLiteral("streamType")).trimmed().toInt(&ok, 10);
    if (!ok) {
        *out = invalid(QStringLiteral("streamType must be an integer"));
        return false;
    }
    return true;
}

// An absent key gives `fallback`, which startExport sets to false for the watermark and true for
// audio. A key with an unreadable value is an error, so a typing mistake does not quietly become
// the default.
bool readFlag(const QAutomationParams& params, const QString& key, bool fallback, bool* flag, OperationResult* out)
{
    *flag = fallback;
    if (!params.contains(key))
        return true;
    if (!QAutomationBridge::parseBoolParam(params.value(key), flag)) {
        *out = invalid(QStringLiteral("%1 must be true/false/1/0").arg(key));
        return false;
    }
    return true;
}

// The server's answer to an export request or its cancel, once it came (or
// failed); null when the data service is gone.
using ServerAnswer = std::function<QJsonObject(const QJsonObject& reply)>;

// Shared by the server create and the server cancel. A request that cannot be sent is an immediate
// error; after that the pending reply is resolved exactly once per reply, with the transport
// error, the server's error or what `onReply` makes of the body.
OperationResult sendToServer(ZoltDataService* service, const QString& method, const QString& channelId,
                             const QJsonObject& body, ServerAnswer onReply)
{
    const QUrl url(service->formatUrlWithChannelID2(channelId, QString::fromLatin1(kServerExportApi), QString()));
    auto pending = std::make_shared<QAutomationPendingReply>();
    ErrorPayload error;
    const bool sent = sendJsonWithSessionToken(
        service->restAccessManager(), method, url, body, service,
        [pending, onReply](const HttpJsonResult& r) {
            if (!r.ok) {
                pending->resolve(r.error().toJson());
                return;
            }
            // A good HTTP status is not enough: the body must say "success": true. A missing or
            // non-boolean value counts as a failure.
            if (!r.json.value(QStringLiteral("success")).toBool(false)) {
                pending->resolve(exportServerError(r.json).toJson());
                return;
            }
            // `onReply` may return an error object as well; startServerExport does so when the
            // reply has no task id.
            pending->resolve(onReply(r.json));
        },
        &error);
    // The pending reply is dropped here and the caller gets the error directly, with nothing to
    // wait for.
    if (!sent)
        return failed(error);
    OperationResult r;
    r.pending = pending;
    return r;
}

} // namespace

// Tells from the parameters alone whether the server route is meant; one sign is enough. For
// `dest` and `filePrefix` the key's presence counts, even with an empty value, and
// startServerExport reports such a value as missing.
bool isServerExportRequest(const QJsonObject& params)
{
    if (params.contains(QStringLiteral("dest")) || params.contains(QStringLiteral("filePrefix")))
        return true;
    const QJsonValue source = params.value(QStringLiteral("source"));
    if (source.isString() && source.toString().compare(QLatin1String("server"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a JSON true counts; the text "true" or the number 1 does not.
    const QJsonValue byServer = params.value(QStringLiteral("exportByServer"));
    return byServer.isBool() && byServer.toBool();
}

// `error` may be null. Otherwise it is cleared first, so an old error does not survive a
// successful call, and it is filled whenever the panel or the control is not found.
QExportControl* requireExportControl(ErrorPayload* error)
{
    if (error)
        *error = ErrorPayload{};
    QObject* frame = QAutomationBridge::requireMainFrame(error);
    if (!frame)
        return nullptr;
    // An absent property, or one that holds no object, gives null here and is reported as
    // UI_NOT_READY.
    QObject* panel = frame->property("timelinePanel").value<QObject*>();
    if (!panel) {
        if (error)
            *error = {QStringLiteral("UI_NOT_READY"), QStringLiteral("Timeline panel is not available"), 503};
        return nullptr;
    }
    // The panel is handed the main window's queue as "exportControl".
    auto* control = qobject_cast<QExportControl*>(panel->property("exportControl").value<QObject*>());
    // The cast also gives null for an object of another class, so that case is reported just like
    // a missing control.
    if (!control && error)
        *error = {QStringLiteral("UI_NOT_READY"), QStringLiteral("Export control is not available"), 503};
    return control;
}

// A blank word means MP4. An unlisted one gives -1, which startExport must refuse before the value
// is cast to the enum.
int exportFormatWord(const QString& word)
{
    return wordValue(word, {{"mp4", QExportControl::MFF_MP4}, {"avi", QExportControl::MFF_AVI}, {"auto", QExportControl::MFF_AUTO}},
                     QExportControl::MFF_MP4);
}

// "original", "auto" and a blank word all give MFVS_AUTO; an unlisted size such as "4k" gives -1.
int exportResolutionWord(const QString& word)
{
    return wordValue(word,
                     {{"original", QExportControl::MFVS_AUTO},
                      {"auto", QExportControl::MFVS_AUTO},
                      {"1080p", QExportControl::MFVS_1080P},
                      {"720p", QExportControl::MFVS_720P},
                      {"480p", QExportControl::MFVS_480P},
                      {"360p", QExportControl::MFVS_360P},
                      {"240p", QExportControl::MFVS_240P},
                      {"144p", QExportControl::MFVS_144P}},
                     QExportControl::MFVS_AUTO);
}

// "event" and "alarm" are synonyms, as are "regular" and "normal". serverRecordingType accepts the
// same words but returns other numbers, so the two results must not be mixed.
int exportPlaybackTypeWord(const QString& word)
{
    return wordValue(word,
                     {{"all", QExportControl::PRT_ALL},
                      {"event", QExportControl::PRT_ALARM_ONLY},
                      {"alarm", QExportControl::PRT_ALARM_ONLY},
                      {"regular", QExportControl::PRT_NORMAL},
                      {"normal", QExportControl::PRT_NORMAL}},
                     QExportControl::PRT_ALL);
}

// Unlike the local words, blank and absent differ here: without the parameter the result is 5, as
// for "all", but a parameter that is present and blank gives -1 and is refused.
int serverRecordingType(const QString& word, bool present)
{
    if (!present)
        return 5;
    return wordValue(word, {{"all", 5}, {"event", 1}, {"alarm", 1}, {"regular", 4}, {"normal", 4}}, -1);
}

// Decides whether a task in the model can be the one that startExport has just asked for. Channel,
// start and, when given, stream must match; the end may differ because the control can shorten it.
bool isExportCandidate(const BackgroundTaskObject* task, const ExportCandidateQuery& q)
{
    if (!task || task->type() != QLatin1String("export"))
        return false;
    if (task->channelID().compare(q.channelId, Qt::CaseInsensitive) != 0)
        return false;
    // When the request named no stream, a task with any stream id matches.
    if (q.streamGiven && task->streamId() != q.stream)
        return false;
    if (task->startTime().toMSecsSinceEpoch() != q.start.toMSecsSinceEpoch())
        return false;
    const qint64 end = task->endTime().toMSecsSinceEpoch();
    if (end == q.end.toMSecsSinceEpoch())
        return true;
    // The control's clamp, for some "now" of the call.
    const qint64 earliest = QExportControl::clampedEnd(q.start, q.end, q.before).toMSecsSinceEpoch();
    // The control's own "now" lies between q.before and q.after, so its clamped end lies between
    // these two results. If they are 1000 and 1040, an end of 1020 matches and 1041 does not. qMin
    // and qMax keep the range valid should the wall clock be set back in between.
    const qint64 latest = QExportControl::clampedEnd(q.start, q.end, q.after).toMSecsSinceEpoch();
    return end >= qMin(earliest, latest) && end <= qMax(earliest, latest);
}

// The local route. Every check comes before addExportTask, so a refused request leaves the queue
// untouched. The task is then searched in the model within the same call.
OperationResult startExport(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    OperationResult out;
    ExportRange range;
    if (!readExportRange(params, &range, &out))
        return out;
    const QString exportPath = params.value(QStringLiteral("exportPath")).trimmed();
    if (exportPath.isEmpty())
        return missing(QStringLiteral("exportPath"));
    // Accepts both separators, so "C:\out/clip.mp4" gives "clip.mp4". With no separator both
    // searches return -1 and the whole text is the file name.
    const qsizetype slash = qMax(exportPath.lastIndexOf(QLatin1Char('/')), exportPath.lastIndexOf(QLatin1Char('\\')));
    const QString fileName = exportPath.mid(slash + 1).trimmed();
    // "/tmp/" leaves an empty name and "/tmp" leaves "tmp" without a dot; both are refused as
    // directories. A file name without an extension is refused for the same reason.
    if (fileName.isEmpty() || !fileName.contains(QLatin1Char('.')))
        return invalid(QStringLiteral("exportPath must be a full output file path including filename; directory-only "
                                      "paths such as /tmp are invalid"));
    if (!service)
        return noService();
    if (!service->getChannel(range.channelId))
        return failed(QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("No camera found with the specified channelID"),
                      404);
    int stream = 255;
    if (!readStreamType(params, &stream, &out))
        return out;
    const int format = exportFormatWord(params.value(QStringLiteral("format")));
    if (format < 0)
        return invalid(QStringLiteral("format must be mp4, avi, or auto"));
    const int resolution = exportResolutionWord(params.value(QStringLiteral("resolution")));
    if (resolution < 0)
        return invalid(QStringLiteral("resolution is not supported"));
    bool watermark = false;
    bool audio = true;
    if (!readFlag(params, QStringLiteral("watermark"), false, &watermark, &out) ||
        !readFlag(params, QStringLiteral("audio"), true, &audio, &out))
        return out;
    const int playbackType = exportPlaybackTypeWord(params.value(QStringLiteral("playbackType")));
    if (playbackType < 0)
        return invalid(QStringLiteral("playbackType must be all, event, or regular"));
    // Looked up only after the parameters are accepted, so a bad parameter is reported as such
    // even while the window is not ready.
    ErrorPayload controlError;
    QExportControl* control = requireExportControl(&controlError);
    if (!control)
        return failed(controlError);
    TreeModel* model = backgroundTaskModel(service);
    if (!model)
        return noTaskModel();

    // The ids that exist before the call. Without them an earlier export of the same channel and
    // range would match the query as well and could be returned as the new one.
    QSet<QString> before;
    for (int row = 0; row < model->rowCount(); ++row)
        if (const BackgroundTaskObject* task = backgroundTaskAt(model, row))
            before.insert(task->guid());

    const qint64 startMs = range.start.toMSecsSinceEpoch();
    const qint64 endMs = range.end.toMSecsSinceEpoch();
    qInfo().noquote() << "[automation][export] create local export" << "requestId:" << requestId
                      << "channelId:" << range.channelId << "streamType:" << stream << "startTime:" << startMs
                      << "endTime:" << endMs << "spanSecs:" << (endMs - startMs) / 1000 << "exportPath:" << exportPath
                      << "format:" << format << "resolution:" << resolution << "watermark:" << watermark
                      << "audio:" << audio;
    // The time is read just before addExportTask and `after` is set just after it. Slow work must
    // stay outside this pair, since a wider gap lets more end times match.
    ExportCandidateQuery query{range.channelId, params.contains(QStringLiteral("streamType")), stream,
                               range.start, range.end, QDateTime::currentDateTime(), {}};
    // `audio` is passed inverted: audio=true gives false in that place. Format, playback type and
    // resolution were checked for -1 above, so the casts receive listed enum values.
    control->addExportTask(range.channelId, stream, range.start, range.end, exportPath, watermark, false, !audio, false,
                           false, QExportControl::E_MediaFileFormat(format),
                           QExportControl::E_PlaybackRecordingType(playbackType),
                           QExportControl::E_MediaFileVideoSize(resolution), false, QString(), QString(), false, -1, -1,
                           QVariant::fromValue(QVariantList()));
    query.after = QDateTime::currentDateTime();

    // The latest created candidate; of equal ones the later row.
    QString chosen;
    // Starts at the lowest value so that the first candidate is taken whatever its created time.
    // With times 100, 200, 200 the third row wins, because >= lets an equal later one replace the
    // earlier.
    qint64 best = std::numeric_limits<qint64>::min();
    int candidates = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const BackgroundTaskObject* task = backgroundTaskAt(model, row);
        // Rows without a task and tasks from before the call are passed over, then the query
        // decides.
        if (!task || before.contains(task->guid()) || !isExportCandidate(task, query))
            continue;
        ++candidates;
        if (task->createdTime() >= best) {
            best = task->createdTime();
            chosen = task->guid();
        }
    }
    // There is no waiting or second look: the new task has to be in the model by the time
    // addExportTask returns, otherwise the call is answered as a failure.
    if (candidates == 0) {
        qWarning().noquote() << "[automation][export] create local export failed; no new task matched"
                             << "requestId:" << requestId << "channelId:" << range.channelId;
        return failed(QStringLiteral("EXPORT_CREATE_FAILED"), QStringLiteral("Export task was not created"), 500);
    }
    qInfo().noquote() << "[automation][export] local export created" << "requestId:" << requestId
                      << "taskId:" << chosen << "matchedCandidates:" << candidates;
    out.result = resultEnvelope(requestId, QStringLiteral("export.create"));
    out.result.insert(QStringLiteral("taskID"), chosen);
    out.result.insert(QStringLiteral("channelID"), range.channelId);
    // More than one match is still a success, but the chosen id is then a best guess and the
    // caller is told so.
    if (candidates > 1)
        out.result.insert(QStringLiteral("warning"),
                          QStringLiteral("Multiple new export tasks matched; taskID selected by latest createdTime"));
    return out;
}

// The server route. It needs neither the main window nor the task model, only the data service.
// The task id is known only from the reply, so success is reported through the pending reply.
OperationResult startServerExport(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    if (!service)
        return noService();
    OperationResult out;
    ExportRange range;
    if (!readExportRange(params, &range, &out))
        return out;
    const QString dest = params.value(QStringLiteral("dest")).trimmed();
    if (dest.isEmpty())
        return missing(QStringLiteral("dest"));
    const QString filePrefix = params.value(QStringLiteral("filePrefix")).trimmed();
    if (filePrefix.isEmpty())
        return missing(QStringLiteral("filePrefix"));
    int stream = 255;
    if (!readStreamType(params, &stream, &out))
        return out;
    // Presence is passed separately, because value() gives the same empty text for an absent key
    // and a blank one.
    const int recType = serverRecordingType(params.value(QStringLiteral("recordingType")),
                                            params.contains(QStringLiteral("recordingType")));
    if (recType < 0)
        return invalid(QStringLiteral("recordingType must be all, event, or regular"));

    // Milliseconds since the epoch, which do not depend on the time zone the QDateTime values
    // carry.
    const qint64 startMs = range.start.toMSecsSinceEpoch();
    const qint64 endMs = range.end.toMSecsSinceEpoch();
    const QJsonObject body{{QStringLiteral("dest"), dest},
                           {QStringLiteral("file_prefix"), filePrefix},
                           {QStringLiteral("channel_uuid"), range.channelId},
                           {QStringLiteral("stream_id"), stream},
                           {QStringLiteral("rec_type"), recType},
                           {QStringLiteral("start_time"), startMs},
                           {QStringLiteral("end_time"), endMs},
                           {QStringLiteral("av_only"), 0}};
    const QString channelId = range.channelId;
    // The callback runs after this function has returned, so [=] copies the request id, the
    // channel and the logged values instead of referring to the locals.
    return sendToServer(service, QStringLiteral("POST"), channelId, body,
                        [=](const QJsonObject& reply) {
                            // "success": true without a usable id is turned into an error, since
                            // the caller would have nothing to follow or cancel the export by.
                            const QString taskId = exportTaskIdFromReply(reply);
                            if (taskId.isEmpty())
                                return ErrorPayload{QStringLiteral("INVALID_RESPONSE"),
                                                    QStringLiteral("Server export response does not include task "
                                                                   "identifier"),
                                                    502}
                                    .toJson();
                            qInfo().noquote() << "[automation][export] server export created" << "requestId:" << requestId
                                              << "channelId:" << channelId << "taskId:" << taskId << "dest:" << dest
                                              << "filePrefix:" << filePrefix << "startTime:" << startMs
                                              << "endTime:" << endMs << "spanSecs:" << (endMs - startMs) / 1000
                                              << "recType:" << recType;
                            QJsonObject result = resultEnvelope(requestId, QStringLiteral("export.create-server"));
                            result.insert(QStringLiteral("taskID"), taskId);
                            result.insert(QStringLiteral("channelID"), channelId);
                            return result;
                        });
}

// Reads the model as it stands and sends no request. Tasks are not filtered by state, so finished
// ones appear as long as the model holds them.
OperationResult listExports(ZoltDataService* service, const QString& requestId, const QAutomationParams&)
{
    TreeModel* model = backgroundTaskModel(service);
    if (!model)
        return noTaskModel();
    QJsonArray items;
    for (int row = 0; row < model->rowCount(); ++row) {
        const BackgroundTaskObject* task = backgroundTaskAt(model, row);
        if (!task || !isExportType(task->type()))
            continue;
        // The guid is given under both "id" and "taskID"; it is the value by which export.cancel
        // finds the task again.
        items.append(QJsonObject{{QStringLiteral("id"), task->guid()},
                                 {QStringLiteral("taskID"), task->guid()},
                                 {QStringLiteral("channelID"), task->channelID()},
                                 {QStringLiteral("status"), backgroundTaskStatusName(task->taskState())},
                                 {QStringLiteral("progress"), task->progressPercent()},
                                 {QStringLiteral("type"), task->type()}});
    }
    OperationResult r;
    r.result = listEnvelope(requestId, QStringLiteral("export.list"), items);
    return r;
}

// Looks the task up, checks type and state, then branches by type. A local export is cancelled
// before this returns; a server export answers through a pending reply once the server has
// accepted the stop.
OperationResult cancelExport(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    const QString id = taskIdParam(params);
    if (id.isEmpty())
        return missing(QStringLiteral("taskId"));
    BackgroundTaskObject* task = findBackgroundTask(service, id);
    if (!task)
        return failed(QStringLiteral("TASK_NOT_FOUND"), QStringLiteral("Task not found"), 404);
    const QString type = task->type();
    if (!isExportType(type))
        return failed(QStringLiteral("INVALID_TASK_TYPE"), QStringLiteral("Task is not an export task"), 400);
    // The state may have changed since the caller listed the task, so it is read again here,
    // before either branch acts.
    if (!isCancellable(task))
        return failed(QStringLiteral("TASK_NOT_CANCELLABLE"), QStringLiteral("Task is not cancellable in current state"),
                      409);

    if (type == QLatin1String("export")) {
        ErrorPayload error;
        QExportControl* control = requireExportControl(&error);
        if (!control)
            return failed(error);
        // type() is only a text; the control needs a real QExportObject. A mismatch is an internal
        // inconsistency and is answered with 500, not as a caller's mistake.
        auto* exportTask = qobject_cast<QExportObject*>(task);
        if (!exportTask)
            return failed(QStringLiteral("INVALID_TASK_TYPE"), QStringLiteral("Task payload is not export object"), 500);
        qInfo().noquote() << "[automation][export] cancel via local worker" << "requestId:" << requestId
                          << "taskId:" << id;
        // Cancelled, then out of the queue and the task list at once.
        control->cancelExport(exportTask);
        // From here on only `id` is used: the cancel takes the task out of the list, so `task` and
        // `exportTask` must not be read again.
        OperationResult r;
        r.result = resultEnvelope(requestId, QStringLiteral("export.cancel"));
        r.result.insert(QStringLiteral("taskID"), id);
        return r;
    }

    qInfo().noquote() << "[automation][export] cancel via server CGI" << "requestId:" << requestId << "taskId:" << id
                      << "channelId:" << task->channelID();
    // The job is named by the task's guid and the request goes by the task's own channel, so the
    // caller has to give no channel.
    const QJsonObject body{{QStringLiteral("act"), QStringLiteral("stop")}, {QStringLiteral("id"), task->guid()}};
    // The entry stays listed; the next read of the server's jobs shows it
    // stopped.
    return sendToServer(service, QStringLiteral("PUT"), task->channelID(), body, [requestId, id](const QJsonObject&) {
        // Reached only when the reply said success; its other content is not needed. Both captured
        // texts are copies, because the task may have left the model by then.
        QJsonObject result = resultEnvelope(requestId, QStringLiteral("export.cancel"));
        result.insert(QStringLiteral("taskID"), id);
        return result;
    });
}

// The general stop, which ends in cancelExport. Its own checks exist to give tasks of other types
// a fitting answer instead of INVALID_TASK_TYPE.
OperationResult stopTask(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    const QString id = taskIdParam(params);
    if (id.isEmpty())
        return missing(QStringLiteral("taskId"));
    const BackgroundTaskObject* task = findBackgroundTask(service, id);
    if (!task)
        return failed(QStringLiteral("TASK_NOT_FOUND"), QStringLiteral("Task not found"), 404);
    // State is tested before type: a finished task of another type gets 409, and a running one
    // gets 501 from the next check.
    if (!isCancellable(task))
        return failed(QStringLiteral("TASK_NOT_CANCELLABLE"), QStringLiteral("Task is not cancellable in current state"),
                      409);
    if (!isExportType(task->type()))
        return failed(QStringLiteral("TASK_CANCEL_UNSUPPORTED"),
                      QStringLiteral("Cancellation is supported only for export/exportByServer tasks"), 501);
    // Only the resolved id is handed on, so other parameters of the request cannot affect the
    // cancel. cancelExport repeats the lookup and the checks with it.
    QAutomationParams only;
    only.insert(QStringLiteral("taskId"), id);
    return cancelExport(service, requestId, only);
}

} // namespace automationdata
