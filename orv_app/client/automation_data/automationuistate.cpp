/*
 * Answers both queries by reading properties by name from the main frame, so nothing here depends
 * on the QML types behind it. Each function first asks the bridge for the frame and returns at
 * once with the error slot filled by that call when there is none. Otherwise it starts from the
 * common result envelope and inserts what it reads. The face-search query walks from the frame to
 * the loader, then to the loaded item, then to that item's children.
 */
#include "automationuistate.h"

#include <QJsonArray>
#include <QVariant>

#include "automationdataparams.h"

namespace automationdata {

using OperationResult = QAutomationBridge::OperationResult;

const QStringList& validTabNames()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QStringList names{QStringLiteral("main"), QStringLiteral("eventSearch"),
                                   QStringLiteral("faceSearch")};
    return names;
}

OperationResult getActiveTab(ZoltDataService*, const QString& requestId, const QAutomationParams&)
{
    OperationResult r;
    QObject* frame = QAutomationBridge::requireMainFrame(&r.error);
    if (!frame)
        return r;
    r.result = resultEnvelope(requestId, QStringLiteral("ui.getActiveTab"));
    // A frame without this property answers an empty string; the value is not checked against the
    // list sent beside it.
    r.result.insert(QStringLiteral("activeTab"), frame->property("activeTab").toString());
    r.result.insert(QStringLiteral("validTabs"), QJsonArray::fromStringList(validTabNames()));
    return r;
}

OperationResult getFaceSearchState(ZoltDataService*, const QString& requestId, const QAutomationParams&)
{
    OperationResult r;
    QObject* frame = QAutomationBridge::requireMainFrame(&r.error);
    if (!frame)
        return r;
    // Each stage adds its fields; the first missing object ends the answer,
    // which is still a success.
    r.result = resultEnvelope(requestId, QStringLiteral("ui.getFaceSearchState"));
    // A missing property and a null loader both give null here, so both are answered as not
    // loaded.
    QObject* loader = frame->property("faceSearchLoader").value<QObject*>();
    r.result.insert(QStringLiteral("tabLoaded"), loader != nullptr);
    if (!loader) {
        r.result.insert(QStringLiteral("message"), QStringLiteral("Face Search tab not loaded"));
        return r;
    }
    QObject* tab = loader->property("item").value<QObject*>();
    r.result.insert(QStringLiteral("tabReady"), tab != nullptr);
    if (!tab) {
        r.result.insert(QStringLiteral("message"), QStringLiteral("Face Search tab item not ready"));
        return r;
    }
    r.result.insert(QStringLiteral("uiIsLoading"), tab->property("isLoading").toBool());
    // The result count and paging, for a tab that exposes them.
    const auto addInt = [&r](QObject* object, const char* property, const QString& field) {
        // A null object gives an invalid value, so its field is left out rather than answered as
        // 0.
        const QVariant value = object ? object->property(property) : QVariant();
        bool isInt = false;
        const int number = value.toInt(&isInt);
        if (value.isValid() && isInt)
            r.result.insert(field, number);
    };
    addInt(tab->property("resultLoader").value<QObject*>(), "totalResultCount", QStringLiteral("uiTotalResultCount"));
    QObject* bottomBar = tab->property("bottomBar").value<QObject*>();
    addInt(bottomBar, "currentPage", QStringLiteral("uiCurrentPage"));
    addInt(bottomBar, "numPerPage", QStringLiteral("uiNumPerPage"));
    addInt(bottomBar, "totalPage", QStringLiteral("uiTotalPage"));
    addInt(bottomBar, "startNum", QStringLiteral("uiStartNum"));
    const QString person = tab->property("currentPersonName").toString();
    if (!person.isEmpty())
        r.result.insert(QStringLiteral("uiPersonName"), person);
    return r;
}

} // namespace automationdata
