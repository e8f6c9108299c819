#include "qmlregistry.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltcamerawebpage.h"
#include "dataservice/zoltdataservice.h"
#include "webengine/webheaderinterceptor.h"
#include "webengine/webpagepolicy.h"
#include "usbinput/zoltusbmanager.h"
#include "registry/audiointelwiring.h"
#include "registry/serverobjecthostwiring.h"
#include "registry/qmltypelist.h"
#include "search/objectfinderpictures.h"
#include "search/qardunfacesearchcontrol.h"
#include "search/qardunsearchcontrols.h"
#include "search/qardunvendrametadata.h"
#include "serverautonomy/qardunwatermarkcontrol.h"
#include "serverautonomy/qardunwatrermarkitem.h"
#include "settings/zoltsetting.h"

#include "airecords.h"
#include "aivendracolumn.h"
#include "failover.h"
#include "replyrecords.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QUrl>
#include <QtQml>

#include <memory>
#include <string>

namespace orv::registry {

void registerMetaTypes()
{
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<const uchar*>("const uchar*");
    qRegisterMetaType<std::shared_ptr<ArdunAgentData::FailoverHistroyData>>(
        "std::shared_ptr<ArdunAgentData::FailoverHistroyData>");
    qRegisterMetaType<std::shared_ptr<ArdunAgentData::FailOverGroup>>("std::shared_ptr<ArdunAgentData::FailOverGroup>");
    qRegisterMetaType<std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData>>(
        "std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData>");
    qRegisterMetaType<std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData>>(
        "std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData>");
    qRegisterMetaType<std::shared_ptr<ArdunAgentData::WatermarkListData>>(
        "std::shared_ptr<ArdunAgentData::WatermarkListData>");
    qRegisterMetaType<std::shared_ptr<ArdunAgentData::WatermarkParamData>>(
        "std::shared_ptr<ArdunAgentData::WatermarkParamData>");
    qRegisterMetaType<std::shared_ptr<ArdunAgentData::WatermarkData>>("std::shared_ptr<ArdunAgentData::WatermarkData>");
}

namespace {

// The owners of the pictures QML loads through "qProvider".
QImageProvider::Sources imageProviderSources(ZoltDataService* dataService)
{
    QPointer<ZoltDataService> ds(dataService);
    auto faceControl = [ds]() -> QArdunFaceSearchControl* {
        auto* manager = ds ? qobject_cast<QArdunSearchManager*>(ds->searchManager()) : nullptr;
        return manager ? manager->faceSearchControl() : nullptr;
    };
    QImageProvider::Sources sources;
    sources.objectFinderPicture = &objectfinder::picture;
    sources.userAvatar = [ds] { return ds ? ds->userAvatar() : QImage(); };
    sources.faceSearchPhoto = [faceControl] {
        QArdunFaceSearchControl* face = faceControl();
        return face ? face->searchPhoto() : QImage();
    };
    sources.facePicture = [faceControl](const QString& id) {
        QArdunFaceSearchControl* face = faceControl();
        if (!face)
            return QImage();
        if (face->isProfileExist(id))
            return face->profilePicture(id);
        return face->isResultRegisteredPhotoExist(id) ? face->registeredPhoto(id) : QImage();
    };
    sources.watermarkImage = [ds] {
        auto* control = ds ? qobject_cast<QArdunWatermarkControl*>(ds->watermarkControl()) : nullptr;
        auto* item = control ? qobject_cast<QArdunWatrermarkItem*>(control->getCurrentWatermark()) : nullptr;
        return item ? item->serverImage() : QImage();
    };
    return sources;
}

template <typename T> void creatable(const char* uri, const char* name)
{
    qmlRegisterType<T>(uri, 1, 0, name);
    qRegisterMetaType<T*>();
}

template <typename T> void uncreatable(const char* uri, const char* name, const char* reason)
{
    qmlRegisterUncreatableType<T>(uri, 1, 0, name, QString::fromLatin1(reason));
    qRegisterMetaType<T*>();
}

} // namespace

void registerQmlTypes()
{
    const char* video = "com.zolt.video";
    creatable<ZoltVideoSurface>(video, "ZoltVideoSurface");
    creatable<DetectOverlay>(video, "DetectOverlay");
    creatable<LiveFaceBlurController>(video, "LiveFaceBlurController");
    creatable<LiveAudioIntelController>(video, "LiveAudioIntelController");
    creatable<ZoltPlayerWenCodec>(video, "ZoltPlayer");
    creatable<ZoltSyncController>(video, "ZoltSyncController");
    creatable<ZoltFisheyeDewarper>(video, "ZoltFisheyeDewarper");
    creatable<ZoltDewarpPreview>(video, "ZoltDewarpPreview");
    creatable<ZoltLivePreview>(video, "ZoltLivePreview");

    const char* emap = "com.zolt.emap";
    creatable<ZoltEmapSurface>(emap, "ZoltEmapSurface");
    creatable<HomographyController>(emap, "HomographyController");
    creatable<HumanMapProjector>(emap, "HumanMapProjector");
    creatable<HumanMarkerModel>(emap, "HumanMarkerModel");

    creatable<ZoltROICanvas>("com.zolt.canvas", "ZoltROICanvas");
    creatable<ZoltCanvasContainer>("com.zolt.canvas", "ZoltCanvasContainer");
    creatable<ZoltPtzControler>("com.zolt.ptz", "ZoltPtzControler");
    creatable<QExportControl>("com.zolt.exportControl", "QExportControl");
    creatable<QExportObject>("com.zolt.exportControl", "QExportObject");
    creatable<MotionSearchTaskObject>("com.zolt.smartSearch", "MotionSearchTask");
    creatable<ZoltUsbManager>("com.zolt.usbmanager", "ZoltUsbManager");

    const char* timeline = "com.zolt.timeline";
    creatable<ZoltTimelineModel>(timeline, "ZoltTimelineModel");
    creatable<ZoltTimelineSegment>(timeline, "ZoltTimelineSeg");
    creatable<ZoltTimelineRuler>(timeline, "ZoltTimelineRuler");
    creatable<ZoltSnapshotItem>(timeline, "ZoltThumbnail");
    creatable<ZoltSnapshotControl>(timeline, "ZoltSnapshotControl");
    creatable<ZoltObjectFinderController>(timeline, "ObjectFinderController");
    creatable<ZoltBookmarkContainer>(timeline, "ZoltBookmarkContainer");

    const char* ad = "com.zolt.ardundata";
    creatable<TreeModel>(ad, "ZoltTreeModel");
    creatable<QArdunChannel>(ad, "ZoltArdunChannel");
    creatable<QAiService>(ad, "ZoltAiService");
    creatable<QAiDetectArea>(ad, "ZoltAiDetectArea");
    creatable<ZoltFaceProfileOperationController>(ad, "FaceProfileOperationController");
    uncreatable<QFaceProfileTargetModel>(ad, "FaceProfileTargetModel", "Owned by FaceProfileOperationController");
    uncreatable<QAiStayObject>(ad, "ZoltAiStayObject", "QAiStayObject is created from C++");
    creatable<QArdunFisheyeInfo>(ad, "ZoltArdunFisheyeInfo");
    creatable<QArdunPTZInfo>(ad, "ZoltArdunPTZIngfo");
    creatable<QArdunAutoCruisingInfo>(ad, "ZoltArdunAutoCruisingInfo");
    creatable<QArdunAutoCruisingPreset>(ad, "ZoltArdunAutoCruisingPreset");
    creatable<QArdunRecordingStatus>(ad, "ZoltArdunRecordingStatus");
    creatable<QArdunStreamInfo>(ad, "ZoltStreamInfo");
    creatable<QArdunView>(ad, "ZoltArdunView");
    creatable<QArdunLayoutCell>(ad, "ZoltArdunLayoutCell");
    creatable<QArdunEMap>(ad, "ZoltArdunEMap");
    creatable<QArdunEMapIcon>(ad, "ZoltArdunEMapIcon");
    creatable<QArdunEventLog>(ad, "ZoltArdunEventLog");
    creatable<LiveEventFilterProxyModel>(ad, "LiveEventFilterProxyModel");
    creatable<QEventLogSnapshot>(ad, "QEventLogSnapshot");
    creatable<QArdunChannelRight>(ad, "QArdunChannelRight");
    creatable<QArdunAutonomy>(ad, "QArdunAutonomy");
    uncreatable<QSmartSearchService>(ad, "QSmartSearchService", "QSmartSearchService is created from C++");
    uncreatable<QDeepSearchJobSet>(ad, "QDeepSearchJobSet", "Use dataService.deepSearch");
    uncreatable<QDeepSearchJob>(ad, "QDeepSearchJob", "QDeepSearchJob is created from C++");
    creatable<QArdunLayoutCell>(ad, "QArdunLayoutCell");
    creatable<QArdunMetaDataItem>(ad, "QArdunMetaDataItem");
    creatable<QArdunMetaDataType>(ad, "QArdunMetaDataType");
    creatable<QArdunVdMetaDataItem>(ad, "QArdunVdMetaDataItem");
    creatable<QArdunVendraMetaDataControl>(ad, "QArdunVendraMetaDataControl");
    creatable<ZoltImageSurface>(ad, "ZoltImageSurface");
    creatable<QArdunGuardServerInfo>(ad, "QArdunGuardServerInfo");
    creatable<QArdunFaceSearchItem>(ad, "QArdunFaceSearchItem");
    creatable<QArdunSIPObj>(ad, "QArdunSIPObj");
    creatable<QArdunSIPInfo>(ad, "QArdunSIPInfo");
    creatable<QArdunFaceSearchProfile>(ad, "QArdunFaceSearchProfile");
    creatable<QArdunSearchManager>(ad, "QArdunSearchManager");
    creatable<QArdunFaceSearchControl>(ad, "QArdunFaceSearchControl");
    creatable<QArdunSearchBaseControl>(ad, "QArdunSearchBaseControl");
    creatable<QArdunProVodizFailoverInfo>(ad, "QArdunProVodizFailoverInfo");
    creatable<QArdunUserActionLog>(ad, "QArdunUserActionLog");
    creatable<QArdunWatrermarkItem>(ad, "QArdunWatrermarkItem");
    creatable<QLocalMultiServerControl>(ad, "QLocalMultiServerControl");
    creatable<QArdunEventRule>(ad, "EventRule");
    creatable<QArdunEventRuleEvent>(ad, "EventRuleEvent");
    creatable<QArdunEventRuleAction>(ad, "EventRuleAction");
    uncreatable<QArdunEventRuleModel>(ad, "EventRuleModel", "Use dataService.eventRuleModel");

    creatable<ZoltSoundEffect>("com.zolt.soundeffect", "ZoltSoundEffect");
    creatable<ZoltDynamicGridView>("com.zolt.dynamicgridview", "ZoltDynamicGridView");
    creatable<MultiScreenLink>("com.zolt.dynamicgridview", "ZoltMultiScreenLink");
    creatable<ZoltWebSocketClient>("com.zolt.websocketclient", "ZoltWebSocketClient");
    creatable<ZoltDropFileArea>("com.zolt.dragFileArea", "ZoltDropFileArea");
    creatable<ZoltFileUploader>("com.zolt.fileuploader", "ZoltFileUploader");

    qmlRegisterSingletonType<ZoltCameraWebPage>(
        ad, 1, 0, "ZoltCameraWebPage", [](QQmlEngine*, QJSEngine*) -> QObject* { return new ZoltCameraWebPage; });
    qRegisterMetaType<ZoltCameraWebPage*>();
}

namespace {

VoiceInputHelper* voiceInputHelper()
{
    static VoiceInputHelper helper;
    return &helper;
}

ServerQrCodeHelper* serverQrCodeHelper()
{
    static ServerQrCodeHelper helper;
    return &helper;
}

} // namespace

void registerContextProperties(QQmlApplicationEngine* engine, bool smoke)
{
    QQmlContext* root = engine->rootContext();
    ZoltDataService* dataService = ZoltDataService::instance();
    root->setContextProperty(QStringLiteral("globalData"), GlobalData::instance());
    root->setContextProperty(QStringLiteral("setting"), ZoltSetting::instance());
    root->setContextProperty(QStringLiteral("dataService"), dataService);
    root->setContextProperty(QStringLiteral("qt6Runtime"), true);
    root->setContextProperty(QStringLiteral("oauthManager"), OauthManager::instance());
    root->setContextProperty(QStringLiteral("tethraP2PManager"), TethraP2PManager::instance());
    root->setContextProperty(QStringLiteral("searchLanManager"), SearchLanManager::instance());
    root->setContextProperty(QStringLiteral("voiceInputHelper"), voiceInputHelper());
    root->setContextProperty(QStringLiteral("webHeaderInterceptor"), WebHeaderInterceptor::instance());
    root->setContextProperty(QStringLiteral("webPagePolicy"), WebPagePolicy::instance());
    root->setContextProperty(QStringLiteral("serverQrCodeHelper"), serverQrCodeHelper());

    uncreatable<ZoltTranslator>("com.zolt.translator", "ZoltTranslator",
                                "ZoltTranslator is provided as the qTranslator context property");
    auto* translator = new ZoltTranslator(engine);
    QObject::connect(translator, &ZoltTranslator::networkLog, dataService, &ZoltDataService::writeNetworkLog);
    root->setContextProperty(QStringLiteral("qTranslator"), translator);
    root->setContextProperty(QStringLiteral("translatorPlatform"), true);
    root->setContextProperty(QStringLiteral("analyticsFeatureEnabled"), !smoke);

    engine->addImageProvider(QStringLiteral("qProvider"), new QImageProvider(imageProviderSources(dataService)));

    QObject::connect(qApp, &QCoreApplication::aboutToQuit, dataService, [dataService] {
        if (auto* jobs = qobject_cast<QDeepSearchJobSet*>(dataService->deepSearchObject()))
            jobs->releaseAll();
    });

    AudioIntelWiring::install(engine);
    installServerObjectHost();
}

void registerAll(QQmlApplicationEngine* engine, bool smoke)
{
    registerMetaTypes();
    registerQmlTypes();
    registerContextProperties(engine, smoke);
}

} // namespace orv::registry
