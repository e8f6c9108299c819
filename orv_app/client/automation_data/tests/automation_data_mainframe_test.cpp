// The UI-state queries and test.reset on the client's real main frame
// (offscreen, signed in to the simulator's demo server): the frame's tab
// names, its face-search loader and the face-search tab's busy flag as the
// operations read them.
#include "panel_testsupport.h"

#include "automation_data/automationfacesearch.h"
#include "automation_data/automationtesthooks.h"
#include "automation_data/automationuistate.h"

#include <QJsonObject>

#include <optional>

namespace {

using namespace paneltest;

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = openMainFrame("qrc:/automation_mainframe.qml");
        ASSERT_TRUE(window);
        frame = window->property("frame").value<QObject*>();
        ASSERT_TRUE(frame);
        GlobalData::instance()->setMainWindow(window.get());
    }
    void TearDown() override
    {
        GlobalData::instance()->setMainWindow(nullptr);
        window.reset();
    }
    static QJsonObject faceState()
    {
        const QAutomationBridge::OperationResult r = automationdata::getFaceSearchState(ds(), "f", {});
        EXPECT_TRUE(r.ok()) << r.error.code.toStdString();
        return r.result;
    }
    std::unique_ptr<QQuickWindow> window;
    QObject* frame = nullptr;
};

TEST_F(MainFrameTest, FaceSearchStateFollowsTheRealTab)
{
    EXPECT_EQ(automationdata::getActiveTab(ds(), "t", {}).result.value("activeTab").toString(), "main");
    // Never opened: the loader is there, its tab is not.
    QJsonObject state = faceState();
    EXPECT_TRUE(state.value("tabLoaded").toBool());
    EXPECT_FALSE(state.value("tabReady").toBool(true));
    EXPECT_EQ(state.value("message").toString(), "Face Search tab item not ready");

    QMetaObject::invokeMethod(frame, "openTab", Q_ARG(QVariant, "faceTab"), Q_ARG(QVariant, "Face Search"));
    QObject* loader = frame->property("faceSearchLoader").value<QObject*>();
    ASSERT_TRUE(loader);
    ASSERT_TRUE(orvtest::waitFor([&] { return loader->property("item").value<QObject*>() != nullptr; }));
    QObject* tab = loader->property("item").value<QObject*>();
    EXPECT_EQ(automationdata::getActiveTab(ds(), "t", {}).result.value("activeTab").toString(), "faceTab");
    state = faceState();
    EXPECT_TRUE(state.value("tabReady").toBool());
    EXPECT_FALSE(state.value("uiIsLoading").toBool(true));
    // A search in progress.
    tab->setProperty("searching", true);
    EXPECT_TRUE(faceState().value("uiIsLoading").toBool());
    tab->setProperty("searching", false);

    // The reset brings the main tab back.
    const QJsonObject reset = automationdata::resetTestState(ds(), "r", {}).result;
    EXPECT_TRUE(reset.value("resetView").toBool());
    EXPECT_EQ(frame->property("activeTab").toString(), "main");
}

// search.face's first page on the real frame: the Face Search tab opens and
// runs the same search (the demo server holds no face data).
TEST_F(MainFrameTest, FaceSearchOpensTheRealFaceTab)
{
    const QString entrance = orvtest::channelIdByName("Entrance");
    ASSERT_FALSE(entrance.isEmpty());
    std::optional<QJsonObject> answer;
    const QAutomationBridge::OperationResult r = automationdata::searchFaces(
        ds(), "f",
        QAutomationParams::fromJson(QJsonObject{{"startTime", "1766966400000"}, {"endTime", "1766970000000"},
                                                {"personName", "Ann"}, {"channelID", entrance}}));
    ASSERT_TRUE(r.pending);
    r.pending->onResolved([&answer](const QJsonObject& v) { answer = v; });
    ASSERT_TRUE(orvtest::waitFor([&] { return answer.has_value(); }, 15000));
    EXPECT_EQ("ok", answer->value("status").toString());
    EXPECT_EQ(frame->property("activeTab").toString(), "faceTab");
    QObject* tab = frame->property("faceSearchLoader").value<QObject*>()->property("item").value<QObject*>();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->property("chosenNames").toStringList(), QStringList{"Ann"});
    EXPECT_EQ(tab->property("scopeChannels").toStringList(), QStringList{entrance});
    EXPECT_EQ(tab->property("specifyStartMs").toLongLong(), 1766966400000);
    EXPECT_EQ(tab->property("specifyEndMs").toLongLong(), 1766970000000);
}

} // namespace

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "automation_data_mainframe_test";
    session.scenario = "demo";
    session.ready = [] { return ds()->channelTable().size() == 4; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
