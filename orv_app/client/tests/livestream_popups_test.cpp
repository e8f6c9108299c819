// The live stream item and the sequential and separate view popups offscreen,
// on the data service signed in to the simulator's demo server (four cameras;
// "Entrance" has two streams, "Parking" is a PTZ camera), the item's player
// streaming through libzplayer.so: channel binding, the player's life with
// the item's parent, the delayed output size and stream choice, digital zoom,
// e-map edge resizing, the status overlay, the menus and the event flash; the
// popup's interval modes and commits, layout buttons, sizes and closing.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"

#include "dataservice/zoltdataservice.h"
#include "settings/zoltsetting.h"
#include "enginetestsupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace {

using namespace paneltest;

orvtest::ZPlayerEngine* g_media = nullptr;

QString channelNamed(const QString& name)
{
    for (const QString& id : ds()->getChannelIdList())
        if (QArdunChannel* ch = ds()->getChannel(id); ch && ch->channelName() == name)
            return id;
    return {};
}

class MediaEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_media = new orvtest::ZPlayerEngine; }
    void TearDown() override
    {
        orvtest::pump(3500); // released players are deleted 3 s later
        delete g_media;
        g_media = nullptr;
    }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new MediaEnvironment);

using orvtest::waitFor;

class LiveStreamPopups : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\n"
                          "Window { width: 1000; height: 700; visible: true }",
                          QUrl(QStringLiteral("qrc:/livestream_popups_window.qml")));
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(m_window) << component.errorString().toStdString();
        ASSERT_TRUE(waitFor([this] { return m_window->isExposed(); }, 10000));
        // Keys go to the focused window.
        m_window->requestActivate();
        waitFor([this] { return m_window->isActive(); }, 10000);
    }
    void TearDown() override
    {
        m_made.clear();
        m_window.reset();
        orvtest::pump(50);
    }
    QQuickItem* make(const char* url, const QVariantMap& props = {})
    {
        QQmlComponent component(g_program.engine(), QUrl(QString::fromLatin1(url)));
        QObject* o = component.beginCreate(g_program.engine()->rootContext());
        auto* item = qobject_cast<QQuickItem*>(o);
        if (!item) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        for (auto it = props.begin(); it != props.end(); ++it)
            item->setProperty(it.key().toLatin1().constData(), it.value());
        item->setParentItem(m_window->contentItem());
        component.completeCreate();
        m_made.emplace_back(item);
        return item;
    }
    QQuickItem* find(QQuickItem* at, const char* name) { return orvtest::itemInTree(at, QString::fromLatin1(name)); }
    QVariant js(QObject* scope, const QString& e) { return orvtest::evalIn(scope, e); }
    QRectF crop(QQuickItem* stream) { return find(stream, "liveStreamSurface")->property("cropRect").toRectF(); }

    std::unique_ptr<QQuickWindow> m_window;
    std::vector<std::unique_ptr<QObject>> m_made;
};

} // namespace

TEST_F(LiveStreamPopups, LiveStreamBindsItsChannelAndPlaysWhileParented)
{
    const QString entrance = channelNamed(QStringLiteral("Entrance"));
    const QString parking = channelNamed(QStringLiteral("Parking"));
    ASSERT_FALSE(entrance.isEmpty());
    ASSERT_FALSE(parking.isEmpty());
    QQuickItem* stream = make("qrc:/LiveStreamItem.qml", {{"width", 400}, {"height", 300}, {"channelID", parking}});
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->property("cameraName").toString(), QStringLiteral("Parking"));
    EXPECT_EQ(stream->property("cameraIconSrc").toString(), QStringLiteral("../images/ic_PTZ_camera.svg"));
    EXPECT_FALSE(stream->property("isRemoved").toBool());
    EXPECT_TRUE(stream->property("videoRight").toBool());
    stream->setProperty("channelID", entrance);
    EXPECT_EQ(stream->property("cameraName").toString(), QStringLiteral("Entrance"));
    EXPECT_EQ(stream->property("cameraIconSrc").toString(), QStringLiteral("../images/ic_security_camera.svg"));
    EXPECT_EQ(js(stream, QStringLiteral("streamInfos.length")).toInt(), 2);

    // Pictures arrive; the status overlay goes once they do.
    QQuickItem* status = find(stream, "liveStreamStatus");
    ASSERT_TRUE(status);
    EXPECT_TRUE(waitFor([&] { return stream->property("hasVideo").toBool(); }, 60000)) << "no picture";
    EXPECT_TRUE(waitFor([&] { return !status->isVisible(); }, 10000));

    // Without a parent the player is released; back in a window it plays again.
    QObject* player = stream->property("player").value<QObject*>();
    ASSERT_TRUE(player);
    stream->setParentItem(nullptr);
    EXPECT_FALSE(stream->property("playerCreated").toBool());
    stream->setParentItem(m_window->contentItem());
    EXPECT_TRUE(stream->property("playerCreated").toBool());
    EXPECT_TRUE(waitFor([&] { return player->property("connectState").toInt() == 1 /* Connected */; }, 60000));

    // An intercom page marks its window: the player carries the mark.
    EXPECT_FALSE(player->property("isSipPlayer").toBool());
    QSignalSpy sipChanged(player, SIGNAL(isSipPlayerChanged()));
    stream->setProperty("isSipPlayer", true);
    EXPECT_TRUE(player->property("isSipPlayer").toBool());
    stream->setProperty("isSipPlayer", true);
    EXPECT_EQ(sipChanged.count(), 1);
    stream->setProperty("isSipPlayer", false);
    EXPECT_FALSE(player->property("isSipPlayer").toBool());

    // An unknown camera: removed, with its overlay.
    stream->setProperty("channelID", QStringLiteral("no-such-camera"));
    EXPECT_TRUE(stream->property("isRemoved").toBool());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(find(stream, "liveStreamStatusText")->property("text").toString(), QStringLiteral("Camera removed"));
    EXPECT_EQ(find(stream, "liveStreamStatusIcon")->property("source").toUrl().toString(),
              QStringLiteral("../images/ic_channel_camera_removed.svg"));
}

TEST_F(LiveStreamPopups, OutputSizeFollowsTheLastResizeAndChoosesTheStream)
{
    const QString entrance = channelNamed(QStringLiteral("Entrance"));
    QQuickItem* stream = make("qrc:/LiveStreamItem.qml", {{"width", 200}, {"height", 150}, {"channelID", entrance}});
    ASSERT_TRUE(stream);
    QObject* surface = find(stream, "liveStreamSurface");
    // The first report after creation.
    ASSERT_TRUE(waitFor([&] { return surface->property("outputSize").toSize().width() > 0; }, 10000));
    // A small window takes the small stream (640 wide, id 1).
    EXPECT_TRUE(waitFor([&] { return stream->property("streamId").toInt() == 1; }, 5000));

    // Two changes at once: one report, not sooner than 1.5 s after the last.
    QSignalSpy reports(surface, SIGNAL(outputSizeChanged()));
    QElapsedTimer since;
    stream->setWidth(500);
    stream->setHeight(400);
    stream->setWidth(900);
    stream->setHeight(650);
    since.start();
    ASSERT_TRUE(waitFor([&] { return reports.count() >= 1; }, 15000));
    EXPECT_GE(since.elapsed(), 1500);
    orvtest::pump(2000);
    EXPECT_EQ(reports.count(), 1);
    // A large window takes the large stream (1280 wide, id 0).
    EXPECT_EQ(stream->property("streamId").toInt(), 0);

    // A stream chosen by hand holds until the size next changes.
    QMetaObject::invokeMethod(stream, "manualSelectStream", Q_ARG(QVariant, 1));
    EXPECT_FALSE(stream->property("autoSelectStreamEnabled").toBool());
    orvtest::pump(300);
    EXPECT_EQ(stream->property("streamId").toInt(), 1);
    reports.clear();
    stream->setWidth(880);
    ASSERT_TRUE(waitFor([&] { return reports.count() >= 1; }, 15000));
    EXPECT_EQ(stream->property("streamId").toInt(), 0);
}

TEST_F(LiveStreamPopups, WheelZoomStopsAtTheMinimumAndResetsPastFullSize)
{
    QQuickItem* stream = make("qrc:/LiveStreamItem.qml", {{"width", 400}, {"height", 300}});
    ASSERT_TRUE(stream);
    QObject* surface = find(stream, "liveStreamSurface");
    // In: 0.05 of the size per notch, the origin by 0.025, until the size
    // would go below 0.05.
    QMetaObject::invokeMethod(stream, "wheelZoom", Q_ARG(QVariant, true));
    EXPECT_TRUE(surface->property("cropEnabled").toBool());
    EXPECT_NEAR(crop(stream).width(), 0.95, 1e-6);
    EXPECT_NEAR(crop(stream).x(), 0.025, 1e-6);
    for (int i = 0; i < 40; ++i)
        QMetaObject::invokeMethod(stream, "wheelZoom", Q_ARG(QVariant, true));
    EXPECT_GE(crop(stream).width(), 0.05 - 1e-6);
    EXPECT_LT(crop(stream).width(), 0.1);
    const QRectF smallest = crop(stream);
    QMetaObject::invokeMethod(stream, "wheelZoom", Q_ARG(QVariant, true));
    EXPECT_EQ(crop(stream), smallest);

    // A double click recentres the window on the pointer, kept in the picture.
    QMetaObject::invokeMethod(stream, "recentreZoom", Q_ARG(QVariant, 0.0), Q_ARG(QVariant, 0.0));
    EXPECT_NEAR(crop(stream).x(), std::max(0.0, smallest.x() - 0.5 * smallest.width()), 1e-6);
    // Dragging pans it within the picture.
    QMetaObject::invokeMethod(stream, "panZoom", Q_ARG(QVariant, -1e6), Q_ARG(QVariant, -1e6));
    EXPECT_NEAR(crop(stream).right(), 1.0, 1e-6);
    EXPECT_NEAR(crop(stream).bottom(), 1.0, 1e-6);

    // Out: past full size the whole picture again.
    for (int i = 0; i < 40; ++i)
        QMetaObject::invokeMethod(stream, "wheelZoom", Q_ARG(QVariant, false));
    EXPECT_EQ(crop(stream), QRectF(0, 0, 1, 1));
    EXPECT_FALSE(surface->property("cropEnabled").toBool());
}

TEST_F(LiveStreamPopups, EmapEdgesResizeInsideTheMapAndCloseFromTheCaption)
{
    QQuickItem* emap = make("qrc:/BaseItem.qml", {{"width", 600}, {"height", 400}});
    ASSERT_TRUE(emap);
    QQuickItem* stream = make("qrc:/LiveStreamItem.qml", {{"x", 100}, {"y", 100}, {"width", 200}, {"height", 150},
                                                           {"guid", QStringLiteral("G1")}, {"isEditMode", true}});
    ASSERT_TRUE(stream);
    stream->setParentItem(emap);
    stream->setProperty("parentIconItem", QVariant::fromValue<QObject*>(emap));
    stream->setProperty("parentEmapItem", QVariant::fromValue<QObject*>(emap));
    QSignalSpy moved(stream, SIGNAL(windowPositionChanged(QString, bool, int, int)));
    auto at = [&](qreal x, qreal y) { return stream->mapToScene(QPointF(x, y)).toPoint(); };
    // The right edge, dragged far: the window ends at the map's edge.
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, at(198, 75));
    QTest::mouseMove(m_window.get(), at(260, 75));
    QTest::mouseMove(m_window.get(), at(900, 75));
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, at(900, 75));
    EXPECT_DOUBLE_EQ(stream->x() + stream->width(), 600);
    ASSERT_GE(moved.count(), 1);
    EXPECT_EQ(moved.last().at(0).toString(), QStringLiteral("G1"));
    EXPECT_EQ(moved.last().at(2).toInt(), 0);
    // The left edge, dragged past the right one: 30 pixels at least.
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, at(2, 75));
    QTest::mouseMove(m_window.get(), at(60, 75));
    const QPoint far = stream->mapToScene(QPointF(0, 75)).toPoint() + QPoint(2000, 0);
    QTest::mouseMove(m_window.get(), far);
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, far);
    EXPECT_DOUBLE_EQ(stream->width(), 30);
    EXPECT_DOUBLE_EQ(stream->x() + stream->width(), 600);

    // Closing from the caption bar removes the window.
    QSignalSpy removed(stream, SIGNAL(removeWindow(QString, bool)));
    QQuickItem* close = find(stream, "liveStreamClose");
    ASSERT_TRUE(close);
    QMetaObject::invokeMethod(close, "clicked");
    EXPECT_EQ(stream->state(), QStringLiteral("manualDelete"));
    EXPECT_TRUE(waitFor([&] { return removed.count() == 1; }, 10000));
    EXPECT_TRUE(removed.first().at(1).toBool());
}

TEST_F(LiveStreamPopups, MenusOfferTheStreamsAndAutoChoosesAgain)
{
    const QString entrance = channelNamed(QStringLiteral("Entrance"));
    QQuickItem* stream = make("qrc:/LiveStreamItem.qml", {{"width", 200}, {"height", 150}, {"channelID", entrance}});
    ASSERT_TRUE(stream);
    ASSERT_TRUE(waitFor([&] { return stream->property("streamId").toInt() == 1; }, 20000));
    EXPECT_TRUE(js(stream, QStringLiteral("hasStreamChoice")).toBool());
    EXPECT_EQ(js(stream, QStringLiteral("streamMenu.count")).toInt(), 3); // "Auto" and two streams
    EXPECT_EQ(js(stream, QStringLiteral("streamMenu.itemAt(0).text")).toString(), QStringLiteral("Auto (2)"));
    EXPECT_EQ(js(stream, QStringLiteral("streamMenu.itemAt(1).text")).toString().left(3), QStringLiteral("1: "));
    js(stream, QStringLiteral("streamMenu.itemAt(1).triggered()"));
    EXPECT_EQ(stream->property("streamId").toInt(), 0);
    EXPECT_FALSE(stream->property("autoSelectStreamEnabled").toBool());
    EXPECT_EQ(js(stream, QStringLiteral("streamMenu.itemAt(0).text")).toString(), QStringLiteral("Auto"));
    // "Auto" again chooses at once by the window's size.
    js(stream, QStringLiteral("streamMenu.itemAt(0).triggered()"));
    EXPECT_TRUE(stream->property("autoSelectStreamEnabled").toBool());
    EXPECT_EQ(stream->property("streamId").toInt(), 1);
    // "View" asks its host for the view menu.
    QSignalSpy viewMenu(stream, SIGNAL(showViewConfigMenu(int, int)));
    js(stream, QStringLiteral("rootMenu.itemAt(0).triggered()"));
    EXPECT_EQ(viewMenu.count(), 1);
    EXPECT_TRUE(js(stream, QStringLiteral("cameraMenu.title")).toString() == QStringLiteral("Camera"));

    // The event flash: 20 red-and-back cycles, transparent at the end.
    bool sawRed = false;
    QMetaObject::invokeMethod(stream, "triggerEventFlash");
    EXPECT_TRUE(waitFor([&] {
        sawRed = sawRed || stream->property("alarmColor").value<QColor>().red() > 0;
        return sawRed && !js(stream, QStringLiteral("flash.running")).toBool();
    }, 120000));
    EXPECT_EQ(stream->property("alarmColor").value<QColor>().alpha(), 0);
}

// ---- the sequential popup ----

TEST_F(LiveStreamPopups, SequentialPopupPicksPresetOrCustomIntervals)
{
    QQuickItem* popup = make("qrc:/dialog/SequentialViewPopup.qml");
    ASSERT_TRUE(popup);
    QQuickItem* field = find(popup, "sequentialCustomField");
    QQuickItem* box = find(popup, "sequentialPresetBox");
    ASSERT_TRUE(field && box);
    const struct {
        int ms;
        bool custom;
        const char* field;
        const char* preset;
    } cases[] = {{7000, true, "7", "5 secs"}, {30000, false, "30", "30 secs"}, {1000, true, "3", "3 secs"},
                 {2000000, true, "999", "150 secs"}};
    for (const auto& c : cases) {
        QMetaObject::invokeMethod(popup, "setInterval", Q_ARG(QVariant, c.ms));
        EXPECT_EQ(popup->property("customMode").toBool(), c.custom) << c.ms;
        EXPECT_EQ(field->property("text").toString(), QString::fromLatin1(c.field)) << c.ms;
        EXPECT_EQ(box->property("currentText").toString(), QString::fromLatin1(c.preset)) << c.ms;
    }
}

TEST_F(LiveStreamPopups, SequentialPopupCommitsOnlyValidCustomIntervals)
{
    ZoltSetting::instance()->setSequentialInterval(10000);
    QQuickItem* popup = make("qrc:/dialog/SequentialViewPopup.qml");
    ASSERT_TRUE(popup);
    popup->setProperty("chCount", 4);
    QSignalSpy commits(popup, SIGNAL(chagneSeqentialTimeInterval(QVariant)));
    QMetaObject::invokeMethod(popup, "popup");
    ASSERT_TRUE(popup->isVisible());
    EXPECT_FALSE(popup->property("customMode").toBool());
    QQuickItem* field = find(popup, "sequentialCustomField");
    QQuickItem* invalid = find(popup, "sequentialCustomInvalid");
    ASSERT_TRUE(field && invalid);

    // 2 seconds: shown invalid, never committed, not even on closing.
    field->forceActiveFocus();
    field->setProperty("text", QStringLiteral("2"));
    popup->setProperty("customMode", true);
    ASSERT_TRUE(field->hasActiveFocus());
    EXPECT_TRUE(invalid->isVisible());
    EXPECT_TRUE(popup->property("editingInterval").toBool());
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return !popup->isVisible(); }, 10000));
    EXPECT_EQ(commits.count(), 0);

    // 12 seconds on Enter: committed once, in milliseconds, and closed.
    QMetaObject::invokeMethod(popup, "popup");
    ASSERT_TRUE(waitFor([&] { return popup->isVisible(); }, 5000));
    field->forceActiveFocus();
    field->setProperty("text", QStringLiteral("12"));
    popup->setProperty("customMode", true);
    ASSERT_TRUE(field->hasActiveFocus());
    EXPECT_FALSE(invalid->isVisible());
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    ASSERT_EQ(commits.count(), 1);
    EXPECT_EQ(commits.first().at(0).toInt(), 12000);
    EXPECT_TRUE(waitFor([&] { return !popup->isVisible(); }, 10000));

    // The owner stores it; opened again the popup shows it as custom with
    // the nearest preset, and the preset button commits that preset.
    ZoltSetting::instance()->setSequentialInterval(12000);
    QMetaObject::invokeMethod(popup, "popup");
    EXPECT_TRUE(popup->property("customMode").toBool());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("12"));
    commits.clear();
    QMetaObject::invokeMethod(find(popup, "sequentialPresetRadio"), "clicked");
    EXPECT_FALSE(popup->property("customMode").toBool());
    ASSERT_EQ(commits.count(), 1);
    EXPECT_EQ(commits.first().at(0).toInt(), 10000);
    ZoltSetting::instance()->setSequentialInterval(10000);
}

TEST_F(LiveStreamPopups, SequentialPopupOffersTheLayoutsOfTheCameraCount)
{
    QQuickItem* popup = make("qrc:/dialog/SequentialViewPopup.qml");
    ASSERT_TRUE(popup);
    // The count is read from the data service on the first open.
    QMetaObject::invokeMethod(popup, "popup");
    EXPECT_EQ(popup->property("chCount").toInt(), ds()->getActiveChannelCount());
    QMetaObject::invokeMethod(popup, "close");
    ASSERT_TRUE(waitFor([&] { return !popup->isVisible(); }, 10000));

    ZoltSetting::instance()->setSequentialLayoutListCollapsed(true);
    popup->setProperty("chCount", 4);
    QMetaObject::invokeMethod(popup, "popup");
    // Four cameras: single and 2- or 3-cell layouts (fewer than four cells);
    // the 4-cell layout needs 3 cameras and is valid only below 4 cells.
    QQuickItem* single = find(popup, "sequentialLayout0");
    QQuickItem* quad = find(popup, "sequentialLayout1");
    ASSERT_TRUE(single && quad);
    EXPECT_TRUE(single->isVisible());
    EXPECT_TRUE(single->isEnabled());
    EXPECT_FALSE(quad->isVisible());
    EXPECT_EQ(popup->height(), 180);
    EXPECT_GE(popup->width(), 280);

    // A click closes the popup and asks for the layout's type.
    QSignalSpy load(popup, SIGNAL(loadDefaultLayout(int)));
    QMetaObject::invokeMethod(single, "clicked");
    ASSERT_EQ(load.count(), 1);
    EXPECT_EQ(load.first().at(0).toInt(), 0);
    EXPECT_TRUE(waitFor([&] { return !popup->isVisible(); }, 10000));

    // Many cameras: the expandable table, 8 or more layouts, a wider popup;
    // expanding adds the text layouts and the height of their rows.
    popup->setProperty("chCount", 100);
    QMetaObject::invokeMethod(popup, "popup");
    EXPECT_GE(popup->width(), 420);
    QQuickItem* collapse = find(popup, "sequentialCollapse");
    ASSERT_TRUE(collapse && collapse->isVisible());
    QMetaObject::invokeMethod(collapse, "clicked");
    EXPECT_FALSE(ZoltSetting::instance()->sequentialLayoutListCollapsed());
    const int rows = (popup->property("visibleButtonCount").toInt() + 7) / 8;
    EXPECT_GT(rows, 1);
    EXPECT_EQ(popup->property("moreHieght").toInt(), rows * 50 + 137);
    EXPECT_TRUE(waitFor([&] { return popup->height() == rows * 50 + 137; }, 10000));
    QQuickItem* text = find(popup, "sequentialLayout22");
    ASSERT_TRUE(text && text->isVisible());
    QSignalSpy loadText(popup, SIGNAL(loadDefaultLayout(int)));
    QMetaObject::invokeMethod(text, "clicked");
    ASSERT_EQ(loadText.count(), 1);
    EXPECT_EQ(loadText.first().at(0).toInt(), 22); // text buttons pass the index
    ZoltSetting::instance()->setSequentialLayoutListCollapsed(true);
}

TEST_F(LiveStreamPopups, SequentialPopupClosesOnAClickOutside)
{
    QQuickItem* popup = make("qrc:/dialog/SequentialViewPopup.qml", {{"x", 50}, {"y", 50}});
    ASSERT_TRUE(popup);
    popup->setProperty("chCount", 4);
    QMetaObject::invokeMethod(popup, "popup");
    ASSERT_TRUE(waitFor([&] { return popup->opacity() == 1.0; }, 10000));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(990, 690));
    EXPECT_TRUE(waitFor([&] { return !popup->isVisible(); }, 10000));
    EXPECT_EQ(popup->property("clickGrabber").value<QObject*>(), nullptr);
}

int main(int argc, char** argv)
{
    return orvtest::runSignedInPanelTests(argc, argv, "livestream_popups_test", "demo", g_program, g_sim,
                                          [] { return ds()->getActiveChannelCount() == 4; });
}
