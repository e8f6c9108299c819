// Figures of the camera lists with many cameras: one generated recording
// server (the simulator's `orvsim.generate --single N`) signed in through the
// data service; the camera tab (table, then cards) and the camera panel in
// folder mode (the cameras spread over F folders) offscreen. For each
// keystroke of a search word typed and then erased, and for a sort order
// change, the GUI time from the change to a settled list (the sorting pass
// run and the view laid out); median and worst. Prints figures; nothing here
// is a pass/fail limit.
//
//   cameratab_bench [cameras=4096] [folders=256] [word=cam-12]
#undef QT_WIDGETS_LIB

#include "dataservice_testsupport.h"
#include "generatedserverbench.h"
#include "qmlclienttestsupport.h"

#include "serverobjects/qardunaccessright.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QVariant eval(QObject* scope, const QString& expression) { return orvtest::benchEval(scope, expression); }

struct Figures {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    void print(const char* what) const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        const double median = s.empty() ? 0 : s[s.size() / 2];
        const double worst = s.empty() ? 0 : s.back();
        std::printf("  %-44s median %7.1f ms, worst %7.1f ms (%zu changes)\n", what, median, worst, s.size());
    }
};

// Lays a view out and lets every deferred pass run.
void settle(QQuickItem* view, const std::function<bool()>& done)
{
    for (int i = 0; i < 10000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (view)
            QMetaObject::invokeMethod(view, "forceLayout");
        if (done())
            return;
    }
}

// The search word typed key by key and erased again, through `set`.
Figures typeAndErase(const QString& word, const std::function<void(const QString&)>& set, QQuickItem* view,
                     const std::function<bool()>& done)
{
    Figures f;
    QStringList steps;
    for (int i = 1; i <= word.size(); ++i)
        steps << word.left(i);
    for (int i = word.size() - 1; i >= 0; --i)
        steps << word.left(i);
    for (const QString& text : steps) {
        QElapsedTimer t;
        t.start();
        set(text);
        settle(view, done);
        f.add(double(t.nsecsElapsed()) / 1e6);
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    const int cameras = argc > 1 ? std::atoi(argv[1]) : 4096;
    const int folders = argc > 2 ? std::max(1, std::atoi(argv[2])) : 256;
    const QString word = argc > 3 ? QString::fromUtf8(argv[3]) : QStringLiteral("cam-12");
    orvtest::ClientQmlProgram program;
    if (!program.start("cameratab_bench"))
        return 2;
    QElapsedTimer signIn;
    auto sim = orvtest::startGeneratedServer("cameratab_bench", cameras, &signIn);
    if (!sim)
        return 1;
    ZoltDataService* ds = ZoltDataService::instance();
    // The rights arrive with their own notice.
    orvtest::waitFor([&] { return ds->accessright() && ds->accessright()->getArdunChannelRight(ds->channelTable().firstKey()); },
                     60000);
    std::printf("cameratab_bench cameras=%d folders=%d word=\"%s\"; sign-in %.0f ms\n", cameras, folders,
                qPrintable(word), double(signIn.elapsed()));

    QQmlComponent component(program.engine());
    component.setData("import QtQuick\nimport QtQuick.Window\n"
                      "Window { width: 1920; height: 1080; visible: true\n"
                      "  property alias tab: tab\n  property alias list: list\n"
                      "  QtObject { id: sink; function writeNetworkLog(server, text) {} }\n"
                      "  CameraTab { id: tab; x: 300; width: 1620; height: 1080; previewsEnabled: false; logSink: sink }\n"
                      "  CameraList { id: list; width: 280; height: 1080 } }",
                      QUrl(QStringLiteral("qrc:/cameratab_bench.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* tab = window->property("tab").value<QQuickItem*>();
    auto* list = window->property("list").value<QQuickItem*>();
    orvtest::waitFor([&] { return eval(tab, "shown.length").toInt() == cameras; }, 120000);
    auto tabSettled = [&] { return !eval(tab, "passScheduled").toBool(); };
    auto search = [&](const QString& text) {
        if (QQuickItem* field = orvtest::itemInTree(tab, "cameraTab_search"))
            field->setProperty("text", text);
    };
    auto* table = orvtest::itemInTree(tab, "cameraTab_table");
    auto* grid = orvtest::itemInTree(tab, "cameraTab_grid");

    std::printf(" camera tab, table:\n");
    typeAndErase(word, search, table, tabSettled).print("search keystroke to settled list");
    // Each sort order in turn through `apply`.
    auto sortChanges = [&](const std::function<void(int)>& apply, QQuickItem* view, const std::function<bool()>& done) {
        Figures f;
        for (int order : {2, 3, 0, 1, 4, 3}) {
            QElapsedTimer t;
            t.start();
            apply(order);
            settle(view, done);
            f.add(double(t.nsecsElapsed()) / 1e6);
        }
        return f;
    };
    auto tabOrder = [&](int order) { eval(tab, QStringLiteral("setting.cameraSortOrder = %1").arg(order)); };
    auto sortChange = [&](QQuickItem* view) { return sortChanges(tabOrder, view, tabSettled); };
    sortChange(table).print("sort order change to settled list");
    eval(tab, "listMode = false");
    settle(grid, tabSettled);
    std::printf(" camera tab, cards:\n");
    typeAndErase(word, search, grid, tabSettled).print("search keystroke to settled list");
    sortChange(grid).print("sort order change to settled list");

    // Folder mode: the cameras spread over the folders, every folder open.
    QJsonArray tree;
    const QStringList ids = ds->channelTable().keys();
    for (int f = 0; f < folders; ++f) {
        QJsonArray children;
        for (int i = f; i < ids.size(); i += folders)
            children.append(QJsonObject{{"guid", ids[i]}, {"type", "camera"}});
        tree.append(QJsonObject{{"guid", QStringLiteral("f%1").arg(f)}, {"name", QStringLiteral("Folder %1").arg(f)},
                                {"type", "folder"}, {"children", children}});
    }
    // The panel loads the profile's (empty) tree when it enters folder mode;
    // the generated tree replaces it afterwards.
    QObject* folderModel = ds->property("sortedFolderModel").value<QObject*>();
    list->setProperty("isFolderMode", true);
    QQuickItem* folderView = nullptr;
    orvtest::waitFor([&] { return (folderView = orvtest::itemInTree(list, "main_cameraFolderTree")) != nullptr; });
    auto folderSettled = [&] { return !eval(list, "passScheduled").toBool(); };
    settle(folderView, folderSettled);
    orvtest::pump(300);
    QMetaObject::invokeMethod(folderModel, "fromJson", Q_ARG(QJsonArray, tree));
    QMetaObject::invokeMethod(folderModel, "expandAll");
    settle(folderView, folderSettled);
    std::printf(" camera panel, folder mode (%d folders, %d rows open):\n", folderModel->property("folderCount").toInt(),
                folderModel->property("count").toInt());
    typeAndErase(
        word, [&](const QString& text) { eval(list, QStringLiteral("setSearch('%1')").arg(text)); }, folderView,
        folderSettled)
        .print("search keystroke to settled list");
    sortChanges([&](int order) { eval(list, QStringLiteral("sortOrder = %1").arg(order)); }, folderView, folderSettled)
        .print("sort order change to settled list");
    std::fflush(stdout);
    // The figures are out; tearing a session of this size down is not what
    // is measured.
    std::_Exit(0);
}
