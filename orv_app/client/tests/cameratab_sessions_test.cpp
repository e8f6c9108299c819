// The camera tab (CameraTab.qml) and its camera menu in an offscreen scene on
// sessions other than the demo administrator's. Built twice:
// - cameratab_center_test: signed in to the simulator's Center (center1 with
//   the recording servers rs1 and rs2): each checked server is asked for its
//   camera status and motion with its own session, the server filter hides
//   the other servers' cameras and asks only the checked ones, marks on two
//   servers ask for one server, and the menu offers neither the camera
//   settings nor deleting on a Center;
// - cameratab_viewer_test: signed in to the demo server as `archivist`, who
//   may watch one camera live and play another back: only the first is
//   listed and counted, and the management rows, adding and deleting are
//   withheld.
#undef QT_WIDGETS_LIB

#include "cameratab_testsupport.h"

namespace {

using namespace paneltest;
using cameratabtest::liveCameras;
using orvtest::evalIn;

// Requests of the camera tab's two interfaces per server name (only the
// Center build of this file has cases that ask for them).
[[maybe_unused]] QMap<QString, QJsonArray> tabRequests()
{
    const QJsonObject all =
        QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/event-rules"))).object();
    QMap<QString, QJsonArray> out;
    for (auto it = all.begin(); it != all.end(); ++it)
        for (const QJsonValue& r : it.value().toObject().value(QStringLiteral("requests")).toArray()) {
            const QString path = r.toObject().value(QStringLiteral("path")).toString();
            if (path == QLatin1String("/apis/camera_status.cgi") || path == QLatin1String("/apis/orv_motion.cgi"))
                out[it.key()].append(r);
        }
    return out;
}

// Servers of the session's server list.
int servers()
{
    QQmlListProperty<QObject> list = ds()->autonomyList();
    return list.count ? int(list.count(&list)) : 0;
}

class Tab : public cameratabtest::TabTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(openTab("qrc:/cameratab_sessions_test.qml"));
        ASSERT_TRUE(orvtest::waitFor([this] { return window->isExposed() && !eval("passScheduled").toBool(); }));
    }
    // An expression on the tab's server filter menu.
    QVariant onMenu(const QString& expression) const
    {
        QObject* menu = tab->findChild<QObject*>(QStringLiteral("serverListCheckMenu"));
        if (!menu) {
            ADD_FAILURE() << "no server menu";
            return {};
        }
        return evalIn(menu, expression);
    }
    QStringList shownNames() const
    {
        QStringList names = eval("shown.map(function(c) { return c.channelName })").toStringList();
        names.sort();
        return names;
    }
    QArdunChannel* named(const QString& name) const
    {
        for (QArdunChannel* c : ds()->channelTable())
            if (c->channelName() == name)
                return c;
        return nullptr;
    }
    // [visible, enabled] of a row of the camera menu opened for `name`.
    QVariantList menuRow(const QString& name, const char* key) const
    {
        QObject* menu = eval("contextMenu").value<QObject*>();
        eval(QStringLiteral("openMenuFor('%1', null)").arg(named(name)->channelID()));
        const QVariantList r =
            evalIn(menu, QStringLiteral("[row('%1').visible, row('%1').enabled]").arg(QLatin1String(key))).toList();
        evalIn(menu, "close()");
        return r;
    }
    // Both replies of every asked server have been applied.
    bool settled()
    {
        return orvtest::waitFor([this] { return !eval("isLoading").toBool() && eval("pendingRequests").toInt() == 0; });
    }
};

#ifdef ORV_CAMERATAB_CENTER

const QStringList kAllCameras{"Dock", "Fence", "Gate", "Loading bay", "Lobby", "Yard"};

using CenterSession = Tab;

TEST_F(CenterSession, EachCheckedServerIsAskedAndTheFilterHidesTheOthers)
{
    ASSERT_TRUE(eval("multiServer").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames() == kAllCameras; })) << shownNames().join(',').toStdString();
    QQuickItem* button = orvtest::itemInTree(tab, "cameraTab_serverFilter");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->property("text").toString(), "Server (All)");
    ASSERT_TRUE(settled());

    // One camera status and one motion request per server, each with that
    // server's own session.
    const QString rs1 = named("Gate")->federationID();
    const QString rs2 = named("Yard")->federationID();
    ASSERT_NE(rs1, rs2);
    auto askedOf = [](const QJsonArray& requests) {
        QStringList out;
        for (const QJsonValue& r : requests)
            out << r.toObject().value("path").toString();
        out.removeDuplicates();
        out.sort();
        return out;
    };
    const QStringList both{"/apis/camera_status.cgi", "/apis/orv_motion.cgi"};
    const QStringList withCameras{"rs1", "rs2", "rs3"};
    auto askedAll = [&](const QStringList& servers) {
        const QMap<QString, QJsonArray> asked = tabRequests();
        for (const QString& server : servers)
            if (askedOf(asked.value(server)) != both)
                return false;
        return true;
    };
    ASSERT_TRUE(orvtest::waitFor([&] { return askedAll(withCameras); })) << tabRequests().keys().join(',').toStdString();
    QMap<QString, QJsonArray> asked = tabRequests();
    for (auto it = asked.begin(); it != asked.end(); ++it)
        EXPECT_EQ(askedOf(it.value()), both) << it.key().toStdString();
    for (const QString& server : {rs1, rs2}) {
        const QString sid = eval(QStringLiteral("dataService.getAutonomy('%1').sid()").arg(server)).toString();
        ASSERT_FALSE(sid.isEmpty()) << server.toStdString();
        const QString name = server == rs1 ? "rs1" : "rs2";
        const QString enc = QString::fromLatin1(QUrl::toPercentEncoding(sid));
        for (const QJsonValue& r : asked.value(name))
            EXPECT_TRUE(r.toObject().value("query").toString().contains("&zsauth_token=" + enc + "&sid=" + enc + "&act="))
                << name.toStdString() << " " << r.toObject().value("query").toString().toStdString();
    }
    // The entries of rs1's and rs3's cameras arrived. rs2 runs a release
    // before 2.0, which takes its session only as a bare "sid" and refuses
    // the documents' form: its cameras stay listed without entries.
    for (const QString& name : kAllCameras) {
        const bool refused = named(name)->federationID() == rs2;
        EXPECT_EQ(eval(QStringLiteral("cameraStatusMap['%1'] !== undefined").arg(named(name)->channelID())).toBool(),
                  !refused)
            << name.toStdString();
    }

    // rs2 unchecked: its cameras leave the list and it is asked no more.
    const int rs2Row = onMenu(QStringLiteral("(function() { for (var i = 0; i < servers.count; ++i)"
                                             " if (servers.get(i).guid === '%1') return i; return -1 })()")
                                  .arg(rs2))
                           .toInt();
    ASSERT_GE(rs2Row, 0);
    const int serverCount = onMenu("servers.count").toInt();
    g_sim->control("DELETE", "/event-rules", "{}");
    onMenu(QStringLiteral("setChecked(%1, false); applyChecks()").arg(rs2Row));
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Server (%1)").arg(serverCount - 1));
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames() == QStringList({"Dock", "Gate", "Loading bay", "Lobby"}); }))
        << shownNames().join(',').toStdString();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(orvtest::waitFor([&] { return askedAll({"rs1", "rs3"}); }));
    EXPECT_FALSE(tabRequests().contains("rs2"));
    // The chips count only what the filter lets through.
    EXPECT_EQ(eval("counts.total").toInt(), 4);

    // A search matches the server's alias name in a multi-server session.
    onMenu(QStringLiteral("setChecked(%1, true); applyChecks()").arg(rs2Row));
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames() == kAllCameras; }));
    EXPECT_EQ(button->property("text").toString(), "Server (All)");
    const QString alias = named("Yard")->serverAliasName();
    ASSERT_FALSE(alias.isEmpty());
    QQuickItem* search = orvtest::itemInTree(tab, "cameraTab_search");
    ASSERT_TRUE(search);
    search->setProperty("text", alias.toLower());
    EXPECT_TRUE(orvtest::waitFor([&] { return shownNames() == QStringList({"Fence", "Yard"}); }))
        << alias.toStdString() << ": " << shownNames().join(',').toStdString();
    search->setProperty("text", QString());
    EXPECT_TRUE(orvtest::waitFor([&] { return shownNames() == kAllCameras; }));
    ASSERT_TRUE(settled());
}

TEST_F(CenterSession, MarksOnTwoServersAskForOneAndTheMenuLeavesManagementOut)
{
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames() == kAllCameras; }));
    ASSERT_TRUE(settled());
    QSignalSpy errors(tab, SIGNAL(editCameraError(int, int)));
    QSignalSpy edits(tab, SIGNAL(editCameraDialogRequested(QString, int)));
    eval(QStringLiteral("setMark(dataService.getChannel('%1'), true); setMark(dataService.getChannel('%2'), true)")
             .arg(named("Gate")->channelID(), named("Yard")->channelID()));
    EXPECT_EQ(tab->property("selectedCameraCount").toInt(), 2);
    eval("editMarked()");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toInt(), -2);
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_TRUE(orvtest::waitFor([&] { return onMenu("opened").toBool(); }));
    onMenu("close()");
    // One server's marks open its edit dialog.
    eval(QStringLiteral("setMark(dataService.getChannel('%1'), false)").arg(named("Yard")->channelID()));
    eval("editMarked()");
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0][0].toString(), named("Gate")->federationID());
    EXPECT_EQ(errors.size(), 1);

    // On a Center neither the camera settings nor deleting are offered, to
    // an administrator who manages cameras and may open view tabs.
    ASSERT_TRUE(eval("dataService.accessright.channelManagementRight").toBool());
    EXPECT_EQ(menuRow("Gate", "watchInView").value(0).toBool(), true);
    EXPECT_EQ(menuRow("Gate", "cameraSettings").value(0).toBool(), false);
    EXPECT_EQ(menuRow("Yard", "delete").value(0).toBool(), false);
    EXPECT_EQ(menuRow("Gate", "brandModel").value(0).toBool(), true);
}

#else

using ViewerSession = Tab;

TEST_F(ViewerSession, OnlyCamerasWithTheLiveRightAreListedAndManagementIsWithheld)
{
    // Two cameras in the session: one to watch live, one for playback only.
    ASSERT_EQ(ds()->channelTable().size(), 2);
    QStringList live;
    for (QArdunChannel* c : ds()->channelTable())
        if (QArdunChannelRight* r = ds()->accessright()->getArdunChannelRight(c->channelID()); r && r->videoRight())
            live << c->channelName();
    live.sort();
    ASSERT_EQ(live.size(), 1);
    EXPECT_TRUE(orvtest::waitFor([&] { return shownNames() == live; })) << shownNames().join(',').toStdString();
    ASSERT_TRUE(settled());
    EXPECT_EQ(eval("counts.total").toInt(), 1);
    EXPECT_FALSE(eval("multiServer").toBool());
    // No camera management anywhere: "Add" stays disabled.
    EXPECT_FALSE(eval("channelManagementRightAnyServer").toBool());

    // The menu of a listed camera: no settings, no view tab, no deleting.
    const QString first = live.first();
    EXPECT_EQ(menuRow(first, "cameraSettings").value(0).toBool(), false);
    EXPECT_EQ(menuRow(first, "watchInView").value(0).toBool(), false);
    EXPECT_EQ(menuRow(first, "delete").value(0).toBool(), false);
    EXPECT_EQ(menuRow(first, "brandModel").value(0).toBool(), true);

    // Deleting a marked camera without the right goes to the refusal list
    // and asks the server nothing.
    eval(QStringLiteral("setMark(dataService.getChannel('%1'), true); deleteMarked()").arg(named(first)->channelID()));
    EXPECT_EQ(evalIn(frame, "ruleListConfirmDialog.cameras").toStringList(), QStringList{named(first)->channelID()});
    EXPECT_TRUE(evalIn(frame, "checked").toStringList().isEmpty());
}

#endif

} // namespace

#ifdef ORV_CAMERATAB_CENTER
// Signs in to the simulator's Center center1 as its administrator.
::testing::AssertionResult signInToCenter(orvsim::Simulator& sim)
{
    return orvtest::signInDataServiceToCenter(sim.httpsPort("center1"), 0);
}
#endif

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
#ifdef ORV_CAMERATAB_CENTER
    session.name = "cameratab_center_test";
    session.scenario = "center";
    session.signIn = signInToCenter;
    const int cameras = 6;
#else
    session.name = "cameratab_viewer_test";
    session.scenario = "demo";
    session.signIn = [](orvsim::Simulator& sim) {
        return orvtest::signInDataService(sim.httpPort(), 2, "archivist", "archivist");
    };
    const int cameras = 1;
#endif
    session.ready = [&] {
        return ds()->quickDataReady() && ds()->channelTable().size() >= 2 && liveCameras() == cameras &&
               (cameras == 1 || servers() >= 3);
    };
    session.readyMs = 30000;
    session.testsNeedReady = true;
    session.arrived = [] {
        return std::to_string(ds()->channelTable().size()) + " cameras, " + std::to_string(liveCameras()) + " live";
    };
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
