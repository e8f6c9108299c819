// The data methods: each runs its operation of automation_data/ on the GUI
// thread over the data service and answers its result, its error or a
// pending answer.
#include "automation/qautomationserver.h"

#include <QSet>
#include <QThread>

#include "automation/qautomationbridge.h"
#include "automation/qautomationparams.h"
#include "automation_data/automationbookmarks.h"
#include "automation_data/automationbookmarksearch.h"
#include "automation_data/automationplatesearch.h"
#include "automation_data/automationdeepsearch.h"
#include "automation_data/automationevents.h"
#include "automation_data/automationfacesearch.h"
#include "automation_data/automationhumancount.h"
#include "automation_data/automationsearchresults.h"
#include "automation_data/automationexports.h"
#include "automation_data/automationrules.h"
#include "automation_data/automationschedules.h"
#include "automation_data/automationtasks.h"
#include "automation_data/automationtesthooks.h"
#include "automation_data/automationuistate.h"
#include "automation_data/automationwizard.h"
#include "dataservice/zoltdataservice.h"

namespace {
using DataOperation = QAutomationBridge::OperationResult (*)(ZoltDataService*, const QString&, const QAutomationParams&);

// Adapts an operation that needs the data service and parsed parameters to the table's handler
// signature. The closure copies the server pointer and the function pointer, so it must not
// outlive the server, and operation must be non-null because it is called without a test.
QAutomationServer::Handler dataHandler(QAutomationServer* server, DataOperation operation)
{
    // Both captures are by value: they are parameters of dataHandler, which has long returned when
    // a request arrives, so references would dangle.
    return [server, operation](const QString& id, const QJsonObject& params) -> QAutomationServer::HandlerReply {
        // The handler does not switch threads itself; the caller must already be on the GUI
        // thread. The test comes first so that a call from elsewhere gets its error before the
        // data service or the parameters are touched.
        if (QThread::currentThread() != server->guiThread())
            return QAutomationServer::marshalError(QAutomationServer::DispatchOutcome::NoGuiThread);
        // The service is fetched on each call instead of being captured at registration. toReply()
        // yields either a finished object or a pending reply, and dispatch() tells the two apart
        // by reply.pending.
        return operation(ZoltDataService::instance(), id, QAutomationParams::fromJson(params)).toReply();
    };
}
// An operation that reads the request's params object itself.
using JsonOperation = QAutomationBridge::OperationResult (*)(const QString&, const QJsonObject&);

// Keeps the thread rule of dataHandler but skips QAutomationParams, so members reach the operation
// with the JSON types the client sent.
QAutomationServer::Handler jsonHandler(QAutomationServer* server, JsonOperation operation)
{
    return [server, operation](const QString& id, const QJsonObject& params) -> QAutomationServer::HandlerReply {
        if (QThread::currentThread() != server->guiThread())
            return QAutomationServer::marshalError(QAutomationServer::DispatchOutcome::NoGuiThread);
        return operation(id, params).toReply();
    };
}
// An operation of the request id alone.
using IdOperation = QAutomationBridge::OperationResult (*)(const QString&);

// The closure leaves its params argument unnamed: members sent with such a method are ignored
// here, though dispatch() has already run its list and permission checks on them.
QAutomationServer::Handler idHandler(QAutomationServer* server, IdOperation operation)
{
    return [server, operation](const QString& id, const QJsonObject&) -> QAutomationServer::HandlerReply {
        if (QThread::currentThread() != server->guiThread())
            return QAutomationServer::marshalError(QAutomationServer::DispatchOutcome::NoGuiThread);
        return operation(id).toReply();
    };
}

// A rule or schedule write: the data service and the request's typed JSON
// members.
template <QAutomationBridge::OperationResult (*operation)(ZoltDataService*, const QString&, const QJsonObject&)>
QAutomationBridge::OperationResult onDataService(const QString& id, const QJsonObject& params)
{
    // The operation is a template argument so that each instantiation is an ordinary function with
    // the JsonOperation signature, which jsonHandler can store as a pointer. A lambda capturing
    // the operation would not convert to one. The service is reached only after jsonHandler's
    // thread check.
    return operation(ZoltDataService::instance(), id, params);
}
// The operation a typed search's alias selects (exact comparison); any
// other alias ("metadata") is the event search.
DataOperation searchOperation(const QString& alias)
{
    // The comparison is case-sensitive and nothing is normalised beforehand, which is why the
    // hyphenated and the joined spellings are each listed. "Face" would match no branch.
    if (alias == QLatin1String("face"))
        return &automationdata::searchFaces;
    if (alias == QLatin1String("face-profiles") || alias == QLatin1String("faceprofiles"))
        return &automationdata::listFaceProfiles;
    if (alias == QLatin1String("facebyphoto") || alias == QLatin1String("face-by-photo"))
        return &automationdata::searchFacesByPhoto;
    if (alias == QLatin1String("license-plate") || alias == QLatin1String("licenseplate"))
        return &automationdata::searchLicensePlates;
    if (alias == QLatin1String("bookmark"))
        return &automationdata::searchBookmarks;
    // Because of this last return the result is never null, and a misspelt alias gives the event
    // search instead of an error. A new search type needs its own branch above before it is
    // registered.
    return &automationdata::searchEvents;
}
} // namespace

// Only fills m_handlers; no operation runs here. dispatch() finds a method by its exact name, so
// the spelling and case of each key are part of the protocol.
void QAutomationServer::registerDataHandlers()
{
    m_handlers.insert(QStringLiteral("bookmark.add"), dataHandler(this, &automationdata::addBookmark));
    m_handlers.insert(QStringLiteral("bookmark.remove"), dataHandler(this, &automationdata::removeBookmark));
    m_handlers.insert(QStringLiteral("bookmark.list"), dataHandler(this, &automationdata::queryBookmarks));
    m_handlers.insert(QStringLiteral("task.list"), dataHandler(this, &automationdata::listTasks));
    // One task's record, whatever its type, under three names.
    for (const char* name : {"task.status", "export.status", "export.download"})
        m_handlers.insert(QString::fromLatin1(name), dataHandler(this, &automationdata::getTaskStatus));
    // The typed searches: one registrar, the method's alias picks the operation
    // and is handed on as the params' searchType.
    const auto registerSearch = [this](const QString& method, const QString& alias) {
        // The operation is fixed once, at registration. A searchType sent by the client therefore
        // cannot change which operation a method runs.
        const DataOperation operation = searchOperation(alias);
        // Keeps a null pointer out of the table, where it would only be called at the first
        // request. It matters if searchOperation ever gains a branch that returns null.
        if (!operation)
            return;
        // dataHandler does not fit here because it parses with fromJson, while a typed search must
        // also pass its alias to the parser. The thread check is therefore repeated in this
        // closure.
        m_handlers.insert(method, [this, operation, alias](const QString& id, const QJsonObject& params) -> HandlerReply {
            if (QThread::currentThread() != guiThread())
                return marshalError(DispatchOutcome::NoGuiThread);
            return operation(ZoltDataService::instance(), id, QAutomationParams::forTypedSearch(alias, params)).toReply();
        });
    };
    // Traced: "metadata" equals none of the aliases in searchOperation, so the final return
    // selects searchEvents, and each request is parsed with forTypedSearch("metadata", params).
    registerSearch(QStringLiteral("search.event"), QStringLiteral("metadata"));
    registerSearch(QStringLiteral("search.face"), QStringLiteral("face"));
    registerSearch(QStringLiteral("search.faceProfiles"), QStringLiteral("face-profiles"));
    // Runs searchBookmarks, whereas bookmark.list above runs queryBookmarks: two separate
    // operations, so a change to one has to be considered for the other.
    registerSearch(QStringLiteral("search.bookmark"), QStringLiteral("bookmark"));
    registerSearch(QStringLiteral("search.faceByPhoto"), QStringLiteral("face-by-photo"));
    registerSearch(QStringLiteral("search.licensePlate"), QStringLiteral("license-plate"));
    // Goes through dataHandler, not registerSearch, so no alias is added and the operation sees
    // just the parameters the client sent.
    m_handlers.insert(QStringLiteral("search.results"), dataHandler(this, &automationdata::fetchSearchResults));
    // Written out by hand because deepSearch takes the value made by deepSearchParamsFromJson,
    // which does not match the DataOperation signature.
    m_handlers.insert(QStringLiteral("search.deep"),
                      [this](const QString& id, const QJsonObject& params) -> QAutomationServer::HandlerReply {
                          if (QThread::currentThread() != guiThread())
                              return QAutomationServer::marshalError(QAutomationServer::DispatchOutcome::NoGuiThread);
                          return automationdata::deepSearch(ZoltDataService::instance(), id, automationdata::deepSearchParamsFromJson(params))
                              .toReply();
                      });
    // People counting: the services and their counters, then one counter's
    // counts (the bridge remembers the subject the panel last showed).
    m_handlers.insert(QStringLiteral("search.humanTasks"), dataHandler(this, &automationdata::listHumanCountingTasks));
    // Also written out by hand: searchHumanCount takes the remembered subject as an extra argument
    // before the id, so dataHandler cannot wrap it.
    m_handlers.insert(QStringLiteral("search.humanCount"),
                      [this](const QString& id, const QJsonObject& params) -> QAutomationServer::HandlerReply {
                          if (QThread::currentThread() != guiThread())
                              return QAutomationServer::marshalError(QAutomationServer::DispatchOutcome::NoGuiThread);
                          // The subject is read on each request, after the thread check, so it is
                          // the current one and not the one at registration. bridge() is
                          // dereferenced here and must be set by the time a request arrives.
                          return automationdata::searchHumanCount(ZoltDataService::instance(),
                                                                  bridge()->lastSyncedHumanSubject, id,
                                                                  QAutomationParams::fromJson(params))
                              .toReply();
                      });
    m_handlers.insert(QStringLiteral("task.unfinishedCount"), dataHandler(this, &automationdata::countUnfinishedTasks));

    // Exports: export.start picks its route on the raw params (a server
    // export names its destination); task.stop and task.remove both stop a
    // task through the export cancel.
    const Handler clientExport = dataHandler(this, &automationdata::startExport);
    // The two export handlers are built once as ordinary handlers, each with its own thread check,
    // so the closure that chooses between them needs none.
    const Handler serverExport = dataHandler(this, &automationdata::startServerExport);
    // Copies both handlers, since the local variables are gone when this function returns.
    m_handlers.insert(QStringLiteral("export.start"),
                      [clientExport, serverExport](const QString& id, const QJsonObject& params) {
                          // isServerExportRequest runs before the chosen handler's thread check,
                          // so it must stay a plain look at params that touches neither GUI
                          // objects nor the data service.
                          return automationdata::isServerExportRequest(params) ? serverExport(id, params)
                                                                               : clientExport(id, params);
                      });
    m_handlers.insert(QStringLiteral("export.list"), dataHandler(this, &automationdata::listExports));
    m_handlers.insert(QStringLiteral("export.cancel"), dataHandler(this, &automationdata::cancelExport));
    // QStringLiteral needs a literal at compile time, so the names taken from a loop variable are
    // converted with fromLatin1; they must stay within Latin-1.
    for (const char* name : {"task.stop", "task.remove"})
        m_handlers.insert(QString::fromLatin1(name), dataHandler(this, &automationdata::stopTask));
    // UI state and test hooks.
    m_handlers.insert(QStringLiteral("ui.getActiveTab"), dataHandler(this, &automationdata::getActiveTab));
    m_handlers.insert(QStringLiteral("ui.getFaceSearchState"), dataHandler(this, &automationdata::getFaceSearchState));
    m_handlers.insert(QStringLiteral("test.channels.list"), dataHandler(this, &automationdata::listTestChannels));
    // The named-object hooks answer without the request id.
    m_handlers.insert(QStringLiteral("test.ui.click"), jsonHandler(this, [](const QString&, const QJsonObject& params) {
                          // This adapter drops the id, which clickTestObject does not take. It
                          // must stay free of captures: only a lambda without them converts to the
                          // JsonOperation pointer.
                          return automationdata::clickTestObject(params);
                      }));
    m_handlers.insert(QStringLiteral("test.ui.getProperty"),
                      jsonHandler(this, [](const QString&, const QJsonObject& params) {
                          return automationdata::getTestObjectProperty(params);
                      }));
    m_handlers.insert(QStringLiteral("test.ui.setProperty"),
                      jsonHandler(this, [](const QString&, const QJsonObject& params) {
                          return automationdata::setTestObjectProperty(params);
                      }));
    m_handlers.insert(QStringLiteral("test.getState"), dataHandler(this, &automationdata::getTestState));
    // One of the two methods dispatch() refuses with TRUST_REQUIRED before the handshake. That
    // gate compares the literal name, so renaming this entry without changing dispatch() would
    // take the method out of the gate.
    m_handlers.insert(QStringLiteral("test.reset"), dataHandler(this, &automationdata::resetTestState));
    m_handlers.insert(QStringLiteral("test.getCurrentView"), dataHandler(this, &automationdata::getCurrentView));
    m_handlers.insert(QStringLiteral("test.getCurrentCamera"), dataHandler(this, &automationdata::getCurrentCamera));
    m_handlers.insert(QStringLiteral("test.getCurrentEmap"), dataHandler(this, &automationdata::getCurrentEmap));
    // The rule wizard.
    m_handlers.insert(QStringLiteral("eventRule.wizard.open"), jsonHandler(this, &automationdata::wizardOpenMethod));
    m_handlers.insert(QStringLiteral("eventRule.wizard.openEdit"),
                      jsonHandler(this, &automationdata::wizardOpenEditMethod));
    // The wizard methods wrapped by idHandler work on the request id alone; one that starts to
    // need a parameter has to move to jsonHandler or dataHandler.
    m_handlers.insert(QStringLiteral("eventRule.wizard.openEventSelector"),
                      idHandler(this, &automationdata::openWizardEventSelector));
    m_handlers.insert(QStringLiteral("eventRule.wizard.openActionSelector"),
                      idHandler(this, &automationdata::openWizardActionSelector));
    m_handlers.insert(QStringLiteral("eventRule.wizard.selectType"),
                      jsonHandler(this, &automationdata::wizardSelectTypeMethod));
    m_handlers.insert(QStringLiteral("eventRule.wizard.listTypes"), idHandler(this, &automationdata::listWizardTypes));
    m_handlers.insert(QStringLiteral("eventRule.wizard.close"), idHandler(this, &automationdata::closeEventRuleWizard));
    m_handlers.insert(QStringLiteral("eventRule.wizard.screenshot"),
                      idHandler(this, &automationdata::captureEventRuleWizard));

    // Event rules and schedules: reads and deletes from the parameter list, the
    // creates and updates from the request's JSON members.
    m_handlers.insert(QStringLiteral("eventRule.list"), dataHandler(this, &automationdata::listEventRules));
    m_handlers.insert(QStringLiteral("eventRule.get"), dataHandler(this, &automationdata::getEventRule));
    // createEventRule takes the raw JSON object, not QAutomationParams, so it needs jsonHandler;
    // onDataService adds the service argument that JsonOperation lacks.
    m_handlers.insert(QStringLiteral("eventRule.create"), jsonHandler(this, &onDataService<&automationdata::createEventRule>));
    m_handlers.insert(QStringLiteral("eventRule.update"), jsonHandler(this, &onDataService<&automationdata::updateEventRule>));
    m_handlers.insert(QStringLiteral("eventRule.delete"), dataHandler(this, &automationdata::deleteEventRule));
    // Also a write, yet it reads the parsed parameter list as the reads and deletes do, unlike
    // create and update.
    m_handlers.insert(QStringLiteral("eventRule.setEnabled"), dataHandler(this, &automationdata::setEventRuleEnabled));
    m_handlers.insert(QStringLiteral("schedule.list"), dataHandler(this, &automationdata::listSchedules));
    m_handlers.insert(QStringLiteral("schedule.get"), dataHandler(this, &automationdata::getSchedule));
    // Takes the same path as the rule writes: jsonHandler checks the thread, then onDataService
    // supplies the service.
    m_handlers.insert(QStringLiteral("schedule.create"), jsonHandler(this, &onDataService<&automationdata::createSchedule>));
    m_handlers.insert(QStringLiteral("schedule.update"), jsonHandler(this, &onDataService<&automationdata::updateSchedule>));
    m_handlers.insert(QStringLiteral("schedule.delete"), dataHandler(this, &automationdata::deleteSchedule));

    // Listed but not built: answered on the server's thread, parameters
    // ignored, nothing handed to the GUI thread.
    for (const char* name : {"bookmark.goto", "search.export", "task.add", "task.run"})
        m_handlers.insert(QString::fromLatin1(name), [](const QString&, const QJsonObject&) -> HandlerReply {
            // Having an entry in the table makes dispatch() answer these names with
            // NOT_IMPLEMENTED and 501 rather than METHOD_NOT_FOUND and 404. The closure touches no
            // shared state, so it needs no thread check. The checks in dispatch() still come first
            // and can refuse the call with their own error.
            return ErrorPayload{QStringLiteral("NOT_IMPLEMENTED"),
                                QStringLiteral("Not implemented in current bridge version"), 501}
                .toJson();
        });
}

