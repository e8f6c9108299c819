// What the grid shows and what the signed-in user may open: the grid's tiles
// in screen order (windows.list), and the views and e-maps the rights let the
// user see (views.list, emaps.list). Entries the rights withhold are counted,
// never listed; the lists never fail for lack of rights.
#include "automation/qautomationbridge.h"

#include "dataservice/zoltdataservice.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunview.h"

#include <QDebug>
#include <QJsonArray>

namespace {
QJsonObject inventoryAnswer(const QString& requestId, const QJsonArray& items, int withheld)
{
    return {{QStringLiteral("status"), QStringLiteral("ok")},
            {QStringLiteral("apiVersion"), QStringLiteral("automation/v1")},
            {QStringLiteral("requestIdEcho"), requestId},
            {QStringLiteral("items"), items},
            {QStringLiteral("count"), int(items.size())},
            {QStringLiteral("filteredCount"), withheld}};
}

void logWithheld(const char* method, const QString& requestId, int withheld, qsizetype listed)
{
    if (withheld > 0)
        qWarning().nospace() << "[automation][permission] " << method << " withheld entries requestId: " << requestId
                             << " withheld: " << withheld << " listed: " << listed;
}
} // namespace

QAutomationBridge::OperationResult QAutomationBridge::listWindows(const QString& requestId)
{
    OperationResult out;
    ZoltDynamicGridView* grid = requireDynamicGridView(&out.error);
    if (!grid)
        return out;
    ZoltDataService* data = ZoltDataService::instance();
    QJsonArray windows;
    for (const GridTile& tile : collectGridTiles(grid)) {
        QArdunChannel* channel = tile.channelId.isEmpty() ? nullptr : data->getChannel(tile.channelId);
        windows.append(QJsonObject{{QStringLiteral("windowIndex"), tile.windowIndex},
                                   {QStringLiteral("guid"), tile.guid},
                                   {QStringLiteral("channelId"), tile.channelId},
                                   {QStringLiteral("itemType"), tile.itemType},
                                   {QStringLiteral("isActive"), tile.isActive},
                                   {QStringLiteral("visible"), tile.visible},
                                   {QStringLiteral("x"), tile.x},
                                   {QStringLiteral("y"), tile.y},
                                   {QStringLiteral("cameraName"), channel ? channel->channelName() : QString()}});
    }
    out.result = {{QStringLiteral("success"), true},
                  {QStringLiteral("apiVersion"), QStringLiteral("automation/v1")},
                  {QStringLiteral("requestIdEcho"), requestId},
                  {QStringLiteral("windows"), windows},
                  {QStringLiteral("count"), int(windows.size())}};
    return out;
}

QAutomationBridge::OperationResult QAutomationBridge::listViews(const QString& requestId)
{
    ZoltDataService* data = ZoltDataService::instance();
    QArdunAccessRight* rights = data->getArdunAccessRight();
    QJsonArray items;
    int withheld = 0;
    for (const QString& id : data->getViewIdList()) {
        QArdunView* view = data->getViewById(id);
        if (!view)
            continue;
        if (!rights || !rights->viewShowRight(id)) {
            ++withheld;
            continue;
        }
        items.append(QJsonObject{{QStringLiteral("id"), id},
                                 {QStringLiteral("name"), view->viewName()},
                                 {QStringLiteral("isFolder"), view->isFolder()}});
    }
    logWithheld("views.list", requestId, withheld, items.size());
    OperationResult out;
    out.result = inventoryAnswer(requestId, items, withheld);
    return out;
}

QAutomationBridge::OperationResult QAutomationBridge::listEmaps(const QString& requestId)
{
    ZoltDataService* data = ZoltDataService::instance();
    QArdunAccessRight* rights = data->getArdunAccessRight();
    QJsonArray items;
    int withheld = 0;
    for (const QString& id : data->getEMapIdList()) {
        QArdunEMap* emap = data->getEMapById(id);
        if (!emap)
            continue;
        if (!rights || !rights->emapShowRight(id)) {
            ++withheld;
            continue;
        }
        items.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), emap->name()}});
    }
    logWithheld("emaps.list", requestId, withheld, items.size());
    OperationResult out;
    out.result = inventoryAnswer(requestId, items, withheld);
    return out;
}
