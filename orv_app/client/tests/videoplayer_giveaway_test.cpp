// A player made by QML and given away (detachAndDeleteLater) outlives the
// tile that made it: its delayed delete then runs after the tile, the tile's
// QML context and possibly the whole QML engine are gone. The player carries
// QML state tied to them (bindings set on it from the tile, a declared
// binding and a signal handler evaluated in the tile's context, the tile's
// bindings reading its properties); deleting it must not touch any of it.
// The sanitizer run shows a freed object read; a plain run may crash.
#include "videoplayer/zoltplayerwencodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A tile as the live grid's: it creates its player from a component, binds
// the player's properties to its own, reads the player's state, and gives the
// player away when it lets go of it.
constexpr char kTile[] = R"(
import QtQuick
import GiveAwayTest
Item {
    id: tile
    property string cid: "ch-1"
    property int mode: 1
    property var player: null
    property bool paused: player ? player.playState === ZoltPlayer.Paused : false
    property bool slow: player ? player.highLatencyMode : false
    Component {
        id: playerComponent
        ZoltPlayer {
            channelID: tile.cid
        }
    }
    function make() {
        const p = playerComponent.createObject(tile, { ip: "127.0.0.1" })
        p.rtspProtocolType = Qt.binding(function() { return tile.mode })
        p.highLatencyMode = Qt.binding(function() { return tile.mode > 1 })
        player = p
        return p
    }
    function giveAway(delayMs) {
        const p = player
        player = null
        p.release()
        p.detachAndDeleteLater(delayMs)
    }
}
)";

// A tile that declares its player and gives it away as it goes, as the
// stream tile's does.
constexpr char kInlineTile[] = R"(
import QtQuick
import GiveAwayTest
Item {
    id: tile
    property string cid: "ch-1"
    property int mode: 1
    property int seen: 0
    property int delayMs: 0
    property var player: streamPlayer
    property bool slow: streamPlayer.highLatencyMode
    ZoltPlayer {
        id: streamPlayer
        ip: "127.0.0.1"
        channelID: tile.cid
        highLatencyMode: tile.mode > 1
        onHighLatencyModeChanged: tile.seen++
    }
    Component.onDestruction: {
        streamPlayer.release()
        streamPlayer.detachAndDeleteLater(delayMs)
    }
}
)";

bool waitGone(const QPointer<QObject>& object, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (object && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return !object;
}

struct Case {
    const char* name;
    bool declared;    // the tile declares its player and gives it away as it goes
    bool engineGoes;  // the QML engine goes with the tile, or stays
    int delayMs;      // the give-away's delay
};

class PlayerGiveAway : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(PlayerGiveAway, DeletesCleanlyAfterItsTileAndContextAreGone)
{
    const Case c = GetParam();
    auto engine = std::make_unique<QQmlEngine>();
    QPointer<QObject> player;
    {
        QQmlComponent component(engine.get());
        component.setData(c.declared ? kInlineTile : kTile, QUrl(QStringLiteral("qrc:/GiveAwayTile.qml")));
        std::unique_ptr<QObject> tile(component.create());
        ASSERT_TRUE(tile) << component.errorString().toStdString();
        QVariant made = tile->property("player");
        if (!c.declared) {
            ASSERT_TRUE(QMetaObject::invokeMethod(tile.get(), "make", Q_RETURN_ARG(QVariant, made)));
        }
        player = made.value<QObject*>();
        ASSERT_TRUE(player);
        EXPECT_EQ(player->property("channelID").toString(), QStringLiteral("ch-1"));
        tile->setProperty("mode", 2);
        EXPECT_TRUE(player->property("highLatencyMode").toBool());
        EXPECT_TRUE(tile->property("slow").toBool());
        if (c.declared) {
            EXPECT_GE(tile->property("seen").toInt(), 1);
        }
        tile->setProperty("cid", QStringLiteral("ch-2"));
        EXPECT_EQ(player->property("channelID").toString(), QStringLiteral("ch-2"));
        if (c.declared) {
            tile->setProperty("delayMs", c.delayMs);
        } else {
            ASSERT_TRUE(QMetaObject::invokeMethod(tile.get(), "giveAway", Q_ARG(QVariant, c.delayMs)));
            ASSERT_TRUE(player) << "the given-away player waits for its delay";
            EXPECT_EQ(player->parent(), nullptr);
            // It is out of its tile's QML: no context, and the bindings the
            // tile set on it no longer write into it.
            EXPECT_EQ(qmlContext(player), nullptr);
            tile->setProperty("mode", 1);
            tile->setProperty("cid", QStringLiteral("ch-3"));
            EXPECT_TRUE(player->property("highLatencyMode").toBool());
            EXPECT_EQ(player->property("channelID").toString(), QStringLiteral("ch-2"));
        }
        // The tile goes first, as a closed window's tiles do.
    }
    if (c.engineGoes)
        engine.reset();
    ASSERT_TRUE(player) << "the player outlives its tile";
    EXPECT_TRUE(waitGone(player, 10000));
    engine.reset();
}

INSTANTIATE_TEST_SUITE_P(Scenes, PlayerGiveAway,
                         ::testing::Values(Case{"EngineGoesAtOnce", false, true, 0},
                                           Case{"EngineGoesDuringDelay", false, true, 200},
                                           Case{"EngineStays", false, false, 200},
                                           Case{"DeclaredEngineGoesAtOnce", true, true, 0},
                                           Case{"DeclaredEngineGoesDuringDelay", true, true, 200},
                                           Case{"DeclaredEngineStays", true, false, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    qmlRegisterType<ZoltPlayerWenCodec>("GiveAwayTest", 1, 0, "ZoltPlayer");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
