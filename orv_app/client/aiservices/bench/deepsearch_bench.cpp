// One deep search under load: 8 targets on the simulator Center's two
// servers (rs1's Gate camera and rs2's Yard camera in turn), each job finding 40 000 rows written in parts of
// 5000, delivered through `dataService.deepSearch` to a QML scene with the
// client's real poll intervals. Prints rows per second delivered to QML, the
// GUI thread's turn holding each page (median, worst), its CPU per page, the
// peak of the rows buffered and the process's peak memory growth, and the
// network-log lines per job. Prints figures, times nothing.
#include "aiservices/qdeepsearchjobset.h"
#include "dataservice_testsupport.h"
#include "guistallmeter.h"
#include "processfigures.h"
#include "serverautonomy/qardunautonomy.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char* const kYard = "9448bd0b-04a7-502a-8c92-4211d96783e9";
const char* const kGate = "7a1e0000-0000-4000-8000-00000000c101"; // rs1
constexpr int kTargets = 8;
constexpr int kRows = 40000;

const char* const kScene = R"(
import QtQuick
Item {
    property var jobs: dataService.deepSearch
    property int rows: 0
    property bool done: false
    Connections {
        target: jobs
        function onPartsArrived(r, subject) { for (var i = 0; i < r.length; ++i) if (r[i].id) rows += 1 }
        function onSearchCompleted(hadError, code) { done = true }
    }
}
)";

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    const auto app = orvtest::startQuietBenchClient(argc, argv, home);
    if (!app)
        return 2;
    CArdunAgent::CurlGlobalInit();
    auto sim = orvsim::Simulator::start("center");
    setenv("SSL_CERT_FILE", sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    ZoltDataService* ds = ZoltDataService::instance();
    const QString logs = home.path() + "/logs";
    QDir().mkpath(logs + "/ArdunDmp");
    if (!orvtest::signInDataServiceToCenter(sim->httpsPort("center1"), 0)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    ds->federateBox()->SetDumpLogPath(1, 1, (logs + "/ArdunCMSDmp").toStdWString(), true);
    if (!orvtest::waitFor(
            [&] {
                auto* a = qobject_cast<QArdunAutonomy*>(ds->getAutonomyByChannelID(kYard));
                auto* b = qobject_cast<QArdunAutonomy*>(ds->getAutonomyByChannelID(kGate));
                return ds->quickDataReady() && a && !a->sid().isEmpty() && b && !b->sid().isEmpty();
            },
            30000)) {
        std::fprintf(stderr, "rs1 or rs2 not signed in\n");
        return 1;
    }
    // Each job writes its rows in 2 s.
    const QJsonObject config{{"matches", kRows}, {"rate", kRows / 2}};
    sim->control("POST", "/ai/deepsearch", QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString());

    QQmlEngine engine;
    engine.rootContext()->setContextProperty("dataService", ds);
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl("qrc:/deepsearch_bench.qml"));
    std::unique_ptr<QObject> scene(component.create());
    if (!scene) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* set = qobject_cast<QDeepSearchJobSet*>(ds->deepSearchObject());
    QVariantList targets;
    for (int i = 0; i < kTargets; ++i)
        targets << QVariantMap{{"subject", QString("iva.sub.bench%1").arg(i)},
                               {"channelIDs", QStringList{i % 2 ? kGate : kYard}}};

    QElapsedTimer clock;
    std::vector<qint64> beats;  // ns since start
    std::vector<qint64> pages;  // ns since start, one per page handed out
    qint64 peakBuffered = 0;
    QObject::connect(set, &QDeepSearchJobSet::partsArrived, scene.get(), [&](const QVariantList&, const QString&) {
        pages.push_back(clock.nsecsElapsed());
        qint64 buffered = 0;
        for (QDeepSearchJob* j : set->jobs())
            buffered += j->bufferedRowCount();
        peakBuffered = std::max(peakBuffered, buffered);
    });
    const long rssBefore = orvtest::statusField("VmHWM");
    orvtest::GuiStallMeter stall(2);
    clock.start();
    stall.start([&](qint64) { beats.push_back(clock.nsecsElapsed()); });
    const double cpuBefore = orvtest::threadCpuMs();
    set->startSearch(targets, {{"limit", kRows}}, "semantics");
    const bool done = orvtest::waitFor([&] { return scene->property("done").toBool(); }, 120000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double cpuMs = orvtest::threadCpuMs() - cpuBefore;
    const double longest = stall.stop();
    const long rssAfter = orvtest::statusField("VmHWM");
    const int rows = scene->property("rows").toInt();
    QStringList jobIds;
    for (QDeepSearchJob* j : set->jobs())
        jobIds << j->jobId();

    // The GUI turn that handed out each page: the beat gap around it.
    std::vector<double> turnMs;
    for (qint64 p : pages) {
        const auto after = std::lower_bound(beats.begin(), beats.end(), p);
        if (after == beats.begin() || after == beats.end())
            continue;
        turnMs.push_back(double(*after - *(after - 1)) / 1e6);
    }
    set->releaseAll();
    orvtest::waitFor([&] { return false; }, 1500); // the deletes go out
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    orvtest::waitFor([&] { return false; }, 500);
    std::vector<double> linesPerJob;
    QString all;
    QDirIterator it(logs, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    for (const QString& id : jobIds)
        linesPerJob.push_back(double(all.count(id)));

    std::printf("deep search: %d targets on rs1 and rs2, %d rows each in parts of 5000, %s\n", kTargets, kRows,
                done ? "completed" : "NOT completed in 120 s");
    std::printf("rows delivered to QML: %d in %.2f s = %.0f rows/s\n", rows, seconds, rows / seconds);
    std::printf("pages handed out: %zu; GUI turn holding a page: median %.1f ms, worst %.1f ms; longest GUI stall "
                "%.1f ms\n",
                pages.size(), median(turnMs), turnMs.empty() ? -1 : *std::max_element(turnMs.begin(), turnMs.end()),
                longest);
    std::printf("GUI-thread CPU: %.0f ms in all, %.2f ms per page\n", cpuMs, pages.empty() ? -1 : cpuMs / pages.size());
    std::printf("rows buffered at the peak: %lld; process peak memory grew %ld KiB\n", (long long)peakBuffered,
                rssAfter - rssBefore);
    std::printf("network-log lines per job: median %.0f, worst %.0f\n", median(linesPerJob),
                linesPerJob.empty() ? -1 : *std::max_element(linesPerJob.begin(), linesPerJob.end()));
    scene.reset();
    orvtest::endDataServiceSession();
    sim.reset();
    CArdunAgent::CurlGlobalCleanup();
    return done ? 0 : 1;
}
