// The event screens for a user without rights, offscreen: the simulator's
// demo "viewer" sees Entrance and Parking live, plays back Entrance only and
// has no log-management right. The alarm panel offers no way to earlier
// events and no playback where the camera may not be played back; the event
// tab plays back only what the rights allow.
#include "eventlog_testsupport.h"
#include "panel_testsupport.h"
#include "serverobjects/qardunaccessright.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using namespace paneltest;

QVariant eval(QObject* o, const QString& e)
{
    return orvtest::evalIn(o, e);
}

QString idOfName(const char* name)
{
    for (QArdunChannel* c : ds()->channelTable())
        if (c->channelName() == QLatin1String(name))
            return c->channelID();
    return {};
}

class Rights : public ::testing::Test {
protected:
    QmlWarnings warnings;
    std::unique_ptr<QObject> frame;
    QObject* panel = nullptr;
    QString entrance, parking;

    void SetUp() override
    {
        ds()->removeAllLog();
        entrance = idOfName("Entrance");
        parking = idOfName("Parking");
        ASSERT_FALSE(entrance.isEmpty());
        ASSERT_FALSE(parking.isEmpty());
        QQmlComponent c(g_program.engine());
        c.setData(kPanelScene, QUrl(QStringLiteral("qrc:/alarmpanel_rights_scene.qml")));
        frame.reset(c.create());
        ASSERT_TRUE(frame) << c.errorString().toStdString();
        panel = frame->property("panel").value<QObject*>();
        ASSERT_TRUE(panel);
    }
    void TearDown() override { ds()->removeAllLog(); }
};

TEST_F(Rights, AlarmPanelOffersOnlyWhatTheRightsAllow)
{
    EXPECT_FALSE(panel->property("logRight").toBool());
    orvtest::pump(50);
    QQuickItem* root = qobject_cast<QQuickItem*>(panel);
    // No log right: no way to earlier events, neither empty nor below cards.
    EXPECT_FALSE(orvtest::itemInTree(root, "alarmEmpty")->isVisible());
    const qint64 t = QDateTime::currentMSecsSinceEpoch() - 60000;
    ds()->addLog(parking, 0x20010001, t, 1);
    ds()->addLog(entrance, 0x20010001, t + 1000, 1);
    ASSERT_TRUE(orvtest::waitFor([&] { return panel->property("count").toInt() == 2; }, 3000));
    orvtest::pump(50);
    QQuickItem* more = orvtest::itemInTree(root, "loadMore");
    ASSERT_TRUE(more);
    EXPECT_FALSE(more->isVisible());
    // Newest first: Entrance, then Parking. Both may be exported (the
    // scenario names no export right: all cameras); only Entrance is played
    // back, from its menu as by a double click.
    const QString keys = "(function(row) { return menuEntries(alarmModel().getEventAt(row), '/tmp/p.jpg')"
                         ".map(function(e) { return e.key }).join(',') })";
    EXPECT_EQ(eval(panel, keys + "(0)").toString(), "save,copyImage,copyLog,timestamp,export,playback,popup");
    EXPECT_EQ(eval(panel, keys + "(1)").toString(), "save,copyImage,copyLog,timestamp,export,popup");
    // A double click plays back Entrance only.
    QSignalSpy played(panel, SIGNAL(eventPlayback(QString, QVariant)));
    EXPECT_TRUE(eval(panel, "playCard(alarmModel().getEventAt(0))").toBool());
    EXPECT_FALSE(eval(panel, "playCard(alarmModel().getEventAt(1))").toBool());
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played.at(0).at(0).toString(), entrance);
}

TEST_F(Rights, EventTabPlaysBackOnlyWhatTheRightsAllow)
{
    QQmlComponent c(g_program.engine(), QUrl(QStringLiteral("qrc:/EventSearchTab.qml")));
    std::unique_ptr<QObject> tab(c.create());
    ASSERT_TRUE(tab) << c.errorString().toStdString();
    QSignalSpy played(tab.get(), SIGNAL(playbackRequested(QString, QVariant)));
    struct {
        QString channel;
        bool plays;
    } cases[] = {{entrance, true}, {parking, false}};
    for (const auto& k : cases) {
        EXPECT_EQ(eval(tab.get(), QStringLiteral("mayPlayBack('%1')").arg(k.channel)).toBool(), k.plays);
        EXPECT_EQ(eval(tab.get(), QStringLiteral("openPlayback({event_id: 0x20010001, global_channel_id: '%1', "
                                                 "UTC_time: 600000})")
                                      .arg(k.channel))
                      .toBool(),
                  k.plays);
    }
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played.at(0).at(0).toString(), entrance);
    EXPECT_EQ(played.at(0).at(1).toLongLong(), 595000);
}

} // namespace

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "search_eventtab_rights_test";
    session.scenario = "demo";
    session.signIn = [](orvsim::Simulator& sim) { return orvtest::signInDataService(sim.httpPort(), 2, "viewer", "viewer"); };
    session.ready = [] {
        return ds()->channelTable().size() == 2 && ds()->accessright() && ds()->accessright()->isInitialized();
    };
    session.arrived = [] { return std::to_string(ds()->channelTable().size()) + " cameras"; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
