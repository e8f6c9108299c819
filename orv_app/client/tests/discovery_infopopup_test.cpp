// The main frame's information popup and its pairing QR code, offscreen on
// the data service signed in to the simulator's demo server: no code while
// the setting is off; with it on, the picture the popup shows, grabbed from
// the window, reads back with zbarimg to the exact URL of the current login,
// and in the local multi-server mode to that of the login profile's members
// (none while no member has an address).
// Skips without zbarimg (zbar-tools).
#undef QT_WIDGETS_LIB

#include "discovery_qrdecode.h"
#include "panel_testsupport.h"

#include "discovery/localmultiservercontrol.h"
#include "settings/zoltsetting.h"

#include <QTest>

#include <memory>

namespace {

using namespace paneltest;
using orvtest::waitFor;

class InfoPopupQrCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qrtest::haveZbarimg())
            GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
        m_window = openMainFrame("qrc:/infopopup_mainframe_test.qml");
        ASSERT_TRUE(m_window);
        m_frame = m_window->property("frame").value<QQuickItem*>();
        ASSERT_TRUE(m_frame);
        m_popup = m_frame->findChild<QObject*>(QStringLiteral("infoPopup"));
        ASSERT_TRUE(m_popup);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override
    {
        ZoltSetting::instance()->setProperty("enableServerQrCode", false);
        m_window.reset();
        orvtest::pump(20);
    }
    // Opens the popup and returns its code's picture item once it settled.
    QQuickItem* open()
    {
        QMetaObject::invokeMethod(m_frame, "showInfoPopup");
        if (!waitFor([&] { return m_popup->property("opened").toBool(); }, 5000))
            return nullptr;
        auto* content = m_popup->property("contentItem").value<QQuickItem*>();
        QQuickItem* code = orvtest::itemInTree(content, QStringLiteral("infoQrCode"));
        if (code && code->isVisible())
            waitFor([&] { return code->property("status").toInt() != 2; }, 5000); // not Loading
        orvtest::pump(50);
        return code;
    }
    void close()
    {
        QMetaObject::invokeMethod(m_popup, "close");
        waitFor([&] { return !m_popup->property("visible").toBool(); }, 5000);
    }
    // The code as the window shows it, read back.
    QString shownCode(QQuickItem* code)
    {
        const QImage shot = m_window->grabWindow();
        const qreal dpr = m_window->devicePixelRatio();
        const QRectF area = code->mapRectToScene(QRectF(0, 0, code->width(), code->height()));
        return qrtest::decodeQr(shot.copy(QRectF(area.topLeft() * dpr, area.size() * dpr).toRect()));
    }

    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem* m_frame = nullptr;
    QObject* m_popup = nullptr;
};

TEST_F(InfoPopupQrCode, CurrentServersCodeOnlyWhileTheSettingIsOn)
{
    // Only the popup's own: the frame's other documents react to the
    // session's changes on their own.
    QmlWarnings warnings(QStringLiteral("InfoPopup"));
    ZoltSetting* setting = ZoltSetting::instance();
    setting->setProperty("enableServerQrCode", false);
    QQuickItem* code = open();
    ASSERT_TRUE(code);
    EXPECT_FALSE(code->isVisible());
    EXPECT_EQ(code->property("source").toUrl(), QUrl());
    close();

    setting->setProperty("enableServerQrCode", true);
    code = open();
    ASSERT_TRUE(code);
    ASSERT_TRUE(code->isVisible());
    EXPECT_EQ(code->property("status").toInt(), 1) << "the picture is ready";
    // The demo server nvr1 signed in as admin over plain HTTP; no password.
    const QString expected = QStringLiteral("surv://admin@127.0.0.1:%1?name=nvr1").arg(g_sim->httpPort());
    EXPECT_EQ(shownCode(code), expected);
    close();

    // Switched off while open, the code goes away at once.
    code = open();
    setting->setProperty("enableServerQrCode", false);
    orvtest::pump(50);
    EXPECT_FALSE(code->isVisible());
    close();
}

TEST_F(InfoPopupQrCode, LocalMultiServerModeShowsTheProfilesMembers)
{
    // Only the popup's own: the frame's other documents react to the
    // session's changes on their own.
    QmlWarnings warnings(QStringLiteral("InfoPopup"));
    GlobalData* gd = GlobalData::instance();
    LoginProfileStore& profiles = gd->loginProfiles();
    const QString profile = gd->createGUID();
    ASSERT_TRUE(profiles.updateLoginProfile(profile, "Two servers", true));
    // First only a member without an address.
    ASSERT_TRUE(profiles.writeServerToLoginProfile(profile, gd->createGUID(), "", "80", "443", false, "admin", "secret",
                                                   "nvr-x", "linux", "ORV Pro", "orvpro", "20240601", "2.1.0.0",
                                                   "ORV-SIM-2", ""));
    const QString profileBefore = ds()->loginProfileGUID();
    ds()->setLoginProfileGUID(profile);
    auto* control = qobject_cast<QLocalMultiServerControl*>(ds()->localMultiServerControl());
    ASSERT_TRUE(control);
    ASSERT_TRUE(control->enterLocalMultiServerMode(profile));
    const auto leave = qScopeGuard([&] {
        control->leaveLocalMultiServerMode();
        ds()->setLoginProfileGUID(profileBefore);
    });

    ZoltSetting::instance()->setProperty("enableServerQrCode", true);
    QQuickItem* code = open();
    ASSERT_TRUE(code);
    EXPECT_FALSE(code->isVisible()) << "no member has an address: no code";
    close();

    // Two members join the profile; the next opening shows them, listed
    // newest first.
    ASSERT_TRUE(profiles.writeServerToLoginProfile(profile, gd->createGUID(), "10.0.0.1", "8080", "8443", true,
                                                   "op@site", "secret", "nvr-a", "linux", "ORV Pro", "orvpro",
                                                   "20240601", "2.1.0.0", "ORV-SIM-2", "Front door"));
    orvtest::pump(20); // a later activation time
    ASSERT_TRUE(profiles.writeServerToLoginProfile(profile, gd->createGUID(), "10.0.0.2", "", "", false, "", "secret",
                                                   "nvr-b", "linux", "ORV Pro", "orvpro", "20240601", "2.1.0.0",
                                                   "ORV-SIM-2", ""));
    code = open();
    ASSERT_TRUE(code);
    ASSERT_TRUE(code->isVisible());
    const QByteArray servers = R"([{"host":"10.0.0.2","name":"nvr-b","port":80,"ssl":false},)"
                               R"({"host":"10.0.0.1","name":"Front door","port":8443,"ssl":true,"user":"op@site"}])";
    const QString expected = QStringLiteral("didizu://multi?v=1&servers=") +
                             QString::fromLatin1(servers.toBase64(QByteArray::Base64UrlEncoding |
                                                                  QByteArray::OmitTrailingEquals));
    const QString shown = shownCode(code);
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(shown.contains("secret"));
    close();
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runSignedInPanelTests(argc, argv, "discovery_infopopup_test", "demo", g_program, g_sim,
                                          [] { return ds()->getActiveChannelCount() == 4; });
}
