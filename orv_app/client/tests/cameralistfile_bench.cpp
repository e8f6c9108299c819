// Figures of the camera list file with many cameras: one generated recording
// server (the simulator's `orvsim.generate --single N`) signed in through the
// data service, the camera tab offscreen. The export of every camera (the
// records five at a time, then the stream settings five at a time, then the
// file built) and the import of the first R rows of that file (uploaded,
// then the cameras added one after the other): wall time, the longest time
// the GUI thread stayed away from its event loop (a 10 ms probe) and the
// time the CSV text took to build. Prints figures; nothing here is a
// pass/fail limit.
//
//   cameralistfile_bench [cameras=1024] [rows=256]
#undef QT_WIDGETS_LIB

#include "dataservice_testsupport.h"
#include "generatedserverbench.h"
#include "guistallmeter.h"
#include "qmlclienttestsupport.h"

#include "serverobjects/qardunaccessright.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QVariant eval(QObject* scope, const QString& expression) { return orvtest::benchEval(scope, expression); }

QObject* popupOf(QQuickItem* tab, const char* loader)
{
    QQuickItem* l = orvtest::itemInTree(tab, QString::fromLatin1(loader));
    return l ? l->property("item").value<QObject*>() : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const int cameras = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1024;
    const int rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 256;
    orvtest::ClientQmlProgram program;
    if (!program.start("cameralistfile_bench"))
        return 2;
    auto sim = orvtest::startGeneratedServer("cameralistfile_bench", cameras);
    if (!sim)
        return 1;
    ZoltDataService* ds = ZoltDataService::instance();
    orvtest::waitFor([&] { return ds->accessright() && ds->accessright()->getArdunChannelRight(ds->channelTable().firstKey()); },
                     60000);

    QQmlComponent component(program.engine());
    component.setData("import QtQuick\nimport QtQuick.Window\n"
                      "Window { width: 1600; height: 1000; visible: true\n"
                      "  property alias tab: tab\n"
                      "  QtObject { id: sink; function writeNetworkLog(server, text) {} }\n"
                      "  CameraTab { id: tab; anchors.fill: parent; previewsEnabled: false; logSink: sink; mainWin: parent } }",
                      QUrl(QStringLiteral("qrc:/cameralistfile_bench.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* tab = window->property("tab").value<QQuickItem*>();
    std::printf("cameralistfile_bench cameras=%d rows=%d\n", cameras, rows);

    // Export: every camera, with account, password and stream settings.
    eval(tab, "openExportDialog()");
    QObject* exp = popupOf(tab, "exportCameraPopupLoader");
    if (!exp || eval(exp, "cameras.length").toInt() != cameras) {
        std::fprintf(stderr, "the export does not list the cameras\n");
        return 1;
    }
    eval(exp, "selectAll(true); includePassword = true; includeStreamConfig = true; step = 3");
    orvtest::GuiStallMeter meter(10);
    // Where the longest stall ended, in ms since the start.
    qint64 lastBeat = 0, worstGap = 0, worstAt = 0;
    const auto track = [&](qint64 now) {
        if (now - lastBeat > worstGap) {
            worstGap = now - lastBeat;
            worstAt = now;
        }
        lastBeat = now;
    };
    QElapsedTimer wall;
    meter.start(track);
    wall.start();
    // The save dialog is answered with a cancel: the file's text stays.
    GlobalData* gd = GlobalData::instance();
    const qsizetype calls = gd->saveDialogCalls().size();
    gd->scriptSaveDialogs({QString()});
    eval(exp, "startExport()");
    orvtest::waitFor([&] {
        return gd->saveDialogCalls().size() > calls
               || (!exp->property("choosingFile").toBool() && !exp->property("isExporting").toBool());
    }, 600000);
    const double exportMs = double(wall.nsecsElapsed()) / 1e6;
    const double exportStall = meter.stop();
    if (gd->saveDialogCalls().size() == calls) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(exp->property("errorMessage").toString()));
        return 1;
    }
    std::printf("  export of %d cameras (5 in flight, records then stream settings):\n", cameras);
    std::printf("    wall %9.1f ms, longest GUI stall %7.1f ms (ending at %lld ms), CSV build %6.1f ms (%d rows, %lld bytes)\n",
                exportMs, exportStall, static_cast<long long>(worstAt), exp->property("csvBuildMs").toDouble(),
                exp->property("rowCount").toInt(),
                static_cast<long long>(exp->property("csvText").toString().toUtf8().size()));

    // Import: the first rows of that file, as new cameras of the server.
    QTemporaryDir tmp;
    const QStringList lines = exp->property("csvText").toString().split('\n');
    QStringList head = lines.mid(0, 1 + rows);
    for (int i = 1; i < head.size(); ++i)
        head[i] = QStringLiteral("imported-%1").arg(i, 4, 10, QLatin1Char('0')) + head[i].mid(head[i].indexOf(','));
    QFile csv(tmp.filePath("cams.csv"));
    if (!csv.open(QIODevice::WriteOnly) || csv.write(head.join('\n').toUtf8()) < 0) {
        std::fprintf(stderr, "could not write the import file\n");
        return 1;
    }
    csv.close();
    eval(exp, "close()");
    eval(tab, "openImportDialog()");
    QObject* imp = popupOf(tab, "importCameraPopupLoader");
    if (!imp)
        return 1;
    lastBeat = worstGap = worstAt = 0;
    meter.start(track);
    wall.restart();
    eval(imp, QStringLiteral("fileChosen('%1')").arg(csv.fileName()));
    const double uploadMs = double(wall.nsecsElapsed()) / 1e6;
    if (!imp->property("replyKept").toBool()) {
        std::fprintf(stderr, "upload failed: %s\n", qPrintable(imp->property("fileError").toString()));
        return 1;
    }
    eval(imp, "step = 2; importSelected()");
    orvtest::waitFor([&] { return !imp->property("isImporting").toBool(); }, 1200000);
    const double importMs = double(wall.nsecsElapsed()) / 1e6;
    const double importStall = meter.stop();
    std::printf("  import of %d rows (upload, then one camera at a time):\n", rows);
    std::printf("    wall %9.1f ms (upload %.1f ms), longest GUI stall %7.1f ms (ending at %lld ms); %d imported, %d failed\n",
                importMs, uploadMs, importStall, static_cast<long long>(worstAt), imp->property("successCount").toInt(), imp->property("failureCount").toInt());

    window.reset();
    ds->stop();
    sim.reset();
    program.stop();
    CArdunAgent::CurlGlobalCleanup();
    return 0;
}
