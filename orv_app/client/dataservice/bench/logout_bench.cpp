// Figures of a logout from a large session: 256 servers' worth of cameras
// (256 x 64 channels), 1000 views and 500 live events. Prints the GUI-thread
// time of clearData and of the whole logout, the time until the session's
// objects are deleted (a second later), and the peak resident memory.
// Prints figures; times nothing.
#include "benchtiming.h"
#include "dataservice/zoltdataservice.h"
#include "processfigures.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "settings/treemodel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

using namespace ArdunAgentData;

namespace {

using orvtest::pumpUntil;

// Peak resident memory of the process in MiB.
double peakMiB() { return double(orvtest::statusField("VmHWM")) / 1024.0; }

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false");
    qputenv("DISABLE_HANG_DETECT", "1");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    ZoltDataService* ds = ZoltDataService::instance();
    constexpr int kServers = 256, kPerServer = 64, kViews = 1000, kLogs = 500;
    const double before = peakMiB();

    for (int round = 1; round <= 2; ++round) {
        ds->run(false); // logged in, no box: the notices stand for the box's
        ArdunServerInfo quick;
        quick.notice_reason.type = ZoltDataService::Quick_Data;
        for (int s = 0; s < kServers; ++s)
            for (int c = 0; c < kPerServer; ++c) {
                auto ch = std::make_shared<ChannelInformation::ChannelObj>();
                ch->channel_guid = "s" + std::to_string(s) + "-c" + std::to_string(c);
                ch->channel_name = "Camera " + std::to_string(c + 1);
                ch->channel_index = s * kPerServer + c + 1;
                quick.channel_information.channel_list.push_back(ch);
            }
        ds->OnFederateBoxDataReady(&quick);
        pumpUntil([&] { return ds->quickDataReady(); });

        ArdunServerInfo views;
        views.notice_reason.type = ZoltDataService::View_Layout;
        views.notice_reason.action = 5000;
        views.view = std::make_shared<UserAddedResource::View>();
        for (int v = 0; v < kViews; ++v) {
            auto rec = std::make_shared<UserAddedResource::View::ViewObj>();
            rec->guid = "view-" + std::to_string(v);
            rec->name = "View " + std::to_string(v);
            rec->rows = rec->cols = 2;
            views.view->view_list.push_back(rec);
        }
        ds->OnFederateBoxDataReady(&views);
        pumpUntil([&] { return ds->viewDataReady(); });

        ArdunServerInfo rights;
        rights.notice_reason.type = ZoltDataService::Access_Right;
        AccessRightObj::ChannelRightUnit unit;
        unit.channel_guid = "s0-c0";
        rights.access_right.channel_right_list.push_back(unit);
        ds->OnFederateBoxDataReady(&rights);
        pumpUntil([&] { return ds->accessright()->getArdunChannelRight(QStringLiteral("s0-c0")); });
        for (int i = 0; i < kLogs; ++i) {
            auto rec = std::make_shared<RealtimeEvent::LogObj>();
            rec->date_time = uint64_t(100000 + i * 20000); // 20 s apart: repeats within 15 s would fold
            rec->event_id = 0x20010001;
            rec->channel_guid = unit.channel_guid;
            RealtimeEvent::LogList list{rec};
            ds->OnLogReceived(&list);
        }
        QElapsedTimer settle;
        settle.start();
        pumpUntil([&] { return settle.elapsed() > 300; });
        const double populated = peakMiB();

        const int liveEvents = ds->logCount();
        QPointer<QObject> camera(ds->channelTable().first());
        QElapsedTimer t;
        t.start();
        ds->clearData();
        const double clearMs = t.nsecsElapsed() / 1e6;
        t.start();
        ds->logout();
        const double logoutMs = t.nsecsElapsed() / 1e6;
        t.start();
        pumpUntil([&] { return camera.isNull(); });
        const double deletedMs = t.nsecsElapsed() / 1e6;
        std::printf("round %d: %d channels, %d views, %d live events (list %d): clearData %8.2f ms GUI thread, "
                    "rest of logout %6.2f ms, objects deleted after %7.1f ms; peak RSS %.1f MiB (start %.1f, "
                    "populated %.1f)\n",
                    round, kServers * kPerServer, kViews, kLogs, liveEvents, clearMs, logoutMs, deletedMs, peakMiB(),
                    before, populated);
    }
    ds->shutdown();
    return 0;
}
