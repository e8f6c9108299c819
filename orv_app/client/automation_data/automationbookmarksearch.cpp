/*
 * Runs a bookmark search on the manager's metadata control and pages its result model into JSON
 * without blocking while the control works. searchBookmarks checks the request, sends the query
 * and then hands the control to answerControlSearch, which has to come after the query because it
 * merely waits. If the wait is over at once the result is returned directly; otherwise a shared
 * pending reply is resolved later. Both ways use the same closure, which reads the control at the
 * moment it runs.
 */
#include "automationbookmarksearch.h"

#include <memory>

#include <QJsonObject>
#include <QPointer>

#include "automationdataparams.h"
#include "automationsearchresults.h"
#include "automationsearchwait.h"
#include "dataservice/zoltdataservice.h"
#include "search/qardunsearchcontrols.h"
#include "serverobjects/qardunaccessright.h"
#include "settings/treemodel.h"

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;

OperationResult failed(const ErrorPayload& error)
{
    OperationResult r;
    r.error = error;
    return r;
}

// The cameras of a search over every camera: those the user may view live.
QStringList viewableChannels(ZoltDataService* service)
{
    QStringList ids;
    QArdunAccessRight* rights = service->accessright();
    // Without a rights object no camera counts as viewable, and searchBookmarks answers the empty
    // list with NOT_READY.
    if (!rights)
        return ids;
    for (const QString& id : service->getChannelIdList())
        if (QArdunChannelRight* right = rights->getArdunChannelRight(id); right && right->videoRight())
            ids.append(id);
    return ids;
}

} // namespace

// On failure the fields read so far keep their new values, so the window may be used only after a
// true return.
bool readSearchWindow(const QAutomationParams& params, SearchWindow* window, ErrorPayload* error)
{
    if (!requireTimestampParam(params, QStringLiteral("startTime"), &window->start, error) ||
        !requireTimestampParam(params, QStringLiteral("endTime"), &window->end, error) ||
        !requireStartBeforeEnd(window->start, window->end, error))
        return false;
    // This call also resets error, which makes the tests of error->code below reliable.
    window->timeoutMs = timeoutParam(params, error);
    if (!error->code.isEmpty())
        return false;
    // A failed read returns 0, the same as an absent offset, so the error code and not the value
    // shows the failure.
    window->offset = nonNegativeIntParam(params, QStringLiteral("offset"), error);
    if (!error->code.isEmpty())
        return false;
    window->limit = limitParam(params, QStringLiteral("limit"), error);
    return error->code.isEmpty();
}

// The service is dereferenced when a channel is given, so callers must have checked it for null;
// error must be non-null as well.
bool readCameraScope(ZoltDataService* service, const QAutomationParams& params, CameraScope* scope, ErrorPayload* error)
{
    const QString channelId = paramWithAlias(params, QStringLiteral("channelID"), QStringLiteral("channelId"));
    *scope = CameraScope();
    // No channel is a success with the scope left empty, after any earlier content has been
    // cleared.
    if (channelId.isEmpty())
        return true;
    if (!service->getChannel(channelId)) {
        *error = {QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("No camera found with the specified channelID"), 404};
        return false;
    }
    scope->resourceType = QStringLiteral("Camera");
    scope->resources = {channelId};
    return true;
}

// Expects the query to have been sent already. The model getter is passed in because the base
// control type is all this function knows, and each caller can reach the model of its own control.
OperationResult answerControlSearch(QArdunSearchBaseControl* control,
                                    const TreeModel* (*model)(const QArdunSearchBaseControl*), const QString& requestId,
                                    const QString& operation, const SearchWindow& window, ModelItems items)
{
    // The wait can outlast the control, so the closures hold a pointer that turns null when the
    // control is destroyed.
    QPointer<QArdunSearchBaseControl> guard(control);
    const int offset = window.offset;
    const int limit = window.limit;
    if (!items)
        items = &metaDataItemsToJson;
    const auto answer = [guard, model, requestId, operation, offset, limit, items]() {
        // The items function can receive a null model when the control is gone, and has to cope
        // with it.
        const QJsonArray rows = items(guard ? model(guard) : nullptr, offset, limit);
        QJsonObject result = resultEnvelope(requestId, operation);
        result.insert(QStringLiteral("items"), rows);
        result.insert(QStringLiteral("count"), rows.size());
        result.insert(QStringLiteral("offset"), offset);
        result.insert(QStringLiteral("limit"), limit);
        // count is the number of rows on this page, total the control's own figure. With offset
        // 40, limit 20 and a model of 45 rows, count is 5.
        result.insert(QStringLiteral("total"), guard ? guard->smartSearchTotalCount() : 0);
        return result;
    };
    auto pending = std::make_shared<QAutomationPendingReply>();
    ErrorPayload outcome;
    // The control signals the end of a page's search before it takes the
    // page's rows and total in (same call): the page is read once that call
    // has returned.
    const bool atOnce = waitForSearchController(
        control, window.timeoutMs, &outcome, control, [pending, answer, guard](const ErrorPayload& waited) {
            // These cases need no further rows: a wait error is answered as it is, and a vanished
            // control gives an answer with total 0.
            if (!waited.code.isEmpty() || !guard) {
                pending->resolve(waited.code.isEmpty() ? answer() : waited.toJson());
                return;
            }
            // The queued call runs from the event loop after the current signal has unwound.
            // Reading directly here would take the rows and total from before the page was stored.
            QMetaObject::invokeMethod(guard, [pending, answer] { pending->resolve(answer()); }, Qt::QueuedConnection);
        });
    // The wait was over within the call: outcome tells how it ended, the answer is returned
    // directly and the pending reply is not handed out.
    if (atOnce) {
        if (!outcome.code.isEmpty())
            return failed(outcome);
        OperationResult r;
        r.result = answer();
        return r;
    }
    OperationResult r;
    r.pending = pending;
    return r;
}

QJsonArray metaDataItemsToJson(const TreeModel* model, int offset, int limit)
{
    return metaDataModelPage(model, offset, limit);
}

OperationResult searchBookmarks(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    // A null service, a manager of another type and a missing control all end in the same
    // NOT_READY answer, given before any parameter is read.
    auto* manager = service ? qobject_cast<QArdunSearchManager*>(service->searchManager()) : nullptr;
    QArdunMetaDataControl* control = manager ? manager->bookmarkControl() : nullptr;
    if (!control)
        return failed({QStringLiteral("NOT_READY"), QStringLiteral("Bookmark search controller is not available"), 503});
    ErrorPayload error;
    SearchWindow window;
    if (!readSearchWindow(params, &window, &error))
        return failed(error);

    const QString channelId = paramWithAlias(params, QStringLiteral("channelID"), QStringLiteral("channelId"));
    QStringList channels;
    // The search always names its cameras: without a channel the viewable ones are listed, and an
    // empty list is refused here instead of being sent.
    if (channelId.isEmpty()) {
        channels = viewableChannels(service);
        if (channels.isEmpty())
            return failed({QStringLiteral("NOT_READY"), QStringLiteral("No viewable camera is available for bookmark search"),
                           503});
    } else {
        if (!service->getChannel(channelId))
            return failed({QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("No camera found with the specified channelID"),
                           404});
        channels = {channelId};
    }
    const QString keyword = params.value(QStringLiteral("keyword")).trimmed();

    // The control belongs to the manager and is used again by later calls, so earlier search
    // parameters are cleared before the new ones are set.
    control->clearSearchParam();
    // Offset and limit are not part of the query; they only select rows from the model afterwards.
    // The keyword may be empty and is passed on as it is.
    control->queryMetaData(keyword, window.start, window.end, 0, QStringLiteral("BOOKMARK"),
                           QString::fromLatin1(QArdunMetaDataControl::kBookmarkZudavId), true, QStringLiteral("Camera"),
                           channels, QString());

    return answerControlSearch(
        control,
        [](const QArdunSearchBaseControl* c) -> const TreeModel* {
            // The downcast holds because the control passed just above is a QArdunMetaDataControl;
            // the getter must not be used with another kind of control.
            return static_cast<const QArdunMetaDataControl*>(c)->metaDataModel();
        },
        requestId, QStringLiteral("search.bookmark"), window);
}

} // namespace automationdata
