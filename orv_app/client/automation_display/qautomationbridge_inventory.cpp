// What the grid shows and what the signed-in user may open: the grid's tiles
// in screen order (windows.list), one of them made the active tile
// (windows.activate.*), and the cameras, views and e-maps the rights let the
// user see (cameras.list, views.list, emaps.list). Entries the rights withhold are counted,
// never listed; the lists never fail for lack of rights.
#include "automation/qautomationbridge.h"

#include "dataservice/zoltdataservice.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunview.h"

#include <QDebug>
#include <QJsonArray>
#include <QRegularExpression>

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

namespace {
QJsonObject activated(const QString& requestId, const QString& guid)
{
    return {{QStringLiteral("success"), true},
            {QStringLiteral("apiVersion"), QStringLiteral("automation/v1")},
            {QStringLiteral("requestIdEcho"), requestId},
            {QStringLiteral("message"), QStringLiteral("Tile activated successfully")},
            {QStringLiteral("activatedGuid"), guid}};
}
} // namespace

QAutomationBridge::OperationResult QAutomationBridge::activateWindowByGuid(const QString& requestId,
                                                                          const QString& guid)
{
    OperationResult out;
    // The grid names the tiles it makes with 32 upper-case hexadecimal digits;
    // tiles loaded from a view keep the view cell's id, a UUID in its
    // hyphenated form, which windows.list reports too.
    static const QRegularExpression tileGuid(
        QStringLiteral("^([A-F0-9]{32}|[A-Fa-f0-9]{8}-[A-Fa-f0-9]{4}-[A-Fa-f0-9]{4}-[A-Fa-f0-9]{4}-[A-Fa-f0-9]{12})$"));
    if (!tileGuid.match(guid).hasMatch()) {
        out.error = {QStringLiteral("INVALID_GUID"),
                     QStringLiteral("Invalid guid format. Expected 32 uppercase hex characters (e.g., "
                                    "EA71689EA14041DD8691C48AF77DAB6D)"),
                     400};
        return out;
    }
    ZoltDynamicGridView* grid = requireDynamicGridView(&out.error);
    if (!grid)
        return out;
    if (grid->activateItemByGuid(guid) != 0) {
        out.error = {QStringLiteral("TILE_NOT_FOUND"), QStringLiteral("No tile found with the specified guid"), 404};
        return out;
    }
    out.result = activated(requestId, guid);
    return out;
}

QAutomationBridge::OperationResult QAutomationBridge::activateWindowByChannelId(const QString& requestId,
                                                                               const QString& channelId)
{
    OperationResult out;
    static const QRegularExpression channelPattern(QStringLiteral("^[A-Fa-f0-9]{32}$"));
    if (!channelPattern.match(channelId).hasMatch()) {
        out.error = {QStringLiteral("INVALID_CHANNEL_ID"),
                     QStringLiteral("Invalid channelId format. Expected 32 hex characters (e.g., "
                                    "ea71689ea14041dd8691c48af77dab6d)"),
                     400};
        return out;
    }
    ZoltDynamicGridView* grid = requireDynamicGridView(&out.error);
    if (!grid)
        return out;
    QString guid;
    switch (grid->activateItemByChannel(channelId, &guid)) {
    case 0:
        out.result = activated(requestId, guid);
        out.result.insert(QStringLiteral("channelId"), channelId);
        return out;
    case 2:
        out.error = {QStringLiteral("AMBIGUOUS_CHANNEL"),
                     QStringLiteral("Multiple tiles found with the same channelId. Use guid for precise activation."),
                     409};
        return out;
    default:
        out.error = {QStringLiteral("TILE_NOT_FOUND"), QStringLiteral("No tile found with the specified channelId"),
                     404};
        return out;
    }
}

QString QAutomationBridge::cameraTypeName(int type)
{
    static const char* const words[] = {"normal", "ptz", "fisheye", "omni", "mobile"};
    return type >= 0 && type < 5 ? QString::fromLatin1(words[type]) : QStringLiteral("unknown");
}

QString QAutomationBridge::fisheyeBrandName(int brand)
{
    static const char* const words[] = {"none", "immervision", "vivotek", "zdewarp", "grandeye", "dynacolor"};
    return brand >= 1 && brand <= 5 ? QString::fromLatin1(words[brand]) : QStringLiteral("none");
}

namespace {
QJsonObject cameraItem(const QString& id, QArdunChannel* channel)
{
    QArdunPTZInfo* ptz = channel->ptzInfo();
    QArdunFisheyeInfo* fisheye = channel->fisheyeInfo();
    QArdunManufacturerInfo* maker = channel->manufacturerInfo();
    const int capability = ptz ? ptz->ptzCapability() : 0;
    static const char* const bits[] = {"pan",     "tilt",     "zoom",     "focus",          "preset",         "homePos",
                                       "setPos",  "tracking", "continuousMove", "continuousMoveX", "autofocus"};
    QJsonObject capabilities;
    for (int bit = 0; bit < 11; ++bit)
        capabilities.insert(QLatin1String(bits[bit]), (capability & (1 << bit)) != 0);
    QJsonArray presets;
    if (ptz) {
        const QStringList names = ptz->ptzPresetNameList();
        for (int i = 0; i < names.size(); ++i)
            if (!names.at(i).isEmpty())
                presets.append(QJsonObject{{QStringLiteral("index"), i + 1}, {QStringLiteral("name"), names.at(i)}});
    }
    QJsonObject fisheyeObject{{QStringLiteral("supported"), fisheye && fisheye->isFishEye()}};
    if (fisheye && fisheye->isFishEye()) {
        static const char* const mounts[] = {"ceiling", "wall", "desk"};
        const int mount = fisheye->mountType();
        fisheyeObject.insert(QStringLiteral("type"), fisheye->fisheyeType());
        fisheyeObject.insert(QStringLiteral("mountType"),
                             mount >= 0 && mount < 3 ? QString::fromLatin1(mounts[mount]) : QStringLiteral("unknown"));
        fisheyeObject.insert(QStringLiteral("brand"), QAutomationBridge::fisheyeBrandName(fisheye->brandType()));
    }
    return {{QStringLiteral("cameraId"), id},
            {QStringLiteral("cameraName"), channel->channelName()},
            {QStringLiteral("channelIndex"), channel->channelIndex()},
            {QStringLiteral("displayName"), channel->displayName()},
            {QStringLiteral("cameraType"), QAutomationBridge::cameraTypeName(channel->cameraType())},
            {QStringLiteral("vendor"), maker ? maker->cameraBrandText() : QString()},
            {QStringLiteral("model"), maker ? maker->cameraModelText() : QString()},
            {QStringLiteral("ptzSupport"), ptz && ptz->ptzSupport()},
            {QStringLiteral("ptzCapability"), capability},
            {QStringLiteral("capabilitiesLoaded"), ptz != nullptr},
            {QStringLiteral("ptzCapabilities"), capabilities},
            {QStringLiteral("presets"), presets},
            {QStringLiteral("fisheye"), fisheyeObject}};
}
} // namespace

QAutomationBridge::OperationResult QAutomationBridge::listCameras(const QString& requestId)
{
    ZoltDataService* data = ZoltDataService::instance();
    QArdunAccessRight* rights = data->getArdunAccessRight();
    QJsonArray items;
    int withheld = 0;
    for (const QString& id : data->getChannelIdList()) {
        QArdunChannel* channel = data->getChannel(id);
        if (!channel)
            continue;
        QArdunChannelRight* right = rights ? rights->getArdunChannelRight(id) : nullptr;
        if (!right || !right->videoRight()) {
            ++withheld;
            continue;
        }
        items.append(cameraItem(id, channel));
    }
    logWithheld("cameras.list", requestId, withheld, items.size());
    OperationResult out;
    out.result = inventoryAnswer(requestId, items, withheld);
    return out;
}
