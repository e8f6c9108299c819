// What the grid benchmarks share: the client's QML program, the simulator
// with a scenario, the media engine and a session on it, and a 1920 x 1080
// window holding the real DynamicGridView; tiles whose pictures are counted;
// a measuring window of so many seconds with the process's CPU time in it.
#pragma once

#include "livegrid/zoltdynamicgridview.h"
#include "videoplayer/starttrace.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltvideosurface.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "enginetestsupport.h"
#include "gridsessiontestsupport.h"
#include "processfigures.h"
#include "qmlclienttestsupport.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace gridbench {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double minimum(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

inline long peakResidentMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// A tile's surface and player. `frames` counts the pictures the surface drew:
// the render thread reports each upload (textureUploaded), one report per
// picture, none coalesced. The surface's imageUpdated / imageChanged notices
// are coalesced on the GUI thread (several frames handed over between two
// turns of its event loop make one notice), so they count GUI turns, not
// frames. What the decoder hands over comes from the player's own rate of
// delivered frames (`frameRate`, measured by the engine each second),
// sampled once a second while measuring.
struct TileWatch {
    QPointer<QQuickItem> tile;
    QPointer<ZoltVideoSurface> surface;
    std::shared_ptr<std::atomic<long>> frames = std::make_shared<std::atomic<long>>(0);
    std::vector<double> handedRates; // the player's delivered frames per second, one sample a second
    qint64 firstMs = -1;             // when its first picture was seen, -1 before
    int viewType = 0;                // a fisheye child's view type, 0 for any other tile

    // The player's delivered frames per second now; negative without a player.
    double handedRate() const
    {
        QObject* player = tile ? tile->property("player").value<QObject*>() : nullptr;
        return player ? player->property("frameRate").toDouble() : -1;
    }
};

inline TileWatch watchTile(QQuickItem* tile)
{
    TileWatch w;
    w.tile = tile;
    w.surface = tile ? tile->property("surface").value<ZoltVideoSurface*>() : nullptr;
    if (w.surface) {
        auto counter = w.frames;
        QObject::connect(
            w.surface, &ZoltVideoSurface::textureUploaded, w.surface, [counter] { ++*counter; },
            Qt::DirectConnection);
    }
    return w;
}

class GridBench {
public:
    // False, with the reason printed, when a part did not start.
    bool start(const char* name, const char* scenario, int simulatorStartMs)
    {
        if (!qEnvironmentVariableIsSet("ORV_SOURCE_DIR"))
            qputenv("ORV_SOURCE_DIR", ORV_SOURCE_DIR_DEFAULT);
        if (!qEnvironmentVariableIsSet("ORV_BINARY_DIR"))
            qputenv("ORV_BINARY_DIR", ORV_BINARY_DIR_DEFAULT);
        // The client's own controls style: the platform's default (Fusion)
        // draws some controls into window-sized images of their own, which
        // the client never makes.
        qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
        if (!m_program.start(name))
            return false;
        m_sim = orvsim::Simulator::start(scenario, {}, simulatorStartMs);
        m_media = std::make_unique<orvtest::ZPlayerEngine>();
        m_session = std::make_unique<orvtest::SimulatorGridSession>(m_sim->httpPort());
        if (!m_session->ok()) {
            std::fprintf(stderr, "the simulator did not answer\n");
            return false;
        }
        QQmlComponent component(m_program.engine());
        component.setData("import QtQuick 2.12\nimport QtQuick.Window 2.12\n"
                          "Window { width: 1920; height: 1080; visible: true; color: 'black'\n"
                          "  property alias grid: grid\n"
                          "  DynamicGridView { id: grid; anchors.fill: parent; itemFullGridMode: true;"
                          " itemMarginRatio: 0.01 } }",
                          QUrl(QStringLiteral("qrc:/%1_window.qml").arg(QLatin1String(name))));
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!m_window) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return false;
        }
        m_grid = m_window->property("grid").value<ZoltDynamicGridView*>();
        orvtest::waitFor([&] { return m_window->isExposed() && m_grid->groupItem()->width() > 0; }, 10000);
        m_grid->setIsRecycling(false);
        QObject::connect(
            m_window.get(), &QQuickWindow::frameSwapped, m_window.get(),
            [this] {
                ++windowFrames;
                if (traceSwaps)
                    videoplayer::starttrace::mark(QString(), "swap");
            },
            Qt::DirectConnection);
        return true;
    }

    QQuickWindow* window() const { return m_window.get(); }
    ZoltDynamicGridView* grid() const { return m_grid; }
    orvtest::SimulatorGridSession& session() const { return *m_session; }

    // Empties the grid and waits until its players are gone. The call is
    // made from the event loop, as the client's own calls are: a tile the
    // grid removes goes by deleteLater, and Qt deletes an object so marked
    // only when the loop that marked it is returned to. Marked outside any
    // loop (called straight from main), the removed tiles, their pictures,
    // textures and canvases would stay until the program ends.
    void emptyGrid()
    {
        bool done = false;
        QMetaObject::invokeMethod(
            m_grid,
            [this, &done] {
                m_grid->emptyGrid();
                done = true;
            },
            Qt::QueuedConnection);
        orvtest::waitFor([&] { return done && ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 30000);
        orvtest::pump(100); // the removed tiles are deleted
    }

    // Zeroes the tiles' and the window's counts, runs the event loop for
    // `seconds` (sampling the players' rates once a second) and answers the
    // process's CPU seconds in that time.
    double measure(std::vector<TileWatch>& tiles, int seconds)
    {
        for (TileWatch& w : tiles) {
            *w.frames = 0;
            w.handedRates.clear();
        }
        windowFrames = 0;
        const double cpu0 = orvtest::processCpuSeconds();
        for (int s = 0; s < seconds; ++s) {
            orvtest::pump(1000);
            for (TileWatch& w : tiles) {
                if (const double rate = w.handedRate(); rate >= 0)
                    w.handedRates.push_back(rate);
            }
        }
        return orvtest::processCpuSeconds() - cpu0;
    }

    void stop()
    {
        emptyGrid();
        m_window.reset();
        QThreadPool::globalInstance()->waitForDone();
        m_session.reset();
        m_media.reset();
        m_sim.reset();
        m_program.stop();
    }

    std::atomic<long> windowFrames{0};
    // With the start-up trace on (ORV_START_TRACE), every window frame while
    // set: the first one after a tile's first upload is when it showed.
    std::atomic<bool> traceSwaps{false};

private:
    orvtest::ClientQmlProgram m_program;
    std::unique_ptr<orvsim::Simulator> m_sim;
    std::unique_ptr<orvtest::ZPlayerEngine> m_media;
    std::unique_ptr<orvtest::SimulatorGridSession> m_session;
    std::unique_ptr<QQuickWindow> m_window;
    ZoltDynamicGridView* m_grid = nullptr;
};

} // namespace gridbench
