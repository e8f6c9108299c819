// Action icons of a video cell: the icon layer and its editor in an offscreen
// window over a data service signed in to the simulator's demo server, whose
// relay switches (`/relay/<name>`) answer the requests a click or the
// editor's "Test" sends; and the camera tile on the real grid, which offers
// "Add action icon", stores the new list and reports the cell change.
#undef QT_WIDGETS_LIB

#include "dataservice_testsupport.h"
#include "enginetestsupport.h"
#include "livegrid_testsupport.h"
#include "qmlclienttestsupport.h"

#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunlayoutcell.h"
#include "sessionbox/cardunreleaser.h"
#include "settings/zoltsetting.h"

#include <nlohmann/json.hpp>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

using namespace livegridtest;
constexpr int kWaitMs = 20000;
using orvtest::evalQml;
using orvtest::waitFor;

using orvtest::ds;
using orvtest::idOf;

QString base()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(g_sim->httpPort());
}

// What the relay switch `name` received, oldest first.
json relayLog(const std::string& name)
{
    return json::parse(g_sim->control("GET", "/requests?path=/relay/" + name));
}

std::string header(const json& request, const std::string& name)
{
    for (const auto& h : request.value("headers", json::array()))
        if (h.size() == 2 && QString::fromStdString(h[0].get<std::string>())
                                     .compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return h[1].get<std::string>();
    return "<absent>";
}

QJsonArray parsed(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

QString compact(const QJsonArray& a)
{
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QJsonObject icon(const char* guid, double x, double y, const QJsonObject& more = {})
{
    QJsonObject o = more;
    o.insert("guid", QLatin1String(guid));
    o.insert("x", x);
    o.insert("y", y);
    return o;
}

// The layer alone in a 640 x 360 window, playing the tile's part: a commit
// becomes the layer's new source text. `seen` records the request states as
// they change, so the tests read what happened, not what a timer left.
class LayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sim->control("DELETE", "/requests");
        watch = QObject::connect(g_program.engine(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& e : list)
                warnings << e.toString();
        });
    }
    void TearDown() override
    {
        QObject::disconnect(watch);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        if (layer) {
            QObject* editor = layer->property("editor").value<QObject*>();
            if (editor)
                editor->setProperty("visible", false);
        }
        window.reset();
        orvtest::pump(20);
    }
    ::testing::AssertionResult open(const QString& source, bool editable = true)
    {
        QQmlComponent component(g_program.engine());
        component.setData(
            "import QtQuick\nimport QtQuick.Window\n"
            "Window { id: win; width: 640; height: 360; visible: true; color: 'black'\n"
            "  property alias layer: layer\n"
            "  property var testSeen: []\n"
            "  property var commits: []\n"
            "  property var seen: []\n"
            "  CellActionIconLayer { id: layer; anchors.fill: parent\n"
            "    onCommit: function(json) { commits.push(json); sourceJson = json }\n"
            "    onBusyIconGuidChanged: seen.push('busy:' + busyIconGuid)\n"
            "    onSuccessIconGuidChanged: seen.push('ok:' + successIconGuid)\n"
            "    onErrorTextChanged: seen.push('error:' + errorIconGuid + ':' + errorText) } }",
            QUrl(QStringLiteral("qrc:/livegrid_actionicon_test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({})));
        if (!window)
            return ::testing::AssertionFailure() << component.errorString().toStdString();
        layer = window->property("layer").value<QQuickItem*>();
        layer->setProperty("channelId", idOf("Entrance"));
        layer->setProperty("editable", editable);
        layer->setProperty("dialogWindow", QVariant::fromValue<QObject*>(window.get()));
        layer->setProperty("sourceJson", source);
        if (!waitFor([this] { return window->isExposed(); }))
            return ::testing::AssertionFailure() << "not exposed";
        return ::testing::AssertionSuccess();
    }
    QVariant eval(const QString& expression) { return evalQml(layer, expression); }
    QStringList commits() { return window->property("commits").toStringList(); }
    QStringList seen() { return window->property("seen").toStringList(); }
    QQuickItem* badge(const char* guid)
    {
        return orvtest::findItem(layer, QStringLiteral("actionIcon_") + QLatin1String(guid));
    }
    QPoint centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
    QObject* editor() { return layer->property("editor").value<QObject*>(); }
    QQuickItem* editorPart(const char* name)
    {
        auto* w = qobject_cast<QQuickWindow*>(editor());
        return w ? orvtest::findItem(w->contentItem(), QLatin1String(name)) : nullptr;
    }
    void clickEditor(const char* name)
    {
        QQuickItem* item = editorPart(name);
        ASSERT_TRUE(item && item->isVisible() && item->isEnabled()) << name;
        auto* w = qobject_cast<QQuickWindow*>(editor());
        ASSERT_TRUE(waitFor([w] { return w->isExposed(); })) << "editor not shown";
        ASSERT_TRUE(laidOut(w)) << name;
        QTest::mouseClick(w, Qt::LeftButton, {}, centre(item));
    }
    // The rows and columns of a window place their items when it next
    // renders: a click waits for that frame, or it could land where an item
    // was before.
    static bool laidOut(QQuickWindow* w)
    {
        QSignalSpy frame(w, &QQuickWindow::frameSwapped);
        w->update();
        return waitFor([&frame] { return !frame.isEmpty(); }, kWaitMs);
    }
    void clickLayer(Qt::MouseButton button, QQuickItem* item)
    {
        ASSERT_TRUE(item && laidOut(window.get()));
        QTest::mouseClick(window.get(), button, {}, centre(item));
    }
    bool partEnabled(const char* name)
    {
        QQuickItem* item = editorPart(name);
        EXPECT_NE(item, nullptr) << name;
        return item && item->isEnabled();
    }
    bool partVisible(const char* name)
    {
        QQuickItem* item = editorPart(name);
        EXPECT_NE(item, nullptr) << name;
        return item && item->isVisible();
    }

    std::unique_ptr<QQuickWindow> window;
    QQuickItem* layer = nullptr;
    QMetaObject::Connection watch;
    QStringList warnings;
};

} // namespace

TEST_F(LayerTest, StoredEntriesOutsideTheRulesAreDroppedAndLoggedByGuidOnly)
{
    QJsonArray list{icon("a", 0.1, 0.2, {{"icon", "door"}, {"future_key", "kept"}}),
                    icon("far", 1.5, 0.5),
                    QJsonObject{{"guid", "noxy"}, {"headers", QJsonArray{QJsonObject{{"name", "A"}, {"value", "s3cret"}}}}},
                    QJsonObject{{"x", "0.5"}, {"y", 0.5}},
                    QJsonValue(7),
                    icon("b", 1, 0)};
    {
        orvtest::LogCapture log;
        ASSERT_TRUE(open(compact(list)));
        EXPECT_EQ(log.count(QStringLiteral("CellActionIconLayer: dropped malformed icon entry far")), 1);
        EXPECT_EQ(log.count(QStringLiteral("CellActionIconLayer: dropped malformed icon entry noxy")), 1);
        EXPECT_EQ(log.count(QStringLiteral("CellActionIconLayer: dropped malformed icon entry <no guid>")), 2);
        EXPECT_EQ(log.count(QStringLiteral("s3cret")), 0);
    }
    EXPECT_EQ(eval("layer.icons.map(function(i) { return i.guid }).join(',')").toString(), QStringLiteral("a,b"));
    ASSERT_NE(badge("a"), nullptr);
    ASSERT_NE(badge("b"), nullptr);
    // Badges are centred on their fractions of the layer.
    EXPECT_NEAR(badge("a")->x() + badge("a")->width() / 2, 64, 0.5);
    EXPECT_NEAR(badge("a")->y() + badge("a")->height() / 2, 72, 0.5);

    // The next commit carries only what was shown, unknown keys unchanged.
    eval("layer.moveIcon('b', 0.25, 2)");
    const QJsonArray saved = parsed(commits().value(0));
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].toObject().value("future_key").toString(), QStringLiteral("kept"));
    EXPECT_EQ(saved[1].toObject().value("x").toDouble(), 0.25);
    EXPECT_EQ(saved[1].toObject().value("y").toDouble(), 1.0);

    for (const char* text : {"{not json", "{\"guid\":\"x\"}"}) {
        orvtest::LogCapture log;
        layer->setProperty("sourceJson", QString::fromLatin1(text));
        EXPECT_EQ(eval("layer.icons.length").toInt(), 0) << text;
        EXPECT_EQ(log.count(QStringLiteral("CellActionIconLayer: failed to parse action icons:")),
                  text[0] == '{' && text[1] == 'n' ? 1 : 0)
            << text;
    }
}

TEST_F(LayerTest, AddingPlacesANewIconOpensItsEditorAndCancelRemovesIt)
{
    ASSERT_TRUE(open(QString()));
    eval("layer.addIconAt(Qt.point(160, 270))");
    ASSERT_EQ(commits().size(), 1);
    const QJsonObject added = parsed(commits().at(0)).at(0).toObject();
    EXPECT_EQ(added.value("x").toDouble(), 0.25);
    EXPECT_EQ(added.value("y").toDouble(), 0.75);
    EXPECT_EQ(added.value("icon").toString(), QStringLiteral("dazu"));
    EXPECT_EQ(added.value("bg_color").toString(), QStringLiteral("#1E88E5"));
    EXPECT_EQ(added.value("method").toString(), QStringLiteral("GET"));
    EXPECT_EQ(added.value("url").toString(), QString());
    EXPECT_FALSE(added.contains("name"));
    EXPECT_EQ(added.value("guid").toString().size(), 32);
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor()->property("visible").toBool());
    EXPECT_EQ(editor()->property("title").toString(), QStringLiteral("Add Action Icon"));
    EXPECT_FALSE(partVisible("removeButton"));
    clickEditor("cancelButton");
    EXPECT_FALSE(editor()->property("visible").toBool());
    ASSERT_EQ(commits().size(), 2);
    EXPECT_EQ(commits().at(1), QStringLiteral("[]"));

    // No position, a negative one: the centre.
    eval("layer.addIconAt(undefined); layer.addIconAt(Qt.point(-1, 100))");
    for (int i : {0, 1}) {
        const QJsonObject o = parsed(layer->property("sourceJson").toString()).at(i).toObject();
        EXPECT_EQ(o.value("x").toDouble(), 0.5);
        EXPECT_EQ(o.value("y").toDouble(), 0.5);
    }
    // Cancelling the editor of an existing icon leaves it as it was.
    const QString before = layer->property("sourceJson").toString();
    const QString guid = eval("layer.icons[0].guid").toString();
    eval(QStringLiteral("layer.openEditor('%1', false)").arg(guid));
    EXPECT_EQ(editor()->property("title").toString(), QStringLiteral("Edit Action Icon"));
    clickEditor("cancelButton");
    EXPECT_EQ(layer->property("sourceJson").toString(), before);
    // Remove takes it out.
    eval(QStringLiteral("layer.openEditor('%1', false)").arg(guid));
    clickEditor("removeButton");
    EXPECT_EQ(eval("layer.icons.length").toInt(), 1);
    EXPECT_FALSE(eval(QStringLiteral("layer.iconByGuid('%1') !== null").arg(guid)).toBool());
}

TEST_F(LayerTest, ThirteenStoredIconsAllShowButNoneIsAdded)
{
    QJsonArray list;
    for (int i = 0; i < 13; ++i)
        list.append(icon(QByteArray::number(i).constData(), i / 13.0, 0.5));
    ASSERT_TRUE(open(compact(list)));
    EXPECT_EQ(eval("layer.icons.length").toInt(), 13);
    EXPECT_NE(badge("12"), nullptr);
    eval("layer.addIconAt(Qt.point(10, 10))");
    EXPECT_TRUE(commits().isEmpty());
    EXPECT_EQ(editor(), nullptr);
}

TEST_F(LayerTest, AClickSendsTheIconsRequestAndTheBadgeShowsTheAnswer)
{
    const QJsonArray headers{QJsonObject{{"name", "X-Token"}, {"value", "abc"}}};
    QJsonArray list{icon("door", 0.25, 0.5,
                         {{"url", "/relay/door?x=1"}, {"method", "post"}, {"content_type", "application/json"},
                          {"body", "{\"open\":true}"}, {"headers", headers}}),
                    icon("broken", 0.75, 0.5, {{"url", base() + "/relay/broken?status=503"}})};
    ASSERT_TRUE(open(compact(list), false));
    // A locked view still triggers on a left click.
    clickLayer(Qt::LeftButton, badge("door"));
    ASSERT_TRUE(waitFor([this] { return seen().contains(QStringLiteral("ok:")); }, kWaitMs))
        << seen().join(' ').toStdString();
    EXPECT_EQ(seen().mid(0, 4), (QStringList{"busy:door", "ok:door", "busy:", "ok:"})) << seen().join(' ').toStdString();
    const json sent = relayLog("door");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("method", ""), "POST");
    EXPECT_EQ(sent[0].value("target", ""), "/relay/door?x=1");
    EXPECT_EQ(sent[0].value("body", ""), "{\"open\":true}");
    EXPECT_EQ(header(sent[0], "Content-Type"), "application/json");
    EXPECT_EQ(header(sent[0], "X-Token"), "abc");

    // A failure: the error on that badge, gone after its while.
    window->setProperty("seen", QVariantList{});
    clickLayer(Qt::LeftButton, badge("broken"));
    const QString failed = QStringLiteral("error:broken:Failed to trigger: ");
    ASSERT_TRUE(waitFor([&] { return !seen().filter(failed).isEmpty(); }, kWaitMs)) << seen().join(' ').toStdString();
    const QString shown = seen().filter(failed).at(0).mid(QStringLiteral("error:broken:").size());
    EXPECT_GT(shown.size(), QStringLiteral("Failed to trigger: ").size());
    ASSERT_TRUE(waitFor([this] { return seen().last() == QStringLiteral("error::"); }, kWaitMs))
        << seen().join(' ').toStdString();
    EXPECT_EQ(relayLog("broken").size(), 1u);
    EXPECT_TRUE(seen().contains(QStringLiteral("busy:")));

    // A result for a guid of no icon here changes nothing on the badges.
    window->setProperty("seen", QVariantList{});
    emit ds()->actionIconRequestFinished(QStringLiteral("elsewhere"), false, 500, QStringLiteral("x"));
    EXPECT_TRUE(seen().isEmpty()) << seen().join(' ').toStdString();

    // Locked: a right click opens no editor, and neither does asking.
    clickLayer(Qt::RightButton, badge("door"));
    eval("layer.openEditor('door', false)");
    EXPECT_EQ(editor(), nullptr);
}

TEST_F(LayerTest, EditorKeepsAnUnknownMethodsActionAndWritesTheEditedKeys)
{
    QJsonArray list{icon("patch", 0.5, 0.5,
                         {{"url", "http://h/x"}, {"method", "PATCH"}, {"body", "b"}, {"content_type", "text/plain"},
                          {"headers", QJsonArray{QJsonObject{{"name", "A"}, {"value", "1"}}}}, {"later", 3}}),
                    icon("post", 0.2, 0.2,
                         {{"url", "/relay/p"}, {"method", "POST"}, {"body", "b"}, {"content_type", "text/plain"},
                          {"name", "Gate"}})};
    ASSERT_TRUE(open(compact(list)));
    // A right click on an editable badge opens its editor.
    clickLayer(Qt::RightButton, badge("patch"));
    ASSERT_NE(editor(), nullptr);
    ASSERT_TRUE(editor()->property("visible").toBool());
    EXPECT_TRUE(partVisible("unsupportedNote"));
    EXPECT_FALSE(partVisible("actionSection"));
    clickEditor("glyph_fan");
    clickEditor("color_#E53935");
    clickEditor("okButton");
    QJsonObject o = parsed(commits().last()).at(0).toObject();
    EXPECT_EQ(o.value("icon").toString(), QStringLiteral("fan"));
    EXPECT_EQ(o.value("bg_color").toString(), QStringLiteral("#E53935"));
    EXPECT_EQ(o.value("method").toString(), QStringLiteral("PATCH"));
    EXPECT_EQ(o.value("body").toString(), QStringLiteral("b"));
    EXPECT_EQ(o.value("content_type").toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(o.value("headers").toArray().size(), 1);
    EXPECT_EQ(o.value("later").toInt(), 3);

    // POST to GET drops the body keys; an emptied name goes.
    eval("layer.openEditor('post', false)");
    EXPECT_TRUE(partVisible("bodyField"));
    EXPECT_EQ(editor()->property("nameText").toString(), QStringLiteral("Gate"));
    editor()->setProperty("method", QStringLiteral("GET"));
    editor()->setProperty("nameText", QString());
    EXPECT_FALSE(partVisible("bodyField"));
    EXPECT_FALSE(partVisible("contentTypeBox"));
    clickEditor("okButton");
    o = parsed(commits().last()).at(1).toObject();
    EXPECT_EQ(o.value("method").toString(), QStringLiteral("GET"));
    for (const char* gone : {"body", "content_type", "name", "headers"})
        EXPECT_FALSE(o.contains(QLatin1String(gone))) << gone;
}

TEST_F(LayerTest, EditorChecksUrlsAndHeaderRowsAndTestsTheRequest)
{
    ASSERT_TRUE(open(compact(QJsonArray{icon("t", 0.5, 0.5, {{"url", ""}})})));
    eval("layer.openEditor('t', false)");
    ASSERT_NE(editor(), nullptr);
    QObject* e = editor();
    struct Row {
        const char* url;
        bool ok, test, hint;
    } rows[] = {
        {"", true, false, false},
        {"/relay/t", true, true, false},
        {"HTTPS://host/x", true, true, false},
        {"/", false, false, true},
        {"http://", false, false, true},
        {"ftp://127.0.0.1/x", false, false, true},
    };
    for (const Row& r : rows) {
        e->setProperty("urlText", QString::fromLatin1(r.url));
        EXPECT_EQ(partEnabled("okButton"), r.ok) << r.url;
        EXPECT_EQ(partEnabled("testButton"), r.test) << r.url;
        EXPECT_EQ(partVisible("urlHint"), r.hint) << r.url;
    }
    e->setProperty("urlText", QStringLiteral("/relay/t"));
    struct HeaderRow {
        const char *name, *value;
        bool inError;
    } headerRows[] = {
        {"", "", false},
        {"X-Key", "v", false},
        {" X-Key ", "", false},
        {"", "value only", true},
        {"Bad:Name", "v", true},
        {"Two words", "", true},
    };
    for (const HeaderRow& h : headerRows) {
        eval(QStringLiteral("editor.headerModel.clear(); editor.headerModel.append({name: %1, value: %2})")
                 .arg(QString::fromUtf8(QJsonDocument(QJsonArray{h.name}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                      QString::fromUtf8(QJsonDocument(QJsonArray{h.value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
        EXPECT_EQ(partEnabled("okButton"), !h.inError) << h.name << "/" << h.value;
        EXPECT_EQ(partEnabled("testButton"), !h.inError) << h.name << "/" << h.value;
    }
    // Eight rows at most, three in sight.
    eval("editor.headerModel.clear()");
    clickEditor("addHeaderButton");
    EXPECT_EQ(eval("editor.headerModel.count").toInt(), 1);
    // Further clicks in quick succession would be read as double clicks.
    eval("for (var i = 0; i < 6; ++i) editor.headerModel.append({name: '', value: ''})");
    EXPECT_TRUE(partVisible("addHeaderButton"));
    eval("editor.headerModel.append({name: '', value: ''})");
    EXPECT_FALSE(partVisible("addHeaderButton"));
    EXPECT_EQ(editorPart("headerList")->height(), 96);
    eval("editor.headerModel.clear(); editor.headerModel.append({name: 'X-Test', value: 'on'})");

    // "Test" sends the request once and shows the answer.
    eval("editor.testResultChanged.connect(function() { win.testSeen.push(editor.testResult) })");
    clickEditor("testButton");
    ASSERT_TRUE(waitFor([e] { return e->property("testResult").toString() != QStringLiteral("Testing..."); }, kWaitMs));
    EXPECT_EQ(window->property("testSeen").toStringList(), (QStringList{"Testing...", "HTTP 200"}));
    const json sent = relayLog("t");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("method", ""), "GET");
    EXPECT_EQ(header(sent[0], "X-Test"), "on");
    e->setProperty("urlText", base() + QStringLiteral("/relay/t?status=404"));
    clickEditor("testButton");
    ASSERT_TRUE(waitFor([this] { return window->property("testSeen").toStringList().size() == 4; }, kWaitMs));
    EXPECT_EQ(window->property("testSeen").toStringList().at(2), QStringLiteral("Testing..."));
    EXPECT_FALSE(e->property("testResult").toString().startsWith(QStringLiteral("HTTP "))) << e->property("testResult").toString().toStdString();
    EXPECT_FALSE(e->property("testResult").toString().isEmpty());
    // The test answer is no icon's answer: the badge shows nothing.
    EXPECT_TRUE(seen().filter(QStringLiteral("error:t")).isEmpty()) << seen().join(' ').toStdString();

    // A path-only URL is stored as typed.
    e->setProperty("urlText", QStringLiteral("/relay/t"));
    clickEditor("okButton");
    const QJsonObject o = parsed(commits().last()).at(0).toObject();
    EXPECT_EQ(o.value("url").toString(), QStringLiteral("/relay/t"));
    EXPECT_EQ(o.value("headers").toArray().at(0).toObject().value("name").toString(), QStringLiteral("X-Test"));
}

namespace {

// The camera tile on the real grid.
class TileIconsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoltSetting::instance()->setEnableCellActionIcon(false);
        ASSERT_TRUE(scene.open(g_program.engine(), "qrc:/livegrid_actionicon_tile.qml"));
        grid = scene.grid;
    }
    void TearDown() override
    {
        if (tile && tile->property("actionIconLayer").value<QObject*>()) {
            QObject* editor = tile->property("actionIconLayer").value<QObject*>()->property("editor").value<QObject*>();
            if (editor)
                editor->setProperty("visible", false);
        }
        scene.close();
        ZoltSetting::instance()->setEnableCellActionIcon(false);
        orvtest::pump(50);
    }
    QQuickItem* drop(const char* camera)
    {
        tile = orvtest::dropInMiddle(grid, idOf(camera));
        return tile;
    }
    bool offered() { return tile->property("canAddActionIcon").toBool(); }
    QObject* layer() { return tile->property("actionIconLayer").value<QObject*>(); }

    orvtest::GridScene scene;
    ZoltDynamicGridView* grid = nullptr;
    QQuickItem* tile = nullptr;
};

} // namespace

TEST_F(TileIconsTest, TheSettingOffersTheMenuEntryAndACommitIsACellChange)
{
    ASSERT_NE(drop("Entrance"), nullptr);
    // Off and no icons: no layer.
    EXPECT_EQ(layer(), nullptr);
    EXPECT_FALSE(offered());
    ZoltSetting::instance()->setEnableCellActionIcon(true);
    ASSERT_TRUE(waitFor([this] { return layer() != nullptr; }));
    EXPECT_TRUE(offered());
    QQuickItem* item = orvtest::findItem(tile, QStringLiteral("actionIconLoader"));
    QQuickItem* surface = tile->property("surface").value<QQuickItem*>();
    ASSERT_TRUE(item && surface);
    EXPECT_GT(item->width(), 0);
    EXPECT_LE(item->width(), surface->width() + 0.5);

    QSignalSpy changed(tile, SIGNAL(layoutCellChanged()));
    evalQml(tile, "addActionIconAt(Qt.point(0, 0))");
    const QJsonArray list = parsed(tile->property("actionIcons").toString());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(changed.count(), 1);
    QObject* editor = layer()->property("editor").value<QObject*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->property("visible").toBool());
    editor->setProperty("visible", false);

    // A locked view: the icons stay and trigger, nothing is added or edited.
    tile->setProperty("isParentLockDrag", true);
    EXPECT_FALSE(layer()->property("editable").toBool());
    EXPECT_FALSE(offered());
    evalQml(tile, "addActionIconAt(Qt.point(5, 5))");
    EXPECT_EQ(parsed(tile->property("actionIcons").toString()).size(), 1);
    // A frozen tile likewise.
    tile->setProperty("isParentLockDrag", false);
    EXPECT_TRUE(offered());
    tile->setProperty("isFreezed", true);
    EXPECT_FALSE(offered());
    tile->setProperty("isFreezed", false);

    // Stored icons show with the setting off, but none is added.
    ZoltSetting::instance()->setEnableCellActionIcon(false);
    EXPECT_NE(layer(), nullptr);
    EXPECT_FALSE(offered());
    // Twelve icons: no more.
    ZoltSetting::instance()->setEnableCellActionIcon(true);
    QJsonArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(icon(QByteArray::number(i).constData(), 0.5, 0.5));
    tile->setProperty("actionIcons", compact(twelve));
    EXPECT_FALSE(offered());
}

TEST_F(TileIconsTest, IconsAreSavedWithTheViewCell)
{
    ASSERT_NE(drop("Entrance"), nullptr);
    const QString stored = compact(QJsonArray{icon("keep", 0.3, 0.6, {{"url", "/relay/k"}, {"later", true}})});
    tile->setProperty("actionIcons", stored);
    ASSERT_TRUE(waitFor([this] { return layer() != nullptr; }));
    // The cell written from the tile carries the list as it stands, and a
    // commit from the layer replaces it.
    auto cellIcons = [this] {
        QQmlListProperty<QArdunLayoutCell> cells = grid->getLayoutCells();
        QStringList out;
        for (qsizetype i = 0; i < cells.count(&cells); ++i)
            out << cells.at(&cells, i)->actionIcons();
        return out;
    };
    EXPECT_EQ(cellIcons(), QStringList{stored});
    evalQml(layer(), "moveIcon('keep', 0.5, 0.5)");
    const QJsonObject moved = parsed(cellIcons().value(0)).at(0).toObject();
    EXPECT_EQ(moved.value("x").toDouble(), 0.5);
    EXPECT_TRUE(moved.value("later").toBool());
}

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "livegrid_actionicon_test";
    return livegridtest::runTests(argc, argv, run);
}
