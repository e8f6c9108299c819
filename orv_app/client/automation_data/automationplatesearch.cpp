#include "automationplatesearch.h"

#include "automationbookmarksearch.h"
#include "automationdataparams.h"
#include "automationservicewait.h"
#include "dataservice/zoltdataservice.h"
#include "search/qardunsearchcontrols.h"

namespace automationdata {

using OperationResult = QAutomationBridge::OperationResult;

QString plateTextParam(const QAutomationParams& params)
{
    return paramWithAlias(params, QStringLiteral("plateNumber"), QStringLiteral("plate"));
}

OperationResult searchLicensePlates(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    auto* manager = service ? qobject_cast<QArdunSearchManager*>(service->searchManager()) : nullptr;
    QArdunLicensePlateControl* control = manager ? manager->licensePlateControl() : nullptr;
    if (!control)
        return failedResult(QStringLiteral("NOT_READY"), QStringLiteral("License plate search controller is not available"),
                            503);
    ErrorPayload error;
    SearchWindow window;
    if (!readSearchWindow(params, &window, &error))
        return failedResult(error);

    // One camera's reads, or no scope at all (every server's reads; no
    // rights filter, an empty scope is no error).
    CameraScope scope;
    if (!readCameraScope(service, params, &scope, &error))
        return failedResult(error);

    control->clearSearchParam();
    control->queryMetaData(plateTextParam(params), window.start, window.end, -1, true, scope.resourceType,
                           scope.resources);

    return answerControlSearch(
        control,
        [](const QArdunSearchBaseControl* c) -> const TreeModel* {
            return static_cast<const QArdunLicensePlateControl*>(c)->metaDataModel();
        },
        requestId, QStringLiteral("search.license-plate"), window);
}

} // namespace automationdata
