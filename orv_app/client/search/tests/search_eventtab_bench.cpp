// Figures of the event tab in timeline mode over a year of hour buckets: the
// data service signed in to the simulator's demo server, which holds a
// generated event log (8760 hours, 200000 motion events by default); the tab
// in an offscreen window. Prints the GUI time of the answer's rows and labels
// (the placeholder rows of every event and the bar's labels), the lazy
// fetches and the time while the list is scrolled from end to end page by
// page, and peak memory. Nothing here is a pass/fail limit.
//
//   search_eventtab_bench [events=200000] [hours=8760]
#undef QT_WIDGETS_LIB

#include "dataservice_testsupport.h"
#include "generatedserverbench.h"
#include "qmlclienttestsupport.h"
#include "processfigures.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace {

// The first item named `name` in the visual tree under `at`.
QQuickItem* named(QQuickItem* at, const char* name)
{
    if (at->objectName() == QLatin1String(name))
        return at;
    for (QQuickItem* c : at->childItems())
        if (QQuickItem* found = named(c, name))
            return found;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const int events = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    const int hours = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8760;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    orvtest::ClientQmlProgram program;
    if (!program.start("search_eventtab_bench"))
        return 2;
    auto sim = orvtest::startSignedIn("demo", 4, 20000, 20000);
    if (!sim)
        return 1;
    program.engine()->setNetworkAccessManagerFactory(ZoltDataService::instance()->networkAccessManagerFactory());
    const qint64 from = 1735689600000; // 2025-01-01 00:00 UTC
    const QJsonObject gen{{"server", "nvr1"},
                          {"generate", QJsonObject{{"count", events}, {"from_ms", double(from)}, {"hours", hours}}}};
    sim->control("POST", "/event-log", QJsonDocument(gen).toJson(QJsonDocument::Compact).toStdString());

    QQmlComponent component(program.engine());
    component.setData("import QtQuick\nimport QtQuick.Window\n"
                      "Window { width: 1200; height: 800; visible: true\n"
                      "  property alias tab: tab\n  EventSearchTab { id: tab; anchors.fill: parent } }",
                      QUrl(QStringLiteral("qrc:/eventtab_bench.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QObject* tab = window->property("tab").value<QObject*>();
    orvtest::benchEval(tab, QString("fixedNow = %1; searchCooldownMs = 0; timelineMode = true; mode = 'search'; "
                                    "modeSwitchDelayMs = 0")
                                .arg(from + qint64(hours) * 3600000 + 60000));
    // From the switch to search mode to the rows built (request, server
    // and GUI together).
    QElapsedTimer clock;
    clock.start();
    const bool answered = orvtest::waitFor([&] { return tab->property("tlRowCount").toInt() > 0; }, 120000);
    const qint64 answerMs = clock.elapsed();
    if (!answered) {
        std::fprintf(stderr, "no timeline answer\n");
        return 1;
    }
    // The GUI part alone: the same buckets built again from the stored answer.
    QElapsedTimer gui;
    gui.start();
    orvtest::benchEval(tab, "resetTimeline(tlHours.map(function(h) { return { hourMs: h.hourMs, count: h.count } }))");
    const qint64 rebuildMs = gui.elapsed();
    orvtest::pump(200);
    std::printf("event tab timeline: %d events over %d hours\n", events, hours);
    std::printf("  answer to rows shown            %8lld ms (request, server and GUI)\n", (long long)answerMs);
    std::printf("  rows and labels built (GUI)     %8lld ms (%d rows, %d hours, %d labels, scale %s)\n",
                (long long)rebuildMs, tab->property("tlRowCount").toInt(),
                orvtest::benchEval(tab, "tlHours.length").toInt(), orvtest::benchEval(tab, "tlLabels.length").toInt(),
                qPrintable(tab->property("tlScale").toString()));

    // Scrolling from end to end a page at a time; each page's rows are asked
    // for once the list rests (the tab's fetch delay), as a user would
    // scroll: the figures count the fetches and the time the list needs.
    QQuickItem* list = named(window->contentItem(), "eventList");
    if (!list) {
        std::fprintf(stderr, "no list\n");
        return 1;
    }
    orvtest::benchEval(tab, "timelineFetchDelayMs = 50");
    const int rows = tab->property("tlRowCount").toInt();
    const double page = list->height();
    const double end = orvtest::benchEval(list, "contentHeight").toDouble() - page;
    const int steps = std::max(1, int(end / page / 50)); // every 50th page: a fast scroll with stops
    const int fetchesBefore = tab->property("tlFetches").toInt();
    QElapsedTimer scroll;
    scroll.start();
    int stops = 0;
    for (double y = 0; y <= end; y += page * steps, ++stops) {
        list->setProperty("contentY", y);
        orvtest::waitFor([&] { return orvtest::benchEval(tab, "tlPending.length === 0").toBool(); }, 5000);
        orvtest::pump(60);
    }
    const qint64 scrollMs = scroll.elapsed();
    const int fetches = tab->property("tlFetches").toInt() - fetchesBefore;
    int loaded =
        orvtest::benchEval(tab, "(function() { var n = 0; for (var i = 0; i < tlRows.length; ++i) if (tlRows[i]) ++n; "
                                "return n })()")
            .toInt();
    std::printf("  scroll end to end               %8lld ms (%d stops, %d lazy fetches, %d of %d rows fetched)\n",
                (long long)scrollMs, stops, fetches, loaded, rows);
    std::printf("  peak memory                     %8ld KiB\n", orvtest::statusField("VmHWM"));
    window.reset();
    ZoltDataService::instance()->stop();
    sim.reset();
    program.stop();
    CArdunAgent::CurlGlobalCleanup();
    return 0;
}
