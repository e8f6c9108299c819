// The dewarp setting popup (ZDewarpSettingPopup.qml) offscreen, on the data
// service signed in to the simulator's demo server and its fisheye camera:
// the lens values read from fisheye.cgi, the snapshot from getliveimage.cgi
// dewarped by the real preview object, one panorama per burst of edits, the
// fixed ratio, Apply stored on the server and read back, the request lines
// (no session id in them), refusals and a failing snapshot.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"

#include "livegrid/fisheye/zoltdewarppreview.h"

#include <QFileInfo>
#include <QUrl>

namespace {

using namespace paneltest;

class DewarpSettingPopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\n"
                          "Window { width: 1000; height: 700; visible: true; color: 'black'\n"
                          "  property alias popup: popup\n  property alias sink: sink\n"
                          "  property int closes: 0\n"
                          "  QtObject { id: sink; property var lines: []\n"
                          "    function writeNetworkLog(server, text) { lines = lines.concat([text]) } }\n"
                          "  ZDewarpSettingPopup { id: popup; logSink: sink; onCloseNotify: closes++ } }",
                          QUrl(QStringLiteral("qrc:/zdewarpsettingpopup_test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        popup = window->property("popup").value<QQuickItem*>();
        ASSERT_NE(popup, nullptr);
        preview = popup->property("preview").value<ZoltDewarpPreview*>();
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(orvtest::waitFor([this] { return window->isExposed(); }));
        camera = idOf(QStringLiteral("Warehouse"));
        ASSERT_FALSE(camera.isEmpty());
    }
    void TearDown() override
    {
        if (popup)
            popup->setVisible(false);
        window.reset();
        orvtest::pump(50);
    }
    QVariant eval(const QString& expression) const { return orvtest::evalIn(popup, expression); }
    double number(const char* name) const { return popup->property(name).toDouble(); }
    QStringList lines() const
    {
        return window->property("sink").value<QObject*>()->property("lines").toStringList();
    }
    // Opens the popup on the camera and waits for its values, snapshot and
    // panorama.
    bool open(int mountType)
    {
        popup->setProperty("channelGUID", camera);
        popup->setProperty("streamId", 0);
        popup->setProperty("mountType", mountType);
        popup->setVisible(true);
        return orvtest::waitFor(
            [&] {
                return !popup->property("overlayVisible").toBool() &&
                       !popup->property("previewImageUrl").toString().isEmpty() &&
                       !popup->property("panoramaPreviewUrl").toString().isEmpty() &&
                       !popup->property("panoramaLoading").toBool();
            },
            30000);
    }
    static bool fileOf(const QString& url) { return QFileInfo::exists(QUrl(url).toLocalFile()); }

    std::unique_ptr<QQuickWindow> window;
    QQuickItem* popup = nullptr;
    ZoltDewarpPreview* preview = nullptr;
    QString camera;
};

TEST_F(DewarpSettingPopupTest, ReadsEditsPreviewsAndSaves)
{
    ASSERT_TRUE(open(2)) << lines().join("\n").toStdString();
    EXPECT_EQ(popup->width(), 800);
    EXPECT_EQ(popup->height(), 581);
    // The server's values and defaults.
    EXPECT_DOUBLE_EQ(number("loadedXRadiusRatio"), 0.5);
    EXPECT_DOUBLE_EQ(number("latitude"), 60.0);
    EXPECT_DOUBLE_EQ(number("excludedRadiusRatio"), 0.2);
    EXPECT_DOUBLE_EQ(number("defaultExcludedRadiusRatio"), 0.2);
    EXPECT_FALSE(popup->property("isModified").toBool());
    QQuickItem* apply = orvtest::itemInTree(popup, QStringLiteral("applyButton"));
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(fileOf(popup->property("previewImageUrl").toString()));
    EXPECT_TRUE(fileOf(popup->property("panoramaPreviewUrl").toString()));
    EXPECT_TRUE(popup->property("sourceImageUrl").toString().contains("/apis/getliveimage.cgi?cache_img=yes"));

    // A burst of edits within 500 ms makes one panorama, with the last values.
    QSignalSpy made(preview, &ZoltDewarpPreview::previewReady);
    eval("setXRadius(0.45); setXRadius(0.46); setXRadius(0.47)");
    EXPECT_TRUE(popup->property("panoramaLoading").toBool() == false) << "not before the edits settle";
    ASSERT_TRUE(made.wait(10000));
    orvtest::pump(900);
    EXPECT_EQ(made.count(), 1);
    EXPECT_DOUBLE_EQ(number("xRadiusRatio"), 0.47);
    EXPECT_DOUBLE_EQ(number("yRadiusRatio"), 0.5) << "not locked yet";

    // Fixed ratio: switching it on copies x to y; then either moves both.
    eval("setFixedRatio(true)");
    EXPECT_DOUBLE_EQ(number("yRadiusRatio"), 0.47);
    eval("setYRadius(0.4)");
    EXPECT_DOUBLE_EQ(number("xRadiusRatio"), 0.4);
    EXPECT_TRUE(apply->isEnabled());
    // Moved back to the loaded values: nothing to apply.
    eval("setXRadius(0.5)");
    EXPECT_FALSE(popup->property("isModified").toBool());
    EXPECT_FALSE(apply->isEnabled());

    // Applied: the server stores the values and the popup reports closing.
    eval("setFixedRatio(false); setXRadius(0.45); setExcludedRatio(0.3); setPan(90)");
    ASSERT_TRUE(apply->isEnabled());
    eval("apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return window->property("closes").toInt() == 1; }, 10000))
        << lines().join("\n").toStdString();
    popup->setVisible(false);
    EXPECT_TRUE(popup->property("previewImageUrl").toString().isEmpty());
    EXPECT_TRUE(popup->property("sourceImageUrl").toString().isEmpty());
    ASSERT_TRUE(open(2));
    EXPECT_DOUBLE_EQ(number("loadedXRadiusRatio"), 0.45);
    EXPECT_DOUBLE_EQ(number("loadedYRadiusRatio"), 0.5);
    EXPECT_DOUBLE_EQ(number("loadedExcludedRadiusRatio"), 0.3);
    EXPECT_DOUBLE_EQ(number("loadedPanValue"), 90);
    EXPECT_DOUBLE_EQ(number("defaultExcludedRadiusRatio"), 0.2) << "the server's defaults stay";

    // The request lines: both acts sent and answered, the session id nowhere.
    const QStringList log = lines();
    const QString sid = ds()->getSessionId();
    ASSERT_FALSE(sid.isEmpty());
    int sends = 0, gets = 0, sets = 0;
    for (const QString& l : log) {
        EXPECT_FALSE(l.contains(sid)) << l.toStdString();
        sends += l.startsWith("[SEND] ") && l.contains("/apis/fisheye.cgi?");
        gets += l.startsWith("[RECV] get_dewarp_setting\n{");
        sets += l.startsWith("[RECV] set_dewarp\n{");
    }
    EXPECT_EQ(sends, 3);
    EXPECT_EQ(gets, 2);
    EXPECT_EQ(sets, 1);
    // Restore the server's values for the other tests.
    eval("setXRadius(0.5); setExcludedRatio(0.2); setPan(0); apply()");
    EXPECT_TRUE(orvtest::waitFor([&] { return window->property("closes").toInt() == 2; }, 10000));
}

TEST_F(DewarpSettingPopupTest, MountDecidesThePanoramaSliders)
{
    struct Case {
        int mount;
        bool latitude;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{3, false}}) {
        SCOPED_TRACE(c.mount);
        ASSERT_TRUE(open(c.mount));
        popup->setProperty("currentTab", 1);
        EXPECT_EQ(orvtest::itemInTree(popup, "latitudeSlider")->isVisible(), c.latitude);
        EXPECT_EQ(orvtest::itemInTree(popup, "excludedRatioSlider")->isVisible(), !c.latitude);
        EXPECT_EQ(orvtest::itemInTree(popup, "panSlider")->isVisible(), !c.latitude);
        popup->setProperty("currentTab", 0);
        popup->setVisible(false);
    }
}

TEST_F(DewarpSettingPopupTest, RepliesWithoutDefaultsRefusalsAndAFailedSnapshot)
{
    // Values applied from a reply start no panorama; missing def_ keys take
    // the values.
    eval("applyServerValues({radius_x: 0.4, radius_y: 0.45, latitude: 50, radius_ratio: 0.25, pan: 30})");
    EXPECT_FALSE(popup->property("previewPending").toBool());
    EXPECT_DOUBLE_EQ(number("defaultXRadiusRatio"), 0.4);
    EXPECT_DOUBLE_EQ(number("defaultLatitude"), 50);
    EXPECT_DOUBLE_EQ(number("defaultPanValue"), 30);
    EXPECT_FALSE(popup->property("isModified").toBool());

    // A stream the server does not know: the values stay, the overlay goes.
    popup->setProperty("channelGUID", QStringLiteral("no-such-camera"));
    popup->setProperty("mountType", 2);
    popup->setVisible(true);
    ASSERT_TRUE(orvtest::waitFor([&] { return !popup->property("overlayVisible").toBool(); }, 10000));
    EXPECT_DOUBLE_EQ(number("xRadiusRatio"), 0.4);
    EXPECT_TRUE(popup->property("sourceImageUrl").toString().isEmpty()) << "no snapshot without values";
    // A snapshot that fails: the messages instead of the pictures.
    eval("loadSnapshot()");
    ASSERT_TRUE(orvtest::waitFor([&] { return popup->property("previewError").toBool(); }, 10000));
    EXPECT_FALSE(popup->property("panoramaLoading").toBool());
    QQuickItem* message = orvtest::itemInTree(popup, "panoramaMessage");
    ASSERT_NE(message, nullptr);
    popup->setProperty("currentTab", 1);
    EXPECT_TRUE(message->isVisible());
    // Closing clears the error and the addresses.
    popup->setVisible(false);
    EXPECT_FALSE(popup->property("previewError").toBool());
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runSignedInPanelTests(argc, argv, "livegrid_dewarpsetting_test", "demo", g_program, g_sim, [] {
        return !idOf(QStringLiteral("Warehouse")).isEmpty();
    });
}
