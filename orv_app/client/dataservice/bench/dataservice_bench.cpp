// Figures of the data service's notice path: a quick-data notice of 64, 1024
// and 4096 channels from a box thread until quickDataReady (with the time the
// GUI thread spent on it), and 10,000 event notices through the live event
// list bounded at 99 entries. Prints figures; times nothing.
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunaccessright.h"
#include "settings/listmodeltypes.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

using namespace ArdunAgentData;

namespace {

// Runs the GUI thread's events until done() holds; returns the time spent
// inside event processing.
qint64 pumpUntil(const std::function<bool()>& done)
{
    qint64 guiNs = 0;
    QElapsedTimer t;
    while (!done()) {
        t.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        guiNs += t.nsecsElapsed();
        std::this_thread::yield();
    }
    return guiNs;
}

ArdunServerInfo quickData(int channels, int run)
{
    ArdunServerInfo r;
    r.notice_reason.type = ZoltDataService::Quick_Data;
    for (int i = 0; i < channels; ++i) {
        auto c = std::make_shared<ChannelInformation::ChannelObj>();
        c->channel_guid = "run" + std::to_string(run) + "-ch" + std::to_string(i);
        c->channel_name = "Camera " + std::to_string(i);
        c->channel_index = i + 1;
        r.channel_information.channel_list.push_back(c);
    }
    r.system_information.server.version = "2.1.0.0";
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false");
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("DISABLE_HANG_DETECT", "1");
    QGuiApplication app(argc, argv);
    ZoltDataService* ds = ZoltDataService::instance();
    ds->run(false); // logged in, no box: the notices below stand for the box's

    int run = 0;
    for (int n : {64, 1024, 4096}) {
        // Start from an empty camera list.
        ds->setQuickDataReady(false);
        ArdunServerInfo empty = quickData(0, ++run);
        ds->OnFederateBoxDataReady(&empty);
        pumpUntil([&] { return ds->quickDataReady() && ds->cameraModel()->rowCount() == 0; });
        ds->setQuickDataReady(false);

        ArdunServerInfo notice = quickData(n, ++run);
        QElapsedTimer wall;
        wall.start();
        std::thread box([&] { ds->OnFederateBoxDataReady(&notice); });
        const qint64 guiNs = pumpUntil([&] { return ds->quickDataReady(); });
        const qint64 wallNs = wall.nsecsElapsed();
        box.join();
        std::printf("quick data %5d channels: notice to quickDataReady %8.2f ms (%7.0f channels/s), GUI thread "
                    "%8.2f ms, cameraModel %d rows\n",
                    n, wallNs / 1e6, n / (wallNs / 1e9), guiNs / 1e6, ds->cameraModel()->rowCount());
    }

    // Motion events of one channel the user may see, past the 99-entry bound.
    ArdunServerInfo rights;
    rights.notice_reason.type = ZoltDataService::Access_Right;
    AccessRightObj::ChannelRightUnit unit;
    unit.channel_guid = "run" + std::to_string(run) + "-ch0";
    rights.access_right.channel_right_list.push_back(unit);
    ds->OnFederateBoxDataReady(&rights);
    pumpUntil([&] { return ds->accessright()->getArdunChannelRight(QString::fromStdString(unit.channel_guid)); });
    constexpr int kEvents = 10000;
    std::atomic<bool> sent{false};
    QElapsedTimer wall;
    wall.start();
    std::thread box([&] {
        for (int i = 0; i < kEvents; ++i) {
            auto rec = std::make_shared<RealtimeEvent::LogObj>();
            rec->date_time = uint64_t(1000 + i * 20000); // 20 s apart: repeats within 15 s would fold
            rec->event_id = 0x20010001; // motion
            rec->channel_guid = unit.channel_guid;
            RealtimeEvent::LogList list{rec};
            ds->OnLogReceived(&list);
        }
        sent = true;
    });
    std::atomic<bool> drained{false};
    qint64 guiNs = pumpUntil([&] { return sent.load(); });
    QMetaObject::invokeMethod(
        ds, [&] { drained = true; }, Qt::QueuedConnection);
    guiNs += pumpUntil([&] { return drained.load(); });
    const qint64 wallNs = wall.nsecsElapsed();
    box.join();
    std::printf("event notices %d: %8.2f ms (%8.0f notices/s), GUI thread %8.2f ms, live list %d entries\n", kEvents,
                wallNs / 1e6, kEvents / (wallNs / 1e9), guiNs / 1e6, ds->logCount());
    ds->shutdown();
    return 0;
}
