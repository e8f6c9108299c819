#pragma once
// The export operations of the automation bridge: export.start on either
// route (the client's own export queue, or the recording server writing the
// file itself), export.list and export.cancel; and task.stop / task.remove,
// which stop a background task through the export cancel.
//
// A client export is queued on the main window's export control, the one
// the operator's export dialog drives, and answered at once with the new
// task's id. A server export and the cancel of one send a JSON request to
// the server that records the channel and answer pending until it replies.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include "automation/qautomationbridge.h"

class BackgroundTaskObject;
class QExportControl;
class ZoltDataService;

namespace automationdata {

// The API path of server exports and their cancel.
inline constexpr char kServerExportApi[] = "/recording/v1/func/export";

// Whether export.start goes to the server, judged on the request's raw
// params: a member "dest", else "filePrefix", else "source" a text equal to
// "server" in any letter case, else "exportByServer" the JSON value true.
bool isServerExportRequest(const QJsonObject& params);

// The export control of the main frame's timeline panel; null with `error`
// set (the main frame's own error, or UI_NOT_READY 503).
QExportControl* requireExportControl(QAutomationServer::ErrorPayload* error);

// The words of a client export: the control's enumerator, or -1 for a word
// not listed (absent or empty gives the first row).
int exportFormatWord(const QString& word);
int exportResolutionWord(const QString& word);
int exportPlaybackTypeWord(const QString& word);
// The rec_type of a server export: 5 when absent, -1 for an unlisted or
// empty word.
int serverRecordingType(const QString& word, bool present);

// Whether a task of the list, made since the snapshot, is the one a client
// export asked for: type "export", the channel (any letter case), the stream
// when one was asked for, the start and the end. The export control pulls an
// end within the last minute back to a minute before its "now", which lies
// between `before` and `after` (the clock around the call).
struct ExportCandidateQuery {
    QString channelId;
    bool streamGiven = false;
    int stream = 255;
    QDateTime start;
    QDateTime end;
    QDateTime before;
    QDateTime after;
};
bool isExportCandidate(const BackgroundTaskObject* task, const ExportCandidateQuery& query);

QAutomationBridge::OperationResult startExport(ZoltDataService* service, const QString& requestId,
                                               const QAutomationParams& params);
QAutomationBridge::OperationResult startServerExport(ZoltDataService* service, const QString& requestId,
                                                     const QAutomationParams& params);
QAutomationBridge::OperationResult listExports(ZoltDataService* service, const QString& requestId,
                                               const QAutomationParams& params);
QAutomationBridge::OperationResult cancelExport(ZoltDataService* service, const QString& requestId,
                                                const QAutomationParams& params);
// task.stop and task.remove: the state is judged before the type; export
// tasks are cancelled through cancelExport, others are refused.
QAutomationBridge::OperationResult stopTask(ZoltDataService* service, const QString& requestId,
                                            const QAutomationParams& params);

} // namespace automationdata
