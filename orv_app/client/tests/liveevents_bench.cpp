// Figures of the live event list under a burst: the data service signed in to
// the simulator's demo server (4 cameras), the 99-entry live list, and two
// filter models in ListViews offscreen: one with a quick filter (motion for
// every camera, alarm input for one), one with a camera restriction (two
// cameras). The simulator pushes N live events (batches of live-log notices
// from a second thread) with rising times over all cameras and types. Prints
// events/s (first push to the last entry taken in), the GUI time per event
// (the data service's signal with both models' slots, median and p99), frame
// times of the window while the burst runs, peak memory, and whether both
// models' rows equal what a full rebuild of the final list gives. Nothing here
// is a pass/fail limit.
//
//   liveevents_bench [events=10000] [batch=100]
#undef QT_WIDGETS_LIB

#include "dataservice_testsupport.h"
#include "generatedserverbench.h"
#include "qmlclienttestsupport.h"
#include "support/simcontroljson.h"

#include "dataservice/liveeventfiltermodel.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qarduneventlog.h"
#include "settings/zoltsetting.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct Figures {
    std::vector<double> us;
    void print(const char* what) const
    {
        std::vector<double> s = us;
        std::sort(s.begin(), s.end());
        auto at = [&](double q) { return s.empty() ? 0.0 : s[std::min(s.size() - 1, size_t(q * double(s.size())))]; };
        std::printf("  %-40s median %8.1f us, p99 %8.1f us, worst %8.1f us (%zu)\n", what, at(0.5), at(0.99),
                    s.empty() ? 0.0 : s.back(), s.size());
    }
};

// Peak resident memory of the process in KiB (VmHWM).
long peakKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

QStringList rowsOf(const LiveEventFilterProxyModel* m)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->data(m->index(r), LiveEventFilterProxyModel::GuidRole).toString();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const int events = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int batch = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    orvtest::ClientQmlProgram program;
    if (!program.start("liveevents_bench"))
        return 2;
    auto sim = orvtest::startSignedIn("demo", 4, 20000, 20000);
    if (!sim)
        return 1;
    ZoltDataService* ds = ZoltDataService::instance();
    // Events of cameras without the live right are dropped: wait for the rights.
    orvtest::waitFor(
        [&] {
            int live = 0;
            for (const QString& id : ds->channelTable().keys())
                if (QArdunChannelRight* r = ds->accessright()->getArdunChannelRight(id); r && r->videoRight())
                    ++live;
            return live == 4;
        },
        15000);
    GlobalData::instance()->setMaxLogCount(99);
    // Distinct events: no repeats fold (the setting is restored at the end).
    const bool merge = ZoltSetting::instance()->mergeConsecutiveEvent();
    ZoltSetting::instance()->setMergeConsecutiveEvent(false);
    ZoltSetting::instance()->setEventEnabledRule(QStringLiteral("{}"));
    ds->removeAllLog();

    // Cameras by channel number (the simulator's notices name the channel).
    QStringList cams;
    for (QArdunChannel* c : ds->channelTable())
        cams << c->channelID();
    std::sort(cams.begin(), cams.end());

    // Timing of the GUI work per event: one slot connected before the models
    // (they connect at completion) and one after them.
    QElapsedTimer clock;
    clock.start();
    qint64 began = 0;
    Figures perEvent;
    int taken = 0;
    QObject::connect(ds, &ZoltDataService::logAdded, [&](const QString&, bool) { began = clock.nsecsElapsed(); });

    QQmlComponent component(program.engine());
    component.setData(
        "import QtQuick\nimport QtQuick.Window\nimport com.zolt.ardundata 1.0\n"
        "Window { width: 900; height: 700; visible: true\n"
        "  property alias quick: quick\n  property alias cameras: cameras\n"
        "  property var quickFilter: ({})\n"
        "  LiveEventFilterProxyModel { id: quick; filterConfig: quickFilter }\n"
        "  LiveEventFilterProxyModel { id: cameras }\n"
        "  Component { id: row\n"
        "    Rectangle { required property var eventLogPtr; required property int index\n"
        "      width: ListView.view.width; height: 40; color: index % 2 ? '#222' : '#333'\n"
        "      Text { anchors.centerIn: parent; color: 'white'\n"
        "        text: eventLogPtr ? eventLogPtr.channelID + ' ' + eventLogPtr.id.toString(16) + ' '"
        " + eventLogPtr.timestamp : '' } } }\n"
        "  ListView { objectName: 'quickList'; width: 440; height: 700; model: quick; delegate: row }\n"
        "  ListView { objectName: 'cameraList'; x: 460; width: 440; height: 700; model: cameras; delegate: row } }",
        QUrl(QStringLiteral("qrc:/liveevents_bench.qml")));
    const QVariantMap quickConfig =
        QJsonDocument::fromJson(QStringLiteral(R"({"20010001":{"all":{"display":true}},"20020001":{"%1":{"display":true}}})")
                                    .arg(cams.value(1))
                                    .toUtf8())
            .toVariant()
            .toMap();
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    window->setProperty("quickFilter", quickConfig);
    auto* quick = window->property("quick").value<LiveEventFilterProxyModel*>();
    auto* cameras = window->property("cameras").value<LiveEventFilterProxyModel*>();
    cameras->setChannelFilter(true, {cams.value(0), cams.value(2)});
    QObject::connect(ds, &ZoltDataService::logAdded, [&](const QString&, bool) {
        perEvent.us.push_back(double(clock.nsecsElapsed() - began) / 1e3);
        ++taken;
    });
    Figures frames;
    qint64 frameStart = 0;
    QObject::connect(window.get(), &QQuickWindow::beforeSynchronizing, window.get(),
                     [&] { frameStart = clock.nsecsElapsed(); }, Qt::DirectConnection);
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(),
                     [&] { frames.us.push_back(double(clock.nsecsElapsed() - frameStart) / 1e3); }, Qt::DirectConnection);
    orvtest::waitFor([&] { return window->isExposed(); });
    orvtest::pump(200);
    const long memBefore = peakKiB();

    // The burst, from another thread so that the GUI thread only takes events.
    const int ids[] = {0x20010001, 0x20020001, 0x20050001, 0x2006000E, 0x20010001};
    std::vector<std::string> bodies;
    for (int first = 0; first < events; first += batch) {
        QJsonArray list;
        for (int i = first; i < std::min(events, first + batch); ++i) {
            // The records as the server's live-log notice carries them (no
            // action-recording channels: the event's own camera counts).
            list.append(orvtest::liveLogEvent(ids[(i / 4) % 5], cams.value(i % 4), QStringLiteral("e%1").arg(i),
                                              1700000000000LL + 1000LL * i));
        }
        bodies.push_back(QJsonDocument(orvtest::liveLogNotice(list, QStringLiteral("burst-%1").arg(first)))
                             .toJson(QJsonDocument::Compact)
                             .toStdString());
    }
    std::atomic<bool> pushed{false};
    const qint64 start = clock.nsecsElapsed();
    std::thread pusher([&] {
        for (const std::string& b : bodies)
            sim->control("POST", "/notices", b);
        pushed = true;
    });
    // Every event is taken in, or the pushes are done and nothing came for 10 s.
    int seen = -1;
    QElapsedTimer quiet;
    quiet.start();
    orvtest::waitFor(
        [&] {
            if (taken != seen) {
                seen = taken;
                quiet.restart();
            }
            return taken >= events || (pushed && quiet.elapsed() > 10000);
        },
        600000);
    const qint64 end = clock.nsecsElapsed();
    pusher.join();
    orvtest::pump(300);
    const long memAfter = peakKiB();

    // A model built now from the final list is what the followed ones must show.
    LiveEventFilterProxyModel quickFresh, camerasFresh;
    quickFresh.setFilterConfig(quickConfig);
    camerasFresh.setChannelFilter(true, {cams.value(0), cams.value(2)});
    quickFresh.componentComplete();
    camerasFresh.componentComplete();
    const bool quickOk = rowsOf(quick) == rowsOf(&quickFresh);
    const bool camerasOk = rowsOf(cameras) == rowsOf(&camerasFresh);

    if (std::getenv("LIVEEVENTS_BENCH_DEBUG")) {
        std::fprintf(stderr, "cams: %s\n", qPrintable(cams.join(',')));
        for (int i = 0; i < std::min(8, ds->logCount()); ++i)
            std::fprintf(stderr, "entry %s %x\n", qPrintable(ds->logList().at(i)->channelID()), ds->logList().at(i)->id());
    }
    const double seconds = double(end - start) / 1e9;
    std::printf("liveevents_bench events=%d batch=%d; list bound %d\n", events, batch, GlobalData::instance()->maxLogCount());
    std::printf("  taken in %d of %d events in %.2f s: %.0f events/s (all pushed: %s)\n", taken, events, seconds,
                double(taken) / seconds, pushed ? "yes" : "no");
    perEvent.print("GUI time per event (signal + 2 models)");
    frames.print("frame time during the burst");
    std::printf("  peak memory %ld KiB before, %ld KiB after (+%ld KiB)\n", memBefore, memAfter, memAfter - memBefore);
    std::printf("  rows at the end: live list %d, quick filter %d (%s), camera filter %d (%s)\n", ds->logCount(),
                quick->count(), quickOk ? "consistent" : "DIFFERENT", cameras->count(),
                camerasOk ? "consistent" : "DIFFERENT");
    std::fflush(stdout);
    ZoltSetting::instance()->setMergeConsecutiveEvent(merge);
    window.reset();
    ds->stop();
    QThreadPool::globalInstance()->waitForDone();
    sim.reset();
    program.stop();
    CArdunAgent::CurlGlobalCleanup();
    return quickOk && camerasOk && taken >= events ? 0 : 1;
}
