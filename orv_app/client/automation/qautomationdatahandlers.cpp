// The data methods: each runs its operation of automation_data/ on the GUI
// thread over the data service and answers its result, its error or a
// pending answer.
#include "automation/qautomationserver.h"

#include <QSet>
#include <QThread>

#include "automation/qautomationbridge.h"
#include "automation/qautomationparams.h"
#include "automation_data/automationbookmarks.h"
#include "automation_data/automationevents.h"
#include "automation_data/automationtasks.h"
#include "dataservice/zoltdataservice.h"

namespace {
using DataOperation = QAutomationBridge::OperationResult (*)(ZoltDataService*, const QString&, const QAutomationParams&);

QAutomationServer::Handler dataHandler(QAutomationServer* server, DataOperation operation)
{
    return [server, operation](const QString& id, const QJsonObject& params) -> QAutomationServer::HandlerReply {
        if (QThread::currentThread() != server->guiThread())
            return QAutomationServer::marshalError(QAutomationServer::DispatchOutcome::NoGuiThread);
        return operation(ZoltDataService::instance(), id, QAutomationParams::fromJson(params)).toReply();
    };
}
// The operation a typed search's alias selects (exact comparison). Aliases
// of searches whose operations are not built yet select none; any other
// alias ("metadata") is the event search.
DataOperation searchOperation(const QString& alias)
{
    static const QSet<QString> notYetBuilt{"face",          "face-profiles", "faceprofiles", "facebyphoto",
                                           "face-by-photo", "licenseplate",  "license-plate", "bookmark"};
    if (notYetBuilt.contains(alias))
        return nullptr;
    return &automationdata::searchEvents;
}
} // namespace

void QAutomationServer::registerDataHandlers()
{
    m_handlers.insert(QStringLiteral("bookmark.add"), dataHandler(this, &automationdata::addBookmark));
    m_handlers.insert(QStringLiteral("bookmark.remove"), dataHandler(this, &automationdata::removeBookmark));
    m_handlers.insert(QStringLiteral("bookmark.list"), dataHandler(this, &automationdata::queryBookmarks));
    m_handlers.insert(QStringLiteral("task.list"), dataHandler(this, &automationdata::listTasks));
    // One task's record, whatever its type, under three names.
    for (const char* name : {"task.status", "export.status", "export.download"})
        m_handlers.insert(QString::fromLatin1(name), dataHandler(this, &automationdata::getTaskStatus));
    // The typed searches: one registrar, the method's alias picks the operation.
    const auto registerSearch = [this](const QString& method, const QString& alias) {
        if (const DataOperation operation = searchOperation(alias))
            m_handlers.insert(method, dataHandler(this, operation));
    };
    registerSearch(QStringLiteral("search.event"), QStringLiteral("metadata"));
    registerSearch(QStringLiteral("search.face"), QStringLiteral("face"));
    registerSearch(QStringLiteral("search.faceProfiles"), QStringLiteral("face-profiles"));
    registerSearch(QStringLiteral("search.bookmark"), QStringLiteral("bookmark"));
    registerSearch(QStringLiteral("search.faceByPhoto"), QStringLiteral("face-by-photo"));
    registerSearch(QStringLiteral("search.licensePlate"), QStringLiteral("license-plate"));
    m_handlers.insert(QStringLiteral("task.unfinishedCount"), dataHandler(this, &automationdata::countUnfinishedTasks));
}
