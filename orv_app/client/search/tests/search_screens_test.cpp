// The search dialog, its pages and the right-hand result panels offscreen
// over a data service signed in to the simulator's "screens" scenario (the
// metadata scenario with metadata, bookmark and licence-plate services, five
// plate reads on Front and three on Back): which tabs the dialog shows, what
// a page sends (read back from the simulator's notice and query logs), when
// "Search" may be pressed, the count-down that ends in a time-out, and the
// panel's texts, order, detail box and clipboard copy.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"
#include "metadatarequests_testsupport.h"

#include "search/qardunsearchcontrols.h"
#include "serverobjects/qardunaccessright.h"
#include "settings/treemodel.h"
#include "settings/zoltsetting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace {

using namespace paneltest;

constexpr const char* kBookmarks = "PKFJUMYBDZBQSNCAZWZNYZKGUHJGQQAWNGB";

QArdunSearchManager* manager()
{
    return qobject_cast<QArdunSearchManager*>(ds()->searchManager());
}

// The "input" of every metadata search the simulator was asked, oldest first.
QList<QJsonObject> searches()
{
    return orvtest::metaDataSearchInputs(*g_sim);
}

// The query texts of the plate searches the simulator was asked, oldest first.
QStringList plateQueries()
{
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/exports")))
                                .object()
                                .value("received")
                                .toObject();
    QStringList out;
    for (const QJsonValue& e : all.value("nvr1").toArray())
        if (e.toObject().value("kind").toString() == QLatin1String("plates"))
            out << e.toObject().value("query").toString();
    return out;
}

void exportsControl(const QJsonObject& body)
{
    g_sim->control("POST", "/exports", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

QStringList texts(const QJsonValue& list)
{
    QStringList out;
    for (const QJsonValue& v : list.toArray())
        out << v.toString();
    out.sort();
    return out;
}

QStringList allCameras()
{
    QStringList out;
    for (const char* n : {"Front", "Back", "Side", "Lens"})
        out << idOf(n);
    out.sort();
    return out;
}

bool statusIs(QArdunSearchBaseControl* c, QArdunSearchBaseControl::SearchStatus s)
{
    return c->searchStatus() == s;
}

// The dialog and one result panel of each kind, in their own windows.
class Screens : public ::testing::Test {
protected:
    void SetUp() override
    {
        warnings = std::make_unique<QmlWarnings>();
        for (QArdunSearchBaseControl* c :
             std::initializer_list<QArdunSearchBaseControl*>{manager()->metaDataControl(), manager()->bookmarkControl(),
                                                            manager()->licensePlateControl()}) {
            c->removeAllSearchResult();
            c->setSearchStatus(QArdunSearchBaseControl::NotStart);
        }
        exportsControl({{"server", "nvr1"}, {"plate_delay", 0}});
        g_sim->control("DELETE", "/notice-requests");
        QQmlComponent component(g_program.engine(), QUrl("qrc:/dialog/MetaDataSearchDialog.qml"));
        dialog.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(dialog) << component.errorString().toStdString();
        QQmlComponent panels(g_program.engine());
        panels.setData("import QtQuick\nimport QtQuick.Window\nimport com.zolt.ardundata 1.0\nimport \"qrc:/\"\n"
                       "Window { width: 360; height: 700; visible: true\n"
                       "  property alias meta: meta\n  property alias plate: plate\n  property alias mark: mark\n"
                       "  MetaDataPanel { id: meta; height: 700; type: QArdunSearchManager.MetaDataSearch }\n"
                       "  MetaDataPanel { id: plate; height: 700; type: QArdunSearchManager.LicensePlateSearch; visible: false }\n"
                       "  MetaDataPanel { id: mark; height: 700; type: QArdunSearchManager.Bookmark; visible: false } }",
                       QUrl("qrc:/metadatapanel_test.qml"));
        panelWindow.reset(qobject_cast<QQuickWindow*>(panels.create()));
        ASSERT_TRUE(panelWindow) << panels.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panelWindow.get()));
    }
    void TearDown() override
    {
        dialog.reset();
        panelWindow.reset();
        orvtest::pump(20);
        warnings.reset();
        ds()->setIsFederate(false);
        GlobalData::instance()->setEnableDebug(false);
    }
    QObject* panel(const char* name) const { return panelWindow->property(name).value<QObject*>(); }
    QQuickItem* inDialog(const QString& name) const { return orvtest::itemInTree(dialog->contentItem(), name); }
    // The page of tab `name`, made when the tab was first shown.
    QQuickItem* page(const char* name) const
    {
        QQuickItem* loader = inDialog(QStringLiteral("searchPageLoader_") + QLatin1String(name));
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }
    void open(const QString& tab = QString())
    {
        QMetaObject::invokeMethod(dialog.get(), "openDialog", Q_ARG(QVariant, tab.isEmpty() ? QVariant() : QVariant(tab)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void click(QQuickWindow* w, QQuickItem* item)
    {
        ASSERT_TRUE(item);
        const QPointer<QQuickItem> target(item);
        orvtest::pump(30);
        ASSERT_TRUE(target);
        QTest::mouseClick(w, Qt::LeftButton, {}, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    QVariant eval(QObject* scope, const QString& e) const { return orvtest::evalIn(scope, e); }
    QString text(QObject* in, const char* name) const
    {
        QQuickItem* i = orvtest::itemInTree(qobject_cast<QQuickItem*>(in), QString::fromLatin1(name));
        return i ? i->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    bool shown(QObject* in, const char* name) const
    {
        QQuickItem* i = orvtest::itemInTree(qobject_cast<QQuickItem*>(in), QString::fromLatin1(name));
        return i && i->isVisible();
    }
    std::unique_ptr<QmlWarnings> warnings;
    std::unique_ptr<QQuickWindow> dialog;
    std::unique_ptr<QQuickWindow> panelWindow;
};

// Which tabs the dialog offers: on the plain demo server all four (the
// logistics service announced); without the log-management right only the
// timestamp tab; with debugging on, every tab. The first opening goes to the logistics tab. A requested tab
// is opened, a hidden one gives way to the first shown; the last tab used
// comes back.
TEST_F(Screens, TabsFollowTheServicesAndTheRequestedTabOpens)
{
    struct Case {
        bool federate, debug;
        std::vector<bool> shown;
    } cases[] = {{false, false, {true, true, true, true}},
                 // A Center session without member servers: none grants the
                 // log-management right, which the other three tabs need.
                 {true, false, {true, false, false, false}},
                 {true, true, {true, true, true, true}}};
    for (const Case& c : cases) {
        ds()->setIsFederate(c.federate);
        GlobalData::instance()->setEnableDebug(c.debug);
        QMetaObject::invokeMethod(dialog.get(), "updateTabVisibility");
        const QVariantList shown = dialog->property("tabVisible").toList();
        ASSERT_EQ(4, shown.size());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.shown[i], shown[i].toBool()) << "tab " << i << " federate " << c.federate << " debug " << c.debug;
    }
    ds()->setIsFederate(false);
    GlobalData::instance()->setEnableDebug(false);

    // The first opening once the session is ready goes to the logistics
    // tab; later ones to the tab last used.
    open();
    EXPECT_EQ(3, dialog->property("currentIndex").toInt());
    click(dialog.get(), inDialog("searchTab_bookmark"));
    dialog->close();
    orvtest::pump(20);
    open();
    EXPECT_EQ(0, dialog->property("currentIndex").toInt()) << "the tab last used";
    dialog->close();

    open("alpr");
    EXPECT_EQ(2, dialog->property("currentIndex").toInt());
    ASSERT_TRUE(page("alpr"));
    EXPECT_EQ(QString("Enter license plate to search."), text(page("alpr"), "searchPrompt"));
    EXPECT_FALSE(page("metadata")) << "a page is made when its tab is first shown";
    dialog->close();
    orvtest::pump(20);
    EXPECT_EQ(2, ZoltSetting::instance()->searchDialogTabIndex());

    // A hidden tab gives way to the first shown.
    ds()->setIsFederate(true);
    open("metadata");
    EXPECT_EQ(0, dialog->property("currentIndex").toInt()) << "no log-management right";
    dialog->close();
    ds()->setIsFederate(false);
    orvtest::pump(20);
    open();
    EXPECT_EQ(0, dialog->property("currentIndex").toInt()) << "the tab last used";
    click(dialog.get(), inDialog("searchTab_metadata"));
    EXPECT_EQ(1, dialog->property("currentIndex").toInt());
    EXPECT_EQ(QString("Enter keywords to search metadata."), text(page("metadata"), "searchPrompt"));
    EXPECT_EQ(QString("Enter keywords to search timestamps."), text(page("bookmark"), "searchPrompt"));
}

// "Search" needs a valid time range and a checked scope entry and no search
// running; opening the dialog again resets what the page held.
TEST_F(Screens, SearchEnableRulesAndReset)
{
    open("metadata");
    QQuickItem* p = page("metadata");
    ASSERT_TRUE(p);
    QQuickItem* button = orvtest::itemInTree(p, "searchButton");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(4, p->property("scopeRows").toList().size()) << "every camera, checked";
    EXPECT_EQ(4, p->property("checkedIds").toList().size());

    eval(p, "setAllChecked(false)");
    EXPECT_FALSE(button->isEnabled()) << "no scope entry";
    p->setProperty("showAdvanced", true);
    orvtest::pump(30);
    click(dialog.get(), orvtest::itemInTree(p, "searchScope_" + idOf("Back")));
    EXPECT_EQ(QVariantList{idOf("Back")}, p->property("checkedIds").toList());
    EXPECT_TRUE(button->isEnabled());

    // "Specify Time Range" with the end before the start, then a period.
    p->setProperty("timeIndex", 0);
    p->setProperty("fromHour", 12);
    p->setProperty("toHour", 11);
    EXPECT_FALSE(button->isEnabled()) << "end before start";
    p->setProperty("toHour", 12);
    EXPECT_TRUE(button->isEnabled()) << "12:00:00 to 12:59:59";
    p->setProperty("toHour", 11);
    p->setProperty("timeIndex", 1);
    EXPECT_TRUE(button->isEnabled()) << "a period";

    // A running search holds the button.
    manager()->metaDataControl()->setSearchStatus(QArdunSearchBaseControl::Searching);
    EXPECT_FALSE(button->isEnabled());
    manager()->metaDataControl()->setSearchStatus(QArdunSearchBaseControl::NotStart);

    // The other kinds remember their own unchecked entries.
    eval(p, "chooseScopeKind(\"View\")");
    EXPECT_EQ(ds()->viewModel()->rowCount(), p->property("checkedIds").toList().size()) << "every view";
    eval(p, "chooseScopeKind(\"Camera\")");
    EXPECT_EQ(1, p->property("checkedIds").toList().size());

    p->setProperty("keyword", "door");
    dialog->close();
    open("metadata");
    EXPECT_EQ(page("metadata"), p) << "the page is kept";
    EXPECT_EQ(QString(), p->property("keyword").toString());
    EXPECT_EQ(5, p->property("timeIndex").toInt()) << "Within 3 days";
    EXPECT_EQ(4, p->property("checkedIds").toList().size());
    EXPECT_EQ(QString("Camera"), p->property("scopeKind").toString());
    EXPECT_TRUE(button->isEnabled());
}

// The data source lists: the metadata page lists the server's types and
// their sources (new types reset it); the bookmark page exactly one of each.
TEST_F(Screens, DataSourceListsPerPage)
{
    QArdunMetaDataControl* meta = manager()->metaDataControl();
    open("metadata");
    QQuickItem* p = page("metadata");
    ASSERT_TRUE(p);
    p->setProperty("showAdvanced", true);
    meta->queryMetaDataType();
    ASSERT_TRUE(orvtest::waitFor([&] { return meta->metaDataTypeReady(); }, 10000));
    EXPECT_FALSE(p->property("showAdvanced").toBool()) << "new types reset the page and fold the filter away";
    auto entries = [&](const char* list) {
        QStringList out;
        for (const QVariant& v : p->property(list).toList())
            out << v.toMap().value("text").toString() + "=" + v.toMap().value("value").toString();
        return out;
    };
    EXPECT_EQ(QStringList({"All=All", "All Timestamp=BOOKMARK", "Metadata URL=GENERIC", "Unknow=IVA"}),
              entries("typeEntries"));
    EXPECT_EQ(QStringList({"All=All", QString("Timestamp=") + kBookmarks, "Door log=door-log", "Unknow=iva-src",
                           "Gate log=gate-log"}),
              entries("sourceEntries"));
    eval(p, "chooseType(2)");
    EXPECT_EQ(QStringList({"Door log=door-log", "Gate log=gate-log"}), entries("sourceEntries"));

    click(dialog.get(), inDialog("searchTab_bookmark"));
    p = page("bookmark");
    ASSERT_TRUE(p);
    EXPECT_EQ(QStringList({"All Timestamp=BOOKMARK"}), entries("typeEntries"));
    EXPECT_EQ(QStringList({QString("Timestamp=") + kBookmarks}), entries("sourceEntries"));
}

// What a page sends, by its filter part: no time filter while it is
// folded away, a period as time_diff, a specified range from hh:mm:00 to
// hh:mm:59 (the end second searched whole); the chosen source; the keyword.
// Each search brings its result tab's kind into the manager and fills the
// result panel.
TEST_F(Screens, PagesSendWhatTheyHold)
{
    QArdunMetaDataControl* meta = manager()->metaDataControl();
    meta->queryMetaDataType();
    ASSERT_TRUE(orvtest::waitFor([&] { return meta->metaDataTypeReady(); }, 10000));
    const QDate today = QDate::currentDate();
    GlobalData* g = GlobalData::instance();
    const qint64 from = g->getTime(today.year(), today.month() - 1, today.day(), 9, 30, 0).toMSecsSinceEpoch();
    const qint64 to = g->getTime(today.year(), today.month() - 1, today.day(), 17, 45, 59).toMSecsSinceEpoch();
    struct Case {
        const char* name;
        const char* setUp; // evaluated on the page before "Search"
        QJsonObject timeKeys;
        QStringList sources;
    } cases[] = {
        {"folded", "", {}, {kBookmarks, "door-log", "gate-log", "iva-src"}},
        {"period", "showAdvanced = true; timeIndex = 1", {{"time_diff", "3600000"}},
         {kBookmarks, "door-log", "gate-log", "iva-src"}},
        {"range", "showAdvanced = true; timeIndex = 0; fromHour = 9; fromMinute = 30; toHour = 17; toMinute = 45;"
                  "chooseType(2); sourceIndex = 1",
         {{"start_time", QString::number(from)}, {"end_time", QString::number(to + 1000)}}, {"gate-log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open("metadata");
        QQuickItem* p = page("metadata");
        ASSERT_TRUE(p);
        p->setProperty("keyword", "door \"1\"");
        if (*c.setUp)
            eval(p, QString::fromLatin1(c.setUp));
        g_sim->control("DELETE", "/notice-requests");
        manager()->setSearchType(QArdunSearchManager::NoSearch);
        QSignalSpy started(manager(), &QArdunSearchManager::startQuery);
        click(dialog.get(), orvtest::itemInTree(p, "searchButton"));
        ASSERT_TRUE(orvtest::waitFor([&] { return !searches().isEmpty(); }, 10000));
        EXPECT_FALSE(dialog->isVisible()) << "the search closes the dialog";
        EXPECT_EQ(1, started.size());
        EXPECT_EQ(QArdunSearchManager::MetaDataSearch, manager()->searchType());
        const QJsonObject in = searches().first();
        for (const char* k : {"time_diff", "start_time", "end_time"})
            EXPECT_EQ(c.timeKeys.value(k), in.value(k)) << k;
        QStringList sources = c.sources;
        sources.sort();
        EXPECT_EQ(sources, texts(in["zudav_id"]));
        EXPECT_EQ(allCameras(), texts(in["guid"]));
        EXPECT_EQ(QStringList{"door \\\\\\\"1\\\\\\\""}, texts(in["keyword_list"])) << "escaped once by the control";
        ASSERT_TRUE(orvtest::waitFor([&] { return statusIs(meta, QArdunSearchBaseControl::Finished); }, 10000));
        EXPECT_TRUE(ZoltSetting::instance()->getHistoryTextRecord("metaDataSearch").contains("door \"1\""))
            << "the keyword joins the page's history";
    }

    // The bookmark page searches (Return does as "Search") the bookmark
    // source of the chosen cameras and its results come up in the bookmark
    // panel.
    open("bookmark");
    QQuickItem* p = page("bookmark");
    ASSERT_TRUE(p);
    g_sim->control("DELETE", "/notice-requests");
    dialog->requestActivate();
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    ASSERT_TRUE(orvtest::waitFor([&] { return !searches().isEmpty(); }, 10000));
    EXPECT_EQ(QArdunSearchManager::Bookmark, manager()->searchType());
    EXPECT_EQ(QStringList{kBookmarks}, texts(searches().first()["zudav_id"]));
    EXPECT_FALSE(searches().first().contains("time_diff"));
    QObject* mark = panel("mark");
    ASSERT_TRUE(orvtest::waitFor([&] { return mark->property("results").toList().size() == 3; }, 10000))
        << mark->property("results").toList().size();
    EXPECT_EQ(QString("Total results: 3"), text(mark, "bookmarkTotalText"));

    // The plate page: the plate, no scope while the filter is folded away;
    // the reads come up in the plate panel.
    open("alpr");
    p = page("alpr");
    ASSERT_TRUE(p);
    p->setProperty("keyword", "SIM1");
    const int asked = plateQueries().size();
    click(dialog.get(), orvtest::itemInTree(p, "searchButton"));
    ASSERT_TRUE(orvtest::waitFor([&] { return plateQueries().size() > asked; }, 10000));
    EXPECT_EQ(QArdunSearchManager::LicensePlateSearch, manager()->searchType());
    const QString q = plateQueries().last();
    EXPECT_TRUE(q.contains("license_plate=SIM1")) << q.toStdString();
    EXPECT_FALSE(q.contains("guid=")) << q.toStdString();
    EXPECT_FALSE(q.contains("date_from")) << q.toStdString();
    QObject* plate = panel("plate");
    ASSERT_TRUE(orvtest::waitFor([&] { return plate->property("results").toList().size() == 5; }, 10000))
        << plate->property("results").toList().size();
    EXPECT_EQ(QString("SIM1000"), plate->property("results").toList().first().value<QObject*>()->property("content"))
        << "the newest read first";
}

// Without an answer within the count-down the page marks the search as
// timed out; the late answer still fills the panel and finishes the search.
// The button counts the seconds down meanwhile.
TEST_F(Screens, CountDownEndsInTimeoutAndALateAnswerStillCounts)
{
    exportsControl({{"server", "nvr1"}, {"plate_delay", 5}});
    open("alpr");
    QQuickItem* p = page("alpr");
    ASSERT_TRUE(p);
    p->setProperty("countdownIntervalMs", 20);
    QArdunLicensePlateControl* plates = manager()->licensePlateControl();
    click(dialog.get(), orvtest::itemInTree(p, "searchButton"));
    EXPECT_EQ(QString("Search (60)"), text(p, "searchButton"));
    EXPECT_TRUE(orvtest::waitFor([&] {
        const QString t = text(p, "searchButton");
        return t.startsWith(QLatin1String("Search (")) && t != QLatin1String("Search (60)");
    }, 3000)) << "one step a second";
    ASSERT_TRUE(orvtest::waitFor([&] { return statusIs(plates, QArdunSearchBaseControl::Timeout); }, 4500))
        << int(plates->searchStatus());
    EXPECT_EQ(QString("Search"), text(p, "searchButton"));
    QObject* plate = panel("plate");
    EXPECT_EQ(QString("No available data."), text(plate, "alprInfoTitle"));
    EXPECT_EQ(QString("This search will take a long time to complete. Please make your search criteria more precise."),
              text(plate, "alprInfoText"));
    ASSERT_TRUE(orvtest::waitFor([&] { return statusIs(plates, QArdunSearchBaseControl::Finished); }, 10000));
    EXPECT_TRUE(orvtest::waitFor([&] { return plate->property("results").toList().size() == 8; }));
    EXPECT_EQ(QString("Total results: 8"), text(plate, "alprTotalText"));
}

// The panel's texts per search status, with and without results; items
// newest first whatever the model's order; the detail box and the
// clipboard copy; "Clear all".
TEST_F(Screens, PanelTextsOrderDetailAndCopy)
{
    QObject* meta = panel("meta");
    QObject* mark = panel("mark");
    QArdunMetaDataControl* control = manager()->metaDataControl();
    struct Case {
        QArdunSearchBaseControl::SearchStatus status;
        const char *title, *line, *markTitle, *markLine;
    } cases[] = {
        {QArdunSearchBaseControl::NotStart, "Search", "Click the search button to search the database.",
         "No available data.", "Click the timestamp button in the time navigator to add timestamps."},
        {QArdunSearchBaseControl::Searching, "Searching.", "Click the search button to search the database.",
         "Searching.", "Click the timestamp button in the time navigator to add timestamps."},
        {QArdunSearchBaseControl::Finished, "No available data.", "Try other keywords.", "No available data.",
         "Try other keywords."},
        {QArdunSearchBaseControl::Timeout, "No available data.",
         "This search will take a long time to complete. Please make your search criteria more precise.",
         "No available data.",
         "This search will take a long time to complete. Please make your search criteria more precise."},
    };
    for (const Case& c : cases) {
        control->setSearchStatus(c.status);
        manager()->bookmarkControl()->setSearchStatus(c.status);
        EXPECT_TRUE(shown(meta, "metaInfoArea")) << int(c.status);
        EXPECT_EQ(QString(c.title), text(meta, "metaInfoTitle")) << int(c.status);
        EXPECT_EQ(QString(c.line), text(meta, "metaInfoText")) << int(c.status);
        EXPECT_EQ(QString(c.markTitle), text(mark, "bookmarkInfoTitle")) << int(c.status);
        EXPECT_EQ(QString(c.markLine), text(mark, "bookmarkInfoText")) << int(c.status);
        const bool bar = c.status == QArdunSearchBaseControl::Finished || c.status == QArdunSearchBaseControl::Timeout;
        EXPECT_EQ(bar, shown(meta, "metaResultBar")) << int(c.status);
    }
    control->setSearchStatus(QArdunSearchBaseControl::Searching);
    EXPECT_TRUE(orvtest::waitFor([&] { return text(meta, "metaInfoTitle") == QLatin1String("Searching.."); }, 2500));
    control->setSearchStatus(QArdunSearchBaseControl::Timeout);
    EXPECT_EQ(QString("This search will take a long time. Try specifying more search criteria to narrow the scope of your search."),
              text(meta, "metaTotalText"));

    // The control puts new rows on top in arrival order: older last here.
    const qint64 t0 = 1700000000000;
    control->addMetaData("a", idOf("Front"), "Door log", "GENERIC", "door 7 opened", t0 + 60000, "");
    control->addMetaData("b", idOf("Back"), "Door log", "GENERIC", "door 8 opened", t0 + 180000, "");
    control->addMetaData("c", idOf("Side"), "Door log", "GENERIC", "door 9 opened", t0, "");
    control->setSearchStatus(QArdunSearchBaseControl::Finished);
    QStringList order;
    ASSERT_TRUE(orvtest::waitFor([&] {
        order.clear();
        for (const QVariant& v : meta->property("results").toList())
            order << v.value<QObject*>()->property("guid").toString();
        return order.size() == 3;
    }));
    EXPECT_EQ(QStringList({"b", "a", "c"}), order);
    EXPECT_FALSE(shown(meta, "metaInfoArea"));

    // The title opens the detail box; a double click copies.
    QQuickItem* row = nullptr;
    ASSERT_TRUE(orvtest::waitFor([&] { return (row = orvtest::itemInTree(qobject_cast<QQuickItem*>(meta), "metaResult_b")); }));
    EXPECT_EQ(QString("Door log"), text(row, "metaResultTitle"));
    ZoltSetting::instance()->setShowChannelIndex(true);
    EXPECT_EQ(QString::number(ds()->getChannel(idOf("Back"))->channelIndex() + 1) + ". Back",
              text(row, "metaResultCamera"));
    ZoltSetting::instance()->setShowChannelIndex(false);
    EXPECT_EQ(QString("Back"), text(row, "metaResultCamera"));
    click(panelWindow.get(), orvtest::itemInTree(row, "metaResultTitle"));
    EXPECT_TRUE(shown(meta, "metaDetailBox"));
    EXPECT_EQ(QString("Metadata URL"), text(meta, "metaDetailType"));
    EXPECT_EQ(QString("door 8 opened"), text(meta, "metaDetailContent"));
    EXPECT_EQ(QString("Back"), text(meta, "metaDetailSource"));
    meta->setProperty("detailItem", QVariant());
    QGuiApplication::clipboard()->clear();
    QQuickItem* title = orvtest::itemInTree(row, "metaResultTitle");
    QTest::mouseDClick(panelWindow.get(), Qt::LeftButton, {},
                       title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
    const QString expected = "Door log\n" +
                             GlobalData::instance()->printTime(QDateTime::fromMSecsSinceEpoch(t0 + 180000),
                                                               QStringLiteral("%1 hh:mm:ss").arg(ds()->dateFormat())) +
                             "\ndoor 8 opened";
    EXPECT_TRUE(orvtest::waitFor([&] { return QGuiApplication::clipboard()->text() == expected; }))
        << QGuiApplication::clipboard()->text().toStdString();

    // Event playback from 5 s before the result, while the host has room.
    QSignalSpy playback(meta, SIGNAL(eventPlayback(QString, QVariant)));
    QQuickItem* play = orvtest::itemInTree(row, "metaEventPlayback");
    click(panelWindow.get(), play);
    ASSERT_EQ(1, playback.size());
    EXPECT_EQ(idOf("Back"), playback.first().at(0).toString());
    EXPECT_EQ(t0 + 180000 - 5000, playback.first().at(1).toLongLong());
    meta->setProperty("eventPlaybackCount", 8);
    EXPECT_FALSE(play->isEnabled());
    EXPECT_EQ(QString("Reached the maximum number of Event playback: 8"), play->property("tooltip").toString());
    click(panelWindow.get(), play);
    EXPECT_EQ(1, playback.size());

    // "More" by kind and rights (the administrator may export everywhere):
    // "Delete Timestamp" for bookmarks, "Timestamp" for other entries only
    // in the bookmark panel and outside a Center login.
    control->addMetaData("m", idOf("Front"), "Front", "BOOKMARK", "mark 1", t0, "");
    auto entries = [&](QObject* on, const char* guid) {
        QVariant v;
        QMetaObject::invokeMethod(on, "moreEntries", Q_RETURN_ARG(QVariant, v),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject*>(control->item(guid))));
        QStringList out;
        for (const QVariant& e : v.toList())
            out << e.toMap().value("text").toString();
        return out;
    };
    EXPECT_EQ(QStringList({"Export Recordings"}), entries(meta, "b"));
    EXPECT_EQ(QStringList({"Export Recordings", "Timestamp"}), entries(mark, "b"));
    EXPECT_EQ(QStringList({"Export Recordings", "Delete Timestamp"}), entries(meta, "m"));
    ds()->setIsFederate(true);
    EXPECT_EQ(QStringList({"Export Recordings"}), entries(mark, "b")) << "Center login";
    ds()->setIsFederate(false);

    // "Clear all" only with a total above 0; it empties the panel.
    EXPECT_FALSE(shown(meta, "metaClearButton")) << "the total is 0 for rows added by hand";
    control->removeAllSearchResult();
    EXPECT_TRUE(orvtest::waitFor([&] { return meta->property("results").toList().isEmpty(); }));
}

// Scrolling the panel's list to its end asks for the next page of the same
// search.
TEST_F(Screens, TheEndOfTheListFetchesTheNextPage)
{
    QArdunMetaDataControl* control = manager()->metaDataControl();
    control->queryMetaDataType();
    ASSERT_TRUE(orvtest::waitFor([&] { return control->metaDataTypeReady(); }, 10000));
    manager()->setSearchType(QArdunSearchManager::MetaDataSearch);
    control->clearSearchParam();
    control->queryMetaData("door", {}, {}, -1, "All", "All", false, "Camera", allCameras());
    QObject* meta = panel("meta");
    ASSERT_TRUE(orvtest::waitFor([&] { return meta->property("results").toList().size() == 20; }, 10000))
        << meta->property("results").toList().size();
    g_sim->control("DELETE", "/notice-requests");
    auto* list = orvtest::itemInTree(qobject_cast<QQuickItem*>(meta), "metaResultList");
    ASSERT_TRUE(list);
    orvtest::pump(50);
    EXPECT_TRUE(searches().isEmpty()) << "the top of the list asks for nothing";
    list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
    ASSERT_TRUE(orvtest::waitFor([&] { return !searches().isEmpty(); }, 10000));
    EXPECT_EQ(20, searches().first()["start"].toInt());
    EXPECT_EQ(QStringList{"door"}, texts(searches().first()["keyword_list"]));
    EXPECT_TRUE(orvtest::waitFor([&] { return meta->property("results").toList().size() == 40; }, 10000))
        << meta->property("results").toList().size();
}

// The right-hand panel hosts a bookmark, a metadata and a plate result
// panel; their search button opens the dialog on their tab. The bookmark
// tab coming forward runs the latest-bookmarks search once per login.
TEST_F(Screens, RightPanelHostsThePanelsAndRunsTheLatestBookmarksOnce)
{
    QQmlComponent component(g_program.engine());
    component.setData("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/\"\n"
                      "Window { width: 400; height: 700; visible: true\n"
                      "  property alias panel: panel\n  RightPanel { id: panel; height: 700 } }",
                      QUrl("qrc:/rightpanel_screens_test.qml"));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QObject* right = window->property("panel").value<QObject*>();

    g_sim->control("DELETE", "/notice-requests");
    right->setProperty("currentTab", "bookmark");
    ASSERT_TRUE(orvtest::waitFor([&] { return !searches().isEmpty(); }, 10000));
    EXPECT_EQ(QStringList{kBookmarks}, texts(searches().first()["zudav_id"]));
    EXPECT_EQ(50, searches().first()["limit"].toInt());
    EXPECT_EQ(QArdunSearchManager::Bookmark, manager()->searchType());
    ASSERT_TRUE(orvtest::waitFor([&] { return statusIs(manager()->bookmarkControl(), QArdunSearchBaseControl::Finished); }, 10000));
    const int asked = searches().size();

    struct Case {
        const char *tab, *prefix, *title, *dialogTab;
    } cases[] = {{"meta", "meta", "Metadata search", "metadata"},
                 {"alpr", "alpr", "License Plate Search", "alpr"},
                 {"bookmark", "bookmark", "Timestamp Search", "bookmark"}};
    for (const Case& c : cases) {
        right->setProperty("currentTab", c.tab);
        QQuickItem* loader = orvtest::itemInTree(window->contentItem(), QString::fromLatin1(c.tab) + "Tab");
        ASSERT_TRUE(loader) << c.tab;
        QQuickItem* hosted = loader->property("item").value<QQuickItem*>();
        ASSERT_TRUE(hosted) << c.tab;
        const QString prefix = QString::fromLatin1(c.prefix);
        EXPECT_EQ(QString(c.title), text(hosted, (prefix + "PanelTitle").toLatin1().constData()));
        click(window.get(), orvtest::itemInTree(hosted, prefix + "PanelSearchButton"));
        QQuickItem* dialogLoader = orvtest::itemInTree(window->contentItem(), "searchDialogLoader");
        ASSERT_TRUE(dialogLoader);
        auto* opened = qobject_cast<QQuickWindow*>(dialogLoader->property("item").value<QObject*>());
        ASSERT_TRUE(opened) << c.tab;
        EXPECT_TRUE(orvtest::waitFor([&] { return opened->isVisible(); }));
        const QString wanted = QString::fromLatin1(c.dialogTab);
        EXPECT_EQ(wanted, dialog->property("tabNames").toStringList().value(opened->property("currentIndex").toInt()));
        opened->close();
    }
    EXPECT_EQ(3, qobject_cast<QQuickItem*>(orvtest::itemInTree(window->contentItem(), "bookmarkTab")->property("item").value<QObject*>())
                     ->property("results").toList().size())
        << "the latest bookmarks";
    orvtest::pump(300);
    EXPECT_EQ(asked, searches().size()) << "once per login";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string scenario =
        qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() + "/orv_app/client/search/tests/fixtures/screens.json";
    orvtest::PanelSession session;
    session.name = "search_screens_test";
    session.scenario = scenario.c_str();
    session.ready = [] {
        return ds()->quickDataReady() && ds()->viewDataReady() && ds()->emapDataReady() && !idOf("Lens").isEmpty() &&
               ds()->accessright() && ds()->accessright()->hasAnyLogManagementRight();
    };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
