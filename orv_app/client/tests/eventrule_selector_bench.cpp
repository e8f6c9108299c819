// Figures of the rule editor's camera selector with many cameras: one
// generated recording server (the simulator's `orvsim.generate --single N`)
// whose cameras each have A alarm inputs, signed in through the data service;
// the selector offscreen in a window, on the Alarm Input event. For the tree
// built from the capability cache (server, cameras, ports) and for each
// keystroke of a search word typed and then erased, the GUI time from the
// call to a laid-out list; median and worst. Prints figures; nothing here is
// a pass/fail limit.
//
//   eventrule_selector_bench [cameras=4096] [inputs=4] [word=cam-12]
#undef QT_WIDGETS_LIB

#include "benchtiming.h"
#include "dataservice_testsupport.h"
#include "generatedserverbench.h"
#include "qmlclienttestsupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <cstdio>
#include <vector>

namespace {

QVariant eval(QObject* scope, const QString& expression) { return orvtest::benchEval(scope, expression); }

void print(const char* what, const orvtest::MsFigures& f, size_t runs)
{
    std::printf("  %-44s median %7.1f ms, worst %7.1f ms (%zu runs)\n", what, f.median, f.worst, runs);
}

// Lets every queued event run and lays the list out.
void settle(QQuickItem* view)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (view)
        QMetaObject::invokeMethod(view, "forceLayout");
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

int main(int argc, char** argv)
{
    const int cameras = argc > 1 ? std::atoi(argv[1]) : 4096;
    const int inputs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    const QString word = argc > 3 ? QString::fromUtf8(argv[3]) : QStringLiteral("cam-12");
    orvtest::ClientQmlProgram program;
    if (!program.start("eventrule_selector_bench"))
        return 2;
    auto sim = orvtest::startGeneratedServer("eventrule_selector_bench", cameras);
    if (!sim)
        return 1;
    ZoltDataService* ds = ZoltDataService::instance();

    // Every camera has `inputs` alarm inputs: input m lists every camera.
    QJsonArray guids;
    for (const QString& id : ds->channelTable().keys())
        guids.append(id);
    QJsonArray alarmInputs;
    for (int m = 0; m < inputs; ++m)
        alarmInputs.append(QJsonObject{{"guids", guids}});
    const QJsonObject caps{{"server", "nvr1"}, {"capabilities", QJsonObject{{"alarm_input", alarmInputs}}}};
    sim->control("POST", "/event-rules", QJsonDocument(caps).toJson(QJsonDocument::Compact).toStdString());
    QSignalSpy fetched(ds, &ZoltDataService::capabilitiesFetched);
    ds->fetchCapabilities();
    if (!orvtest::waitFor([&] { return !fetched.isEmpty(); }, 120000) || !fetched[0][0].toBool()) {
        std::fprintf(stderr, "the capabilities did not arrive\n");
        return 1;
    }

    QQmlComponent component(program.engine());
    component.setData("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/dialog/eventrule\"\n"
                      "Window { width: 1300; height: 900; visible: true\n"
                      "  property alias selector: selector\n"
                      "  EventRuleWizardCameraSelector { id: selector; visible: true; capabilityReady: true\n"
                      "    eventTypes: [{ code: 0x20020000, key: \"alarmInput\", name: \"Alarm Input\",\n"
                      "                   group: \"Camera\", showCameraTips: true }] } }",
                      QUrl(QStringLiteral("qrc:/eventrule_selector_bench.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* selector = window->property("selector").value<QQuickItem*>();
    auto* view = orvtest::itemInTree(selector, "treeView");
    std::printf("eventrule_selector_bench cameras=%d inputs=%d word=\"%s\"\n", cameras, inputs, qPrintable(word));

    constexpr int kBuilds = 11;
    const orvtest::MsFigures build = orvtest::timeCalls(kBuilds, [&] {
        eval(selector, "buildCameraSelectionModel('alarm_input', true, 'camera')");
        settle(view);
    });
    std::printf(" tree of %d rows:\n", eval(selector, "cameraModel.count").toInt());
    print("tree build to laid-out list", build, kBuilds);

    // The word typed key by key, then erased.
    QStringList steps;
    for (int i = 1; i <= word.size(); ++i)
        steps << word.left(i);
    for (int i = word.size() - 1; i >= 0; --i)
        steps << word.left(i);
    std::vector<double> keystrokes;
    for (const QString& text : steps) {
        QElapsedTimer t;
        t.start();
        selector->setProperty("searchText", text);
        settle(view);
        keystrokes.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    print("search keystroke to laid-out list", orvtest::msFigures(keystrokes), keystrokes.size());

    window.reset();
    ds->stop();
    QThreadPool::globalInstance()->waitForDone();
    sim.reset();
    program.stop();
    CArdunAgent::CurlGlobalCleanup();
    return 0;
}
