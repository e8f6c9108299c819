/*
 * Drives the event-rule wizard through its object name, property writes and functions called by
 * name; the state between calls lives in the QML object itself. The two opening functions may have
 * the wizard created, while the others need one that already exists. Opening writes the
 * properties, shows the window and then finishes the values, either within the call or later
 * through a pending reply. The functions taking a JSON object at the end check their parameters
 * and forward to the typed ones.
 */
#include "automationwizard.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QJsonArray>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantList>
#include <QWindow>
#include <functional>
#include <memory>
#include <cmath>

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;
using ErrorPayload = QAutomationServer::ErrorPayload;

// Must equal the object name set in QML, since it is the sole key by which the wizard is found.
const QString kWizardName = QStringLiteral("eventRuleWizard");
const QString kSampleRuleName = QStringLiteral("Layout Test Rule");

OperationResult okResult(const QString& requestId)
{
    OperationResult r;
    r.result = {{QStringLiteral("requestIdEcho"), requestId}, {QStringLiteral("status"), QStringLiteral("ok")}};
    return r;
}

// The application window and its wizard; null with the first failure in
// `r`. `create` lets the main window make its wizard when it has not yet
// (it makes it once, on the operator's first opening).
QObject* requireWizard(OperationResult* r, bool create = false)
{
    QQuickWindow* window = QAutomationBridge::requireApplicationWindow(&r->error);
    if (!window)
        return nullptr;
    // Searched without an error slot, because a miss is not yet a failure while the loader can
    // still be tried.
    QObject* wizard = findEventRuleWizard(window, nullptr);
    if (!wizard && create) {
        if (QObject* loader = window->findChild<QObject*>(QStringLiteral("mainEventRuleWizardLoader"))) {
            // Activating the loader makes it build its item. The search is repeated straight away,
            // so it finds the wizard only if the item was built within this property write.
            loader->setProperty("active", true);
            wizard = findEventRuleWizard(window, nullptr);
        }
    }
    // Run again for its error payload alone; the pointer returned to the caller stays null.
    if (!wizard)
        findEventRuleWizard(window, &r->error);
    return wizard;
}

void invoke(QObject* object, const char* function)
{
    // On the object's own thread this is a direct call, so the QML function has run by the time it
    // returns.
    QMetaObject::invokeMethod(object, function, Qt::AutoConnection);
}

// How long an opening waits for a hidden wizard to report itself shown.
constexpr int kShowWaitMs = 5000;

// Shows the wizard, then writes what `finish` writes and answers its result.
// A hidden wizard starts afresh when its visibility change arrives, after
// the show has returned: `finish` runs once that has been handled, so that
// its values are not wiped, and the answer waits for it (at most
// kShowWaitMs). A wizard that
// was visible already, or shown within the call, is finished at once.
OperationResult showThenFinish(QObject* wizard, const std::function<QJsonObject()>& finish)
{
    // A wizard that is not itself a window has no visibility signal to wait for, so it takes the
    // immediate path together with a visible one.
    auto* window = qobject_cast<QWindow*>(wizard);
    if (!window || window->isVisible()) {
        invoke(wizard, "showAtCenter");
        OperationResult r;
        r.result = finish();
        return r;
    }
    // Shared by the returned result and the handlers below, so it lives until the last of them has
    // let go.
    auto pending = std::make_shared<QAutomationPendingReply>();
    // Serves as the context of the signal connection and the timer: deleting it ends both. As a
    // child of the window it also dies with the wizard, which is what triggers the not-found
    // answer below.
    auto* wait = new QObject(window);
    const auto done = [pending, wait, finish] {
        // Both the visibility change and the timeout lead here, and the window may change
        // visibility more than once. The first run wins; without this check the wizard's
        // properties would be written again after the caller has its answer.
        if (pending->isResolved())
            return;
        // The answer is given before the wait object is released, because deleting that object
        // runs the destroyed handler, which tries to resolve the same reply with an error.
        pending->resolve(finish());
        wait->deleteLater();
    };
    // The wizard's own handler of the change may run after this one: the
    // finish follows on the next turn of the event loop.
    QObject::connect(window, &QWindow::visibleChanged, wait, [wait, done](bool visible) {
        // Changes to hidden are ignored, and the wait goes on.
        if (visible)
            QMetaObject::invokeMethod(wait, done, Qt::QueuedConnection);
    });
    // If no visibility change arrives in time, the finish runs anyway and its normal result is
    // answered, not an error. The timer is dropped if the wait object goes first.
    QTimer::singleShot(kShowWaitMs, wait, done);
    // A wizard gone before it was shown answers its absence.
    QObject::connect(wait, &QObject::destroyed, [pending] {
        // Captures only the reply, since the wizard and the wait object are being destroyed when
        // this runs.
        pending->resolve(ErrorPayload{QStringLiteral("WIZARD_NOT_FOUND"),
                                      QStringLiteral("EventRuleWizard QML object not found"), 404}
                             .toJson());
    });
    // Called after the connections are made, because the visibility change may come within this
    // call and would otherwise be missed. Even then the finish is queued and the reply is still
    // pending on return.
    invoke(wizard, "showAtCenter");
    OperationResult r;
    r.pending = pending;
    return r;
}

QQuickWindow* wizardWindow(QObject* wizard)
{
    // The wizard may be the window itself or an object that holds one; null when neither is the
    // case.
    if (auto* window = qobject_cast<QQuickWindow*>(wizard))
        return window;
    return wizard->findChild<QQuickWindow*>();
}

} // namespace

QObject* findEventRuleWizard(QObject* root, ErrorPayload* error)
{
    // The search covers all descendants of the root but not the root itself. A null root is
    // allowed and goes straight to the top-level windows.
    QObject* wizard = root ? root->findChild<QObject*>(kWizardName) : nullptr;
    if (!wizard) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            // Each window's own name is compared first, because findChild looks only below the
            // object it is called on.
            wizard = window->objectName() == kWizardName ? window : window->findChild<QObject*>(kWizardName);
            if (wizard)
                break;
        }
    }
    if (!wizard && error)
        *error = {QStringLiteral("WIZARD_NOT_FOUND"), QStringLiteral("EventRuleWizard QML object not found"), 404};
    return wizard;
}

QObject* findWizardCameraSelector(QObject* wizard, ErrorPayload* error)
{
    // A null wizard is reported in the same way as a missing selector.
    QObject* selector = wizard ? wizard->findChild<QObject*>(QStringLiteral("eventRuleWizardCameraSelector")) : nullptr;
    if (!selector && error)
        *error = {QStringLiteral("SELECTOR_NOT_FOUND"), QStringLiteral("CameraSelector QML object not found"), 404};
    return selector;
}

std::pair<QVariantMap, QVariantMap> makeWizardSampleData()
{
    // The same camera id and name go into the event's sources and the action's targets, so the two
    // entries form one consistent rule.
    const QString camera = QStringLiteral("9ED7344105BA9ED7344105BA9ED70000");
    const QString cameraName = QStringLiteral("test-4F");
    const QVariantMap event{{QStringLiteral("guid"), QStringLiteral("test-event-001")},
                            {QStringLiteral("name"), QStringLiteral("Motion on test-4F")},
                            {QStringLiteral("type"), QStringLiteral("Motion Detection")},
                            {QStringLiteral("typeKey"), QStringLiteral("motionDetection")},
                            {QStringLiteral("typeCode"), 536936448},
                            {QStringLiteral("sources"), QStringList{camera}},
                            {QStringLiteral("sourceNames"), QStringList{cameraName}},
                            {QStringLiteral("sourceApp"), QStringLiteral("ORV Surveillance")},
                            {QStringLiteral("params"), QVariantMap{}}};
    const QVariantMap action{{QStringLiteral("guid"), QStringLiteral("test-action-001")},
                             {QStringLiteral("name"), QStringLiteral("Record test-4F")},
                             {QStringLiteral("type"), QStringLiteral("Start Recording")},
                             {QStringLiteral("typeKey"), QStringLiteral("recordingChannel")},
                             {QStringLiteral("typeCode"), 1},
                             {QStringLiteral("targets"), QStringList{camera}},
                             {QStringLiteral("targetNames"), QStringList{cameraName}},
                             {QStringLiteral("params"), QVariantMap{}}};
    return {event, action};
}

OperationResult openEventRuleWizard(const QString& requestId, int step, bool injectSampleData)
{
    qInfo().noquote() << "[automation][wizard] open requestId:" << requestId << "step:" << step
                      << "injectSampleData:" << (injectSampleData ? "true" : "false");
    OperationResult r;
    QObject* wizard = requireWizard(&r, true);
    if (!wizard)
        return r;
    // Captures the wizard pointer by value, so that it can be copied into the deferred finish and
    // run after this function has returned.
    const auto writeSample = [wizard] {
        const auto [event, action] = makeWizardSampleData();
        wizard->setProperty("ruleName", kSampleRuleName);
        wizard->setProperty("eventList", QVariantList{event});
        wizard->setProperty("actionList", QVariantList{action});
    };
    // Add mode with an empty rule id clears what an earlier opening for edit may have left in the
    // wizard.
    wizard->setProperty("mode", QStringLiteral("add"));
    wizard->setProperty("ruleId", QString());
    wizard->setProperty("ruleName", kSampleRuleName);
    wizard->setProperty("ruleEnabled", true);
    if (injectSampleData) {
        writeSample();
    } else {
        // A wizard that is already visible gets no fresh start, so entries from an earlier opening
        // would stay in the lists without this.
        wizard->setProperty("eventList", QVariantList{});
        wizard->setProperty("actionList", QVariantList{});
    }
    // Everything is captured by copy because the finish may run after this call has ended. The raw
    // wizard pointer holds for that time: the wait object is a child of the wizard's window, so a
    // destroyed wizard takes the pending finish with it.
    return showThenFinish(wizard, [=] {
        // The step and the sample stand after the wizard's fresh start.
        if (injectSampleData)
            writeSample();
        // Steps 0 to 3 are written as given; others, such as -1 or 4, put the wizard on step 1.
        wizard->setProperty("currentStep", step >= 0 && step <= 3 ? step : 1);
        QJsonObject result = okResult(requestId).result;
        result.insert(QStringLiteral("currentStep"), step);
        result.insert(QStringLiteral("injectSampleData"), injectSampleData);
        return result;
    });
}

OperationResult openEventRuleWizardForEdit(const QString& requestId, const QString& ruleId)
{
    qInfo().noquote() << "[automation][wizard] open for edit requestId:" << requestId << "ruleId:" << ruleId;
    OperationResult r;
    // Guards direct callers. The id is trimmed only for this test and is passed on unchanged;
    // wizardOpenEditMethod has already trimmed its own.
    if (ruleId.trimmed().isEmpty()) {
        r.error = {QStringLiteral("INVALID_RULE_ID"), QStringLiteral("ruleId is required and must be non-empty"), 400};
        return r;
    }
    QObject* wizard = requireWizard(&r, true);
    if (!wizard)
        return r;
    // Mode and rule id must be in place before the show, since the load that it starts depends on
    // them. The finish then sets only the step, so the loaded name, events and actions are not
    // overwritten.
    wizard->setProperty("mode", QStringLiteral("edit"));
    wizard->setProperty("ruleId", ruleId);
    // Becoming visible in edit mode loads the rule.
    return showThenFinish(wizard, [=] {
        wizard->setProperty("currentStep", 1);
        QJsonObject result = okResult(requestId).result;
        result.insert(QStringLiteral("mode"), QStringLiteral("edit"));
        result.insert(QStringLiteral("ruleId"), ruleId);
        result.insert(QStringLiteral("currentStep"), 1);
        return result;
    });
}

namespace {
// Shared by both selector calls. It does not create a wizard, so one must have been opened before.
// The mode text is only echoed in the answer; the called QML function decides what the selector
// shows.
OperationResult openSelector(const QString& requestId, const char* function, const QString& mode)
{
    OperationResult r;
    QObject* wizard = requireWizard(&r);
    if (!wizard)
        return r;
    // The wizard shows its selector on the next turn of the event loop.
    invoke(wizard, function);
    r = okResult(requestId);
    r.result.insert(QStringLiteral("mode"), mode);
    return r;
}
} // namespace

OperationResult openWizardEventSelector(const QString& requestId)
{
    return openSelector(requestId, "openEventSelector", QStringLiteral("event"));
}

OperationResult openWizardActionSelector(const QString& requestId)
{
    return openSelector(requestId, "openActionSelector", QStringLiteral("action"));
}

OperationResult selectWizardType(const QString& requestId, int typeIndex)
{
    qInfo().noquote() << "[automation][wizard] select type requestId:" << requestId << "typeIndex:" << typeIndex;
    OperationResult r;
    QObject* wizard = requireWizard(&r);
    if (!wizard)
        return r;
    // A missing selector is answered before a bad index, so a negative index gets INVALID_INDEX
    // only when both objects exist.
    QObject* selector = findWizardCameraSelector(wizard, &r.error);
    if (!selector)
        return r;
    if (typeIndex < 0) {
        r.error = {QStringLiteral("INVALID_INDEX"), QStringLiteral("typeIndex must be >= 0"), 400};
        return r;
    }
    // The wizard takes the index for the type list of its selector's mode;
    // no upper bound is checked here.
    QMetaObject::invokeMethod(selector, "typeIndexChanged", Qt::DirectConnection, Q_ARG(int, typeIndex));
    r = okResult(requestId);
    r.result.insert(QStringLiteral("typeIndex"), typeIndex);
    return r;
}

OperationResult listWizardTypes(const QString& requestId)
{
    OperationResult r;
    QObject* wizard = requireWizard(&r);
    if (!wizard)
        return r;
    // The list follows the mode the wizard currently holds, so the matching selector should be
    // opened first. Any mode other than "event", including an empty one, lists the action types.
    const QString mode = wizard->property("cameraSelectorMode").toString();
    QVariant list = wizard->property(mode == QLatin1String("event") ? "eventTypes" : "actionTypes");
    // A JavaScript array held in a QML property can arrive wrapped in a QJSValue; unwrapping it
    // gives plain variants that toList and toMap can read.
    if (list.canConvert<QJSValue>())
        list = list.value<QJSValue>().toVariant();
    const QVariantList entries = list.toList();
    QJsonArray types;
    for (int i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries.at(i).toMap();
        // The index is the position in this list, which is the number selectWizardType takes while
        // the mode is unchanged: the third entry is answered with 2. An entry lacking a name or
        // code gives an empty text or 0.
        QJsonObject type{{QStringLiteral("index"), i},
                         {QStringLiteral("name"), entry.value(QStringLiteral("name")).toString()},
                         {QStringLiteral("code"), entry.value(QStringLiteral("code")).toInt()}};
        // Present only for entries that carry a group, so a reader can tell no group from an empty
        // one.
        if (entry.contains(QStringLiteral("group")))
            type.insert(QStringLiteral("group"), entry.value(QStringLiteral("group")).toString());
        types.append(type);
    }
    r = okResult(requestId);
    r.result.insert(QStringLiteral("mode"), mode);
    r.result.insert(QStringLiteral("types"), types);
    r.result.insert(QStringLiteral("count"), types.size());
    return r;
}

OperationResult closeEventRuleWizard(const QString& requestId)
{
    qInfo().noquote() << "[automation][wizard] close requestId:" << requestId;
    OperationResult r;
    QObject* wizard = requireWizard(&r);
    if (!wizard)
        return r;
    // The selector is hidden before the wizard so that it does not stay open on its own. A missing
    // selector is no error here.
    if (QObject* selector = findWizardCameraSelector(wizard, nullptr); selector && selector->property("visible").toBool())
        selector->setProperty("visible", false);
    // Only hides the wizard; the object stays alive and later calls can find it again.
    wizard->setProperty("visible", false);
    return okResult(requestId);
}

OperationResult captureEventRuleWizard(const QString& requestId)
{
    OperationResult r;
    QObject* wizard = requireWizard(&r);
    if (!wizard)
        return r;
    // The grab needs a real window, so a wizard that neither is nor contains one is refused.
    QQuickWindow* window = wizardWindow(wizard);
    if (!window) {
        r.error = {QStringLiteral("WIZARD_NOT_WINDOW"),
                   QStringLiteral("Cannot cast wizard to QQuickWindow for screenshot"), 500};
        return r;
    }
    const QImage image = window->grabWindow();
    if (image.isNull()) {
        r.error = {QStringLiteral("CAPTURE_FAILED"), QStringLiteral("Failed to grab wizard window"), 500};
        return r;
    }
    // The buffer writes into this array through a pointer, so the array is declared first and
    // outlives it.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    r = okResult(requestId);
    r.result.insert(QStringLiteral("imageBase64"), QString::fromLatin1(png.toBase64()));
    // The size is that of the grabbed image in pixels, which can exceed the window's logical size
    // on a scaled display.
    r.result.insert(QStringLiteral("imageSize"), QStringLiteral("%1x%2").arg(image.width()).arg(image.height()));
    r.result.insert(QStringLiteral("mimeType"), QStringLiteral("image/png"));
    return r;
}

// ---- the methods ----

namespace {
// A whole JSON number, else `fallback`.
int wholeNumber(const QJsonValue& value, int fallback)
{
    // Numbers sent as text, such as "2", and missing members both take the fallback.
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // The range is tested before the cast, because converting a double outside the int range is
    // undefined. So 2.0 gives 2, while 2.5 and 3000000000 give the fallback.
    if (std::floor(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return fallback;
    return int(number);
}
} // namespace

OperationResult wizardOpenMethod(const QString& requestId, const QJsonObject& params)
{
    // A whole number outside the wizard's steps passes here and is dealt with by
    // openEventRuleWizard.
    return openEventRuleWizard(requestId, wholeNumber(params.value(QLatin1String("step")), 1),
                               params.value(QLatin1String("injectSampleData")) == QJsonValue(true));
}

OperationResult wizardOpenEditMethod(const QString& requestId, const QJsonObject& params)
{
    // A value that is not a string reads as empty text, so it is refused together with a blank
    // one.
    const QString ruleId = params.value(QLatin1String("ruleId")).toString().trimmed();
    if (ruleId.isEmpty()) {
        OperationResult r;
        r.error = {QStringLiteral("INVALID_PARAMS"), QStringLiteral("ruleId is required and must be non-empty"), 400};
        return r;
    }
    return openEventRuleWizardForEdit(requestId, ruleId);
}

OperationResult wizardSelectTypeMethod(const QString& requestId, const QJsonObject& params)
{
    // The fallback of -1 sends a missing, fractional or out-of-range index into the same refusal
    // as a negative one; 0 is the lowest index accepted.
    const int typeIndex = wholeNumber(params.value(QLatin1String("typeIndex")), -1);
    if (typeIndex < 0) {
        OperationResult r;
        r.error = {QStringLiteral("INVALID_PARAMS"), QStringLiteral("typeIndex is required and must be >= 0"), 400};
        return r;
    }
    return selectWizardType(requestId, typeIndex);
}

} // namespace automationdata
