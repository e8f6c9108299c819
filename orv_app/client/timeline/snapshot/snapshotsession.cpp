/*
 * Answers the controllers' questions from the client's process-wide objects (data service,
 * settings, global data), asking them anew at each call and keeping nothing itself. Callers reach
 * it through SnapshotSession::current(), which gives the object in g_session or, when that is
 * null, one shared data-service implementation. Two free functions serve the same controllers: one
 * answers interface queries on their event sinks, the other picks the address of a failover spare.
 */
#include "timeline/snapshot/snapshotsession.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "machineprobes/hwaccelchecker.h"
#include "settings/zoltsetting.h"

#include <zcom/result_codes.h>

#include <QWindow>

#include <atomic>

namespace {

class DataServiceSnapshotSession final : public SnapshotSession {
public:
    bool autonomyInfoByChannelID(const QString& channelId, AutonomyConnectInfo* out) override
    {
        return ZoltDataService::instance()->getAutonomyInfoByChannelID(channelId, *out);
    }
    bool autonomyInfo(const QString& idOrGuid, AutonomyConnectInfo* out) override
    {
        if (idOrGuid.isEmpty())
            return false;
        // Spares are listed by their guid; a direct record by its key.
        IFederateBox* box = ZoltDataService::instance()->federateBox();
        // The box reports success as 0. The data service is asked only when there is no box or the
        // box does not find the id, so a guid match wins over a key match.
        return (box && box->GetAutonomyInfoByGuid(idOrGuid.toStdString(), out) == 0) ||
               ZoltDataService::instance()->getAutonomyInfo(idOrGuid, *out);
    }
    bool failoverInUse() override
    {
        ZoltDataService* ds = ZoltDataService::instance();
        return ds->isFederate() && ds->isSupportFailover();
    }
    bool spareInfoByChannelID(const QString& channelId, qint64 timeMs,
                              ArdunAgentData::FailoverHistoryEntry* out) override
    {
        return ZoltDataService::instance()->getSpareInfoByChannelID(channelId, timeMs, *out);
    }
    bool isAutonomyTookOver(const AutonomyConnectInfo& server) override
    {
        return ZoltDataService::instance()->isAutomonyTookover(ZoltDataService::failoverKey(server));
    }
    bool currentSpareInfo(const AutonomyConnectInfo& server, ArdunAgentData::FailoverHistoryEntry* out) override
    {
        return ZoltDataService::instance()->getCurrentSpareInfo(ZoltDataService::failoverKey(server), *out);
    }
    bool isChannelInVodiz(const QString& channelId) override
    {
        return ZoltDataService::instance()->isChanneelInVodiz(channelId);
    }
    bool isKeldrum() override { return ZoltDataService::instance()->isKeldrum(); }
    QString autonomyLidByChannelID(const QString& channelId) override
    {
        return ZoltDataService::instance()->getAutonomyLidByChannelID(channelId);
    }
    bool shouldRouteAutonomyViaProxy(const QString& lid) override
    {
        return ZoltDataService::instance()->shouldRouteAutonomyViaProxy(lid);
    }
    bool isServiceSupportedByChannelID(const QString& channelId, const QString& service, const QString& function,
                                       const QString& capability) override
    {
        return ZoltDataService::instance()->isServiceSupportedByChannelID(channelId, service, function, capability);
    }
    bool announcementGopModeEnabled() override { return ZoltSetting::instance()->enableAnnouncementGopMode(); }
    QString sessionToken() override { return ZoltDataService::instance()->getSessionId(); }
    mediasource::CenterEndpoint center() override
    {
        ZoltDataService* ds = ZoltDataService::instance();
        return {ds->ip(), uint16_t(ds->port()), ds->useSSL()};
    }
    int hwDecoderId() override
    {
        // qobject_cast gives null for a missing checker and for an object of another class; both
        // end as 0.
        auto* checker = qobject_cast<HwAccelChecker*>(GlobalData::instance()->hwAccelChecker());
        return checker ? checker->hwAccelType() : 0;
    }
    QString mainScreenDeviceIndex() override
    {
        GlobalData* gd = GlobalData::instance();
        return gd->getHwDeviceIndex(gd->mainScreenName());
    }
    quint64 mainWindowHandle() override
    {
        QWindow* window = GlobalData::instance()->mainWindow();
        // winId() creates the native window when there is none yet, so this has to run on the GUI
        // thread.
        return window ? quint64(window->winId()) : 0;
    }
};

std::atomic<SnapshotSession*> g_session{nullptr};

} // namespace

ZRESULT queryMediaEventSink(zplayer::IQMediaEvent* sink, const ZIID* iid, void** out)
{
    if (!out)
        return ZCOM_E_POINTER;
    // A null iid is not an error of its own: it falls through to the no-interface answer, where
    // *out is nulled so the caller is not left with a stale pointer.
    if (iid && (zcom::IsEqualGuid(*iid, IID_IQUnknown) || zcom::IsEqualGuid(*iid, zplayer::IQMediaEvent::kIid))) {
        *out = sink;
        return ZCOM_S_OK;
    }
    *out = nullptr;
    return ZCOM_E_NOINTERFACE;
}

void takeSpareAddress(const ArdunAgentData::FailoverHistoryEntry& spare, const AutonomyConnectInfo* spareRecord,
                      QByteArray* host, int32_t* port)
{
    // Host and port are chosen separately and may come from different places: a route with a host
    // but port 0 keeps its host and takes the port from spareRecord.
    if (!spare.spare_server_ipaddr.empty())
        *host = QByteArray::fromStdString(spare.spare_server_ipaddr);
    else if (spareRecord)
        *host = QByteArray::fromStdString(spareRecord->host);
    if (spare.spare_server_port > 0)
        *port = spare.spare_server_port;
    else if (spareRecord)
        *port = spareRecord->port;
}

SnapshotSession* SnapshotSession::current()
{
    // Built on the first call and kept until the process ends, so the pointer handed out stays
    // valid.
    static DataServiceSnapshotSession dataService;
    SnapshotSession* set = g_session.load();
    return set ? set : &dataService;
}

void SnapshotSession::setCurrent(SnapshotSession* session)
{
    // Takes effect at the next current() call. A caller still holding the earlier pointer goes on
    // using it, so the earlier session must outlive that use.
    g_session.store(session);
}
