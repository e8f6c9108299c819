// The members of the data service's QML interface whose features are not
// built yet (see the block at the end of the class): plain stored
// properties, and methods that log that they are not built and return their
// failure value.
#include "dataservice/zoltdataservice.h"

#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qarduneventlog.h"
#include "settings/listmodeltypes.h"

#include <QDebug>

void ZoltDataService::notBuilt(const char* member)
{
    qDebug().noquote() << member << "not built";
}

void ZoltDataService::setSipInfo(QObject* value)
{
    if (value == m_iface.sipInfo)
        return;
    m_iface.sipInfo = value;
    emit sipInfoCahnged();
}

void ZoltDataService::setSearchManager(QObject* value)
{
    if (value == m_iface.searchManager)
        return;
    m_iface.searchManager = value;
    emit searchManagerChanged();
}

void ZoltDataService::onNotifyLoaclMultiViewChanged()
{
    notBuilt("onNotifyLoaclMultiViewChanged");
}

void ZoltDataService::onNotifyStreamChange()
{
    notBuilt("onNotifyStreamChange");
}

void ZoltDataService::onViewManagementRightChanged()
{
    notBuilt("onViewManagementRightChanged");
}

void ZoltDataService::onEmapManagementRightChanged()
{
    notBuilt("onEmapManagementRightChanged");
}

void ZoltDataService::onOpenORVFinished(QObject* socket)
{
    Q_UNUSED(socket);
    notBuilt("onOpenORVFinished");
}

void ZoltDataService::onQueryFailOverHistoryCompleted(std::shared_ptr<ArdunAgentData::FailoverHistroyData> spResult)
{
    Q_UNUSED(spResult);
    notBuilt("onQueryFailOverHistoryCompleted");
}

void ZoltDataService::sleep(long milliseconds)
{
    Q_UNUSED(milliseconds);
    notBuilt("sleep");
}

bool ZoltDataService::isNetworkOnline()
{
    notBuilt("isNetworkOnline");
    return false;
}

void ZoltDataService::createSubwinProcess(int)
{
    notBuilt("createSubwinProcess");
}

QString ZoltDataService::getUserEmail()
{
    notBuilt("getUserEmail");
    return {};
}

QString ZoltDataService::getUserAssistPanelAccount()
{
    notBuilt("getUserAssistPanelAccount");
    return {};
}

void ZoltDataService::checkDmpFileAndProcess()
{
    notBuilt("checkDmpFileAndProcess");
}

void ZoltDataService::openAssistPanel()
{
    notBuilt("openAssistPanel");
}

QString ZoltDataService::getClientRestoreParam()
{
    notBuilt("getClientRestoreParam");
    return {};
}

void ZoltDataService::openORVPlayback(QString channelID)
{
    Q_UNUSED(channelID);
    notBuilt("openORVPlayback");
}

void ZoltDataService::openPairedGuardWebPage()
{
    notBuilt("openPairedGuardWebPage");
}

void ZoltDataService::openGuardWebPage()
{
    notBuilt("openGuardWebPage");
}

void ZoltDataService::openORVProWebPage()
{
    notBuilt("openORVProWebPage");
}

void ZoltDataService::openUrl(QString path, QString argument)
{
    Q_UNUSED(path);
    Q_UNUSED(argument);
    notBuilt("openUrl");
}

void ZoltDataService::closeBrowser()
{
    notBuilt("closeBrowser");
}

void ZoltDataService::downloadClientInstaller()
{
    notBuilt("downloadClientInstaller");
}

void ZoltDataService::downloadORVClientInstaller(QString guid)
{
    Q_UNUSED(guid);
    notBuilt("downloadORVClientInstaller");
}

QString ZoltDataService::getAutonomyGuid(QString autonomySn)
{
    Q_UNUSED(autonomySn);
    notBuilt("getAutonomyGuid");
    return {};
}

QString ZoltDataService::formatAutonomyProxyPrefix(QString lid, QString autonomyPrefix) const
{
    Q_UNUSED(lid);
    Q_UNUSED(autonomyPrefix);
    notBuilt("formatAutonomyProxyPrefix");
    return {};
}


QString ZoltDataService::addViewFromDewarpedLayout(QString channelID, QString dewarpedViewType, int mountType)
{
    Q_UNUSED(channelID);
    Q_UNUSED(dewarpedViewType);
    Q_UNUSED(mountType);
    notBuilt("addViewFromDewarpedLayout");
    return {};
}

QObject* ZoltDataService::getSIPInfo()
{
    return m_iface.sipInfo;
}

void ZoltDataService::sipTest()
{
    notBuilt("sipTest");
}

int ZoltDataService::saveLogFiles(QString filePath, bool withClient, bool withServer)
{
    Q_UNUSED(filePath);
    Q_UNUSED(withClient);
    Q_UNUSED(withServer);
    notBuilt("saveLogFiles");
    return 0;
}

void ZoltDataService::doCancelGetLogs()
{
    notBuilt("doCancelGetLogs");
}

void ZoltDataService::fetchEventRules(QString autonomyID)
{
    Q_UNUSED(autonomyID);
    notBuilt("fetchEventRules");
}

void ZoltDataService::fetchEventRule(QString ruleGuid, QString purpose, QString autonomyID)
{
    Q_UNUSED(ruleGuid);
    Q_UNUSED(purpose);
    Q_UNUSED(autonomyID);
    notBuilt("fetchEventRule");
}

void ZoltDataService::createEventRule(QVariantMap ruleData, QString autonomyID)
{
    Q_UNUSED(ruleData);
    Q_UNUSED(autonomyID);
    notBuilt("createEventRule");
}

void ZoltDataService::updateEventRule(QString ruleGuid, QVariantMap ruleData, QString autonomyID)
{
    Q_UNUSED(ruleGuid);
    Q_UNUSED(ruleData);
    Q_UNUSED(autonomyID);
    notBuilt("updateEventRule");
}

void ZoltDataService::deleteEventRule(QString ruleGuid, QString autonomyID)
{
    Q_UNUSED(ruleGuid);
    Q_UNUSED(autonomyID);
    notBuilt("deleteEventRule");
}

void ZoltDataService::deleteEventRules(QStringList ruleGuids, QString autonomyID)
{
    Q_UNUSED(ruleGuids);
    Q_UNUSED(autonomyID);
    notBuilt("deleteEventRules");
}

void ZoltDataService::setEventRuleEnabled(QString ruleGuid, bool enabled, QString autonomyID)
{
    Q_UNUSED(ruleGuid);
    Q_UNUSED(enabled);
    Q_UNUSED(autonomyID);
    notBuilt("setEventRuleEnabled");
}

void ZoltDataService::fetchEventCapability(QString autonomyID, bool forceRefresh)
{
    Q_UNUSED(autonomyID);
    Q_UNUSED(forceRefresh);
    notBuilt("fetchEventCapability");
}

void ZoltDataService::fetchCameraCapability(QString autonomyID)
{
    Q_UNUSED(autonomyID);
    notBuilt("fetchCameraCapability");
}

void ZoltDataService::fetchCapabilities(QString autonomyID)
{
    Q_UNUSED(autonomyID);
    notBuilt("fetchCapabilities");
}

void ZoltDataService::clearCameraCapabilityCache()
{
    notBuilt("clearCameraCapabilityCache");
}

QVariantList ZoltDataService::getCamerasByCapability(QString capType)
{
    Q_UNUSED(capType);
    notBuilt("getCamerasByCapability");
    return {};
}

bool ZoltDataService::hasCapabilityCamera(QString capKeys)
{
    Q_UNUSED(capKeys);
    notBuilt("hasCapabilityCamera");
    return false;
}

QVariantMap ZoltDataService::getPreRecording(QString cameraGuid) const
{
    Q_UNUSED(cameraGuid);
    notBuilt("getPreRecording");
    return {};
}

void ZoltDataService::setPrePostRecording(QString autonomyID, QString cameraGuid, int preRecSec, int postRecSec)
{
    Q_UNUSED(autonomyID);
    Q_UNUSED(cameraGuid);
    Q_UNUSED(preRecSec);
    Q_UNUSED(postRecSec);
    notBuilt("setPrePostRecording");
}

QString ZoltDataService::getCameraDirectUrl(QString channelId)
{
    Q_UNUSED(channelId);
    notBuilt("getCameraDirectUrl");
    return {};
}

QString ZoltDataService::getCameraProxyUrl(QString channelId)
{
    Q_UNUSED(channelId);
    notBuilt("getCameraProxyUrl");
    return {};
}

QString ZoltDataService::getCameraPelmoraStationUrl(QString channelId, QString browserType)
{
    Q_UNUSED(channelId);
    Q_UNUSED(browserType);
    notBuilt("getCameraPelmoraStationUrl");
    return {};
}

void ZoltDataService::fetchSchedules(QString autonomyID)
{
    Q_UNUSED(autonomyID);
    notBuilt("fetchSchedules");
}

void ZoltDataService::fetchSchedule(QString profileGuid, QString autonomyID)
{
    Q_UNUSED(profileGuid);
    Q_UNUSED(autonomyID);
    notBuilt("fetchSchedule");
}

void ZoltDataService::createSchedule(QVariantMap profileData, QString autonomyID)
{
    Q_UNUSED(profileData);
    Q_UNUSED(autonomyID);
    notBuilt("createSchedule");
}

void ZoltDataService::updateSchedule(QString profileGuid, QVariantMap profileData, QString autonomyID)
{
    Q_UNUSED(profileGuid);
    Q_UNUSED(profileData);
    Q_UNUSED(autonomyID);
    notBuilt("updateSchedule");
}

void ZoltDataService::deleteSchedule(QString profileGuid, QString autonomyID)
{
    Q_UNUSED(profileGuid);
    Q_UNUSED(autonomyID);
    notBuilt("deleteSchedule");
}

void ZoltDataService::fetchEventUrlInfo(QString autonomyID)
{
    Q_UNUSED(autonomyID);
    notBuilt("fetchEventUrlInfo");
}

void ZoltDataService::fetchCloudUrl(QString autonomyID)
{
    Q_UNUSED(autonomyID);
    notBuilt("fetchCloudUrl");
}

void ZoltDataService::fetchNotificationUsers(QString autonomyID)
{
    Q_UNUSED(autonomyID);
    notBuilt("fetchNotificationUsers");
}

void ZoltDataService::fetchPushNotificationDevices(QString autonomyID)
{
    Q_UNUSED(autonomyID);
    notBuilt("fetchPushNotificationDevices");
}

void ZoltDataService::fetchSmsProviders(QString autonomyID)
{
    Q_UNUSED(autonomyID);
    notBuilt("fetchSmsProviders");
}

void ZoltDataService::createSmsProvider(QString providerName, QString urlScheme, QString autonomyID)
{
    Q_UNUSED(providerName);
    Q_UNUSED(urlScheme);
    Q_UNUSED(autonomyID);
    notBuilt("createSmsProvider");
}

void ZoltDataService::updateSmsProvider(int vol, QString providerName, QString urlScheme, QString autonomyID)
{
    Q_UNUSED(vol);
    Q_UNUSED(providerName);
    Q_UNUSED(urlScheme);
    Q_UNUSED(autonomyID);
    notBuilt("updateSmsProvider");
}

void ZoltDataService::deleteSmsProvider(int vol, QString autonomyID)
{
    Q_UNUSED(vol);
    Q_UNUSED(autonomyID);
    notBuilt("deleteSmsProvider");
}

void ZoltDataService::testSmtp(QVariantMap params, QString autonomyID)
{
    Q_UNUSED(params);
    Q_UNUSED(autonomyID);
    notBuilt("testSmtp");
}

void ZoltDataService::testSms(QVariantMap params, QString autonomyID)
{
    Q_UNUSED(params);
    Q_UNUSED(autonomyID);
    notBuilt("testSms");
}

void ZoltDataService::fetchUrlConfigs(QString autonomyID)
{
    Q_UNUSED(autonomyID);
    notBuilt("fetchUrlConfigs");
}

void ZoltDataService::fetchUrlConfig(QString guid, QString autonomyID)
{
    Q_UNUSED(guid);
    Q_UNUSED(autonomyID);
    notBuilt("fetchUrlConfig");
}

void ZoltDataService::createUrlConfig(QString name, QString url, QString method, QString auth, QString username,
                                      QString password, QString autonomyID)
{
    Q_UNUSED(name);
    Q_UNUSED(url);
    Q_UNUSED(method);
    Q_UNUSED(auth);
    Q_UNUSED(username);
    Q_UNUSED(password);
    Q_UNUSED(autonomyID);
    notBuilt("createUrlConfig");
}

void ZoltDataService::updateUrlConfig(QString guid, QString name, QString url, QString method, QString auth,
                                      QString username, QString password, QString autonomyID)
{
    Q_UNUSED(guid);
    Q_UNUSED(name);
    Q_UNUSED(url);
    Q_UNUSED(method);
    Q_UNUSED(auth);
    Q_UNUSED(username);
    Q_UNUSED(password);
    Q_UNUSED(autonomyID);
    notBuilt("updateUrlConfig");
}

void ZoltDataService::deleteUrlConfig(QString guid, QString autonomyID)
{
    Q_UNUSED(guid);
    Q_UNUSED(autonomyID);
    notBuilt("deleteUrlConfig");
}

void ZoltDataService::checkUrlConfigName(QString name, QString excludeGuid, QString requestId, QString autonomyID)
{
    Q_UNUSED(name);
    Q_UNUSED(excludeGuid);
    Q_UNUSED(requestId);
    Q_UNUSED(autonomyID);
    notBuilt("checkUrlConfigName");
}

void ZoltDataService::checkUrlConfigRef(QString guid, QString currentActionId, QString autonomyID)
{
    Q_UNUSED(guid);
    Q_UNUSED(currentActionId);
    Q_UNUSED(autonomyID);
    notBuilt("checkUrlConfigRef");
}

void ZoltDataService::checkEventUrlUsed(QString urlName, QString urlToken, QString ruleGuid, QString autonomyID)
{
    Q_UNUSED(urlName);
    Q_UNUSED(urlToken);
    Q_UNUSED(ruleGuid);
    Q_UNUSED(autonomyID);
    notBuilt("checkEventUrlUsed");
}

void ZoltDataService::testCustomActionUrl(QVariantMap params, QString autonomyID)
{
    Q_UNUSED(params);
    Q_UNUSED(autonomyID);
    notBuilt("testCustomActionUrl");
}

void ZoltDataService::fetchPlatformInfo(QString autonomyID)
{
    Q_UNUSED(autonomyID);
    notBuilt("fetchPlatformInfo");
}

QString ZoltDataService::getNasOriginUrl() const
{
    notBuilt("getNasOriginUrl");
    return {};
}
