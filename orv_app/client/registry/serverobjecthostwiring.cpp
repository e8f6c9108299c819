#include "registry/serverobjecthostwiring.h"

#include <QMetaObject>
#include <QVariant>

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/serverobjecthost.h"
#include "settings/zoltsetting.h"

namespace {

// Reads by property name: the data service grows its interface in steps and
// a member it does not have yet reads as false or empty.
class SessionObjectHost : public ServerObjectHost {
public:
    SessionObjectHost()
    {
        m_showIndex = showChannelIndex();
        QObject::connect(ZoltSetting::instance(), &ZoltSetting::showChannelIndexChanged, this, [this] {
            const bool now = showChannelIndex();
            if (now != m_showIndex) {
                m_showIndex = now;
                emit showChannelIndexChanged();
            }
        });
        for (auto changed : {&ZoltDataService::shellStateChanged, &ZoltDataService::viewDataReadyChanged,
                             &ZoltDataService::emapDataReadyChanged})
            QObject::connect(ds(), changed, this, &ServerObjectHost::dataReadyChanged);
    }

    bool isFederate() const override { return ds()->property("isFederate").toBool(); }
    bool isLocalMultiServer() const override
    {
        const QObject* control = ds()->localMultiServerControl();
        return control && control->property("isLocalMultiServer").toBool();
    }
    QString hostname() const override { return ds()->property("hostname").toString(); }
    bool isKeldrum() const override { return ds()->property("isKeldrum").toBool(); }
    bool showChannelIndex() const override { return ZoltSetting::instance()->property("showChannelIndex").toBool(); }
    bool keepAspectRatio() const override { return ZoltSetting::instance()->property("keepAspectRatio").toBool(); }
    bool viewDataReady() const override { return ds()->property("viewDataReady").toBool(); }
    bool emapDataReady() const override
    {
        // A data service without the e-map flag yet counts its e-maps as ready.
        const QVariant ready = ds()->property("emapDataReady");
        return !ready.isValid() || ready.toBool();
    }
    bool isHEVCInstalled() const override { return GlobalData::instance()->isHEVCInstalled(); }
    bool isRecordingAppliance() const override { return GlobalData::instance()->isKLX(); }
    QObject* channelById(const QString& channelId) const override { return ds()->channelTable().value(channelId); }
    bool channelByIndex(int index, QString* channelId) const override
    {
        const auto table = ds()->channelTable();
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (it.value() && it.value()->channelIndex() == index) {
                *channelId = it.key();
                return true;
            }
        }
        return false;
    }
    QString tileServerUrl() const override
    {
        const QString url = ZoltSetting::instance()->property("tileServerUrl").toString();
        return url.isEmpty() ? ServerObjectHost::tileServerUrl() : url;
    }
    QTimeZone displayTimeZone() const override { return GlobalData::instance()->displayTimeZone(); }
    QString cacheDirPath() const override { return GlobalData::instance()->cacheDirPath(); }
    QString dateFormat() const override
    {
        const QString format = ds()->property("dateFormat").toString();
        return format.isEmpty() ? ServerObjectHost::dateFormat() : format;
    }
    bool snapshotWithServerName() const override { return setting("snapshotWithServerName"); }
    bool snapshotWithChannelName() const override { return setting("snapshotWithChannelName"); }
    bool snapshotWithTimestamp() const override { return setting("snapshotWithTimestamp"); }
    bool isLocalHost() const override { return ds()->property("isLocalHost").toBool(); }
    void queryRecordingCodecInfo(const QString& channelId, qulonglong start, qulonglong end) override
    {
        ds()->queryRecordingCodecInfo(channelId, qlonglong(start), qlonglong(end));
    }
    bool serverTypeOfChannel(const QString& channelId, int* serverType) const override
    {
        AutonomyConnectInfo info;
        if (!ds()->getAutonomyInfoByChannelID(channelId, info))
            return false;
        *serverType = info.serverType;
        return true;
    }
    bool isChannelServerTakenOver(const QString& channelId) const override
    {
        return ds()->isChannelTookover(channelId);
    }
    void recoveryViewParentGUID(const QString& viewId, const QString& current, const QString& original) override
    {
        if (!has("recoveryViewParentGUID(QString,QString,QString)"))
            return;
        QMetaObject::invokeMethod(ds(), "recoveryViewParentGUID", Q_ARG(QString, viewId), Q_ARG(QString, current),
                                  Q_ARG(QString, original));
    }

private:
    static ZoltDataService* ds() { return ZoltDataService::instance(); }
    static bool setting(const char* name) { return ZoltSetting::instance()->property(name).toBool(); }
    static bool has(const char* signature) { return ds()->metaObject()->indexOfMethod(signature) >= 0; }
    bool m_showIndex = false;
};

} // namespace

namespace orv::registry {

void installServerObjectHost()
{
    static SessionObjectHost host;
    ServerObjectHost::install(&host);
}

} // namespace orv::registry
