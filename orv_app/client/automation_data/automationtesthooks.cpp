/*
 * Gives automated tests a view of the client's state and a way to act on its user interface. The
 * state operations read the data service, the main frame and the grid, and report a missing frame
 * or grid as null values instead of an error. The object operations take a name through fixed
 * steps: parameters present, name on the allowlist, exactly one match in the main window, then the
 * click or the property access. The helpers for those steps write their failure into the caller's
 * result and return false, null or an invalid property, upon which the caller returns that result
 * at once.
 */
#include "automationtesthooks.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <cmath>
#include <limits>

#include "appstate/globaldata.h"
#include "automationdataparams.h"
#include "automationexports.h"
#include "dataservice/zoltdataservice.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunview.h"
#include "settings/treemodel.h"
#include "timeline/qexportcontrol.h"
#include "timeline/qexportobject.h"

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;

// A result holding only an error; the state operations return it directly, while the object
// operations fill `error` in their own result.
OperationResult failed(const QString& code, const QString& message, int status)
{
    OperationResult r;
    r.error = {code, message, status};
    return r;
}

OperationResult notReady()
{
    return failed(QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"), 503);
}

// The lookups here report no error: a missing frame or grid is a state.
QObject* mainFrameOrNull()
{
    QAutomationServer::ErrorPayload ignored;
    return QAutomationBridge::requireMainFrame(&ignored);
}

ZoltDynamicGridView* gridOrNull()
{
    QAutomationServer::ErrorPayload ignored;
    return QAutomationBridge::requireDynamicGridView(&ignored);
}

// Lets a client tell "none" from a value: an empty text becomes JSON null, never "".
QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// `service` must not be null. An empty id and an id the service does not know both give an empty
// name.
QString viewName(ZoltDataService* service, const QString& id)
{
    QArdunView* view = id.isEmpty() ? nullptr : service->getViewById(id);
    return view ? view->viewName() : QString();
}

// The state follows from two facts: logged in is "connected"; not logged in is "idle" without a
// login profile and "disconnected" with one. The address and port are given only while connected.
QJsonObject sessionState(ZoltDataService* service)
{
    if (service->isLoggedIn())
        return {{QStringLiteral("state"), QStringLiteral("connected")},
                {QStringLiteral("profileGuid"), service->loginProfileGUID()},
                {QStringLiteral("ip"), service->ip()},
                {QStringLiteral("port"), int(service->port())}};
    if (service->loginProfileGUID().isEmpty())
        return {{QStringLiteral("state"), QStringLiteral("idle")}};
    return {{QStringLiteral("state"), QStringLiteral("disconnected")},
            {QStringLiteral("profileGuid"), service->loginProfileGUID()}};
}

// The tiles of the grid that show a camera.
int cameraTileCount(ZoltDynamicGridView* grid)
{
    // Tiles with an empty channel id are passed over: a grid of four tiles, one of them without a
    // channel, counts 3.
    int count = 0;
    for (const QAutomationBridge::GridTile& tile : QAutomationBridge::collectGridTiles(grid))
        if (!tile.channelId.isEmpty())
            ++count;
    return count;
}

QQuickWindow* mainWindow()
{
    // Null when there is no main window or it is not a Qt Quick window; findTarget reports both as
    // WINDOW_NOT_FOUND.
    return qobject_cast<QQuickWindow*>(GlobalData::instance()->mainWindow());
}

} // namespace

QList<BackgroundTaskObject*> pendingExportTasks(ZoltDataService* service)
{
    QList<BackgroundTaskObject*> tasks;
    auto* model = service ? qobject_cast<TreeModel*>(service->bgTaskModel()) : nullptr;
    if (!model)
        return tasks;
    for (int row = 0; row < model->rowCount(); ++row) {
        // The cast keeps client exports only, so tasks of other classes never enter the list.
        // resetTestState relies on this when it casts the entries back.
        auto* task = qobject_cast<QExportObject*>(model->data(row).value<QObject*>());
        if (task && (task->taskState() == BackgroundTaskObject::NotStarted ||
                     task->taskState() == BackgroundTaskObject::Ongoing))
            tasks.append(task);
    }
    return tasks;
}

OperationResult getTestState(ZoltDataService* service, const QString& requestId, const QAutomationParams&)
{
    if (!service)
        return notReady();
    // Stays null unless both the main frame and the grid exist.
    QJsonValue activeView = QJsonValue::Null;
    if (mainFrameOrNull()) {
        if (ZoltDynamicGridView* grid = gridOrNull()) {
            QJsonObject view;
            const QString id = grid->property("activeViewId").toString();
            // An id the service cannot resolve is left out together with the name, so the view
            // object may hold just "channelCount".
            if (QArdunView* known = id.isEmpty() ? nullptr : service->getViewById(id)) {
                view.insert(QStringLiteral("id"), id);
                view.insert(QStringLiteral("name"), known->viewName());
            }
            view.insert(QStringLiteral("channelCount"), cameraTileCount(grid));
            activeView = view;
        }
    }
    OperationResult r;
    r.result = resultEnvelope(requestId, QStringLiteral("test.getState"));
    r.result.insert(QStringLiteral("session"), sessionState(service));
    r.result.insert(QStringLiteral("activeView"), activeView);
    r.result.insert(QStringLiteral("pendingExports"), int(pendingExportTasks(service).size()));
    // Taken from the service's own counter and not from the list above, so the two numbers are
    // independent.
    r.result.insert(QStringLiteral("pendingTasks"), service->unfinishedTaskNum());
    return r;
}

OperationResult resetTestState(ZoltDataService* service, const QString& requestId, const QAutomationParams&)
{
    if (!service)
        return notReady();
    // Client exports are cancelled through the control that runs them; the
    // list is taken first, as a cancel removes its task from the task list.
    int cancelled = 0;
    // No error is wanted from the lookup: without an export control nothing is cancelled and the
    // reset still succeeds with a count of 0.
    if (QExportControl* control = requireExportControl(nullptr)) {
        for (BackgroundTaskObject* task : pendingExportTasks(service)) {
            // The static cast holds because pendingExportTasks appends nothing but QExportObject.
            control->cancelExport(static_cast<QExportObject*>(task));
            // Counts the cancels asked for; the control gives no outcome here.
            ++cancelled;
        }
    }
    bool resetView = false;
    if (QObject* frame = mainFrameOrNull()) {
        // The tab is written only when it differs, so "resetView" tells whether the reset had to
        // change it. A second reset in a row normally answers false.
        if (frame->property("activeTab").toString() != QLatin1String("main")) {
            frame->setProperty("activeTab", QStringLiteral("main"));
            resetView = true;
        }
    }
    qInfo().noquote() << "[automation][test] reset requestId:" << requestId << "cancelledTasks:" << cancelled
                      << "clearedNotifications:" << 0 << "resetView:" << (resetView ? "true" : "false");
    OperationResult r;
    r.result = resultEnvelope(requestId, QStringLiteral("test.reset"));
    r.result.insert(QStringLiteral("cancelledTasks"), cancelled);
    // A constant 0: no notifications are cleared by this operation.
    r.result.insert(QStringLiteral("clearedNotifications"), 0);
    r.result.insert(QStringLiteral("resetView"), resetView);
    return r;
}

OperationResult getCurrentView(ZoltDataService* service, const QString& requestId, const QAutomationParams&)
{
    if (!service)
        return notReady();
    ZoltDynamicGridView* grid = gridOrNull();
    const QString id = grid ? grid->property("activeViewId").toString() : QString();
    OperationResult r;
    r.result = resultEnvelope(requestId, QStringLiteral("test.getCurrentView"));
    r.result.insert(QStringLiteral("viewId"), textOrNull(id));
    // The id and the name can differ in presence: an active view the service does not know gives
    // its id with a null name.
    r.result.insert(QStringLiteral("viewName"), textOrNull(viewName(service, id)));
    return r;
}

OperationResult getCurrentCamera(ZoltDataService* service, const QString& requestId, const QAutomationParams&)
{
    if (!service)
        return notReady();
    const QList<QAutomationBridge::GridTile> tiles = QAutomationBridge::collectGridTiles(gridOrNull());
    // The first active tile wins should several be marked. The iterator points into `tiles`, which
    // therefore has to outlive the reads below.
    const auto active = std::find_if(tiles.begin(), tiles.end(), [](const auto& tile) { return tile.isActive; });
    OperationResult r;
    r.result = resultEnvelope(requestId, QStringLiteral("test.getCurrentCamera"));
    const bool found = active != tiles.end();
    // An active tile may show no camera. Then "channelId" and "cameraName" are null, while "guid",
    // "itemType" and "isActive" still describe the tile.
    const QString channelId = found ? active->channelId : QString();
    QArdunChannel* channel = channelId.isEmpty() ? nullptr : service->getChannel(channelId);
    r.result.insert(QStringLiteral("channelId"), textOrNull(channelId));
    r.result.insert(QStringLiteral("cameraName"), textOrNull(channel ? channel->channelName() : QString()));
    r.result.insert(QStringLiteral("guid"), found ? QJsonValue(active->guid) : QJsonValue(QJsonValue::Null));
    r.result.insert(QStringLiteral("itemType"), found ? QJsonValue(active->itemType) : QJsonValue(QJsonValue::Null));
    r.result.insert(QStringLiteral("isActive"), found);
    return r;
}

OperationResult getCurrentEmap(ZoltDataService* service, const QString& requestId, const QAutomationParams&)
{
    if (!service)
        return notReady();
    ZoltDynamicGridView* grid = gridOrNull();
    const QString id = grid ? grid->property("activeEmapId").toString() : QString();
    // An empty id is not looked up, and an unknown one keeps "emapId" but gives a null "emapName".
    QArdunEMap* emap = id.isEmpty() ? nullptr : service->getEMapById(id);
    OperationResult r;
    r.result = resultEnvelope(requestId, QStringLiteral("test.getCurrentEmap"));
    r.result.insert(QStringLiteral("emapId"), textOrNull(id));
    r.result.insert(QStringLiteral("emapName"), textOrNull(emap ? emap->name() : QString()));
    return r;
}

OperationResult listTestChannels(ZoltDataService* service, const QString& requestId, const QAutomationParams&)
{
    if (!service)
        return notReady();
    OperationResult r;
    // This answer is put together by hand instead of through resultEnvelope, so its members are
    // exactly these three.
    r.result = {{QStringLiteral("status"), QStringLiteral("ok")},
                {QStringLiteral("requestIdEcho"), requestId},
                {QStringLiteral("channels"), QJsonArray::fromStringList(service->getChannelIdList())}};
    return r;
}

// ---- named-object hooks ----

bool isTestObjectAllowed(const QString& objectName)
{
    // Names are matched by prefix and case: "menuItem_open" passes, "MenuItem_open" and "open" do
    // not. Adding a prefix here opens every object so named to clicks and to property reads and
    // writes.
    static const QStringList prefixes{QStringLiteral("menuItem_")};
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const QString& prefix) { return objectName.startsWith(prefix, Qt::CaseSensitive); });
}

QObject* findTestObject(QObject* root, const QString& objectName, QString* code)
{
    // A set, because the same object can be reached both through the window and through its
    // content item, and must then count once.
    QSet<QObject*> found;
    if (root) {
        // findChildren searches below an object but never returns the object itself, so the root
        // is compared separately, as is the content item further down.
        if (root->objectName() == objectName)
            found.insert(root);
        for (QObject* object : root->findChildren<QObject*>(objectName))
            found.insert(object);
        // A window's items hang below its content item, not always below
        // the window itself.
        if (auto* window = qobject_cast<QQuickWindow*>(root)) {
            QQuickItem* content = window->contentItem();
            if (content->objectName() == objectName)
                found.insert(content);
            for (QObject* object : content->findChildren<QObject*>(objectName))
                found.insert(object);
        }
    }
    // Only a single match is accepted. Two distinct objects of the same name give
    // OBJECT_NOT_UNIQUE, as picking one would depend on the set's order.
    if (found.size() == 1) {
        code->clear();
        return *found.begin();
    }
    *code = found.isEmpty() ? QStringLiteral("OBJECT_NOT_FOUND") : QStringLiteral("OBJECT_NOT_UNIQUE");
    return nullptr;
}

QJsonValue testPropertyToJson(const QVariant& value)
{
    // These four types keep their JSON kind. Any other goes out as text, which is empty for a
    // value that has no text form, such as an object pointer.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    default:
        return value.toString();
    }
}

// The property type matters for numbers only; booleans and texts are passed on as they are, and
// the property's write has to convert them.
QVariant testPropertyFromJson(const QJsonValue& value, int propertyType)
{
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        // Fractions are cut towards zero for the two integer types: 2.9 becomes 2 and -2.9 becomes
        // -2.
        const double number = std::trunc(value.toDouble());
        // The clamp comes before the cast, as converting a double outside the range of int is
        // undefined in C++. A value of 3000000000 is stored as 2147483647.
        if (propertyType == QMetaType::Int)
            return int(std::clamp(number, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
        // The bound is the largest double below 2^63. The maximum of qint64 itself would round up
        // to 2^63 as a double, and casting that would overflow.
        if (propertyType == QMetaType::LongLong)
            return qint64(std::clamp(number, -9.2233720368547748e18, 9.2233720368547748e18));
        // Other property types get the number uncut, so 0.5 stays 0.5.
        return value.toDouble();
    }
    // Null, arrays and objects all end as an empty text.
    return QString();
}

namespace {

// Object name (and property) as text; a member that is absent or no string
// reads as empty.
QString textMember(const QJsonObject& params, const char* key)
{
    return params.value(QLatin1String(key)).toString();
}

// Runs before the lookup, so a name outside the list answers 403 whether or not such an object
// exists.
bool checkAllowed(const QString& objectName, OperationResult* r)
{
    if (isTestObjectAllowed(objectName))
        return true;
    r->error = {QStringLiteral("FORBIDDEN_OBJECT"), QStringLiteral("objectName not in allowlist: ") + objectName, 403};
    return false;
}

QObject* findTarget(const QString& objectName, OperationResult* r)
{
    // The main window is fetched anew for each request, so no pointer to it is kept between
    // requests.
    QQuickWindow* window = mainWindow();
    if (!window) {
        r->error = {QStringLiteral("WINDOW_NOT_FOUND"), QStringLiteral("Main window not available"), 500};
        return nullptr;
    }
    QString code;
    // On success `code` is empty and neither branch below applies. A null return therefore always
    // comes with `error` set.
    QObject* target = findTestObject(window, objectName, &code);
    if (code == QLatin1String("OBJECT_NOT_FOUND"))
        r->error = {code, QStringLiteral("No object with objectName: ") + objectName, 404};
    else if (code == QLatin1String("OBJECT_NOT_UNIQUE"))
        r->error = {code, QStringLiteral("Multiple objects with objectName: ") + objectName, 400};
    return target;
}

QMetaProperty findProperty(QObject* target, const QString& name, OperationResult* r)
{
    // Looks only at properties declared in the class or in QML; one added at run time with
    // setProperty is not part of the meta object and is not found.
    const int index = target->metaObject()->indexOfProperty(name.toUtf8().constData());
    if (index < 0) {
        r->error = {QStringLiteral("PROPERTY_NOT_FOUND"), QStringLiteral("Property not found: ") + name, 404};
        // The default-made property is invalid, which is how the callers detect the failure.
        return {};
    }
    return target->metaObject()->property(index);
}

bool checkNameAndProperty(const QString& objectName, const QString& property, OperationResult* r)
{
    // Missing parameters are reported before the allowlist is asked, so an empty name gives 400
    // and not 403.
    if (objectName.isEmpty() || property.isEmpty()) {
        r->error = {QStringLiteral("INVALID_PARAMS"), QStringLiteral("objectName and property are required"), 400};
        return false;
    }
    return checkAllowed(objectName, r);
}

OperationResult propertyAnswer(const QString& objectName, const QString& property, const QVariant& value)
{
    OperationResult r;
    r.result = {{QStringLiteral("status"), QStringLiteral("ok")},
                {QStringLiteral("objectName"), objectName},
                {QStringLiteral("property"), property},
                {QStringLiteral("value"), testPropertyToJson(value)}};
    return r;
}

void sendClick(QQuickWindow* window, const QPointF& scenePoint)
{
    const auto rounded = [](double v) {
        // Rounds halves away from zero, 12.5 to 13, and clamps first so that the cast to int stays
        // in range.
        return int(std::clamp(std::round(v), double(std::numeric_limits<int>::min()),
                              double(std::numeric_limits<int>::max())));
    };
    const QPointF global(rounded(scenePoint.x()), rounded(scenePoint.y()));
    const QPointingDevice* device = QPointingDevice::primaryPointingDevice();
    // The last button argument is the state after the event: left is down after the press, and no
    // button is down after the release.
    QMouseEvent press(QEvent::MouseButtonPress, scenePoint, scenePoint, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier, device);
    // sendEvent delivers at once, so the press has been handled before the release is sent, and
    // both before this function returns.
    QGuiApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, scenePoint, scenePoint, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier, device);
    QGuiApplication::sendEvent(window, &release);
}

// Invokes the object's `name` signal or method without arguments; false
// when it has none.
bool invokeByName(QObject* target, const char* name)
{
    const QMetaObject* meta = target->metaObject();
    // methodCount includes inherited methods, so a signal of a base class is found too.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Overloads that take parameters are passed over. The first match decides: if its
        // invocation fails, false is returned without trying further ones.
        if (method.name() == name && method.parameterCount() == 0)
            return method.invoke(target, Qt::DirectConnection);
    }
    return false;
}

} // namespace

OperationResult clickTestObject(const QJsonObject& params)
{
    OperationResult r;
    const QString objectName = textMember(params, "objectName");
    if (objectName.isEmpty()) {
        r.error = {QStringLiteral("INVALID_PARAMS"), QStringLiteral("objectName is required"), 400};
        return r;
    }
    if (!checkAllowed(objectName, &r))
        return r;
    QObject* target = findTarget(objectName, &r);
    if (!target)
        return r;
    // Visual items get real mouse events, so their own input handling runs. Other objects, which
    // have no place on screen, are triggered by name instead.
    if (auto* item = qobject_cast<QQuickItem*>(target)) {
        // Checked up front so that a click on a hidden or disabled item answers an error instead
        // of reporting success without effect.
        if (!item->isVisible()) {
            r.error = {QStringLiteral("ITEM_NOT_VISIBLE"), QStringLiteral("Item is not visible: ") + objectName, 400};
            return r;
        }
        if (!item->isEnabled()) {
            r.error = {QStringLiteral("ITEM_NOT_ENABLED"), QStringLiteral("Item is not enabled: ") + objectName, 400};
            return r;
        }
        // Aims at the item's centre: for an item 100 wide and 40 high that is (50, 20) in its own
        // coordinates, then mapped to the scene. The window exists, as findTarget has just
        // searched it.
        sendClick(mainWindow(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    } else if (!invokeByName(target, "clicked") && !invokeByName(target, "triggered")) {
        r.error = {QStringLiteral("CLICK_FAILED"),
                   QStringLiteral("Object has no clicked/triggered signal: ") + objectName, 500};
        return r;
    }
    r.result = {{QStringLiteral("status"), QStringLiteral("ok")},
                {QStringLiteral("objectName"), objectName},
                {QStringLiteral("type"), QString::fromLatin1(target->metaObject()->className())}};
    return r;
}

OperationResult getTestObjectProperty(const QJsonObject& params)
{
    OperationResult r;
    const QString objectName = textMember(params, "objectName");
    const QString property = textMember(params, "property");
    if (!checkNameAndProperty(objectName, property, &r))
        return r;
    QObject* target = findTarget(objectName, &r);
    if (!target)
        return r;
    const QMetaProperty meta = findProperty(target, property, &r);
    if (!meta.isValid())
        return r;
    // The value is read at this moment and converted by type, so an int property answers as a JSON
    // number.
    return propertyAnswer(objectName, property, meta.read(target));
}

OperationResult setTestObjectProperty(const QJsonObject& params)
{
    OperationResult r;
    const QString objectName = textMember(params, "objectName");
    const QString property = textMember(params, "property");
    if (!checkNameAndProperty(objectName, property, &r))
        return r;
    // Tests for presence, not content: an explicit null passes and is written as an empty text.
    if (!params.contains(QLatin1String("value"))) {
        r.error = {QStringLiteral("INVALID_PARAMS"), QStringLiteral("value is required"), 400};
        return r;
    }
    QObject* target = findTarget(objectName, &r);
    if (!target)
        return r;
    const QMetaProperty meta = findProperty(target, property, &r);
    if (!meta.isValid())
        return r;
    // Separates a read-only property (403) from a write that was attempted and refused (500).
    if (!meta.isWritable()) {
        r.error = {QStringLiteral("PROPERTY_NOT_WRITABLE"), QStringLiteral("Property is not writable: ") + property, 403};
        return r;
    }
    // The property's type id steers the number conversion: 2.9 is written as 2 to an int property
    // but as 2.9 to a double one.
    if (!meta.write(target, testPropertyFromJson(params.value(QLatin1String("value")), meta.typeId()))) {
        r.error = {QStringLiteral("SET_PROPERTY_FAILED"), QStringLiteral("Failed to set property: ") + property, 500};
        return r;
    }
    // Reads the property back instead of echoing the request, so the answer shows what the object
    // holds now, including a value its setter adjusted.
    return propertyAnswer(objectName, property, meta.read(target));
}

} // namespace automationdata
